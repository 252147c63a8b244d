/*
 * Lets the player paint on a canvas and keeps one picture for each profile on disk. Two pictures
 * of the canvas size do the work: m_paint_curr is the painting, and m_paint_pred holds either the
 * colour stroke in progress or, under the eraser, a snapshot of the painting. update() lays
 * strokes while the button is down, and finish_stroke() merges the layer or renews the snapshot.
 * init() must come first, as it sets the box, the mask, the pictures and the tubes. Entering and
 * leaving a profile load and save the painting, in a folder whose name is an escaped form of the
 * profile's name.
 */
#include "gui/screens/painter.h"

#include <cstdio>
#include <cstdlib>

#include "Core/profile.h"
#include "Core/session.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/base/cursor_manager.h"
#include "gui/base/image_cache.h"
#include "gui/screens/accessors.h"
#include "gui/screens/basic_screen.h"
#include "gui/screens/input_controls.h"
#include "gui/screens/screen_system.h"
#include "logic/game_action.h"
#include "logic/game_packet_sender.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tovik/directory.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/kiln/gui/buttons.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"
#include "tovik/log.h"
#include "tovik/log_path.h"
#include "tovik/replace_file.h"

namespace tovik::game::gui {

namespace {

// Draw mode 2: each colour channel below is multiplied by the picture's
// (on the display's pictures and the 3D device).
constexpr int painter_multiply_mode = 2;

// Bytes that may stand in a folder name as they are. Dots, slashes, "%" and control characters are
// not among them, so a profile name can neither form a path of its own nor imitate an escape.
bool painter_safe_byte(unsigned char c) {
    if (c >= 0x80) return c != 0x98;  // letters of the code page (0x98 has none)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-';
}

// A capital letter of the code page (Latin or Cyrillic): a file system that
// ignores letter case would take it for its small letter.
bool painter_capital(unsigned char c) {
    const char32_t code = platform::cp1251_to_unicode(c);
    // The Cyrillic capitals fill 0x400 to 0x42F in one run; 0x490 lies apart from them and is
    // tested by itself.
    return (code >= U'A' && code <= U'Z') || (code >= 0x400 && code <= 0x42F) || code == 0x490;
}

// Written before each capital letter of a name in its folder's name, so
// that names that differ only in letter case never share a folder, whatever
// the file system's case rules. It is no safe byte, so a name's own "^" is
// escaped.
constexpr char painter_capital_mark = '^';

// The user data folder's "Painter/" + folder (the folder itself, without a
// separator after it, or "Painter/" for an empty folder).
std::string painter_folder_path(const std::string& folder) {
    return kiln::PathManager::user_data_path("Painter/" + folder);
}

// A folder name as it now stands: earlier folders had no mark before their
// capitals. The two hex digits of an escape are no letters of the name.
std::string marked_painter_folder_name(const std::string& folder) {
    // Running this on its own result changes nothing: "Anna" becomes "^Anna", and there "^A" is
    // copied as a pair. That is what lets move_old_painting_folders() run again and again.
    std::string marked;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(folder[i]);
        // An escape, a mark with its letter, a byte of a name the system
        // gave (no folder of a player's name holds one) with its escape.
        if (c == '%' || c == static_cast<unsigned char>(painter_capital_mark) ||
            c == static_cast<unsigned char>(platform::os_byte_escape)) {
            // An escape is copied with its two digits, so the "F" of "%2F" gets no mark. The lone
            // "%" of an empty name is shorter than that, but substr() stops at the end, so it
            // comes out unchanged.
            const std::size_t n = c == '%' ? 3 : 2;
            marked += folder.substr(i, n);
            i += n - 1;
            continue;
        }
        if (painter_capital(c)) marked += painter_capital_mark;
        marked += folder[i];
    }
    return marked;
}

std::uint32_t painter_alpha(std::uint32_t p) { return p >> 24; }

// Straight-alpha "over": the top pixel laid over the bottom one.
std::uint32_t painter_over(std::uint32_t top, std::uint32_t bottom) {
    const std::uint32_t ta = painter_alpha(top);
    // This return also keeps the total weight below from being zero, as a visible top pixel gives
    // it at least 255.
    if (ta == 0) return bottom;
    const std::uint32_t ba = painter_alpha(bottom);
    // An opaque top hides the bottom and an empty bottom adds nothing, so the top is returned
    // exactly, without rounding.
    if (ta == 255 || ba == 0) return top;
    // Weights in 1/65025ths: top ta * 255, bottom ba * (255 - ta).
    const std::uint32_t wt = ta * 255u, wb = ba * (255u - ta);
    // A half-opaque top (128) over an opaque bottom (255) gives weights of 32640 and 32385, 65025
    // together, so the alpha is 255. A channel of 255 over 0 then comes out as 128.
    const std::uint32_t w = wt + wb;
    std::uint32_t out = ((w + 127u) / 255u) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        // Adding w / 2 rounds to the nearest value. The largest sum, 255 times 65025 plus the
        // half, still fits into 32 bits.
        const std::uint32_t c = ((top >> shift & 0xFFu) * wt + (bottom >> shift & 0xFFu) * wb + w / 2) / w;
        out |= c << shift;
    }
    return out;
}

