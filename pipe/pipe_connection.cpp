/*
 * Runs the pipe-turning board: tiles are built row by row from the settings, turned by presses,
 * and tested for joining each source cell to its target. Each element steps through resting,
 * lifting, turning, settling and back to resting, with the board forwarding updates, draws and
 * presses to it. Connections are found by walking outward from a pair's cell0 through resting
 * neighbours, so a moving piece breaks the path it would carry. The lit marks from those walks are
 * kept until something changes a rotation or a state, which must then call forget_lit(). create()
 * has to run first; without settings the queries answer false or null.
 */
#include "pipe/pipe_connection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "platform/crt_rand.h"
#include "tovik/exception.h"
#include "tovik/kiln/sound.h"
#include "tovik/profiler.h"

namespace tovik::pipe {

namespace {

constexpr float pi = 3.14159265358979f;
constexpr const char* rotation_sound = "data//sound//game//pipe//rotation";

// A missing image counts as area 0, which lift_ratio() takes as "no size to compare".
float frame_area(const Kiln::Image* image) {
    return image ? float(image->cell_width()) * float(image->cell_height()) : 0.0f;
}

// Where the top left corner of a width x height picture lands once turned
// clockwise by `quarters` quarter turns about the whole-pixel point
// `corner` + (width / 2, height / 2): the picture's own corner moved as
// the turn moves the picture's outline.
math::Point2<int> turned_corner(const math::Point2<int>& corner, int width, int height, int quarters) {
    // The halves are whole divisions and the far side uses height - cy, so odd sizes keep their
    // pixel. A 60 x 40 picture at (100, 50) turns about (130, 70); one quarter gives (130 - 20, 70
    // - 30) = (110, 40), the corner of a 40 x 60 picture about the same point.
    const int cx = width / 2, cy = height / 2;
    const int px = corner.x + cx, py = corner.y + cy;
    switch (quarters) {
    case 1: return {px - (height - cy), py - cx};
    case 2: return {px - (width - cx), py - (height - cy)};
    case 3: return {px - cy, py - (width - cx)};
    default: return corner;
    }
}

}  // namespace

// --- PipeElement ----------------------------------------------------------------

PipeElement::PipeElement(PipeConnection& owner, const Cell& cell, const PipeElementType& type, int rotation,
                         bool rotatable)
    : m_owner(owner), m_cell(cell), m_type(type), m_rotatable(rotatable), m_rotation(rotate_side(rotation, 0)) {
    const PipeSettings& s = owner.pipe_settings();
    const std::string stem = s.cells_images_dir + "/" + type.id + "_";
    const int w = s.element_size.width, h = s.element_size.height;
    if (rotatable) {
        for (int k = 0; k < 4; ++k) {
            m_turn_images[std::size_t(k)] = owner.image(stem + std::to_string(k));
            Kiln::MemoryImage* strip = m_turn_images[std::size_t(k)].get();
            if (!strip) continue;
            // The image comes from the owner's cache, so this sets the rows for each element that
            // uses the same path.
            strip->rows = int(type.rows_in_animations);
            kiln::AnimationSpot& spot = m_turn_spots[std::size_t(k)];
            spot.set_animation(strip);
            spot.set_duration(type.animation_time);
            // Centres the strip's frame on the cell: a frame 100 wide on a cell 60 wide starts 20
            // pixels to the left of the cell. The strip may therefore overlap the neighbours.
            spot.set_position({s.board_position.x + cell.x * w - (strip->cell_width() - w) / 2,
                               s.board_position.y + cell.y * h - (strip->cell_height() - h) / 2});
        }
    }
    m_down_image = owner.image(stem + "down");
    if (rotatable) {
        m_up_image = owner.image(stem + "up");
        if (m_up_image) {
            m_up_spot.set_animation(m_up_image.get());
            m_up_spot.set_looped(true);
            const math::Point2<float> c = centre();
            m_up_spot.set_position(c.x - float(m_up_image->cell_width()) / 2.0f,
                                   c.y - float(m_up_image->cell_height()) / 2.0f);
            m_up_spot.play();
        }
    }
    m_activation_image = owner.image(stem + "activation");
}

// The half cell gives the middle: with the board at x 10 and cells 60 wide, column 2 has its
// centre at 10 + 2.5 * 60 = 160.
math::Point2<float> PipeElement::centre() const {
    const PipeSettings& s = m_owner.pipe_settings();
    return {float(s.board_position.x) + (float(m_cell.x) + 0.5f) * float(s.element_size.width),
            float(s.board_position.y) + (float(m_cell.y) + 0.5f) * float(s.element_size.height)};
}

// The square root turns a ratio of areas into a ratio of lengths: a 90 x 90 lifted picture over a
// 60 x 60 resting one gives sqrt(8100 / 3600) = 1.5. step() and start_turn() use 1 / ratio as the
// scale at which the lifted picture matches the resting one.
float PipeElement::lift_ratio() const {
    const float down = frame_area(m_down_image.get());
    const float up = frame_area(m_up_image.get());
    // Without both pictures the lift has no size to grow by.
    if (down <= 0.0f || up <= 0.0f) return 1.0f;
    return std::sqrt(up / down);
}

void PipeElement::set_rotation(int rotation) {
    m_rotation = rotate_side(rotation, 0);
    // The kept lit marks depend on rotations, so they are dropped with each change.
    m_owner.forget_lit();
}

// The type stores its sides for the unturned picture; each is turned by the current rotation
// before it is compared with a side of the board.
bool PipeElement::has_end(int side) const {
    for (int e : m_type.ends)
        if (rotate_side(e, m_rotation) == side) return true;
    return false;
}

// Wider than has_end(): a side of a passage counts too. Lighting uses this test, while completing
// a pair needs a real end.
bool PipeElement::has_opening(int side) const {
    if (has_end(side)) return true;
    for (const auto& [a, b] : m_type.passages)
        if (rotate_side(a, m_rotation) == side || rotate_side(b, m_rotation) == side) return true;
    return false;
}

// Passages work in both directions, and one that doesn't touch `side` adds nothing, so two
// crossing pipes stay separate. Ends are not looked at: a walk that arrives at an end alone gets
// an empty list and stops there.
std::vector<int> PipeElement::pass_through(int side) const {
    std::vector<int> out;
    for (const auto& [a, b] : m_type.passages) {
        const int a_world = rotate_side(a, m_rotation), b_world = rotate_side(b, m_rotation);
        if (a_world == side)
            out.push_back(b_world);
        else if (b_world == side)
            out.push_back(a_world);
    }
    return out;
}

bool PipeElement::is_sink() const {
    for (const NeedConnect& pair : m_owner.pipe_settings().need_connect)
        if (pair.cell1 == m_cell) return true;
    return false;
}

// Direction 0 turns clockwise and other values turn back. Presses while lifting or settling are
// refused; during a turn they only change the queue.
bool PipeElement::start_turn(int direction) {
    if (!m_rotatable) return false;
    switch (m_state) {
    case resting:
        m_direction = direction;
        m_state = lifting;
        // The element has just left `resting`, so paths through it are broken and the marks must
        // be worked out again.
        m_owner.forget_lit();
        m_queued = 0;
        // Starts the lifted picture at the size of the resting one, for instance 1 / 1.5 = 0.667,
        // so that the growth has no jump.
        m_scale = 1.0f / lift_ratio();
        m_up_spot.set_rotation(-float(m_rotation) * pi / 2.0f);
        kiln::play_sound(rotation_sound, false);
        m_owner.pipe_settings().send_notification();
        return true;
    case turning:
        if (direction == m_direction) {
            // With the turn in progress, three queued ones make at most a full circle. A press the
            // other way doesn't reverse the turn, it only empties the queue.
            if (m_queued < 3) ++m_queued;
        } else {
            m_queued = 0;
        }
        return true;
    default:
        return false;
    }
}

// Strip k shows the move between rotations k and k + 1. Forward play therefore uses the strip of
// the rotation being left, and m_rotation stays there until the strip has ended.
void PipeElement::play_turn_forward() {
    kiln::AnimationSpot& spot = m_turn_spots[std::size_t(m_rotation)];
    spot.stop();
    spot.set_direction(0);
    spot.play();
    spot.set_time(0.0f);
}

// Plays the strip from its far end. The caller must already have lowered m_rotation: going from 2
// to 1 uses strip 1.
void PipeElement::play_turn_backward() {
    kiln::AnimationSpot& spot = m_turn_spots[std::size_t(m_rotation)];
    spot.stop();
    spot.set_direction(1);
    spot.play();
    spot.set_time(1.0f);
}

void PipeElement::step(float dt) {
    const PipeSettings& s = m_owner.pipe_settings();
    const float ratio = lift_ratio();
    const bool three_d = m_owner.draws_3d();
    switch (m_state) {
    case lifting:
        // Grows linearly from 1 / ratio to 1 over time_up. With a ratio of 1.5, a time_up of 0.2
        // and a dt of 0.05, each step adds 0.333 * 0.25 = 0.083. A ratio of 1 leaves nothing to
        // grow, so the turn starts at once, as it does without 3D drawing.
        m_scale += dt * (1.0f - 1.0f / ratio) / s.time_up;
        if (m_scale < 1.0f && three_d) {
            m_up_spot.set_scale(m_scale);
            return;
        }
        if (m_direction == 0) {
            play_turn_forward();
        } else {
            // A backward turn takes its final rotation before it plays; a forward one gets it
            // afterwards, when the next queued turn starts or when settling ends.
            m_rotation = rotate_side(m_rotation, -1);
            play_turn_backward();
        }
        m_state = turning;
        return;
    case turning: {
        kiln::AnimationSpot& spot = m_turn_spots[std::size_t(m_rotation)];
        spot.update(dt);
        if (spot.playing()) return;
        // Queued turns follow on directly, without settling in between. Going forward from 0 with
        // one queued, strip 0 plays, m_rotation becomes 1, strip 1 plays, and the piece comes to
        // rest at 2.
        if (m_queued > 0) {
            if (m_direction == 0) {
                m_rotation = rotate_side(m_rotation, 1);
                play_turn_forward();
            } else {
                m_rotation = rotate_side(m_rotation, -1);
                play_turn_backward();
            }
            --m_queued;
        } else {
            m_state = settling;
            m_scale = 1.0f;
            // After a forward turn m_rotation is still one quarter behind, so the lifted picture
            // needs the next rotation; after a backward one it is already right.
            const int rest = m_direction == 0 ? rotate_side(m_rotation, 1) : m_rotation;
            m_up_spot.set_rotation(-float(rest) * pi / 2.0f);
        }
        // Without 3D drawing the settling stage is passed within the same update, so the scaled
        // picture isn't shown. If a queued turn has just begun instead, the zero step leaves it
        // playing.
        if (!three_d) step(0.0f);
        return;
    }
    case settling:
        // The growth in reverse: the factor is negative, so the scale shrinks from 1 to 1 / ratio
        // over time_down.
        m_scale += dt * (1.0f / ratio - 1.0f) / s.time_down;
        if (1.0f / ratio < m_scale && three_d) {
            m_up_spot.set_scale(m_scale);
            return;
        }
        m_state = resting;
        m_queued = 0;
        // Brings a forward turn's rotation up to date. This and the resting state both affect the
        // paths, so the marks are dropped after them.
        if (m_direction == 0) m_rotation = rotate_side(m_rotation, 1);
        m_owner.forget_lit();
        return;
    default:
        return;
    }
}

void PipeElement::update(float dt) {
    // Stepping first lets a piece that comes to rest in this update be tested for light in the
    // same update.
    step(dt);
    if (m_state != resting || !m_owner.lit(m_cell)) {
        m_activation = 0.0f;
    } else if (is_sink()) {
        m_activation = 255.0f;
    } else {
        // Rises to 255 over time_activation: half that time adds 127.5. A sink jumps straight to
        // 255, and a piece that moves or loses its connection falls to 0 at once.
        m_activation = std::min(255.0f, m_activation + dt / m_owner.pipe_settings().time_activation * 255.0f);
    }
    if (m_rotatable && m_state == resting && m_owner.element_under_cursor() == this) m_owner.set_result(1);
}

void PipeElement::draw(Kiln::Graphics& g) {
    switch (m_state) {
    case resting: {
        const math::Point2<float> c = centre();
        // At rest the picture is turned by whole quarters to whole pixels:
        // its quarter-turned copy is drawn with the plain blit. A scaled or
        // fractionally moved context keeps the general rotation.
        const bool whole_pixels = g.scale_x == 1.0f && g.scale_y == 1.0f && g.trans_x == std::floor(g.trans_x) &&
                                  g.trans_y == std::floor(g.trans_y);
        const double angle = -double(m_rotation) * double(pi) / 2.0;
        // The activation picture comes second so that it lies over the resting one. Either may be
        // missing.
        for (Kiln::MemoryImage* image : {m_down_image.get(), m_activation != 0.0f ? m_activation_image.get() : nullptr}) {
            if (!image) continue;
            const Kiln::Rect frame = image->cell_rect(0);
            const math::Point2<int> corner{int(c.x) - frame.width / 2, int(c.y) - frame.height / 2};
            // Three outcomes: the image itself at rotation 0, a turned copy, or null when the
            // context isn't on whole pixels or no copy can be made. Null falls back to the general
            // rotation below.
            Kiln::MemoryImage* turned = whole_pixels ? m_owner.quarter_turned(image, m_rotation) : nullptr;
            if (turned == image) {
                g.draw_image(image, corner.x, corner.y, frame);
            } else if (turned) {
                const math::Point2<int> at = turned_corner(corner, frame.width, frame.height, m_rotation);
                g.draw_image(turned, at.x, at.y);
            } else {
                g.draw_image_rotated(image, corner.x, corner.y, angle, &frame);
            }
        }
        return;
    }
    case lifting:
    case settling: {
        // The scaled picture is drawn without nearest stretching; the caller's setting is put back
        // because the context is shared with later drawing.
        const bool nearest = g.get_nearest_stretch();
        g.set_nearest_stretch(false);
        m_up_spot.draw(g);
        g.set_nearest_stretch(nearest);
        return;
    }
    default:
        // While turning, m_rotation names the strip being played in either direction.
        m_turn_spots[std::size_t(m_rotation)].draw(g);
    }
}

// --- PipeConnection ---------------------------------------------------------------

PipeConnection::PipeConnection() = default;
PipeConnection::~PipeConnection() = default;

void PipeConnection::create() {
    clear();
    m_settings = std::dynamic_pointer_cast<PipeSettings>(settings());
    if (!m_settings)
        throw_runtime_error(SourceLocation{"pipe/PipeConnection", __LINE__, "tovik::pipe::PipeConnection::create"},
                            "The pipes game needs pipe settings");
    const PipeSettings& s = *m_settings;
    // Elements are stored row by row, so a cell's index is x + y * cols. element(), walk() and
    // lit() rely on this order.
    for (int row = 0; row < s.rows; ++row) {
        for (int col = 0; col < s.cols; ++col) {
            const PipeCell& c = s.cell({col, row});
            if (c.type < 0 || std::size_t(c.type) >= s.element_types.size())
                throw_runtime_error(
                    SourceLocation{"pipe/PipeConnection", __LINE__, "tovik::pipe::PipeConnection::create"},
                    "Pipe settings: a cell names no element type");
            // A negative situation marks a piece the player can turn, which gets a random start;
            // any other value is the fixed piece's rotation.
            const bool rotatable = c.situation < 0;
            const int rotation = rotatable ? platform::crt_rand() % 4 : c.situation;
            m_elements.push_back(
                std::make_shared<PipeElement>(*this, Cell{col, row}, s.element_types[std::size_t(c.type)], rotation,
                                              rotatable));
        }
    }
    // Rolls again while the board is already solved. The limit matters where rolling can't help,
    // such as a board with no pairs, for which is_complete() is true at once.
    for (int roll = 0; roll < 10 && is_complete(); ++roll) {
        for (const auto& element : m_elements)
            if (element->rotatable()) element->set_rotation(platform::crt_rand() % 4);
    }
}

// The loaded images and their turned copies are kept, so the next create() can use them again.
void PipeConnection::clear() {
    m_elements.clear();
    m_settings.reset();
    forget_lit();
}

void PipeConnection::draw(Kiln::Graphics& g) {
    // Moving pieces are drawn in a second pass, over their resting neighbours, because their
    // pictures may reach beyond the cell.
    for (const auto& element : m_elements)
        if (element->state() == PipeElement::resting) element->draw(g);
    for (const auto& element : m_elements)
        if (element->state() != PipeElement::resting) element->draw(g);
}

void PipeConnection::on_select_press(int x, int y) {
    if (PipeElement* element = element_at({x, y})) element->start_turn(0);
}

void PipeConnection::on_context_press() {
    if (PipeElement* element = element_under_cursor()) element->start_turn(1);
}

// Each pair must arrive at cell1 through one of its ends; merely touching a passage there isn't
// enough. No settings gives false, an empty list of pairs gives true.
bool PipeConnection::is_complete() {
    if (!m_settings) return false;
    for (const NeedConnect& pair : m_settings->need_connect)
        if (!reaches(pair, pair.cell1, true)) return false;
    return true;
}

void PipeConnection::on_update(float dt) {
    ProfileScope scope("PipeConnection::update()");
    for (const auto& element : m_elements) element->update(dt);
}

PipeElement* PipeConnection::element_at(const math::Point2<int>& point) const {
    if (!m_settings) return nullptr;
    const PipeSettings& s = *m_settings;
    // The wider type keeps the subtraction from overflowing with extreme coordinates.
    const long long dx = (long long)point.x - s.board_position.x;
    const long long dy = (long long)point.y - s.board_position.y;
    // Must come before the division, which rounds towards zero: -5 / 60 is 0 and would hit the
    // first column.
    if (dx < 0 || dy < 0) return nullptr;
    const long long col = dx / s.element_size.width, row = dy / s.element_size.height;
    if (row >= s.rows || col >= s.cols) return nullptr;
    return element({int(col), int(row)});
}

PipeElement* PipeConnection::element_under_cursor() const {
    return m_settings ? element_at(m_settings->cursor()) : nullptr;
}

PipeElement* PipeConnection::element(const Cell& cell) const {
    if (!m_settings || !m_settings->on_board(cell)) return nullptr;
    const std::size_t index = std::size_t(cell.x + cell.y * m_settings->cols);
    return index < m_elements.size() ? m_elements[index].get() : nullptr;
}

// Depth-first walk from the ends of the pair's cell0. `visit` is called for each resting neighbour
// reached, even if that neighbour has no opening on the entry side, so the visitor has to test
// this itself; returning true stops the walk.
template <class Visit>
void PipeConnection::walk(const NeedConnect& pair, Visit visit) const {
    const PipeSettings& s = *m_settings;
    const PipeElement* start = element(pair.cell0);
    if (!start) return;
    // One mark per cell and outgoing side, not per cell, so a piece with two passages can be
    // crossed both ways while loops still end. With 8 columns, cell (3, 2) and side 1 use mark (3
    // + 16) * 4 + 1 = 77.
    std::vector<bool> marks(m_elements.size() * 4, false);
    std::vector<std::pair<Cell, int>> stack;
    auto push = [&](const Cell& c, int side) {
        const std::size_t index = std::size_t(c.x + c.y * s.cols) * 4 + std::size_t(side);
        if (marks[index]) return;
        marks[index] = true;
        stack.emplace_back(c, side);
    };
    for (int e : start->type().ends) push(pair.cell0, rotate_side(e, start->rotation()));
    while (!stack.empty()) {
        // Copied, not referenced, because the pop on the next line destroys the entry.
        const auto [at, side] = stack.back();
        stack.pop_back();
        const Cell next = neighbour_cell(at, side);
        const PipeElement* n = element(next);
        // Off the board, or an element that is lifted, turning or settling.
        if (!n || n->state() != PipeElement::resting) continue;
        // Leaving a cell by one side means entering its neighbour by the opposite one.
        const int entry = opposite_side(side);
        if (visit(next, entry, *n)) return;
        for (int out : n->pass_through(entry)) push(next, out);
    }
}

bool PipeConnection::reaches(const NeedConnect& pair, const Cell& target, bool through_end) const {
    bool found = false;
    walk(pair, [&](const Cell& at, int entry, const PipeElement& n) {
        // Overwritten at each visit, but the walk stops at the first true, so a hit is never lost.
        found = at == target && (through_end ? n.has_end(entry) : n.has_opening(entry));
        return found;
    });
    return found;
}

bool PipeConnection::connected(const Cell& target, const NeedConnect& pair) const {
    return m_settings && reaches(pair, target, false);
}

bool PipeConnection::lit(const Cell& cell) const {
    if (!m_settings || !m_settings->on_board(cell)) return false;
    if (!m_lit_valid) {
        // One walk per pair marks every cell it enters through an opening:
        // the same answer as connected() per cell, without a walk per cell.
        m_lit.assign(m_elements.size(), false);
        const int cols = m_settings->cols;
        for (const NeedConnect& pair : m_settings->need_connect)
            walk(pair, [&](const Cell& at, int entry, const PipeElement& n) {
                if (n.has_opening(entry)) m_lit[std::size_t(at.x + at.y * cols)] = true;
                // Never stops early, so the walk covers all that the pair can reach.
                return false;
            });
        m_lit_valid = true;
    }
    return m_lit[std::size_t(cell.x + cell.y * m_settings->cols)];
}

std::shared_ptr<Kiln::MemoryImage> PipeConnection::image(const std::string& path) {
    const auto found = m_images.find(path);
    if (found != m_images.end()) return found->second;
    std::shared_ptr<Kiln::MemoryImage> loaded = load_image(path);
    // The result is kept even when it is null, so a picture that gave nothing isn't tried again
    // for each element.
    m_images.emplace(path, loaded);
    return loaded;
}

// The returned pointer belongs to this object or is the given image; callers must not keep it,
// since a changed source replaces the copy.
Kiln::MemoryImage* PipeConnection::quarter_turned(Kiln::MemoryImage* image, int quarters) {
    if (!image) return nullptr;
    quarters = rotate_side(quarters, 0);
    if (quarters == 0) return image;
    QuarterCopy& copy = m_quarters[{image, quarters}];
    // A copy is good only while the source's change count is the one it was made from.
    if (copy.image && copy.changes == image->change_count) return copy.image.get();
    copy.image.reset();
    // Clipped to the image so that the source index below stays inside its pixels.
    const Kiln::Rect frame = image->cell_rect(0).intersect(Kiln::Rect(0, 0, image->width, image->height));
    if (frame.is_empty() || !image->source_pixels_ready()) return nullptr;
    // Turned clockwise: the copy's pixel (i, j) is the frame's pixel
    // (j, h - 1 - i) after a quarter, (w - 1 - i, h - 1 - j) after a half
    // turn and (w - 1 - j, i) after three quarters.
    const int w = frame.width, h = frame.height;
    // A quarter or three quarters swap the sides: a 3 x 2 frame gives a 2 x 3 copy, whose pixel
    // (0, 0) after one quarter is the frame's (0, 1), the bottom left corner.
    const int copy_w = quarters == 2 ? w : h, copy_h = quarters == 2 ? h : w;
    auto turned = std::make_shared<Kiln::MemoryImage>();
    turned->allocate(copy_w, copy_h);
    std::uint32_t* out = turned->pixels();
    for (int j = 0; j < copy_h; ++j) {
        for (int i = 0; i < copy_w; ++i) {
            const int sx = quarters == 1 ? j : quarters == 2 ? w - 1 - i : w - 1 - j;
            const int sy = quarters == 1 ? h - 1 - i : quarters == 2 ? h - 1 - j : i;
            out[std::size_t(j) * std::size_t(copy_w) + std::size_t(i)] =
                image->source_pixel(std::size_t(frame.y + sy) * std::size_t(image->width) + std::size_t(frame.x + sx));
        }
    }
    turned->bits_changed();
    copy.changes = image->change_count;
    copy.image = std::move(turned);
    return copy.image.get();
}

// A function set in m_draws_3d takes precedence over the display's own answer.
bool PipeConnection::draws_3d() const { return m_draws_3d ? m_draws_3d() : kiln::display_draws_3d(); }

}  // namespace tovik::pipe
