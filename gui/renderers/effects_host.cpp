/*
 * Small shared helpers behind the effect renderers: sound playing, the payment of a prize into the
 * player's campaign score, and common-skin reads that run a presence check before the value is
 * fetched.
 */
#include "gui/renderers/effects_host.h"

#include "logic/campaign_progress_data.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"

namespace tovik::game::gui {

namespace {

void expect_skin_value(const std::string& path, const std::string& name) {
    // The text holds the word skin_path as it stands, so a report names the missing value but not
    // its node.
    const std::string text = "common_skin().value_exist(skin_path, \"" + name + "\")";
    expect(kiln::common_skin().value_exist(path, name), text.c_str());
}

}  // namespace

void EffectsHost::play_sound(const std::string& path) { kiln::play_sound(path, false); }

void credit_score(EffectsHost& host, int amount) {
    // A zero amount or blocked credits end the call silently; a missing player is reported by the
    // check below.
    if (amount == 0 || host.credits_blocked()) return;
    logic::CampaignProgressData* progress = host.campaign_progress();
    if (!TOVIK_EXPECT(progress)) return;
    progress->inc_score(amount, 4);
}

int checked_skin_integer(const std::string& path, const std::string& name) {
    expect_skin_value(path, name);
    return kiln::common_skin().integer(path, name);
}

float checked_skin_real(const std::string& path, const std::string& name) {
    expect_skin_value(path, name);
    return kiln::common_skin().real(path, name);
}

std::string checked_skin_string(const std::string& path, const std::string& name) {
    expect_skin_value(path, name);
    return kiln::common_skin().string(path, name);
}

}  // namespace tovik::game::gui
