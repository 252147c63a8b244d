// GIF: the first image of the file, LZW-decoded into a 32-bit picture.
//
// Malformed files never lead outside a table: a code size above 11, a first
// code after a clear that is no root code, an index beyond the palette, a
// file without any colour table and negative or zero sizes are refused or end
// the data.
#include <cstring>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/foundation/image_lib_internal.h"
#include "framework/foundation/resource_file.h"

namespace ImageLib {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kStackSize = kMaxCodes + 1;

// Reads one sub-block: a length byte n and n bytes. An unreadable length
// counts as 0; a block cut short keeps only the bytes that were there.
int read_gif_sub_block(Kiln::ResourceFile& file, unsigned char* buffer) {
    int n = file.read_byte();
    if (n <= 0) return 0;
    return int(file.read(buffer, 1, std::size_t(n)));
}

class LzwDecoder {
public:
    LzwDecoder(Kiln::ResourceFile& file, int min_code_size)
        : m_file(file), m_min_size(min_code_size), m_clear(1 << min_code_size) {
        for (int i = 0; i < m_clear; ++i) m_suffix[i] = static_cast<unsigned char>(i);
        reset();
    }

    // The next colour index, or -1 when the data has ended.
    int next_index() {
        while (m_sp == 0) {
            if (m_ended || !decode_code()) {
                m_ended = true;
                return -1;
            }
        }
        return m_stack[--m_sp];
    }

private:
    void reset() {
        m_size = m_min_size + 1;
        m_mask = (1 << m_size) - 1;
        m_next = m_clear + 2;
        m_prev = -1;
    }

    int next_data_byte() {
        if (m_block_pos == m_block_len) {
            if (m_data_ended) return -1;
            m_block_len = read_gif_sub_block(m_file, m_block);
            m_block_pos = 0;
            if (m_block_len == 0) {
                m_data_ended = true;
                return -1;
            }
        }
        return m_block[m_block_pos++];
    }

    int read_code() {
        while (m_bits < m_size) {
            int b = next_data_byte();
            if (b < 0) return -1;
            m_acc |= std::uint32_t(b) << m_bits;
            m_bits += 8;
        }
        int code = int(m_acc & std::uint32_t(m_mask));
        m_acc >>= m_size;
        m_bits -= m_size;
        return code;
    }

    bool push(int value) {
        if (m_sp >= kStackSize) return false;
        m_stack[m_sp++] = static_cast<unsigned char>(value);
        return true;
    }

    // Decodes one code onto the stack; false when the data ends.
    bool decode_code() {
        int code = read_code();
        if (code < 0 || code > m_next || code == m_clear + 1) return false;
        if (code == m_clear) {
            reset();
            return true;
        }
        if (m_prev < 0) {
            if (code > m_clear) return false;  // the first string must be a root
            push(m_suffix[code]);
            m_first = m_suffix[code];
            m_prev = code;
            return true;
        }
        int k = code;
        if (code >= m_next) {
            if (!push(m_first)) return false;
            k = m_prev;
        }
        while (k >= m_clear) {
            if (!push(m_suffix[k])) return false;
            k = m_prev_table[k];
        }
        m_first = m_suffix[k];
        if (!push(m_first)) return false;
        // A full table takes no new strings; an encoder that sends its clear
        // code late keeps going with codes of 12 bits.
        if (m_next < kMaxCodes) {
            m_prev_table[m_next] = static_cast<std::uint16_t>(m_prev);
            m_suffix[m_next] = static_cast<unsigned char>(m_first);
            ++m_next;
            if ((m_next & m_mask) == 0 && m_next < kMaxCodes) {
                ++m_size;
                m_mask = m_mask * 2 + 1;
            }
        }
        m_prev = code;
        return true;
    }