int painter_weight(float d, const BrushParams& brush) {
    const int a = int(brush_weight(d, brush));
    // The check only reports and the code goes on, so the clamp below is what keeps the weight
    // within the alpha byte.
    expect(0 <= a && a <= 255, "0 <= brush_alpha_ && brush_alpha_ <= 255");
    return std::clamp(a, 0, 255);
}

}  // namespace

math::Point2<int> parse_cursor_shift(const std::string& text) {
    const math::Vector2<int> pair = math::parse_int_pair(text);
    return {pair.x, pair.y};
}

// Gives each name its own folder name: "Ann.b" becomes "^Ann%2Eb". An empty name gets a bare "%",
// which no other name can produce, since a "%" inside a name is written "%25".
std::string painter_folder_name(const std::string& profile_name) {
    if (profile_name.empty()) return "%";
    std::string folder;
    for (const char ch : profile_name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!painter_safe_byte(c)) {
            // Exactly room for "%", two digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", unsigned(c));
            folder += hex;
            continue;
        }
        if (painter_capital(c)) folder += painter_capital_mark;
        folder += ch;
    }
    return folder;
}

std::string painter_image_path(const std::string& profile_name) {
    return painter_folder_path(painter_folder_name(profile_name)) + "/image.png";
}

// Renames folders that lack the capital marks to the names painter_folder_name() gives now.
// Loading, saving and removing call it before they build a path, or they would miss a painting
// kept under an unmarked name. A failed rename is logged and the rest go on.
void move_old_painting_folders() {
    const std::string root = painter_folder_path("");
    for (const DirectoryEntry& entry : Directory(root + "*.*", Directory::directories)) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string folder = marked_painter_folder_name(entry.name);
        // A folder that already has its marks, or has no capitals, needs no move.
        if (folder == entry.name) continue;
        const std::string from = root + entry.name, to = root + folder;
        const bool moved = File::move(from.c_str(), to.c_str());
        unnamed_info_channel().begin() << "The painting folder '" << logged_path(from) << "' "
                                       << (moved ? "is now '" : "could not be renamed to '") << logged_path(to) << "'"
                                       << std::endl;
    }
}

bool remove_painting(const std::string& profile_name) {
    // Without this a folder still under its unmarked name would not be found, and the painting
    // would survive its removal.
    move_old_painting_folders();
    const std::string folder = painter_folder_path(painter_folder_name(profile_name));
    // Nothing to remove counts as success; false is left for a folder that is there and could not
    // be deleted.
    if (!platform::is_directory(folder)) return true;
    const bool removed = remove_directory_tree(folder);
    if (!removed)
        unnamed_error_channel().begin() << "The painting folder '" << logged_path(folder) << "' could not be removed"
                                        << std::endl;
    return removed;
}

