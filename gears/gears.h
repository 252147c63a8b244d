// The gears game. The settings' points are fixed axes; the start axis
// carries a gear turning at the start speed, the finish axis one the player
// must drive. The player's gears lie loose in a column across the field;
// one let go near a free axis that may take it (capture distance,
// clearance, no closed loop; the lowest index first) slides onto it. Gears
// on axes mesh when their teeth overlap; a chain of them from the start
// axis to the finish axis completes the game, already while its last gear
// slides. A seated gear other than the end gears can be picked up again.
//
// Cursor requests (the result word of a step): 2 while a gear is held, 1
// over a loose gear or a seated gear off the ends.
//
// A developer edit mode (set_mode(1)) removes the free axes at a press and
// adds one under a released gear that finds none; save_points writes the
// axes and ends as "gears_points.xml" lines.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gears/gear.h"
#include "gears/gears_settings.h"
#include "tovik/kiln/mini_game_base.h"

namespace tovik::gears {

struct Axis {
    PointF position{0.0f, 0.0f};
    std::weak_ptr<Gear> gear;
    bool free() const { return gear.expired(); }
};

class Gears : public kiln::MiniGameBase {
public:
    // Path and looping; gives the playing instance's id (-1: none).
    using SoundPlayer = std::function<int(const std::string& path, bool looping)>;
    using SoundStopper = std::function<void(int id)>;

    static constexpr const char* rotation_sound = "data//sound//game//gears//gears_rotation";

    Gears();
    ~Gears() override;

    // Builds the axes, the end gears and the loose gears from the settings
    // given by set_settings (GearsSettings); raises "Could not load image: "
    // + path without the axis pictures.
    void create() override;
    void clear() override;
    void draw(Kiln::Graphics& g) override;
    void on_select_press(int x, int y) override;
    void on_select_release() override;
    void on_context_press() override {}
    void on_context_release() override {}
    bool is_complete() override;
    void on_update(float dt) override;

    const GearsSettings& gears_settings() const { return *m_settings; }
    GearsSettings& gears_settings() { return *m_settings; }
    math::Point2<int> cursor_position() const;
    Gear* gear_under_cursor() const;
    Gear* gear_at(const PointF& p) const;
    int axis_of(const Gear& gear) const;
    PointF axis_position(int i) const { return m_axes[std::size_t(i)].position; }
    int nearest_free_axis(const Gear& gear) const;
    int nearest_free_axis(const PointF& p) const;
    std::vector<std::weak_ptr<Gear>> meshing_gears(const Gear& gear, bool both_attached) const;
    bool is_driven(const Gear& gear) const;
    bool can_attach(const Gear& gear) const;
    void attach(Gear& gear);
    void detach(Gear& gear, const PointF& cursor);
    std::shared_ptr<Gear> find_gear(const Gear& gear) const;

    // The rules, open to tests.
    bool gears_mesh(unsigned a, unsigned b, const PointF& pa, const PointF& pb) const;
    bool axes_mesh(int i, int j, bool both_attached) const;
    std::vector<int> meshing_axes(int b, bool both_attached) const;
    bool connected(int from, int to, bool both_attached) const;
    int attachable_axis(const Gear& gear) const;

    // Edit mode (0 play, 1 edit), the outline overlay, the points file.
    void set_mode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void toggle_outlines() { m_outlines = !m_outlines; }
    bool outlines_shown() const { return m_outlines; }
    // Writes through a temporary file renamed over the old one; a failure
    // is logged, keeps the old file and gives false.
    bool save_points(const std::string& path) const;
    // The points file's text.
    std::string points_text() const;

    const std::vector<std::shared_ptr<Gear>>& gears() const { return m_gears; }
    const std::vector<Axis>& axes() const { return m_axes; }
    std::vector<Axis>& axes() { return m_axes; }
    int rotation_sound_id() const { return m_rotation_sound; }

    // Sounds play through play_sound / stop_sound unless these are set.
    void set_sound_player(SoundPlayer player, SoundStopper stopper = {}) {
        m_sound_player = std::move(player);
        m_sound_stopper = std::move(stopper);
    }
    // Whether draw shows the mode word (debug/@cheating unless set).
    void set_shows_mode(std::function<bool()> shows) { m_shows_mode = std::move(shows); }
    int play(const std::string& sound, bool looping = false) const;
    // The generated shadow disc and the tooth outline of a type, made once.
    std::shared_ptr<Kiln::MemoryImage> generated_shadow(unsigned type);
    std::shared_ptr<Kiln::MemoryImage> outline(const Gear& gear);
    // Bounds how deep a turn passes on (false: too deep, nothing passes).
    bool enter_propagation();
    void leave_propagation() { --m_propagation_depth; }

private:
    void set_axis_gear(int i, const std::shared_ptr<Gear>& gear) { m_axes[std::size_t(i)].gear = gear; }
    void lay_out_loose_gears();
    void remove_free_axes();
    void draw_axis(Kiln::Graphics& g, const Axis& axis, bool marked) const;
    void draw_mode_word(Kiln::Graphics& g) const;

    int m_mode = 0;
    bool m_outlines = false;
    std::shared_ptr<GearsSettings> m_settings;
    std::vector<std::shared_ptr<Gear>> m_gears;
    std::vector<Axis> m_axes;
    std::shared_ptr<Kiln::MemoryImage> m_axis_image;
    std::shared_ptr<Kiln::MemoryImage> m_busy_axis_image;
    int m_rotation_sound = -1;
    std::shared_ptr<Kiln::MemoryImage> m_border;
    std::map<unsigned, std::shared_ptr<Kiln::MemoryImage>> m_shadows;
    std::map<unsigned, std::shared_ptr<Kiln::MemoryImage>> m_outlines_made;
    SoundPlayer m_sound_player;
    SoundStopper m_sound_stopper;
    std::function<bool()> m_shows_mode;
    std::size_t m_propagation_depth = 0;
};

}  // namespace tovik::gears
