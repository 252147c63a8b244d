// The command line: options of the form name or name=value, separated by
// blanks, with double quotes around parts that hold blanks.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "framework/app/app_base.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace Kiln {

// Turns the program's arguments into application settings. The arguments are joined into one line,
// which is stored under a lock; reading it back drops the program name and cuts the rest into name
// and value pairs, each applied as soon as it is complete. Options therefore act in the order
// given, and a later one can replace what an earlier one set. The numbered demo options search the
// demo folder during parsing, so the data folder and demo name must be set by then.
void run_crash_handling();

namespace {

std::mutex g_command_line_lock;
std::string g_command_line;

// The decimal number at the start of a text, as the C library's atoi reads it
// (leading blanks, a sign, digits; 0 for none), saturating instead of
// overflowing.
int parse_int(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && platform::is_ascii_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && platform::is_ascii_digit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at one above the int maximum, which no further digits can overflow: the next turn
        // gives at most 21474836489 and is cut back here again. This also leaves room for the
        // smallest int: "-9999999999" ends at -2147483648, "9999999999" at 2147483647.
        if (value > 2147483647LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) value = 2147483647LL;
    return static_cast<int>(value);
}

}  // namespace

void AppBase::set_process_command_line(std::string text) {
    std::lock_guard guard(g_command_line_lock);
    g_command_line = std::move(text);
}

std::string AppBase::command_line_from_arguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (!argv[i]) continue;
        // Narrow text, with what Windows-1251 lacks kept byte for byte: an
        // argument may name a file the system gave.
        const std::string arg = platform::narrow_path(std::string_view(argv[i]));
        if (!line.empty()) line += ' ';
        // Quotes keep the blanks of one argument together: -demofile=my demo.dmo becomes
        // "-demofile=my demo.dmo" in the line, and an empty argument becomes a pair of quotes.
        if (arg.empty() || arg.find(' ') != std::string::npos) {
            line += '"' + arg + '"';
        } else {
            line += arg;
        }
    }
    return line;
}

void AppBase::read_command_line() {
    std::string line;
    {
        // Copied out so that the lock is free again while the options run, which may search
        // folders or end the program.
        std::lock_guard guard(g_command_line_lock);
        line = g_command_line;
    }
    m_command_line_read = true;
    std::size_t from = 0;
    // A quoted program name may hold blanks, so the search for the blank that ends it starts after
    // the closing quote. An unclosed quote, or no blank, means no options.
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        if (close == std::string::npos) return;
        from = close + 1;
    }
    const std::size_t blank = line.find(' ', from);
    if (blank == std::string::npos) return;
    parse_command_line(line.substr(blank + 1));
}

void AppBase::parse_command_line(const std::string& text) {
    std::string name, value;
    bool in_quotes = false, in_value = false;
    auto end_option = [&] {
        if (!name.empty()) parse_command_line_options(name, value);
        name.clear();
        value.clear();
        in_value = false;
    };
    for (char c : text) {
        if (c == '"') {
            in_quotes = !in_quotes;
            // A closing quote ends the option even without a blank after it. In -demofile="my
            // demo.dmo" the quoted blank goes into the value, and the option is applied at the
            // second quote.
            if (!in_quotes) end_option();
        } else if (c == ' ' && !in_quotes) {
            end_option();
        } else if (c == '=') {
            in_value = true;
        } else {
            (in_value ? value : name).push_back(c);
        }
    }
    end_option();
}

