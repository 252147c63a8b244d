// Paths in log lines.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

// A path as the log shows it: with one kind of separator ("/"), whatever mix
// the path was made with. Only the logged text changes, never the path.
std::string logged_path(std::string_view path);

}  // namespace tovik
