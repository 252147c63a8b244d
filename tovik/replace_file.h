// Writing a whole file so that a failure never damages the old one: the
// bytes go to a new temporary file in the same folder, which is flushed to
// the disk and then renamed over the old file in one step.
#pragma once

#include <string>
#include <string_view>

namespace tovik {

// `path` is a program path (Windows-1251, "\" or "/"). The folder must
// exist. False, with the reason in `error` when given, when anything fails;
// the old file is then unchanged and no temporary file is left behind.
bool write_file_replacing(std::string_view path, std::string_view bytes, std::string* error = nullptr);

}  // namespace tovik
