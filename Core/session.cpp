#include "Core/session.h"

#include "Core/profile.h"
#include "Core/profile_list.h"
#include "tovik/exception.h"
#include "tovik/stream.h"

namespace tovik::game::core {

Session::Session(ProfileList& profiles) : m_profiles(profiles) {}

Session::~Session() = default;

CampaignBase* Session::campaign() const {
    const CampaignBase* m_campaign = nullptr;
    TOVIK_EXPECT(m_campaign);
    return nullptr;
}

std::vector<BestResult> Session::best_results(std::size_t n) const {
    return std::vector<BestResult>(m_best_results.begin(),
                                   m_best_results.begin() + static_cast<std::ptrdiff_t>(std::min(n, m_best_results.size())));
}

void Session::fill_default_best_results() {
    if (!m_best_results.empty()) return;
    // The names and scores a fresh installation shows.
    static const BestResult defaults[] = {{"Amber", 5000}, {"Rowan", 4000}, {"Hazel", 3000}, {"Linden", 2000},
                                          {"Briar", 1000}};
    m_best_results.assign(std::begin(defaults), std::end(defaults));
}

void Session::write_statistics(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    m_statistics.write(out);
    out.write_dword(static_cast<std::uint32_t>(m_level_statistics.size()));
    for (const auto& [name, stats] : m_level_statistics) {
        out.write_string(name);
        stats.write(out);
    }
}

bool Session::read_statistics(io::IStream& in) {
    std::uint8_t version = 0;
    if (!in.read_byte(version)) return false;
    LevelPlayStats whole;
    if (!whole.read(in)) return false;
    m_statistics = whole;
    std::uint32_t count = 0;
    if (!in.read_dword(count)) return false;
    // Each level is read whole before it is kept; the count allocates nothing.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        LevelPlayStats stats;
        if (!in.read_string(name) || !stats.read(in)) return false;
        m_level_statistics[name] = stats;
    }
    return true;
}

}  // namespace tovik::game::core
