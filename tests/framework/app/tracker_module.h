// A tiny four-channel tracker module (ProTracker "M.K." layout) made by the
// tests themselves: one looping square-wave sample played at C-3 on the
// first row of each of `orders` patterns, every pattern 64 rows long.
#pragma once

#include <cstdint>
#include <string>

namespace tracker_test {

inline std::string module_file(int orders = 2) {
    std::string out(20, '\0');
    out.replace(0, 4, "tiny");
    const int sample_bytes = 64;
    for (int s = 0; s < 31; ++s) {
        std::string header(30, '\0');
        if (s == 0) {
            header[22] = 0, header[23] = char(sample_bytes / 2);  // length in words, big-endian
            header[25] = 64;                                       // volume
            header[28] = 0, header[29] = char(sample_bytes / 2);  // loop over the whole sample
        } else {
            header[29] = 1;  // no loop
        }
        out += header;
    }
    out += char(orders);
    out += char(127);
    std::string order_table(128, '\0');
    for (int i = 0; i < orders; ++i) order_table[std::size_t(i)] = char(i);
    out += order_table;
    out += "M.K.";
    const int period = 428;  // C-3
    for (int p = 0; p < orders; ++p) {
        std::string pattern(64 * 4 * 4, '\0');
        pattern[0] = char(0x00 | ((period >> 8) & 0x0F));  // sample 1's high bits are 0
        pattern[1] = char(period & 0xFF);
        pattern[2] = char(0x10);  // sample 1, no effect
        out += pattern;
    }
    for (int i = 0; i < sample_bytes; ++i) out += char(i < sample_bytes / 2 ? 100 : -100);
    return out;
}

}  // namespace tracker_test
