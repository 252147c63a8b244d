/*
 * Draws two parts of the play interface: the bonus task panel, which slides in when
 * output_group_1_cur has entries and out when it is empty, and the ghosts that stand for the fouls
 * left. update drives the panel through hidden, appearing, shown and hiding, and builds its lines
 * on leaving hidden. An erase action marks the matching element as crossed; update then advances
 * the stroke that draw paints over it. The ghosts are made, moved and drawn in one call, and
 * handed out one at a time by take_ghost.
 */
#include "gui/hud/bonus_task.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/hud/ghost.h"
#include "gui/hud/hud_host.h"
#include "gui/base/play_field_helpers.h"
#include "gui/hud/tasks_list_view.h"
#include "logic/game.h"
#include "logic/game_action.h"
#include "logic/objs_data_manager.h"
#include "logic/play_params.h"
#include "logic/tasks_list_pairs.h"
#include "logic/tasks_list_titles.h"
#include "platform/text.h"
#include "tovik/common_config.h"
#include "tovik/exception.h"
#include "tovik/kiln/gui/text_spot.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

namespace {

constexpr const char* bonus_path = "menu/game/interface/BonusTask";
constexpr const char* bonus_image = "data/Gui/images/bonus_task";
constexpr const char* cross_image = "data/gui/images/bonus_task_item_cross";
constexpr const char* fouls_path = "menu/game/interface/fouls";

// The message reported when a line is wider than the cross-out picture; it is converted once, on
// the first call.
const std::string& wide_line_text() {
    static const std::string text =
        platform::utf8_to_cp1251("Ширина картинки перечеркивания дожна быть не меньше ширины строк");
    return text;
}

// Reads "a;b": "12;7" gives (12, 7) and "12" gives (12, 0). A number that cannot be read ends the
// parse and keeps what came before it, so "12;x" gives (12, 0) and "x;7" gives (0, 0).
math::Point2<int> parse_pair(const std::string& text) {
    int a = 0, b = 0;
    const std::size_t semi = text.find(';');
    try {
        a = std::stoi(text.substr(0, semi));
        if (semi != std::string::npos) b = std::stoi(text.substr(semi + 1));
    } catch (const std::exception&) {
    }
    return {a, b};
}

// The wrapped lines of a text, each rendered into its own image.
std::vector<std::shared_ptr<Kiln::MemoryImage>> render_lines(const std::wstring& text, Kiln::Font* font,
                                                             const Kiln::Color& color, int width, bool break_words) {
    std::vector<std::shared_ptr<Kiln::MemoryImage>> lines;
    if (text.empty() || !font) return lines;
    kiln::TextSpot spot;
    spot.set_font(font);
    spot.set_break_words(break_words);
    // The width is kept at 1 or more even for an empty box, and the height is far larger than a
    // task text needs, so only the width shapes the wrapping.
    spot.set_size({std::max(1, width), 1 << 16});
    spot.set_text(text);
    for (const std::wstring& line : spot.lines())
        if (auto image = render_text_block(line, font, color, 1 << 16, false, 0)) lines.push_back(image);
    return lines;
}

}  // namespace

// render_lines stores no null images, so each line can be dereferenced here and in draw.
int BonusTask::Element::height() const {
    int h = 0;
    for (const auto& line : lines) h += line->get_height();
    return h;
}

BonusTaskParams BonusTaskParams::from_skin() {
    BonusTaskParams p;
    kiln::Skin& common = kiln::common_skin();
    p.shown_position = common.position(bonus_path);
    const std::string box = std::string(bonus_path) + "/elements_box";
    const auto position = common.position(box);
    const auto size = common.dimensions(box);
    // The box is relative to the panel's top left corner; draw and hit_entry add the panel's own
    // position to it.
    p.box = {position.x, position.y, position.x + size.width, position.y + size.height};
    p.cross_time = common.real(bonus_path, "cross_time");
    p.title_interval_y = common.integer(box, "title_interval_y");
    p.items_interval_y = common.integer(box, "items_interval_y");
    return p;
}

BonusTask::BonusTask(HudHost& host, logic::GamePacketSender* sender, const BonusTaskParams& params)
    : m_host(host), m_params(params), m_client(sender) {
    m_image = m_images.image(bonus_image);
    expect(bool(m_image), "m_image");
    const int width = m_image ? m_image->get_width() : 0;
    // The panel starts hidden, one picture width left of its shown place: shown at 0 with a
    // picture 200 wide, it waits at -200.
    m_x = float(m_params.shown_position.x - width);
    m_y = float(m_params.shown_position.y);
    // Without a sender nothing is subscribed, so no element is crossed by an erase action.
    if (sender)
        m_client.connect(logic::action_id::erase_from_task, [this](logic::GameAction& action) {
            if (auto data = action.data<logic::GameActionData_EraseFromTask>()) on_erase(data->index);
        });
}

