// The program's product version, kept in the executable the way a version
// resource keeps it: a program states it once with KILN_PRODUCT_VERSION,
// and AppBase::product_version reads it back from the program's file (so it
// can also read another program's version without running it).
#pragma once

#include <string>

#define KILN_VERSION_RECORD_MARK "KilnVersionInfo\x1F" "ProductVersion\x1F"

// Declares the product version (a string literal) of the program it is
// written in; one per program, at namespace scope.
#define KILN_PRODUCT_VERSION(text) \
    extern "C" __attribute__((used)) const char kiln_product_version_record[] = KILN_VERSION_RECORD_MARK text

namespace Kiln {
// The version text of an executable file's version record; empty when the
// file cannot be read or holds none.
std::string read_product_version(const std::string& file);
}  // namespace Kiln
