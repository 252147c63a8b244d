/*
 * Keeps a running error value that misses raise and passing time drains, with the configured
 * amounts looked up at each call.
 */
#include "logic/bad_clicks_meter.h"

#include <cstdint>

namespace tovik::game::logic {

kiln::ConfigValueReadOnly<float> bad_clicks_click_error("bad_clicks/@click_error", 2.0f);
kiln::ConfigValueReadOnly<float> bad_clicks_error_for_foul("bad_clicks/@error_for_foul", 5.0f);

namespace {

kiln::ConfigValueReadOnly<float> error_fall_speed("bad_clicks/@error_fall_speed", 1.0f);

}  // namespace

bool BadClicksMeter::add_bad_click(bool reset_on_foul) {
    m_value = m_value + kiln::config_plain_value(bad_clicks_click_error);
    // Reaching the threshold exactly is enough: at 5, an error of 3 plus a miss of 2 is a foul.
    if (m_value < kiln::config_plain_value(bad_clicks_error_for_foul)) return false;
    if (reset_on_foul) m_value = 0;
    return true;
}

void BadClicksMeter::fall(float dt) {
    m_value = m_value - kiln::config_plain_value(error_fall_speed) * dt;
    if (m_value < 0) m_value = 0;
}

void BadClicksMeter::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_dword(m_value);
}

void BadClicksMeter::read(io::IStream& in) {
    std::uint8_t version = 0;
    float value = 0;
    if (!in.read_byte(version) || !in.read_dword(value)) return;
    // Set only after both reads succeed, so a short stream leaves the old value.
    m_value = value;
}

}  // namespace tovik::game::logic
