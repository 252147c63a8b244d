// The session's part of the statistics file: the bytes are read by
// Session::read_statistics (which stops at the first failure, keeping what
// was read). What was read is written, read into the session again and
// written again: both writes must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "Core/profile_list.h"
#include "Core/session.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "tovik/config_store.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/stream.h"

namespace {

using namespace tovik::game::core;

// One session over a small campaign in the working folder, made once.
Session& session() {
    static ProfileList profiles;
    static const std::unique_ptr<SingleSession> made = [] {
        ::setenv("XDG_DATA_HOME", kiln_fuzz::work_dir().c_str(), 1);
        tovik::kiln::PathManager::set_postfix("Kavrosta17/AmberVale");
        kiln_fuzz::put_file("campaign.xml",
                            "<campaign type=\"graph\" num_fouls_for_level=\"3\"><chapter0 background=\"a\">"
                            "<level0 level_button_id=\"b0\"><action0 type=\"game\" fname=\"l1.xml\"/></level0>"
                            "</chapter0></campaign>");
        auto& config = tovik::kiln::app_config();
        const std::string& folder = kiln_fuzz::work_dir();
        config.set<std::string>("levels/@dir", folder.substr(0, folder.size() - 1));
        config.bind_all();
        return std::make_unique<SingleSession>(profiles);
    }();
    return *made;
}

std::string written(const Session& s) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    s.write_statistics(out);
    return buffer.str();
}

void read_into(Session& s, const std::string& bytes) {
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    s.read_statistics(in);
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    Session& s = session();
    s.statistics().clear();
    s.current_statistics() = LevelPlayStats();
    seeds.add("empty.bin", written(s));
    s.current_statistics().set_points(42);
    s.current_statistics().set_time_accumulating(5.0f);
    s.statistics()["0;0"].set_points(7);
    s.statistics()["1;2"].entry(3).text = "text";
    seeds.add("two_entries.bin", written(s));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session& s = session();
    s.statistics().clear();
    s.current_statistics() = LevelPlayStats();
    kiln_fuzz::expect_answer([&] { read_into(s, std::string(reinterpret_cast<const char*>(data), size)); });
    const std::string first = written(s);
    read_into(s, first);
    if (written(s) != first) std::abort();
    return 0;
}