    Kiln::ResourceFile& m_file;
    int m_min_size, m_clear;
    int m_size = 0, m_mask = 0, m_next = 0, m_prev = -1, m_first = 0;
    std::uint16_t m_prev_table[kMaxCodes] = {};
    unsigned char m_suffix[kMaxCodes] = {};
    unsigned char m_stack[kStackSize] = {};
    int m_sp = 0;
    std::uint32_t m_acc = 0;
    int m_bits = 0;
    unsigned char m_block[256] = {};
    int m_block_len = 0, m_block_pos = 0;
    bool m_data_ended = false, m_ended = false;
};

bool read_palette(Kiln::ResourceFile& file, int count, std::vector<std::uint32_t>& palette) {
    std::vector<unsigned char> rgb(std::size_t(count) * 3);
    if (!file.read_exact(rgb.data(), rgb.size())) return false;
    palette.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) palette[i] = detail::argb(0xFF, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    return true;
}

// The picture rows in the order they are stored.
std::vector<int> gif_row_order(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(std::size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

}  // namespace

ImagePtr load_gif_file(const std::string& file_name) {
    Kiln::ResourceFile file;
    if (!file.open(file_name, "rb")) return nullptr;

    unsigned char sig[6];
    if (!file.read_exact(sig, 6)) return nullptr;
    if (std::memcmp(sig, "GIF87", 5) != 0 && std::memcmp(sig, "GIF89", 5) != 0) return nullptr;

    unsigned char screen[7];
    if (!file.read_exact(screen, 7)) return nullptr;
    std::vector<std::uint32_t> global_palette;
    if (screen[4] & 0x80) {
        if (!read_palette(file, 2 << (screen[4] & 7), global_palette)) return nullptr;
    }

    int transparent = -1;
    unsigned char block[256];
    for (;;) {
        int introducer = file.read_byte();
        if (introducer < 0 || introducer == 0x3B) return nullptr;  // no image in the file
        if (introducer == 0x2C) break;
        if (introducer != 0x21) continue;
        int label = file.read_byte();
        int last_len = 0;
        unsigned char last[256];
        for (;;) {
            int n = read_gif_sub_block(file, block);
            if (n == 0) break;
            std::memcpy(last, block, std::size_t(n));
            last_len = n;
        }
        // Graphic control: flags, delay (2 bytes), transparent index. A
        // block too short to hold the index is ignored.
        if (label == 0xF9 && last_len >= 4 && (last[0] & 1)) transparent = last[3];
    }

    unsigned char desc[9];
    if (!file.read_exact(desc, 9)) return nullptr;
    int width = std::int16_t(desc[4] | desc[5] << 8);
    int height = std::int16_t(desc[6] | desc[7] << 8);
    int packed = desc[8];
    if (width <= 0 || height <= 0) return nullptr;

    std::vector<std::uint32_t> local_palette;
    if (packed & 0x80) {
        if (!read_palette(file, 2 << (packed & 7), local_palette)) return nullptr;
    }
    const std::vector<std::uint32_t>& palette = (packed & 0x80) ? local_palette : global_palette;
    if (palette.empty()) return nullptr;

    int min_code_size = file.read_byte();
    if (min_code_size < 1 || min_code_size > 11) return nullptr;

    ImagePtr img = detail::allocate_image(width, height);
    if (!img) return nullptr;
    std::unique_ptr<LzwDecoder> lzw(new (std::nothrow) LzwDecoder(file, min_code_size));
    if (!lzw) return nullptr;

    for (int y : gif_row_order(height, packed & 0x40)) {
        std::uint32_t* row = &img->pixels[std::size_t(y) * std::size_t(width)];
        for (int x = 0; x < width; ++x) {
            int index = lzw->next_index();
            if (index < 0) return img;  // the data ended: the rest stays 0
            if (index == transparent) {
                row[x] = 0;
            } else if (std::size_t(index) < palette.size()) {
                row[x] = palette[std::size_t(index)];
            } else {
                return nullptr;  // an index the palette does not have
            }
        }
    }
    return img;
}

}  // namespace ImageLib
