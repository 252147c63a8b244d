/*
 * Animates and draws one board element as it moves between its states, each with its own picture
 * and animation spot. The owner or a line says where the element sits, set_state starts a state's
 * animation, and update carries the idle states on by themselves. Drawing first collects the
 * places where the element shows, then paints one or two spots at each. The owner's settings must
 * exist before an element is built, because both constructors read them.
 */
#include <cmath>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "platform/crt_rand.h"
#include "shifter/shifter.h"

namespace tovik::shifter {

namespace {

constexpr const char* normal1_sound = "data//sound//game//shifter//normal1";
constexpr const char* active_sound = "data//sound//game//shifter//active";

}  // namespace

ShifterElement::ShifterElement(Shifter& owner, const Cell& cell, int kind) : m_owner(owner), m_kind(kind) {
    init();
    m_cell = cell;
    m_in_line = false;
}

ShifterElement::ShifterElement(Shifter& owner, ShifterLine* line, int index, int kind)
    : m_owner(owner), m_kind(kind) {
    init();
    attach(line, index);
}

// Relies on m_owner and m_kind being set already. The countdown is drawn evenly between the two
// limits: with 2 and 6 seconds, a random value at half its range gives 4.
void ShifterElement::init() {
    const ShifterSettings& s = m_owner.shifter_settings();
    m_normal1_countdown =
        s.normal1_min + float(platform::crt_rand()) * (s.normal1_max - s.normal1_min) / float(platform::CRT_RAND_MAX);
    const ShifterElementType& type = s.element_types[std::size_t(m_kind)];
    for (int state = 0; state < shifter_state_count; ++state) {
        const std::size_t i = std::size_t(state);
        m_images[i] = m_owner.image(s.cells_images_dir + "/" + type.id + "_" + shifter_state_name(state));
        if (!m_images[i]) continue;
        m_images[i]->rows = int(type.rows_in_animation[i]);
        m_spots[i].set_animation(m_images[i].get());
        m_spots[i].set_duration(type.animation_time[i]);
    }
    // These two are painted on top of normal0 in draw, hence additive.
    m_spots[normal1].set_additive();
    m_spots[hint].set_additive();
    m_state = normal0;
    m_spots[normal0].play();
}

void ShifterElement::place(const Cell& cell) {
    m_cell = cell;
    m_in_line = false;
    m_line = nullptr;
}

// The line is held by plain pointer and draw follows it, so it must live until place or another
// attach replaces it. m_cell keeps its old value meanwhile.
void ShifterElement::attach(ShifterLine* line, int index) {
    m_line = line;
    m_line_index = index;
    m_in_line = true;
}

void ShifterElement::set_state(ShifterElementState state) {
    m_state = state;
    m_spots[std::size_t(state)].play();
    if (state == normal1) m_owner.play(normal1_sound);
    if (state == active) m_owner.play(active_sound);
}

void ShifterElement::update(float dt) {
    m_spots[std::size_t(m_state)].update(dt);
    // normal1 is drawn over normal0, so normal0 has to keep running underneath.
    if (m_state == normal1) {
        if (ended(m_spots[normal0])) m_spots[normal0].play();
        m_spots[normal0].update(dt);
    }
    if (m_hinted && (m_state == normal0 || m_state == normal1)) {
        if (ended(m_spots[hint])) m_spots[hint].play();
        m_spots[hint].update(dt);
    } else {
        m_spots[hint].stop();
    }
    // States change only when an animation ends. If the countdown runs out 0.2 seconds into a
    // normal0 of 0.5 seconds, normal1 still waits for the end.
    if (ended(m_spots[std::size_t(m_state)])) {
        if (m_state == normal0 && m_normal1_countdown <= 0.0f) {
            set_state(normal1);
            m_spots[normal0].play();
        } else if (m_state == normal1) {
            set_state(normal0);
            const ShifterSettings& s = m_owner.shifter_settings();
            m_normal1_countdown = s.normal1_min + float(platform::crt_rand()) * (s.normal1_max - s.normal1_min) /
                                                      float(platform::CRT_RAND_MAX);
        }
    }
    // disappear is left out so that it plays once and vanished can become true; restarting it
    // would keep the element for ever. Highlighting cannot call such an element back either.
    if (m_state != disappear) {
        if (ended(m_spots[std::size_t(m_state)])) m_spots[std::size_t(m_state)].play();
        // This cuts normal1 short without renewing the countdown, so normal1 comes again after the
        // next full normal0.
        if (m_highlighted && m_state != active)
            set_state(active);
        else if (m_state == active && !m_highlighted)
            set_state(normal0);
    }
    if (m_state == normal0) m_normal1_countdown -= dt;
}

bool ShifterElement::vanished() const { return m_state == disappear && ended(m_spots[disappear]); }

math::Dimensions2<int> ShifterElement::frame_size() const {
    const Kiln::MemoryImage* image = m_images[normal0].get();
    if (!image) return {0, 0};
    return {image->cell_width(), image->cell_height()};
}

// Pictures of other sizes are centred on the normal0 frame: with normal0 40 wide and active 50,
// active starts 5 pixels further left. `whole` keeps resting elements on whole pixels, while those
// in a line move by fractions.
void ShifterElement::draw_spot(Kiln::Graphics& g, int state, const std::vector<math::Point2<float>>& places,
                               bool whole) {
    kiln::AnimationSpot& spot = m_spots[std::size_t(state)];
    const Kiln::MemoryImage* image = m_images[std::size_t(state)].get();
    if (!image) return;
    const math::Dimensions2<int> base = frame_size();
    const int w = image->cell_width(), h = image->cell_height();
    for (const math::Point2<float>& p : places) {
        if (whole)
            spot.set_position(math::Point2<int>{int(p.x) + (base.width - w) / 2, int(p.y) + (base.height - h) / 2});
        else
            spot.set_position(p.x + float(base.width - w) / 2.0f, p.y + float(base.height - h) / 2.0f);
        spot.draw(g);
    }
}

void ShifterElement::draw(Kiln::Graphics& g) {
    std::vector<math::Point2<float>> places;
    const bool whole = !m_in_line || !m_line;
    if (whole) {
        const math::Point2<int> p = m_owner.cell_position(m_cell);
        places.push_back({float(p.x), float(p.y)});
    } else {
        const math::Point2<float> p = m_line->element_position(m_line_index);
        places.push_back(p);
        // Only the dragged line wraps. Falling elements wait above the board and would otherwise
        // show a second time at its lower end.
        if (m_line->m_player_line) {
            const Kiln::Rect board = m_owner.board_rect();
            const float left = float(board.x), top = float(board.y);
            const float right = left + float(board.width), bottom = top + float(board.height);
            const float bw = float(board.width), bh = float(board.height);
            const math::Dimensions2<int> size = frame_size();
            const float w = float(size.width), h = float(size.height);
            if (bw > 0.0f && bh > 0.0f) {
                // A line dragged far off gets at most max_copies copies each way.
                constexpr int max_copies = 16;
                int n = 0;
                // With the board from 100 to 400, an element at 80 also shows at 380; the next
                // copy, at 680, is past the edge.
                if (p.x < left)
                    for (float x = p.x + bw; x < right && n < max_copies; x += bw, ++n) places.push_back({x, p.y});
                n = 0;
                if (p.y < top)
                    for (float y = p.y + bh; y < bottom && n < max_copies; y += bh, ++n) places.push_back({p.x, y});
                n = 0;
                if (p.x + w >= right)
                    for (float x = p.x - bw; x + w >= left && n < max_copies; x -= bw, ++n) places.push_back({x, p.y});
                n = 0;
                if (p.y + h >= bottom)
                    for (float y = p.y - bh; y + h >= top && n < max_copies; y -= bh, ++n) places.push_back({p.x, y});
            }
        }
    }
    // The hint takes precedence: a hinted element in normal1 shows the hint over normal0, while
    // normal1 runs on undrawn.
    if (m_hinted && (m_state == normal0 || m_state == normal1)) {
        draw_spot(g, normal0, places, whole);
        draw_spot(g, hint, places, whole);
    } else if (m_state == normal1) {
        draw_spot(g, normal0, places, whole);
        draw_spot(g, normal1, places, whole);
    } else {
        draw_spot(g, m_state, places, whole);
    }
}

}  // namespace tovik::shifter
