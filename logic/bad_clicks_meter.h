// The bad-click meter: every counted miss raises it, game time lowers it,
// and a miss that brings it to its threshold is a foul.
//
// bad_clicks/@click_error (2.0) is the rise per miss, bad_clicks/@error_for_foul
// (5.0) the foul threshold and bad_clicks/@error_fall_speed (1.0) the fall per
// second: with the defaults the third quick miss is a foul.
#pragma once

#include "tovik/config_value.h"
#include "tovik/stream.h"

namespace tovik::game::logic {

// The rise per miss and the foul threshold, read also by the play field (the
// cursor fading towards a foul) and the tutor (the bad-click lesson).
extern kiln::ConfigValueReadOnly<float> bad_clicks_click_error;
extern kiln::ConfigValueReadOnly<float> bad_clicks_error_for_foul;

class BadClicksMeter {
public:
    BadClicksMeter() = default;

    void reset() { m_value = 0; }
    // One miss; true when it commits a foul. The meter then goes back to 0
    // when `reset_on_foul` holds, else it stays at or above the threshold
    // so the next quick miss is another foul.
    bool add_bad_click(bool reset_on_foul);
    // dt seconds of game time pass; the meter never goes below 0.
    void fall(float dt);

    float value() const { return m_value; }

    // A version byte 0, then the value as a single-precision float.
    void write(io::OStream& out) const;
    // The version byte is not looked at.
    void read(io::IStream& in);

private:
    float m_value = 0;
};

}  // namespace tovik::game::logic
