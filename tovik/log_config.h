// The log configuration ("<module>.log.ini"): free text of tokens that set,
// per channel name and kind, the highest level that passes.
//
//   [*] -*                 nothing passes ...
//   [exception] +*         ... but the channel "exception" passes everything
//   [tovik.io] info -1     info of "tovik.io" only at level 0
//   [!] info -*            no info message of any channel
//   ; a remark
#pragma once

#include <string>
#include <string_view>

namespace tovik {

// Debug lines (such as every file opened) are written at this level; the
// program's shipped configuration ("[*] -5") keeps this level and above out
// of the log unless debug lines are asked for.
constexpr int log_debug_level = 5;

// Acts on the tokens of a configuration text. Unsupported tokens ("+=" and
// "-=") are skipped and named in `problems`, one line each.
void parse_log_config(std::string_view text, std::string* problems = nullptr);

// Reads a configuration file (opened as the log opens its files) with
// logging suspended, then reports what it skipped on the unnamed error
// channel. Gives false when the file cannot be opened.
bool load_log_config(const std::string& path);

// Every record back to its start state (everything passes).
void reset_log_levels();

}  // namespace tovik
