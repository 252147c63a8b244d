// The pipes game: a board of pipe elements that the player turns a quarter
// at a time (the select button one way, the context button the other) until
// pipes run from an end in the first cell of every need-connect pair,
// through the passages of resting elements, into an end in its second cell.
//
// A turn lifts the element (it grows from its resting picture to the larger
// lifted one), plays the quarter-turn strip and settles it again; clicks the
// same way while it turns queue up to three more quarters, a click the other
// way drops the queue. Only resting elements carry the flow; every resting
// element a need-connect start reaches shows its lit overlay. Without 3D
// drawing the lift and the settle take no time.
//
// Pictures, with D the settings' cells_images_dir and I a type's id:
// D/I_0 .. D/I_3 the quarter turns from rotation k to k + 1 (frames as
// rows), D/I_down at rest, D/I_up lifted, D/I_activation the lit overlay.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pipe/pipe_settings.h"
#include "tovik/kiln/gui/animation_spot.h"
#include "tovik/kiln/mini_game_base.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::pipe {

class PipeConnection;

class PipeElement {
public:
    enum State { resting = 0, lifting = 1, turning = 2, settling = 3 };

    PipeElement(PipeConnection& owner, const Cell& cell, const PipeElementType& type, int rotation, bool rotatable);

    // A click: false when refused (a fixed element, or one lifting or
    // settling).
    bool start_turn(int direction);
    void update(float dt);
    void draw(Kiln::Graphics& g);

    // The world sides the element opens to, turned to its rotation.
    bool has_end(int side) const;
    bool has_opening(int side) const;
    std::vector<int> pass_through(int side) const;
    // The cell is the second cell of some need-connect pair.
    bool is_sink() const;

    math::Point2<float> centre() const;
    float lift_ratio() const;

    const Cell& cell() const { return m_cell; }
    const PipeElementType& type() const { return m_type; }
    bool rotatable() const { return m_rotatable; }
    int rotation() const { return m_rotation; }
    // A new resting rotation (the board's re-roll).
    void set_rotation(int rotation);
    int state() const { return m_state; }
    float scale() const { return m_scale; }
    int queued() const { return m_queued; }
    int direction() const { return m_direction; }
    float activation() const { return m_activation; }
    const kiln::AnimationSpot& turn_spot(int k) const { return m_turn_spots[std::size_t(k)]; }
    const kiln::AnimationSpot& up_spot() const { return m_up_spot; }

private:
    void play_turn_forward();
    void play_turn_backward();
    void step(float dt);

    PipeConnection& m_owner;
    Cell m_cell;
    PipeElementType m_type;
    bool m_rotatable;
    std::array<std::shared_ptr<Kiln::MemoryImage>, 4> m_turn_images;
    std::shared_ptr<Kiln::MemoryImage> m_down_image;
    std::shared_ptr<Kiln::MemoryImage> m_up_image;
    std::shared_ptr<Kiln::MemoryImage> m_activation_image;
    std::array<kiln::AnimationSpot, 4> m_turn_spots;
    kiln::AnimationSpot m_up_spot;
    int m_rotation = 0;
    int m_state = resting;
    float m_scale = 0.0f;
    int m_queued = 0;
    int m_direction = 0;
    float m_activation = 0.0f;
};

class PipeConnection : public kiln::MiniGameBase {
public:
    PipeConnection();
    ~PipeConnection() override;

    // Builds the board from the settings given by set_settings (which must
    // be PipeSettings): random rotations for the elements the player turns,
    // rolled again (at most ten times) while the board is already solved.
    void create() override;
    void clear() override;
    void draw(Kiln::Graphics& g) override;
    void on_select_press(int x, int y) override;
    void on_select_release() override {}
    void on_context_press() override;
    void on_context_release() override {}
    bool is_complete() override;
    void on_update(float dt) override;

    // The element of the cell at the point (game coordinates), or null.
    PipeElement* element_at(const math::Point2<int>& point) const;
    PipeElement* element_under_cursor() const;
    PipeElement* element(const Cell& cell) const;
    // The target is reached from the pair's start (through any opening).
    bool connected(const Cell& target, const NeedConnect& pair) const;
    bool lit(const Cell& cell) const;

    const PipeSettings& pipe_settings() const { return *m_settings; }
    const std::vector<std::shared_ptr<PipeElement>>& elements() const { return m_elements; }

    // The lit cells are worked out again after an element starts or ends
    // resting.
    void forget_lit() { m_lit_valid = false; }

    // The picture of the path, loaded once (by default through the language
    // skin; null when it does not load).
    std::shared_ptr<Kiln::MemoryImage> image(const std::string& path);
    // The first frame of `image` turned clockwise by `quarters` quarter
    // turns (0 to 3; 0 gives the image itself), made once per picture and
    // quarter: a resting element's picture, turned a whole quarter, is a
    // plain copy of pixels and is drawn with the plain blit. Null for a
    // null image or one without pixels.
    Kiln::MemoryImage* quarter_turned(Kiln::MemoryImage* image, int quarters);

    // Whether the display draws through 3D (the lift and the settle take
    // time only then); by default the display's answer.
    bool draws_3d() const;
    void set_draws_3d(std::function<bool()> query) { m_draws_3d = std::move(query); }

private:
    // The walk from the pair's start: true when `target` is entered through
    // an end (`through_end`) or any opening.
    bool reaches(const NeedConnect& pair, const Cell& target, bool through_end) const;
    // Walks the pipes from the pair's start: `visit` (cell, side entered,
    // element) sees every resting element entered, and ends the walk by
    // answering true.
    template <class Visit>
    void walk(const NeedConnect& pair, Visit visit) const;

    std::shared_ptr<PipeSettings> m_settings;
    std::vector<std::shared_ptr<PipeElement>> m_elements;
    std::map<std::string, std::shared_ptr<Kiln::MemoryImage>> m_images;
    // quarter_turned's copies by picture and quarter, with the picture's
    // change count they were made at.
    // Kept for speed: drawn through the filtered rotation instead,
    // BM_pipes_frame (bench/game) took 1,603 us instead of 147.
    struct QuarterCopy {
        int changes = 0;
        std::shared_ptr<Kiln::MemoryImage> image;
    };
    std::map<std::pair<const Kiln::MemoryImage*, int>, QuarterCopy> m_quarters;
    mutable std::vector<bool> m_lit;
    mutable bool m_lit_valid = false;
    std::function<bool()> m_draws_3d;
};

}  // namespace tovik::pipe
