/*
 * Builds and runs a jigsaw game: a picture is cut into pieces along the coloured regions of a
 * mask, the pieces are scattered around the frame, and the player drags them home. After create()
 * succeeds, presses and releases change a piece's state while on_update() moves it. A loose piece
 * becomes caught, then loose again or, when dropped near home, attached; it then slides until it
 * counts as placed. Pieces read settings and cursor through a reference to their puzzle, so they
 * must not outlive it.
 */
#include "puzzle/puzzle.h"

#include <algorithm>
#include <cstdint>

#include <boost/make_shared.hpp>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "puzzle/zones.h"
#include "tovik/exception.h"
#include "tovik/kiln/sound.h"
#include "tovik/profiler.h"

namespace tovik::puzzle {

namespace {

constexpr std::uint32_t opaque_black = 0xFF000000u;

[[noreturn]] void refuse_puzzle(const std::string& what) {
    throw_runtime_error(SourceLocation{"puzzle/Puzzle", __LINE__, "tovik::puzzle::Puzzle::create"}, "Puzzle: " + what);
}

// A mask value as a colour: below 2^24 it is opaque.
std::uint32_t mask_colour(std::uint32_t value) { return value < 0x01000000u ? value | opaque_black : value; }

std::shared_ptr<Kiln::MemoryImage> blank_image(int w, int h) {
    auto image = std::make_shared<Kiln::MemoryImage>();
    image->allocate(w, h);
    std::fill_n(image->pixels(), image->pixel_count(), 0u);
    return image;
}

// The picture loaded, with its 32-bit pixels at hand.
bool has_pixels(const std::shared_ptr<Kiln::MemoryImage>& image) {
    return image && image->width > 0 && image->height > 0 && image->pixels();
}

}  // namespace

// --- Piece ------------------------------------------------------------------------

Piece::Piece(Puzzle& owner, const math::Point2<int>& home, std::shared_ptr<Kiln::MemoryImage> image,
             std::shared_ptr<Kiln::MemoryImage> shadow)
    : m_owner(owner), m_home(home), m_image(std::move(image)), m_shadow(std::move(shadow)) {}

const PuzzleSettings& Piece::settings() const { return m_owner.puzzle_settings(); }

int Piece::width() const { return m_image->width; }
int Piece::height() const { return m_image->height; }

// For pieces that are home from the start: with progress at 1 there is no slide, and draw() uses
// the home position whatever m_pos holds.
void Piece::place() {
    m_attached = true;
    m_placed = true;
    m_progress = 1.0f;
}

bool Piece::hit(const math::Point2<int>& point) const {
    // A point left of or above the piece gives a negative difference that wraps to a huge unsigned
    // value, -5 to 4294967291, so one comparison rejects both sides.
    const std::uint32_t dx = std::uint32_t(std::int64_t(point.x) - m_pos.x);
    const std::uint32_t dy = std::uint32_t(std::int64_t(point.y) - m_pos.y);
    if (dx >= std::uint32_t(m_image->width) || dy >= std::uint32_t(m_image->height)) return false;
    const std::uint32_t pixel = m_image->pixels()[std::size_t(dy) * std::size_t(m_image->width) + dx];
    // Alpha is the top byte, so comparing whole pixels tests alpha alone; a press on a fainter
    // part can reach a piece underneath.
    return pixel >= Puzzle::hit_alpha << 24;
}

bool Piece::near_home() const {
    const PuzzleSettings& s = settings();
    const std::int64_t ex = std::int64_t(s.image_pos.x) + m_home.x - m_pos.x;
    const std::int64_t ey = std::int64_t(s.image_pos.y) + m_home.y - m_pos.y;
    const std::uint64_t d = s.attach_distance;
    // Comparing squares avoids a root, and the limit itself counts as near: with attach_distance
    // 10, an offset of 6 and 8 gives 100 >= 100.
    return d * d >= std::uint64_t(ex * ex) + std::uint64_t(ey * ey);
}

void Piece::grab(const math::Point2<int>& c) {
    if (m_attached) return;
    m_caught = true;
    // Keeps the piece's offset from the cursor so that it does not jump when caught: a piece at
    // (100, 80) pressed at (110, 95) stores (-10, -15).
    m_grab = {m_pos.x - c.x, m_pos.y - c.y};
    m_owner.play(Puzzle::catch_sound);
}

void Piece::release() {
    // on_select_release() calls this for all pieces, so those not being dragged must drop out
    // here, before any sound.
    if (m_attached || !m_caught) return;
    m_caught = false;
    if (near_home()) {
        // m_pos stays at the drop point, because the slide interpolates from there while update()
        // takes m_progress from 0 to 1.
        m_attached = true;
        m_progress = 0.0f;
        m_speed = settings().initial_speed;
        settings().send_notification();
    }
    m_owner.play(m_attached ? Puzzle::correct_sound : Puzzle::wrong_sound);
}

void Piece::update(float dt) {
    if (m_caught) {
        const math::Point2<int> c = m_owner.cursor();
        m_pos = {c.x + m_grab.x, c.y + m_grab.y};
    }
    if (m_attached && !m_placed) {
        // Speed grows before it is used: with speed 1, acceleration 2 and dt 0.1, the first step
        // gives speed 1.2 and progress 0.12.
        m_speed += dt * settings().acceleration;
        m_progress += dt * m_speed;
        if (m_progress >= 1.0f) {
            m_placed = true;
            m_progress = 1.0f;
        }
    }
    // The values passed on are 3 for caught and near enough to attach, 2 for caught elsewhere and
    // 1 for loose and only pointed at.
    if (m_caught)
        m_owner.set_result(near_home() ? 3 : 2);
    else if (!m_attached && m_owner.piece_under_cursor() == this)
        m_owner.set_result(1);
}

math::Point2<float> Piece::draw_position() const {
    if (!m_attached) return {float(m_pos.x), float(m_pos.y)};
    if (m_progress >= 1.0f) {
        const PuzzleSettings& s = settings();
        return {float(s.image_pos.x + m_home.x), float(s.image_pos.y + m_home.y)};
    }
    const PuzzleSettings& s = settings();
    const float hx = float(s.image_pos.x + m_home.x), hy = float(s.image_pos.y + m_home.y);
    const float t = m_progress;
    // A straight line from the drop point to home: dropped at x 100 with home at 120, progress
    // 0.25 gives 105.
    return {float(m_pos.x) + t * (hx - float(m_pos.x)), float(m_pos.y) + t * (hy - float(m_pos.y))};
}

math::Point2<float> Piece::shadow_position() const {
    const PuzzleSettings& s = settings();
    const math::Point2<float> q = draw_position();
    // The shift shrinks as the piece settles, so the shadow ends right under it: a shift of 8 is 6
    // at progress 0.25.
    const float share = m_attached ? 1.0f - m_progress : 1.0f;
    return {q.x + share * float(s.shadow_shift.x), q.y + share * float(s.shadow_shift.y)};
}

void Piece::draw(Kiln::Graphics& g) const {
    const math::Point2<float> q = draw_position();
    if (m_attached && m_progress >= 1.0f) {
        // Home: whole pixels, the shadow under the piece.
        const PuzzleSettings& s = settings();
        const int hx = s.image_pos.x + m_home.x, hy = s.image_pos.y + m_home.y;
        g.draw_image(m_shadow.get(), hx, hy);
        g.draw_image(m_image.get(), hx, hy);
    } else if (m_attached) {
        const math::Point2<float> sq = shadow_position();
        g.draw_image_at_float(m_shadow.get(), sq.x, sq.y);
        g.draw_image_at_float(m_image.get(), q.x, q.y);
    } else {
        const PuzzleSettings& s = settings();
        g.draw_image(m_shadow.get(), m_pos.x + s.shadow_shift.x, m_pos.y + s.shadow_shift.y);
        g.draw_image(m_image.get(), m_pos.x, m_pos.y);
    }
}

// --- Puzzle -----------------------------------------------------------------------

Puzzle::Puzzle() = default;
Puzzle::~Puzzle() = default;

void Puzzle::play(const std::string& sound) const {
    if (m_sound_player)
        m_sound_player(sound);
    else
        kiln::play_sound(sound, false);
}

void Puzzle::create() {
    std::shared_ptr<PuzzleSettings> settings = std::dynamic_pointer_cast<PuzzleSettings>(this->settings());
    clear();
    if (!settings) refuse_puzzle("the settings are not a puzzle's");
    // build() and the pieces read the settings through m_settings, so it is set before anything is
    // cut.
    m_settings = settings;
    try {
        build();
    } catch (...) {
        // A refused puzzle is left empty, not half built.
        clear();
        throw;
    }
}

void Puzzle::build() {
    const PuzzleSettings& s = *m_settings;

    m_frame = load_image(s.back_fname);
    if (!has_pixels(m_frame)) refuse_puzzle("the frame \"" + s.back_fname + "\" does not load");
    const std::shared_ptr<Kiln::MemoryImage> picture = load_image(s.image_fname);
    if (!has_pixels(picture)) refuse_puzzle("the picture \"" + s.image_fname + "\" does not load");
    const std::shared_ptr<Kiln::MemoryImage> mask = load_image(s.mask_fname);
    if (!has_pixels(mask)) refuse_puzzle("the mask \"" + s.mask_fname + "\" does not load");
    // cut() uses one pixel index for both images, so a difference in size would read the wrong
    // pixel or run past the end.
    if (picture->width != mask->width || picture->height != mask->height)
        refuse_puzzle("the picture \"" + s.image_fname + "\" and the mask \"" + s.mask_fname +
                      "\" are not of one size");

    // The four boxes around the picture's rectangle (its frame's size).
    const float ix = float(s.image_pos.x), iy = float(s.image_pos.y);
    const float bw = float(m_frame->width), bh = float(m_frame->height);
    const float sw = float(s.screen_size.x), sh = float(s.screen_size.y);
    ZoneCompound area;
    // The arguments are corners, not sizes: on an 800 by 600 screen with a 400 by 300 frame at
    // (200, 100), the boxes are (0, 0)-(800, 100), (0, 400)-(800, 600), (0, 100)-(200, 400) and
    // (600, 100)-(800, 400).
    area.add(boost::make_shared<ZoneBox>(0.0f, 0.0f, sw, iy));
    area.add(boost::make_shared<ZoneBox>(0.0f, iy + bh, sw, sh));
    area.add(boost::make_shared<ZoneBox>(0.0f, iy, ix, iy + bh));
    area.add(boost::make_shared<ZoneBox>(ix + bw, iy, sw, iy + bh));

    cut(*picture, *mask);

    // The cast holds because only ZoneBox children were added above. This box's corner serves when
    // no box is picked.
    const ZoneBox& first = static_cast<const ZoneBox&>(*area.children().front());
    for (const auto& piece : m_pieces) {
        const boost::shared_ptr<Zone> picked = area.pick_child();
        const ZoneBox* box = picked ? static_cast<const ZoneBox*>(picked.get()) : nullptr;
        if (!box) {
            piece->set_pos({int(first.x0), int(first.y0)});
            continue;
        }
        const float w = float(piece->width()), h = float(piece->height());
        // Takes the piece's size off the far edges so that it stays inside the box: 0 to 200 with
        // a piece 60 wide leaves 0 to 140. For a piece larger than the box, max() leaves just the
        // box's near edge.
        const ZoneBox room(box->x0, box->y0, std::max(box->x0, box->x1 - w), std::max(box->y0, box->y1 - h));
        const math::Point2<float> p = room.random_point();
        piece->set_pos({int(p.x), int(p.y)});
    }
}

// Each unmarked pixel starts a flood fill that gathers the connected pixels of its mask colour
// into one piece. Only the four direct neighbours count, so areas that touch just at a corner
// become separate pieces. The explicit stack keeps a large region from overflowing the call stack.
void Puzzle::cut(const Kiln::MemoryImage& picture, const Kiln::MemoryImage& mask) {
    const PuzzleSettings& s = *m_settings;
    const int w = mask.width, h = mask.height;
    const std::uint32_t* mask_pixels = mask.argb_pixels.get();  // has_pixels made them
    const std::uint32_t* picture_pixels = picture.argb_pixels.get();
    std::vector<bool> marks(std::size_t(w) * std::size_t(h), false);
    std::vector<int> region;  // pixel indices of the region being cut
    std::vector<int> stack;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const int start = y * w + x;
            if (marks[std::size_t(start)]) continue;
            const std::uint32_t colour = mask_colour(mask_pixels[start]);
            region.clear();
            stack.assign(1, start);
            marks[std::size_t(start)] = true;
            int min_x = x, min_y = y, max_x = x, max_y = y;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                region.push_back(at);
                const int px = at % w, py = at / w;
                min_x = std::min(min_x, px);
                max_x = std::max(max_x, px);
                min_y = std::min(min_y, py);
                max_y = std::max(max_y, py);
                static constexpr int dx[4] = {-1, 1, 0, 0};
                static constexpr int dy[4] = {0, 0, -1, 1};
                for (int k = 0; k < 4; ++k) {
                    const int nx = px + dx[k], ny = py + dy[k];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int next = ny * w + nx;
                    if (marks[std::size_t(next)] || mask_colour(mask_pixels[next]) != colour) continue;
                    // Marked when pushed, not when popped, so no pixel enters the stack or the
                    // region twice.
                    marks[std::size_t(next)] = true;
                    stack.push_back(next);
                }
            }
            const int pw = max_x - min_x + 1, ph = max_y - min_y + 1;
            auto image = blank_image(pw, ph);
            auto shadow = blank_image(pw, ph);
            for (int at : region) {
                const int px = at % w, py = at / w;
                const std::size_t to = std::size_t(py - min_y) * std::size_t(pw) + std::size_t(px - min_x);
                const std::uint32_t pixel = picture_pixels[at];
                image->pixels()[to] = pixel;
                // Black with the picture's alpha scaled down: alpha 255 with shadow_alpha 128
                // gives 255 * 128 / 256 = 127.
                shadow->pixels()[to] = (((pixel >> 24) * s.shadow_alpha) / 256u) << 24;
            }
            image->bits_changed();
            shadow->bits_changed();
            auto piece = std::make_shared<Piece>(*this, math::Point2<int>{min_x, min_y}, image, shadow);
            // Black regions are home from the start and cannot be grabbed. mask_colour() turns a
            // mask value of 0 into opaque black, so it counts too.
            if (colour == opaque_black) piece->place();
            m_pieces.push_back(std::move(piece));
        }
    }
}