void BonusTask::on_erase(int entry) {
    for (Element& e : m_elements) {
        // The title has the key -1, so the second test keeps an entry of -1 from crossing it out.
        // The loop does not stop at a match: each element with the key is crossed and plays the
        // sound.
        if (e.key != entry || e.key < 0) continue;
        e.crossed = true;
        m_host.play_sound("data/sound/game/BonusTask/element_cross");
    }
}

// Hides the panel at once, without the slide. m_move needs no reset, since it is started afresh
// when the panel next appears.
void BonusTask::clear() {
    m_state = hidden;
    m_elements.clear();
    m_x = float(m_params.shown_position.x - (m_image ? m_image->get_width() : 0));
}

// The place of the panel when shown, whatever the state; hit_entry follows the sliding position
// instead.
Rect BonusTask::rect() const {
    const int w = m_image ? m_image->get_width() : 0;
    const int h = m_image ? m_image->get_height() : 0;
    return {m_params.shown_position.x, m_params.shown_position.y, m_params.shown_position.x + w,
            m_params.shown_position.y + h};
}

void BonusTask::update(float dt) {
    logic::Game* game = m_host.game();
    logic::TasksList* list = game ? game->tasks_list() : nullptr;
    // Without a list the slide stands still, but the strokes below still advance. The list is
    // tested only in shown and hidden, so one that empties during the slide in lets the panel
    // arrive first, and one that fills during the slide out waits until it has gone.
    if (list) {
        const float shown_x = float(m_params.shown_position.x);
        const float hidden_x = shown_x - float(m_image ? m_image->get_width() : 0);
        switch (m_state) {
            case appearing:
                m_move.step(dt);
                m_x = m_move.value();
                if (m_move.finished()) m_state = shown;
                break;
            case shown:
                if (list->output_group_1_cur().empty()) {
                    m_state = hiding;
                    m_move.start(shown_x, hidden_x, 100.0f, 100.0f, 0.0f);
                    m_host.play_sound("data/sound/game/BonusTask/disappear");
                }
                break;
            case hiding:
                m_move.step(dt);
                m_x = m_move.value();
                if (m_move.finished()) {
                    m_state = hidden;
                    // The elements are kept until the slide out ends, so the crossed lines leave
                    // together with the panel.
                    m_elements.clear();
                }
                break;
            case hidden:
                if (!list->output_group_1_cur().empty()) {
                    m_state = appearing;
                    m_move.start(hidden_x, shown_x, 100.0f, 100.0f, 100.0f);
                    // Built once for each appearance. Changes of the list while the panel is up do
                    // not rebuild the elements, which is why an erased entry can stay on view with
                    // its stroke.
                    rebuild_elements();
                    m_host.play_sound("data/sound/game/BonusTask/appear");
                }
                break;
        }
    }
    // The share of the stroke done in this update: a dt of 0.1 with a cross_time of 0.5 adds 0.2.
    // A time of zero or less completes it in one update.
    const float step = m_params.cross_time > 0.0f ? dt / m_params.cross_time : 1.0f;
    for (Element& e : m_elements)
        if (e.crossed) e.cross_progress = std::min(1.0f, e.cross_progress + step);
}

// The entry is an index into the titles, pairs or pictures of the list, as the play mode decides.
// A list of another type or an index out of range gives an empty name; a negative index turns into
// a huge unsigned one and fails the same range tests.
std::wstring BonusTask::entry_name(int entry) const {
    logic::Game* game = m_host.game();
    logic::TasksList* list = game ? game->tasks_list() : nullptr;
    if (!list || !kiln::has_language_skin()) return {};
    kiln::Skin& skin = kiln::skin();
    const auto k = std::size_t(entry);
    // game is not null here, since a list can only have come from it.
    const logic::PlayModeKind& mode = game->play_params().kind();
    switch (mode.task_entry) {
        case logic::TaskEntry::title:
            if (auto* titles = dynamic_cast<logic::TasksListTitles*>(list); titles && k < titles->titles().size())
                return skin.text("menu/objs/" + titles->titles()[k]);
            return {};
        case logic::TaskEntry::pair:
            if (auto* pairs = dynamic_cast<logic::TasksListPairs*>(list)) {
                if (pairs->task_mode() != logic::TasksListPairs::mode_titles) {
                    expect(false, "play_mode == search_pairs && type == t_num");
                    return {};
                }
                if (k < pairs->titles().size()) return skin.text("menu/objs/" + pairs->titles()[k] + "/pair");
            }
            return {};
        case logic::TaskEntry::image:
            if (auto* images = dynamic_cast<logic::TasksListImages*>(list); images && k < images->images().size()) {
                const std::string& pres_name = images->images()[k].presentation_name;
                // The presentation is checked before its title key is asked for; an unknown one is
                // reported and has no name.
                if (!expect(game->objs_data_manager().presentation_exists(pres_name),
                            "m_game_desktop.game().objs_data_manager().presentation_exists(pres_name)"))
                    return {};
                return skin.text("menu/objs/" + logic::presentation_title_key(game->objs_data_manager(), pres_name));
            }
            return {};
        case logic::TaskEntry::differences_left:
        case logic::TaskEntry::group:
        case logic::TaskEntry::none:
            break;
    }
    // A mode whose entries the bonus task cannot name.
    expect(false, ("play_mode == " + std::string(mode.name)).c_str());
    return {};
}