// The pixels must number width times height, row after row with no gaps. False leads back to the
// caller for bad arguments, a folder that cannot be made, or a failure in encoding, reading back
// or replacing.
bool write_png_replacing(const std::string& path, const std::uint32_t* argb, int width, int height) {
    if (!argb || width <= 0 || height <= 0) return false;
    if (!create_directories_for_file(path)) return false;
    ImageLib::Image image;
    image.width = width;
    image.height = height;
    image.pixels = std::make_unique<std::uint32_t[]>(std::size_t(width) * std::size_t(height));
    std::copy(argb, argb + std::size_t(width) * std::size_t(height), image.pixels.get());
    // The encoder writes its file in place: it writes a scratch file, whose
    // bytes then replace the painting in one step.
    const std::string scratch = path + ".writing";
    bool ok = ImageLib::write_png_image(scratch, image);
    std::string bytes;
    if (ok) {
        std::FILE* in = platform::open_file(scratch, "rb");
        ok = in != nullptr;
        if (in) {
            char buffer[16384];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
            // A read error ends the loop just as the end of the file does; without this test a
            // cut-off picture would replace the painting.
            if (std::ferror(in)) ok = false;
            std::fclose(in);
        }
    }
    // The scratch file goes whether or not the steps above succeeded.
    File::remove(scratch.c_str());
    // An empty result is refused, so a file without content never takes the painting's place.
    return ok && !bytes.empty() && write_file_replacing(path, bytes);
}

// Used for both brush and eraser until init() reads the skin, and afterwards wherever the skin's
// values are missing or out of range.
BrushParams default_painter_brush() {
    BrushParams brush;
    brush.size = 24.0f;
    brush.alpha_max = 255.0f;
    brush.smooth_len = 8.0f;
    return brush;
}

// --- Painter ----------------------------------------------------------------

Painter::Painter(kiln::Control& parent, const std::string& key)
    : m_button_clear(std::make_unique<kiln::ImageTextPushButton>(parent, key + "/button_clear")),
      m_input(std::make_unique<InputControl>()),
      m_packets(std::make_unique<logic::GamePacketClient>()),
      m_images(std::make_unique<ImageCache>()),
      m_paint_curr(std::make_shared<Kiln::MemoryImage>()),
      m_paint_pred(std::make_shared<Kiln::MemoryImage>()),
      m_brush_params(default_painter_brush()),
      m_eraser_params(default_painter_brush()) {
    m_button_clear->set_on_click([this] { clear(); });
}

Painter::~Painter() = default;

