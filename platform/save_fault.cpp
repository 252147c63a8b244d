/*
 * Parses the environment setting on each call, compares its name with the target's last path
 * component, and on a match shortens the temporary file and kills the process. A setting that is
 * malformed or names another file makes it return and the save go on.
 */
#include "platform/save_fault.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void save_fault_point(std::string_view temporary_file, std::string_view target_file) {
    const char* fault = std::getenv("KILN_SAVE_FAULT");
    if (!fault || !*fault) return;
    const std::string_view spec(fault);
    // The last colon divides the setting, so the file name may contain colons itself.
    const std::size_t colon = spec.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return;
    const std::string_view name = spec.substr(0, colon);
    const std::size_t slash = target_file.find_last_of('/');
    const std::string_view target_name = slash == std::string_view::npos ? target_file : target_file.substr(slash + 1);
    if (target_name != name) return;
    char* end = nullptr;
    const std::string count_text(spec.substr(colon + 1));
    const unsigned long long bytes = std::strtoull(count_text.c_str(), &end, 10);
    if (count_text.empty() || !end || *end) return;
    const std::string temporary(temporary_file);
    struct stat st;
    // truncate would also lengthen a file, so it runs only for a smaller count: of 100 bytes, 40
    // cuts and 100 does not.
    if (::stat(temporary.c_str(), &st) == 0 && bytes < static_cast<unsigned long long>(st.st_size)) {
        // A cut that fails leaves the whole new file: still a save that never took place.
        if (::truncate(temporary.c_str(), static_cast<off_t>(bytes)) != 0) {
        }
    }
    ::raise(SIGKILL);
}

}  // namespace platform