void BonusTask::rebuild_elements() {
    // Cleared before the early return, so without a list or a language skin the panel has no lines
    // rather than stale ones.
    m_elements.clear();
    logic::Game* game = m_host.game();
    logic::TasksList* list = game ? game->tasks_list() : nullptr;
    if (!list || !kiln::has_language_skin()) return;
    kiln::Skin& common = kiln::common_skin();
    const std::string path = bonus_path;
    Kiln::Font* title_font = play_font(common, path + "/title");
    Kiln::Font* items_font = play_font(common, path + "/items");
    const Kiln::Color title_color = parse_rgb(common.string(path, "title_color"));
    const Kiln::Color items_color = parse_rgb(common.string(path, "items_color"));
    const int width = m_params.box.right - m_params.box.left;
    if (!m_cross) m_cross = m_images.image(cross_image);
    expect(bool(m_cross), "cross_image");

    Element title;
    title.lines = render_lines(kiln::skin().text(path + "/title"), title_font, title_color, width, false);
    title.key = -1;
    m_elements.push_back(title);
    // Offsets run down from the title. With a title 20 high, a title interval of 10, and items 15
    // high at intervals of 5, the items start at 30, 50 and 70.
    int y = title.height() + m_params.title_interval_y;
    int n = 1;
    for (std::uint32_t entry : list->output_group_1_cur()) {
        Element e;
        // The key stays the list's entry, while the printed number counts from 1: entries 4 and 7
        // read "1." and "2.".
        e.key = int(entry);
        e.lines = render_lines(std::to_wstring(n++) + L". " + entry_name(int(entry)), items_font, items_color, width,
                               true);
        e.y_offset = y;
        y += e.height() + m_params.items_interval_y;
        m_elements.push_back(e);
    }
    // cross_width never exceeds the picture's width, so a wider line could not be struck through
    // to its end. It is reported and still shown. Without the picture the limit is 0.
    const int cross_w = m_cross ? m_cross->get_width() : 0;
    for (const Element& e : m_elements)
        for (const auto& line : e.lines)
            if (line->get_width() > cross_w)
                expect(false, wide_line_text().c_str());
}

int BonusTask::cross_width(float progress, int j, int n, int line_width, int cross_w) {
    if (n <= 0) return 0;
    const float k = std::clamp((progress - float(j) / float(n)) * float(n), 0.0f, 1.0f);
    return std::min(int(float(line_width) * k), cross_w);
}

void BonusTask::draw(Kiln::Graphics& g) {
    if (m_state == hidden) return;
    const bool still = m_state == shown;
    const float px = still ? float(m_params.shown_position.x) : m_x;
    const float py = still ? float(m_params.shown_position.y) : m_y;
    // At rest the pictures go to whole pixels; during the slide they are drawn at fractional
    // coordinates.
    const auto place = [&](Kiln::MemoryImage* image, float x, float y, const Kiln::Rect* source) {
        if (still) {
            if (source)
                g.draw_image(image, int(x), int(y), *source);
            else
                g.draw_image(image, int(x), int(y));
        } else if (source) {
            g.draw_image_at_float(image, x, y, *source);
        } else {
            g.draw_image_at_float(image, x, y);
        }
    };
    if (m_image) place(m_image.get(), px, py, nullptr);
    const int box_w = m_params.box.right - m_params.box.left;
    for (const Element& e : m_elements) {
        float ly = py + float(m_params.box.top + e.y_offset);
        const int n = int(e.lines.size());
        for (int j = 0; j < n; ++j) {
            Kiln::MemoryImage* line = e.lines[std::size_t(j)].get();
            // Each line is centred in the box: 120 wide in a box of 200 starts 40 from its left. A
            // line wider than the box gets a negative offset and sticks out on both sides.
            const float lx = px + float(m_params.box.left + (box_w - line->get_width()) / 2);
            place(line, lx, ly, nullptr);
            if (e.crossed && m_cross) {
                const int w = cross_width(e.cross_progress, j, n, line->get_width(), m_cross->get_width());
                if (w > 0) {
                    // The left w columns of the cross-out picture, laid over the line from the
                    // line's own left edge.
                    const Kiln::Rect part(0, 0, w, m_cross->get_height());
                    place(m_cross.get(), lx, ly, &part);
                }
            }
            ly += float(line->get_height());
        }
    }
    if (still && kiln::config_plain_value(kiln::debug_draw_control_rect)) {
        g.save_state();
        g.set_color(Kiln::Color(255, 255, 255, 255));
        g.draw_rect(int(px) + m_params.box.left, int(py) + m_params.box.top, box_w,
                    m_params.box.bottom - m_params.box.top);
        g.restore_state();
    }
}