// The order matters: the box gives the size of the mask table and of both pictures, the tubes need
// the screen for their buttons, and selecting a tube or loading a painting needs the pictures
// allocated.
void Painter::init(BasicScreen& owner, const std::string& key) {
    m_screen = &owner;
    m_input->attach_to(owner.control());
    m_input->set_on_select_press([this] { press(); });
    m_input->set_on_select_release([this] { release(); });
    // Without a session no profile actions arrive, and save_image() finds nothing to save for.
    if (core::Session* s = session()) {
        m_packets->attach(&s->action_dispatcher());
        m_packets->connect(logic::action_id::profile_entered, [this](logic::GameAction&) { on_profile_entered(); });
        m_packets->connect(logic::action_id::profile_left, [this](logic::GameAction&) { on_profile_left(); });
        m_packets->connect(logic::action_id::app_exit, [this](logic::GameAction&) { save_image(); });
    }
    m_cursors = &owner.screen_system().cursor_manager();
    kiln::Skin& common = kiln::common_skin();
    set_box(key);
    const int lx = m_box[2] - m_box[0], ly = m_box[3] - m_box[1];
    m_board_mask = m_images->image(common.string(key, "board_mask_fname"));
    // Everything starts as not paintable, so without a mask, or outside a mask smaller than the
    // box, no pixel takes paint. set_box() allows no negative size, so the product cannot wrap.
    m_paintable.assign(std::size_t(lx) * std::size_t(ly), 0);
    if (expect(m_board_mask != nullptr, "m_board_mask")) {
        expect(m_board_mask->cell_width() == lx && m_board_mask->cell_height() == ly,
               "m_board_mask->GetCelWidth() == m_box.lx() && m_board_mask->GetCelHeight() == m_box.ly()");
        expect(m_board_mask->width == lx && m_board_mask->height == ly,
               "paint_curr.GetWidth() == mask.GetWidth() && paint_curr.GetHeight() == mask.GetHeight()");
        const std::uint32_t* mask = m_board_mask->pixels();
        const int mw = m_board_mask->width, mh = m_board_mask->height;
        // The loops stop at the smaller of the two sizes, since the size checks above only report
        // a mismatch.
        for (int y = 0; y < std::min(ly, mh); ++y)
            for (int x = 0; x < std::min(lx, mw); ++x) {
                const std::uint32_t p = mask[std::size_t(y) * std::size_t(mw) + std::size_t(x)];
                // The mask is judged by its brightness and its alpha is ignored. A grey of 100
                // sums to 300 and stays closed, a grey of 101 sums to 303 and is open to paint.
                const int sum = int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
                m_paintable[std::size_t(y) * std::size_t(lx) + std::size_t(x)] = sum > 300 ? 1 : 0;
            }
    }
    // Gives the first update() a real starting point, so a stroke does not begin from a stale
    // position.
    m_mouse_pos = current_mouse_position();
    m_paint_curr->allocate(std::max(lx, 0), std::max(ly, 0));
    m_paint_curr->clear();
    m_paint_pred->allocate(std::max(lx, 0), std::max(ly, 0));
    m_paint_pred->clear();
    // The stroke layer (and, under the eraser, the painting) changes every
    // step of a stroke: the display blends them from their own pixels
    // rather than building its tables of them anew each frame.
    m_paint_curr->set_draw_from_pixels(true);
    m_paint_pred->set_draw_from_pixels(true);
    if (!m_brush_params.read_skin(key + "/Brush_BrushParams") || !m_brush_params.in_range())
        m_brush_params = default_painter_brush();
    if (!m_eraser_params.read_skin(key + "/Eraser_BrushParams") || !m_eraser_params.in_range())
        m_eraser_params = default_painter_brush();
    read_tubes(key);
    const std::string lighting = common.string(key, "surface_lighting_fname");
    m_surface_lighting = lighting.empty() ? nullptr : m_images->image(lighting);
    expect(m_surface_lighting != nullptr, "m_surface_lighting");
    // Comes after read_tubes() and the allocation, because it prepares the layer according to the
    // kind of tube 0.
    select_tube(0);
    // A player already current when the menu is built missed action 40.
    if (core::Session* s = session(); s && s->has_current_profile()) load_image();
}

// The box holds left, top, right and bottom, the last two just outside it. Negative sizes in the
// skin are raised to 0, which gives an empty box.
void Painter::set_box(const std::string& key) {
    kiln::Skin& common = kiln::common_skin();
    const math::Point2<int> at = common.position(key);
    const math::Dimensions2<int> size = common.dimensions(key);
    m_box = {at.x, at.y, at.x + std::max(size.width, 0), at.y + std::max(size.height, 0)};
}