void AppBase::parse_command_line_options(const std::string& name, const std::string& value) {
    auto place_demo_file = [&] {
        if (!is_absolute_demo_name(m_demo_file)) m_demo_file = m_data_folder + m_demo_file;
    };
    if (name == "-play") {
        // Playing and recording exclude each other: an option that sets one clears the other, so
        // the last one given wins.
        m_demo_playing = true;
        m_demo_recording = false;
    } else if (name == "-recnum") {
        int keep = parse_int(value);
        if (keep <= 0) keep = 5;
        // With demos 3 to 7 on disk and a keep of 5, demo 3 is deleted, 7 comes back and 8 is
        // recorded, so five remain. With none found the search gives 0 and recording starts at 1.
        const int n = find_numbered_demo(numbered_demo_prefix(), keep, true) + 1;
        m_demo_file = m_demo_name + std::to_string(n) + ".dmo";
        place_demo_file();
        m_demo_recording = true;
        m_demo_playing = false;
    } else if (name == "-playnum") {
        // Counts back from the highest number: if that is 8, a value of 1 plays demo 8 and 3 plays
        // demo 6. Missing or smaller values count as 1.
        const int k = std::max(parse_int(value), 1) - 1;
        // Played from where "-recnum" records them, so that the two meet.
        const int m = find_numbered_demo(numbered_demo_prefix(), k, false);
        m_demo_file = numbered_demo_prefix() + std::to_string(static_cast<long long>(m) - k) + ".dmo";
        m_demo_playing = true;
        m_demo_recording = false;
    } else if (name == "-record") {
        m_demo_recording = true;
        m_demo_playing = false;
    } else if (name == "-demofile") {
        m_demo_file = value;
        place_demo_file();
    } else if (name == "-crash") {
        run_crash_handling();
    } else if (name == "-screensaver") {
        m_screen_saver_mode = true;
    } else if (name == "-changedir") {
        m_program_folder = value;
    } else {
        const std::wstring message =
            get_string("INVALID_COMMANDLINE_PARAM", L"Invalid command line parameter: ") + platform::wide_path(name);
        // Also on the terminal the program may have been started from.
        std::fprintf(stderr, "%s\n", platform::utf8_encode(message).c_str());
        show_error_wide(message);
        fatal_exit(exit_bad_command_line);
    }
}

std::string AppBase::numbered_demo_prefix() const {
    return is_absolute_demo_name(m_demo_name) ? m_demo_name : m_data_folder + m_demo_name;
}

int AppBase::find_numbered_demo(const std::string& prefix, int keep, bool delete_oldest) {
    // The folder part of the prefix is listed (the working folder when there
    // is none); file names compare without regard to case, as on Windows.
    const std::size_t split = prefix.find_last_of("\\/");
    const std::string folder = split == std::string::npos ? std::string() : prefix.substr(0, split + 1);
    const std::string stem = prefix.substr(folder.size());
    DIR* dir = ::opendir(folder.empty() ? "." : platform::resolve_path(folder).c_str());
    if (!dir) return 0;
    std::set<long long> numbers;
    while (dirent* entry = ::readdir(dir)) {
        const std::string file = platform::narrow_path(entry->d_name);
        if (file.size() <= stem.size() + 4 || !platform::ascii_iequals(file.substr(0, stem.size()), stem) ||
            !platform::ascii_iequals(file.substr(file.size() - 4), ".dmo"))
            continue;
        const std::string middle = file.substr(stem.size(), file.size() - stem.size() - 4);
        std::size_t i = 0;
        if (i < middle.size() && (middle[i] == '-' || middle[i] == '+')) ++i;
        // A sign alone is no number, and the limit of ten characters keeps the atoll below well
        // within range.
        if (i == middle.size() || middle.size() > 10) continue;
        bool digits = true;
        for (std::size_t j = i; j < middle.size(); ++j) digits = digits && platform::is_ascii_digit(middle[j]);
        if (digits) numbers.insert(std::atoll(middle.c_str()));
    }
    ::closedir(dir);
    if (numbers.empty()) return 0;
    // Deletes at most one file, the lowest number, and only when one more recording would exceed
    // keep.
    if (delete_oldest && keep - 1 < static_cast<int>(numbers.size()))
        std::remove(platform::resolve_path(prefix + std::to_string(*numbers.begin()) + ".dmo").c_str());
    const long long highest = *numbers.rbegin();
    return static_cast<int>(std::clamp<long long>(highest, -2147483647LL, 2147483647LL));
}

}  // namespace Kiln
