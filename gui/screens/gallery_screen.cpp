/*
 * Builds a numbered picture list from the player's completed game actions, finds the back-most
 * background of each level and runs the screen that shows them. The list is not stored:
 * gallery_level scans the progress again on each call, and an empty record marks its end. The
 * screen keeps two motions, m_state with m_zoom for box and screen, and m_paging with m_page for
 * the slide between pictures. on_calculate advances them, while drawing only reads them. Whoever
 * changes m_index has to call load_picture, and update_buttons once the picture is at rest.
 */
#include "gui/screens/gallery_screen.h"

#include <cmath>

#include "Core/campaign_progress_base.h"
#include "Core/level_action_descriptor.h"
#include "Core/objs_data_reader.h"
#include "Core/profile.h"
#include "Core/session.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/image_cache.h"
#include "gui/base/level_info.h"
#include "gui/base/play_field_helpers.h"
#include "gui/screens/accessors.h"
#include "gui/screens/painter.h"
#include "gui/screens/scaling_game_screen.h"
#include "gui/screens/screen_system.h"
#include "logic/level_marking.h"
#include "tovik/common_config.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/log.h"

namespace tovik::game::gui {

namespace {

constexpr const char* gallery_sound_to_screen = "data/sound/game/GalleryScreen/picture_state__from_box_to_screen";
constexpr const char* gallery_sound_to_box = "data/sound/game/GalleryScreen/picture_state__from_screen_to_box";
constexpr const char* gallery_sound_by_screen = "data/sound/game/GalleryScreen/picture_state__by_screen";
constexpr const char* gallery_sound_by_box = "data/sound/game/GalleryScreen/picture_state__by_box";
// The marking file's stream failures raise (as the level's own reading).
constexpr std::uint32_t gallery_marking_exceptions = 13;

// Subtracts two bools, so 0.5 gives 1 - 0 = 1, -2 gives 0 - 1 = -1 and 0 gives 0.
int gallery_sign(float v) { return (v > 0.0f) - (v < 0.0f); }


}  // namespace

// --- Picture list ---------------------------------------------------------------

GalleryLevel gallery_level(int index) {
    // Callers recognise the end of the list by the empty level_id, so each early exit returns this
    // record untouched.
    GalleryLevel none;
    const boost::shared_ptr<core::CampaignPlayer> current = player();
    if (!expect(current != nullptr, "player") || !current->progress()) return none;
    core::Session* s = session();
    core::CampaignBase* campaign = s ? s->campaign() : nullptr;
    if (!campaign || index < 0) return none;
    // Counts only actions that pass all the filters below, which keeps the indices dense: for a
    // dialog, game A and game B that both fit, index 1 is B.
    int counted = 0;
    for (const core::CampaignProgressBase::DoneAction& done : current->progress()->done_actions()) {
        const core::LevelDescriptor& level = campaign->level(done.first);
        // The progress can name an action the campaign's level does not have; such an entry is
        // reported and passed over instead of indexing outside the vector. The sign is tested
        // before the cast, since -1 would turn into a huge size.
        if (!expect(done.second >= 0 && std::size_t(done.second) < level.actions.size(),
                    "level_action_index < campaign().level(level_id).actions.size()"))
            continue;
        const core::LevelActionDescriptor& action = level.actions[std::size_t(done.second)];
        if (action.type != core::LevelActionDescriptor::type_game) continue;
        const auto* game = action.data_as<core::LevelActionData_Game>();
        if (!expect(game != nullptr, "dynamic_cast<const LevelActionData_Game*>(level_action.data.get())")) continue;
        const math::Vector2<int> size = logic::level_window_size(level_stem(LevelInfo(game->fname).path()) + ".xml");
        if (size.x != 1024 || size.y != 768) continue;
        // The old count is compared before it grows, so index 0 matches the first accepted action.
        if (counted++ == index) return {done.first, game->fname};
    }
    // Reached when index is at or beyond the number of pictures, which lets update_buttons probe
    // m_index + 1.
    return none;
}

bool gallery_empty() { return gallery_level(0).level_id.empty(); }

// Goes from the level name to its object data and marking, picks the rearmost place, then maps
// that place's object to a presentation and its image. A step that fails returns null, which
// load_picture treats as having no picture.
std::shared_ptr<Kiln::MemoryImage> level_background_image(const std::string& level_name) {
    core::Session* s = session();
    if (!s || level_name.empty()) return nullptr;
    const std::string path = level_stem(LevelInfo(level_name).path());
    core::ObjsDataReader& objects = s->objects_data();
    // Has to precede the lookup through objs_data() below, which searches for an object of this
    // level.
    objects.read_level_objs(path);
    logic::LevelMarking marking;
    const std::string marking_file = path + ".dat";
    if (!expect(File::exists(marking_file.c_str()), "File::exists(level_path + \".dat\")")) return nullptr;
    try {
        io::IFStream in(marking_file, std::ios_base::in, gallery_marking_exceptions);
        marking.read_marking(in);
    } catch (const Exception& e) {
        // A marking that raises an Exception halfway is dropped whole; the places read up to then
        // are not searched.
        unnamed_error_channel().begin() << "The marking of " << level_name << " did not load: " << e.what()
                                        << std::endl;
        return nullptr;
    }
    // The play field draws the highest plane first: that plane is the back.
    const logic::Place* lowest = nullptr;
    // Holds the largest plane found so far, as "lowest" here means furthest back. The starting 0
    // is never compared, because the null pointer accepts the first place.
    int lowest_plane = 0;
    for (const logic::Place& place : marking.places()) {
        // Without positions there is no front() to read a plane from.
        if (place.m_positions.empty()) continue;
        const int plane = place.m_positions.front().m_plane;
        // The strict comparison keeps the first of equals: planes 3, 7, 7 choose the second place.
        if (!lowest || plane > lowest_plane) lowest = &place, lowest_plane = plane;
    }
    if (!expect(lowest != nullptr, "lowest_place")) return nullptr;
    const logic::ObjsDataManager manager = objects.objs_data();
    if (!expect(manager.exist(lowest->m_obj_name), "obj_data_it != objs_data_reader.data()->objs.end()"))
        return nullptr;
    std::shared_ptr<Kiln::MemoryImage> image = objects.object_image(manager.presentation_name(lowest->m_obj_name));
    // A size other than the screen's is only reported. The image is still returned, and the box
    // copy and the zoom work from its own cell size.
    if (image && (image->width != kiln::screen_lx.value() || image->height != kiln::screen_ly.value()))
        begin_expect() << "level_background_image: level = " << level_name << " width = " << image->width
                       << " height = " << image->height << std::endl;
    return image;
}

// --- GallerySlider --------------------------------------------------------------

void GallerySlider::setup(kiln::ImageTextPushButton& button, math::Point2<int> second) {
    // The slider only points at the button and must not be used after the button is gone.
    control = &button;
    // Place 0 is wherever the button stands now, so setup has to run before anything moves it.
    positions = {button.position(), second};
}

// Moves index to the destination at once, so glide_position finds the origin one place back. The
// real button is hidden for the glide, and draw paints its image instead.
void GallerySlider::start_slide() {
    sliding = 1;
    if (control) control->hide();
    move.start(0.0f, 1.0f, 2.0f, 1.0f, 2.0f);
    // With two places the index alternates 0, 1, 0, so each zoom sends the button the other way.
    // The empty test avoids a modulo by zero.
    index = positions.empty() ? 0 : (index + 1) % int(positions.size());
}

// Serves both a glide that ran out and one cut short by a click; in the second case the button
// jumps to its destination. Calling it again just repeats the placement.
void GallerySlider::stop() {
    sliding = 0;
    if (!control) return;
    control->set_visible(true);
    if (index >= 0 && std::size_t(index) < positions.size()) control->set_position(positions[std::size_t(index)]);
}

void GallerySlider::update(float dt) {
    if (!sliding) return;
    move.step(dt);
    if (move.finished()) stop();
}

math::Point2<float> GallerySlider::glide_position() const {
    if (positions.empty()) return {0.0f, 0.0f};
    const int n = int(positions.size());
    const math::Point2<int> to = positions[std::size_t(index)];
    // Adding n keeps the operand from going negative: for index 0 of two places, (0 - 1 + 2) % 2 =
    // 1. With x going from 100 to 300 and a move value of 0.25, the result is 100 + 200 * 0.25 =
    // 150.
    const math::Point2<int> from = positions[std::size_t((index - 1 + n) % n)];
    const float v = move.value();
    return {float(from.x) + float(to.x - from.x) * v, float(from.y) + float(to.y - from.y) * v};
}

void GallerySlider::draw(Kiln::Graphics& g) {
    if (!sliding || !control) return;
    // Ordered by precedence: a disabled button shows image 3 whatever else holds, active (1) wins
    // over selected (2), and 0 remains for the plain state.
    const int state = !control->enabled() ? 3 : control->active() ? 1 : control->selected() ? 2 : 0;
    Kiln::Image* image = control->state_image(state);
    if (!expect(image != nullptr, "button_image")) return;
    const math::Point2<float> at = glide_position();
    g.draw_image_at_float(image, at.x, at.y);
}

// --- GalleryScreen --------------------------------------------------------------

GalleryScreen::GalleryScreen(ScreenSystem& system)
    : BasicScreen(system, skin_path),
      m_images(std::make_unique<ImageCache>()),
      m_back(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/back")),
      m_next(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/next")),
      m_prev(std::make_unique<kiln::ImageTextPushButton>(control(), std::string(skin_path) + "/prev")) {
    const std::string base = skin_path;
    m_back->set_on_click([this] { on_back(); });
    m_next->set_on_click([this] { on_next_picture(); });
    m_prev->set_on_click([this] { on_prev_picture(); });
    kiln::Skin& language = kiln::skin();
    m_next_slider.setup(*m_next, parse_cursor_shift(language.string(base + "/next", "position_when_picture_by_screen")));
    m_prev_slider.setup(*m_prev, parse_cursor_shift(language.string(base + "/prev", "position_when_picture_by_screen")));
    kiln::Skin& common = kiln::common_skin();
    const std::string background = common.string(base, "background_image");
    m_background = background.empty() ? nullptr : m_images->image(background);
    if (expect(m_background != nullptr, "m_background_image")) {
        // Flips a copy, because the unmirrored image is still drawn for even pictures and during
        // zooms.
        m_background_mirrored = std::make_shared<Kiln::MemoryImage>(*m_background);
        flip_image(*m_background_mirrored, true, false);
    }
    // Holds left, top, right and bottom edges, not a position and a size; the width is m_box[2] -
    // m_box[0].
    m_box = common_skin_box(base, "picture_box_dst");
    const std::string text_node = base + "/text";
    m_text.set_break_words(false);
    // Kept apart from m_text's own position, which on_calculate shifts during a slide and then
    // restores from here.
    m_text_at = common.position(text_node);
    m_text.set_position(m_text_at);
    m_text.set_size(common.dimensions(text_node));
    m_text.set_color(common.color(text_node));
    const std::string font_id = common.value_exist(text_node, "id") ? common.string(text_node, "id") : std::string();
    m_text.set_font(font_id.empty() ? nullptr : language.find_font(font_id));
    m_text.set_line_centering(true);
    // Comes after the box and the title are set up, since load_picture scales to m_box and fills
    // m_text.
    load_picture();
    update_buttons();
}

GalleryScreen::~GalleryScreen() = default;

void GalleryScreen::on_activated() { kiln::BasicScreen::on_activated(); }

// Renews what depends on m_index: the picture, its copy scaled to the box and the title. The
// buttons are left alone, because during a slide they must stay disabled until it ends.
void GalleryScreen::load_picture() {
    const std::string level_name = gallery_level(m_index).level_name;
    expect(!level_name.empty(), "!level_name_.empty()");
    m_picture = level_background_image(level_name);
    if (expect(m_picture != nullptr, "m_picture")) {
        // Never below 1 x 1, so box edges of 0, 0, 0, 0 still give an image that can be allocated.
        const int bw = std::max(m_box[2] - m_box[0], 1), bh = std::max(m_box[3] - m_box[1], 1);
        if (!m_picture_box_image) m_picture_box_image = std::make_shared<Kiln::MemoryImage>();
        m_picture_box_image->allocate(bw, bh);
        m_picture_box_image->clear();
        // The scaling is done once here, so drawing the picture in its box needs no stretching on
        // each frame.
        Kiln::Graphics g(m_picture_box_image.get());
        g.set_nearest_stretch(false);
        g.draw_image(m_picture.get(), Kiln::Rect(0, 0, bw, bh),
                     Kiln::Rect(0, 0, m_picture->cell_width(), m_picture->cell_height()));
        m_picture_box_image->bits_changed();
    } else if (m_picture_box_image) {
        // Otherwise the box would go on showing the previous picture under the new index.
        m_picture_box_image->clear();
    }
    const std::string key = level_caption_key(level_name);
    kiln::Skin& language = kiln::skin();
    if (expect(!level_name.empty() && language.text_exist(key), "skin().text_exist(text_key)"))
        m_text.set_text(language.text(key));
    control().mark_dirty();
}

// Previous is off on picture 0. Next looks one picture ahead: with three pictures and m_index 2,
// gallery_level(3) is empty and the button goes off.
void GalleryScreen::update_buttons() {
    m_prev->set_enabled(m_index != 0);
    m_next->set_enabled(!gallery_level(m_index + 1).level_id.empty());
}

void GalleryScreen::on_back() {
    // With an action already queued or another screen on top the click is ignored, so a double
    // click cannot queue two pops.
    if (kiln_system().actions_empty() && is_top()) kiln_system().queue_pop_screen();
}

void GalleryScreen::on_select() {
    if (!is_top() || m_paging != 0) return;
    switch (m_state) {
        case in_box: {
            const math::Point2<int> m = screen_system().mouse_position();
            // The right and bottom edges are excluded: a box from 100 to 300 takes x = 299 but not
            // 300.
            if (m.x >= m_box[0] && m.x < m_box[2] && m.y >= m_box[1] && m.y < m_box[3]) zoom_to_screen();
            break;
        }
        case on_screen: zoom_to_box(); break;
        // Uses the same arrival as a zoom that has run out in on_calculate, so state, sound and
        // buttons end up alike.
        case zooming_to_screen: arrive_on_screen(); break;
        case zooming_to_box: arrive_in_box(); break;
        default: break;
    }
}

void GalleryScreen::zoom_to_screen() {
    // No picture, no zoom.
    if (m_picture) change_state(zooming_to_screen, gallery_sound_to_screen);
}

void GalleryScreen::zoom_to_box() { change_state(zooming_to_box, gallery_sound_to_box); }

void GalleryScreen::arrive_on_screen() { change_state(on_screen, gallery_sound_by_screen); }

void GalleryScreen::arrive_in_box() { change_state(in_box, gallery_sound_by_box); }

void GalleryScreen::change_state(int state, const char* sound) {
    m_state = state;
    if (state == zooming_to_screen || state == zooming_to_box) {
        // The zoom runs from the box (1) to the screen (0) or back.
        const float to = state == zooming_to_screen ? 0.0f : 1.0f;
        // Starting from the opposite end is enough, because a click during a zoom completes it and
        // does not reverse it from the middle.
        m_zoom.start(1.0f - to, to, 2.0f, 1.0f, 2.0f);
        // Must follow m_zoom.start, whose first value decides where the spot is placed.
        set_zoom_spot();
        m_next_slider.start_slide();
        m_prev_slider.start_slide();
    } else {
        m_next_slider.stop();
        m_prev_slider.stop();
    }
    kiln::play_sound(sound, false);
    control().mark_dirty();
}

void GalleryScreen::set_zoom_spot() {
    if (!m_picture) return;
    // The spot gets a plain pointer while m_picture holds the image, so it is set anew for each
    // zoom to match the picture loaded last.
    m_zoom_spot.set_animation(m_picture.get());
    m_zoom_spot.set_duration(1.0f);
    m_zoom_spot.set_looped(true);
    m_zoom_spot.play();
    m_zoom_spot.set_position(0.0f, 0.0f);
    // A step of zero time places the spot for the first frame without advancing the zoom.
    step_zoom(0.0f);
}

void GalleryScreen::step_zoom(float dt) {
    m_zoom.step(dt);
    const float pw = m_picture ? float(m_picture->cell_width()) : 0.0f;
    const float ph = m_picture ? float(m_picture->cell_height()) : 0.0f;
    const ZoomPlacement placement = zoom_placement(m_zoom.value(), pw, ph, m_box);
    m_zoom_spot.set_scale(placement.scale);
    m_zoom_spot.set_position(placement.x, placement.y);
}

// Starts a slide to the picture step places away, which has to exist; the disabled buttons at both
// ends see to that for clicks. The old page is captured before m_index and the picture change.
void GalleryScreen::page(int step) {
    const int w = std::max(kiln::screen_lx.value(), 1), h = std::max(kiln::screen_ly.value(), 1);
    if (!m_page_snapshot) m_page_snapshot = std::make_shared<Kiln::MemoryImage>();
    m_page_snapshot->allocate(w, h);
    m_page_snapshot->clear();
    {
        Kiln::Graphics g(m_page_snapshot.get());
        // Runs while m_paging is still 0, so the page at rest is drawn. With paging set, this
        // would draw the snapshot into itself.
        on_screen_control_draw(&g);
    }
    m_page_snapshot->bits_changed();
    m_paging = 1;
    // The sign picks the side the new page enters from: step 1 runs from 1 to 0, from the right,
    // and step -1 runs from -1 to 0, from the left.
    m_page.start(float((step > 0) - (step < 0)), 0.0f, 2.0f, 1.0f, 2.0f);
    m_index += step;
    m_page_direction = step;
    load_picture();
}

// Both buttons stay off until on_calculate ends the slide and calls update_buttons, so a second
// click cannot start another page halfway.
void GalleryScreen::on_next_picture() {
    page(1);
    m_prev->disable();
    m_next->disable();
}

void GalleryScreen::on_prev_picture() {
    page(-1);
    m_prev->disable();
    m_next->disable();
}

void GalleryScreen::on_calculate() {
    BasicScreen::on_calculate();
    // Scales the frame time by a thousandth, so 16 becomes 0.016; the zoom, the slide and the
    // button glides all take this same step.
    const float dt = float(screen_system().frame_time()) * 0.001f;
    if (m_paging == 0) {
        if (m_state == zooming_to_screen || m_state == zooming_to_box) {
            step_zoom(dt);
            control().mark_dirty();
            if (m_zoom.finished()) {
                if (m_state == zooming_to_screen)
                    arrive_on_screen();
                else
                    arrive_in_box();
            }
        }
    } else {
        m_page.step(dt);
        // draw_page gives its x to the images but not to the title, so the title is moved here:
        // with width 1024 and a value of 0.5 it stands 512 to the right of its place.
        m_text.set_position({int(m_page.value() * float(kiln::screen_lx.value())) + m_text_at.x, m_text_at.y});
        control().mark_dirty();
        if (m_page.finished()) {
            m_paging = 0;
            m_text.set_position(m_text_at);
            update_buttons();
        }
    }
    // Tested before the updates, so the frame in which a glide ends is also redrawn, now with the
    // real button visible.
    if (m_next_slider.sliding || m_prev_slider.sliding) control().mark_dirty();
    m_next_slider.update(dt);
    m_prev_slider.update(dt);
}

Kiln::MemoryImage* GalleryScreen::background_for_drawing() const {
    if (m_state == zooming_to_screen || m_state == zooming_to_box) return m_background.get();
    return (m_index % 2 != 0 ? m_background_mirrored : m_background).get();
}

void GalleryScreen::draw_page(Kiln::Graphics& g, int x) {
    if (m_state == in_box) {
        if (Kiln::MemoryImage* background = background_for_drawing()) g.draw_image(background, x, 0);
        m_text.draw(g);
        if (m_picture_box_image) g.draw_image(m_picture_box_image.get(), x + m_box[0], m_box[1]);
    } else if (m_state == on_screen) {
        if (m_picture) g.draw_image(m_picture.get(), x, 0);
    } else {
        // Zooms are drawn by on_screen_control_draw itself, so a zoom state here means a page was
        // drawn in the middle of one.
        expect(false, "false");
    }
}

void GalleryScreen::on_screen_control_draw(Kiln::Graphics* g) {
    if (!g) return;
    if (m_paging == 0) {
        if (m_state == in_box || m_state == on_screen) {
            draw_page(*g, 0);
        } else {
            if (m_background) g->draw_image(m_background.get(), 0, 0);
            m_text.draw(*g);
            m_zoom_spot.draw(*g);
        }
    } else {
        const int w = kiln::screen_lx.value();
        const float v = m_page.value();
        // The old page stays exactly one width from the new one. For step 1, width 1024 and v =
        // 0.25, the snapshot is at (0.25 - 1) * 1024 = -768 and the new page at 256.
        if (m_page_snapshot)
            g->draw_image(m_page_snapshot.get(), int((v - float(gallery_sign(float(m_page_direction)))) * float(w)), 0);
        draw_page(*g, int(float(w) * v));
    }
    // Drawn last so the gliding buttons lie over the picture; a slider that is not sliding draws
    // nothing.
    m_next_slider.draw(*g);
    m_prev_slider.draw(*g);
}

std::shared_ptr<GalleryScreen> create_gallery_screen(ScreenSystem& system) {
    return std::make_shared<GalleryScreen>(system);
}

}  // namespace tovik::game::gui