// m_tubes must be empty on entry, as each button remembers the index i as the place of its tube in
// that list.
void Painter::read_tubes(const std::string& key) {
    kiln::Skin& common = kiln::common_skin();
    for (unsigned i = 0;; ++i) {
        const std::string node = key + "/ColoursTubes/ColourTube_" + std::to_string(i);
        // Numbering runs from 0 without gaps: if ColourTube_2 is missing, ColourTube_3 is never
        // looked at.
        if (!common.value_exist(node, "color") || !common.value_exist(node, "position")) break;
        ColourTube tube;
        const Kiln::Color colour = common.color(node);
        tube.red = colour.red, tube.green = colour.green, tube.blue = colour.blue, tube.alpha = colour.alpha;
        tube.eraser = common.value_exist(node, "eraser") && common.boolean(node, "eraser");
        const std::string cursor = common.string(node, "cursor_image_fname");
        tube.cursor_image = cursor.empty() ? nullptr : m_images->image(cursor);
        expect(tube.cursor_image != nullptr, "tube.cursor_image");
        tube.cursor_shift = parse_cursor_shift(common.string(node, "cursor_shift"));
        m_tubes.push_back(tube);
        auto button = std::make_shared<kiln::ImageTextPushButton>(m_screen->control(), node);
        button->set_position(common.position(node));
        // The index is captured by value; by reference every button would share the loop's
        // counter.
        button->set_on_click([this, i] { select_tube(i); });
        m_tube_buttons.push_back(std::move(button));
    }
}

// Takes the snapshot the eraser measures against. If the pictures differ in size nothing is
// copied, as the copy would run past the smaller one.
void Painter::copy_painting_to_layer() {
    if (m_paint_curr->pixel_count() != m_paint_pred->pixel_count()) return;
    std::copy(m_paint_curr->pixels(), m_paint_curr->pixels() + m_paint_curr->pixel_count(), m_paint_pred->pixels());
    // The pixels were written directly, so the picture has to be told that they changed.
    m_paint_pred->bits_changed();
}

// Empties both pictures without setting m_touched, because a change of profile is not the player's
// own work; clear() sets it for the button.
void Painter::clear_images() {
    m_paint_curr->clear();
    clear_layer();
    redraw();
}

void Painter::clear_layer() {
    m_paint_pred->clear();
    // An empty rectangle means that the layer holds no stroke: draw() skips it and finish_stroke()
    // has nothing to merge.
    m_layer_bounds = {0, 0, 0, 0};
}

void Painter::clear() {
    clear_images();
    m_touched = true;
    // The eraser's snapshot is the (now empty) painting.
    if (eraser_selected()) copy_painting_to_layer();
}

void Painter::select_tube(unsigned index) {
    // The index is stored unchecked; users of the tube ask tube_selected() first. Whatever an
    // unfinished stroke left in the layer is lost here, overwritten by the snapshot or cleared.
    m_tube_index = index;
    if (eraser_selected())
        copy_painting_to_layer();
    else
        clear_layer();
}

// Only the flag is set; the paint itself is laid by the next update().
void Painter::press() { m_lbutton_pushed = true; }

void Painter::release() {
    m_lbutton_pushed = false;
    // Without this call the colours would stay in the layer, which draw() no longer shows once the
    // button is up.
    finish_stroke();
}

// Takes canvas coordinates, with the box's corner already subtracted. The bounds are tested first,
// so the table is never read outside its size.
bool Painter::paintable(int x, int y) const {
    const int lx = m_box[2] - m_box[0], ly = m_box[3] - m_box[1];
    if (x < 0 || y < 0 || x >= lx || y >= ly) return false;
    return m_paintable[std::size_t(y) * std::size_t(lx) + std::size_t(x)] != 0;
}

void Painter::paint_pixel(int x, int y, float d, const BrushParams& brush, std::uint32_t colour, bool& changed) {
    if (!paintable(x, y)) return;
    const int a = painter_weight(d, brush);
    if (a <= 0) return;
    std::uint32_t& p = m_paint_pred->pixels()[std::size_t(y) * std::size_t(m_paint_pred->width) + std::size_t(x)];
    // The layer keeps the strongest weight instead of adding them up, so crossing the same place
    // within one stroke does not darken it: 100 followed by 60 stays 100, and a later 200 raises
    // it to 200.
    const std::uint32_t next = (std::max(painter_alpha(p), std::uint32_t(a)) << 24) | colour;
    // An unchanged pixel sets no flag, so a brush held still causes no needless redraw.
    if (next == p) return;
    p = next, changed = true;
    std::array<int, 4>& b = m_layer_bounds;
    // The first pixel of a stroke starts the rectangle and later ones widen it. Right and bottom
    // lie just outside: pixels (5, 7) and (9, 3) give {5, 3, 10, 8}.
    if (b[2] <= b[0])
        b = {x, y, x + 1, y + 1};
    else
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
}

