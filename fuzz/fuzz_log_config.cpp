// The log configuration file: the input is the file, read as the log reads
// it; a few channels are then asked what passes, and every level is put
// back for the next run.
#include "fuzz/fuzz_support.h"
#include "tovik/log.h"
#include "tovik/log_config.h"

namespace {

tovik::LogChannel g_named("tovik.io", tovik::log_info);
tovik::LogChannel g_dotted("Core.Profiles", tovik::log_error);

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    seeds.add("all_off.ini", "[*] -*\n[exception] +*\n");
    seeds.add("levels.ini", "[tovik.io] error +* warning +* info -1\n[!] info -*\n; a remark\n");
    seeds.add("odd.ini", "[exception] -* 5 = 2\n['Core.Profiles'] -*\n// [x] +*\n[a\\b] += 3 -= 4\n[open");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("game.log.ini", data, size);
    tovik::load_log_config(path);
    std::string problems;
    tovik::parse_log_config(std::string_view(reinterpret_cast<const char*>(data), size), &problems);
    for (const tovik::LogChannel* channel : {&g_named, &g_dotted})
        for (int level : {0, 1, 1000}) {
            channel->enabled(tovik::log_error, level);
            channel->enabled(tovik::log_info, level);
        }
    tovik::reset_log_levels();
    return 0;
}