// The key of the item under the point, or -1. The whole width of the box counts, not just the
// text; the title and the intervals between items do not. The right and bottom edges are outside,
// and a hidden panel has no elements to hit.
int BonusTask::hit_entry(const math::Point2<int>& point) const {
    const int x = int(m_x), y = int(m_y);
    for (const Element& e : m_elements) {
        if (e.key < 0) continue;
        const int top = y + m_params.box.top + e.y_offset;
        if (point.x >= x + m_params.box.left && point.x < x + m_params.box.right && point.y >= top &&
            point.y < top + e.height())
            return e.key;
    }
    return -1;
}

// --- the fouls ghosts -------------------------------------------------------------------

FoulsParams FoulsParams::from_skin() {
    FoulsParams p;
    kiln::Skin& skin = kiln::skin();
    const std::string ghost = std::string(fouls_path) + "/ghost";
    // This one key decides whether the skin has the ghosts at all; without it the parameters keep
    // their defaults and nothing else is read.
    if (!skin.value_exist(ghost, "speed_average")) return p;
    p.enabled = true;
    const auto position = skin.position(fouls_path);
    const auto size = skin.dimensions(fouls_path);
    p.area = {position.x, position.y, position.x + size.width, position.y + size.height};
    const auto point = [&](const char* name) {
        const auto v = parse_pair(skin.string(fouls_path, name));
        return PointF{float(v.x), float(v.y)};
    };
    p.p0 = point("p0");
    p.p1 = point("p1");
    p.p2 = point("p2");
    p.speed_average = skin.real(ghost, "speed_average");
    p.scale_time = skin.real(ghost, "scale_time");
    p.wait_time_min = skin.real(ghost, "wait_time_min");
    p.wait_time_max = skin.real(ghost, "wait_time_max");
    // A missing row count or one below 1 becomes 1.
    p.num_rows = std::max(1, skin.integer(ghost, "num_rows", 1));
    p.time_animation = skin.real(ghost, "time_animation", 1.0f);
    return p;
}

FoulsView::FoulsView(HudHost& host, const FoulsParams& params) : m_host(host), m_params(params) {}
FoulsView::~FoulsView() = default;

Rect FoulsView::rect() const { return m_params.enabled ? m_params.area : Rect{}; }

// Hands the newest ghost over to the caller, or null with a report when there is none. The next
// update_draw makes a replacement unless fouls_left has dropped by then.
std::shared_ptr<Ghost> FoulsView::take_ghost() {
    if (!expect(!m_ghosts.empty(), "!m_ghosts.empty()")) return nullptr;
    auto ghost = m_ghosts.back();
    m_ghosts.pop_back();
    return ghost;
}

void FoulsView::update_draw(Kiln::Graphics& g, float dt) {
    if (!m_params.enabled) return;
    logic::Game* game = m_host.game();
    if (!game) return;
    const int wanted = game->fouls_left();
    // Only adds: when fouls_left falls, the surplus ghosts stay until take_ghost removes them.
    while (int(m_ghosts.size()) < wanted) {
        // Loaded when the first ghost is needed and then shared by them all; a failed load is
        // tried again on the next call.
        if (!m_image && kiln::has_language_skin()) {
            m_image = kiln::skin().load_image("data/gui/images/ghost", true);
            if (m_image) {
                m_image->rows = m_params.num_rows;
                m_image->columns = 1;
            }
        }
        // Without the picture no ghost is added, so the loop would never reach the wanted count.
        if (!m_image) break;
        auto ghost = std::make_shared<Ghost>(m_host.effects(), m_params.scale_time);
        ghost->set_image_in_area(m_image, m_params.time_animation, m_params.p0, m_params.p1, m_params.p2);
        ghost->set_flight(m_params.speed_average, m_params.wait_time_min, m_params.wait_time_max, 5);
        m_ghosts.push_back(ghost);
    }
    const float meter = game->bad_clicks().value();
    for (const auto& ghost : m_ghosts) {
        ghost->update(dt);
        // Passed on only when it differs from the ghost's factor. This follows the ghost's update,
        // so a new value acts from the next one.
        if (ghost->speed_factor() != meter) ghost->set_speed_factor(meter);
    }
    for (const auto& ghost : m_ghosts) ghost->draw(g);
}

}  // namespace tovik::game::gui