void Painter::erase_pixel(int x, int y, float d, const BrushParams& brush, bool& changed) {
    if (!paintable(x, y)) return;
    const int a = painter_weight(d, brush);
    if (a <= 0) return;
    // One index serves both pictures, which is why stroke() first makes sure that their sizes
    // agree.
    const std::size_t i = std::size_t(y) * std::size_t(m_paint_curr->width) + std::size_t(x);
    std::uint32_t& p = m_paint_curr->pixels()[i];
    const int snapshot = int(painter_alpha(m_paint_pred->pixels()[i]));
    // The weight is taken from the snapshot, not from the current alpha, so repeated passes in one
    // stroke do not add up. From a snapshot of 200, a weight of 50 leaves 150 however often it is
    // applied, and a weight of 80 leaves 120. The minimum keeps a weaker pass from bringing paint
    // back.
    const std::uint32_t alpha = std::uint32_t(std::min(int(painter_alpha(p)), std::max(0, snapshot - a)));
    const std::uint32_t next = (alpha << 24) | (p & 0xFFFFFFu);
    if (next != p) p = next, changed = true;
}

// Both points are in canvas coordinates. A colour goes into the layer, while the eraser changes
// the painting itself and only reads the layer.
void Painter::stroke(math::Point2<int> from, math::Point2<int> to) {
    if (!tube_selected()) return;
    const ColourTube& tube = m_tubes[m_tube_index];
    const BrushParams& brush = tube.eraser ? m_eraser_params : m_brush_params;
    // The brush size is a diameter, so a size of 24 gives a radius of 12.
    const float rho = brush.size * 0.5f;
    const int lx = m_box[2] - m_box[0], ly = m_box[3] - m_box[1];
    // The pixel functions index the pictures without a check of their own, so pictures that do not
    // match the box end the stroke here.
    if (m_paint_curr->width != lx || m_paint_curr->height != ly || m_paint_pred->width != lx ||
        m_paint_pred->height != ly)
        return;
    const StrokeClip clip{0, 0, lx, ly};
    bool changed = false;
    if (tube.eraser) {
        for_each_stroke_pixel(from, to, rho, clip, [&](int x, int y, float d) { erase_pixel(x, y, d, brush, changed); });
        // Only the changed picture is marked, once.
        if (changed) m_paint_curr->bits_changed();
    } else {
        // The top byte is left at 0, because paint_pixel() puts the brush's weight there. The
        // tube's own alpha is not used.
        const std::uint32_t colour = std::uint32_t(std::clamp(tube.red, 0, 255)) << 16 |
                                     std::uint32_t(std::clamp(tube.green, 0, 255)) << 8 |
                                     std::uint32_t(std::clamp(tube.blue, 0, 255));
        for_each_stroke_pixel(from, to, rho, clip,
                              [&](int x, int y, float d) { paint_pixel(x, y, d, brush, colour, changed); });
        if (changed) m_paint_pred->bits_changed();
    }
    // m_touched records that the player altered the painting; a stroke that changed nothing leaves
    // it alone.
    if (changed) m_touched = true, redraw();
}