// Missing settings mark the puzzle as empty: draw() and piece_under_cursor() check for them first.
void Puzzle::clear() {
    m_pieces.clear();
    m_frame.reset();
    m_settings.reset();
}

void Puzzle::draw(Kiln::Graphics& g) {
    if (!m_settings) return;
    if (m_frame) g.draw_image(m_frame.get(), m_settings->image_pos.x, m_settings->image_pos.y);
    for (const auto& piece : m_pieces)
        if (piece->attached()) piece->draw(g);
    // Loose pieces come second so that attached ones do not cover them.
    for (const auto& piece : m_pieces)
        if (!piece->attached()) piece->draw(g);
}

void Puzzle::on_select_press(int x, int y) {
    if (Piece* piece = piece_at({x, y})) piece->grab({x, y});
}

void Puzzle::on_select_release() {
    for (const auto& piece : m_pieces) piece->release();
}

bool Puzzle::is_complete() {
    // A piece counts once its slide has ended, not at the drop. With no pieces the answer is true.
    return std::all_of(m_pieces.begin(), m_pieces.end(), [](const auto& piece) { return piece->placed(); });
}

void Puzzle::on_update(float dt) {
    ProfileScope scope("Puzzle::on_update()");
    for (const auto& piece : m_pieces) piece->update(dt);
}

Piece* Puzzle::piece_at(const math::Point2<int>& point) const {
    // Backwards through the list, because later loose pieces are drawn over earlier ones and the
    // topmost should be caught.
    for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it)
        if (!(*it)->attached() && (*it)->hit(point)) return it->get();
    return nullptr;
}

Piece* Puzzle::piece_under_cursor() const { return m_settings ? piece_at(m_settings->cursor()) : nullptr; }

}  // namespace tovik::puzzle