// Joins the mouse position of the last step to the current one, so a quick movement gives a line
// and not separate dots.
void Painter::update() {
    const math::Point2<int> mouse = current_mouse_position();
    if (m_lbutton_pushed && tube_selected())
        stroke({m_mouse_pos.x - m_box[0], m_mouse_pos.y - m_box[1]}, {mouse.x - m_box[0], mouse.y - m_box[1]});
    // The tube cursor follows the mouse over the box.
    if (mouse != m_mouse_pos && (in_box(mouse) || in_box(m_mouse_pos))) redraw();
    // Stored last, since the stroke and the redraw test above still need the old position. It is
    // kept up with the button released too, so a new stroke starts where the mouse is.
    m_mouse_pos = mouse;
}

// The right and bottom edges are outside: in a box from 10 to 110, x = 109 is in and 110 is not.
bool Painter::in_box(math::Point2<int> m) const {
    return m.x >= m_box[0] && m.x < m_box[2] && m.y >= m_box[1] && m.y < m_box[3];
}

void Painter::redraw() {
    // Before init() there is no screen, and then there is nothing to mark.
    if (m_screen) m_screen->control().mark_dirty();
}

void Painter::finish_stroke() {
    // The eraser has already changed the painting. The new snapshot lets the next stroke go on
    // from there: a pixel lowered from 200 to 150 can now fall to 100 with the same weight of 50.
    if (eraser_selected()) {
        copy_painting_to_layer();
        return;
    }
    if (m_paint_curr->pixel_count() != m_paint_pred->pixel_count()) return;
    std::uint32_t* painting = m_paint_curr->pixels();
    std::uint32_t* layer = m_paint_pred->pixels();
    bool any = false;
    // Only the stroke's rectangle is walked, so a short stroke does not cost a pass over the whole
    // canvas. Each merged layer pixel is set back to 0, which leaves the layer empty for the next
    // stroke.
    const std::array<int, 4> b = m_layer_bounds;
    const std::size_t w = std::size_t(m_paint_curr->width);
    for (int y = b[1]; y < b[3]; ++y)
        for (std::size_t i = std::size_t(y) * w + std::size_t(b[0]), end = std::size_t(y) * w + std::size_t(b[2]);
             i < end; ++i)
            if (layer[i] >> 24) painting[i] = painter_over(layer[i], painting[i]), layer[i] = 0, any = true;
    m_layer_bounds = {0, 0, 0, 0};
    if (any) {
        // Both pictures were written directly, and both are marked, but only if some pixel was
        // really merged.
        m_paint_curr->bits_changed();
        m_paint_pred->bits_changed();
    }
    redraw();
}

bool Painter::cursor_over_canvas(math::Point2<int> m) const {
    // Under another screen the canvas does not claim the cursor, so the system cursor stays
    // visible for the screen on top.
    if (!m_screen || !m_screen->is_top()) return false;
    return in_box(m) && paintable(m.x - m_box[0], m.y - m_box[1]);
}

void Painter::draw(Kiln::Graphics& g) {
    g.draw_image(m_paint_curr.get(), m_box[0], m_box[1]);
    // The layer is shown only during a colour stroke, and only its filled part. Under the eraser
    // it is a snapshot and would cover up what is being erased.
    const std::array<int, 4>& b = m_layer_bounds;
    if (m_lbutton_pushed && !eraser_selected() && b[2] > b[0])
        g.draw_image(m_paint_pred.get(), m_box[0] + b[0], m_box[1] + b[1], Kiln::Rect(b[0], b[1], b[2] - b[0], b[3] - b[1]));
    if (m_surface_lighting) {
        // The draw mode belongs to the graphics object, so the earlier one is put back for
        // whatever is drawn next.
        const int mode = g.get_draw_mode();
        g.set_draw_mode(painter_multiply_mode);
        g.draw_image(m_surface_lighting.get(), m_box[0], m_box[1]);
        g.set_draw_mode(mode);
    }
    const math::Point2<int> m = current_mouse_position();
    // Over paintable canvas the tube's picture takes the place of the system cursor. The flag
    // notes that the painter did the hiding, so on_owner_deactivated() can undo it.
    if (cursor_over_canvas(m)) {
        if (m_cursors && m_cursors->is_system_cursor_shown()) m_cursors->hide_system_cursor(), m_cursor_hidden = true;
        if (tube_selected() && m_tubes[m_tube_index].cursor_image) {
            const ColourTube& tube = m_tubes[m_tube_index];
            // The shift is subtracted, so that point of the picture lies under the mouse: a mouse
            // at (100, 100) and a shift of (4, 20) put the corner at (96, 80).
            g.draw_image(tube.cursor_image.get(), m.x - tube.cursor_shift.x, m.y - tube.cursor_shift.y);
        }
    } else if (m_cursors && !m_cursors->is_system_cursor_shown()) {
        m_cursors->show_system_cursor();
        m_cursor_hidden = false;
    }
}

// Gives the system cursor back without waiting for another draw(), and only if this painter hid
// it, so hiding done elsewhere is respected.
void Painter::on_owner_deactivated() {
    if (m_cursor_hidden && m_cursors && !m_cursors->is_system_cursor_shown()) m_cursors->show_system_cursor();
    m_cursor_hidden = false;
}

void Painter::save_image() {
    unnamed_info_channel().begin() << "Painter::save_image()" << std::endl;
    // A stroke still in progress is reported but merged all the same, so that its paint gets into
    // the file.
    if (m_lbutton_pushed) {
        expect(false, "!m_lbutton_pushed");
        finish_stroke();
    }
    core::Session* s = session();
    if (!s || !s->has_current_profile()) return;
    // Otherwise the blank canvas would overwrite a file that exists but could not be read.
    if (keeps_unloaded_file()) {
        unnamed_info_channel().begin() << "The painting on disk did not load and nothing was painted: kept"
                                       << std::endl;
        return;
    }
    // Runs before the write, so that the picture goes into the folder that already belongs to the
    // profile.
    move_old_painting_folders();
    const std::string path = painter_image_path(s->current_profile()->name());
    const bool saved = write_png_replacing(path, m_paint_curr->pixels(), m_paint_curr->width, m_paint_curr->height);
    expect(saved, "saved");
    unnamed_info_channel().begin() << "saved = " << (saved ? 1 : 0) << std::endl;
}

void Painter::load_image() {
    // Both flags are reset before the early returns below, so they speak only of this profile's
    // file.
    m_unloaded_file = false;
    m_touched = false;
    core::Session* s = session();
    if (!expect(s && s->has_current_profile(), "session().logged_in()")) return;
    move_old_painting_folders();
    const std::string path = painter_image_path(s->current_profile()->name());
    // No file is the normal state of a new player; m_unloaded_file stays false and a later save
    // may create one.
    if (!File::exists(path.c_str())) return;
    const ImageLib::ImagePtr image = ImageLib::image(path, true);
    if (!image || !image->pixels) {
        m_unloaded_file = true;
        return;
    }
    if (!expect(image->width == m_paint_pred->width && image->height == m_paint_pred->height,
                "image->GetWidth() == m_paint_pred->GetWidth() && image->GetHeight() == m_paint_pred->GetHeight()")) {
        // A picture of another size counts as not loaded, since its pixels would not fit the
        // canvas.
        m_unloaded_file = true;
        return;
    }
    m_paint_curr->set_pixels(image->pixels.get(), image->width, image->height, true);
    redraw();
    clear_layer();
    // The layer has just been cleared, so a selected eraser needs its snapshot of the loaded
    // painting.
    if (eraser_selected()) copy_painting_to_layer();
}

void Painter::on_profile_entered() {
    // load_image() returns early when there is no usable file, so without this the previous
    // player's painting would stay on the canvas.
    clear_images();
    load_image();
}

void Painter::on_profile_left() {
    // Saving comes first, because it needs both the pixels and a profile that is still current.
    save_image();
    clear_images();
    m_unloaded_file = false;
    m_touched = false;
}

}  // namespace tovik::game::gui
