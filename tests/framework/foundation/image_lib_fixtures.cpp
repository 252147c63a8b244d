/*
 * Builds the image files the tests read. TGA and GIF are put together byte by byte, so a test can
 * set header fields and code streams that an ordinary encoder would not produce; PNG, JPEG and
 * JPEG-2000 go through libpng, libjpeg and OpenJPEG. The byte builders return strings, which
 * callers can cut or patch before saving, while the library writers go straight to a path. PNG
 * files can also be read back here without ImageLib, as an independent check of its writer.
 */
#include "image_lib_fixtures.h"

#include <cstdio>
#include <jpeglib.h>
#include <map>
#include <openjpeg.h>
#include <png.h>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace image_lib_test {

namespace {
// Appends the low 16 bits, low byte first, as TGA and GIF store their numbers: 300 becomes 2C 01.
void put16(std::string& s, int v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
// Taking 0xAARRGGBB from its low byte up gives the order blue, green, red, alpha: 0x80FF0000
// becomes 00 00 FF 80.
void put_bgra(std::string& s, std::uint32_t p) {
    for (int k = 0; k < 4; ++k) s.push_back(char((p >> (8 * k)) & 0xFF));
}
}  // namespace

// Produces the fixed 18 bytes only. An ID field or colour map announced here must be appended by
// the caller, in that order, before the pixels.
std::string tga_header(int width, int height, int depth, int image_type, int descriptor, int id_length,
                       int colour_map_type, int colour_map_length, int colour_map_bits) {
    std::string h;
    h.push_back(char(id_length));
    h.push_back(char(colour_map_type));
    h.push_back(char(image_type));
    put16(h, 0);
    put16(h, colour_map_length);
    h.push_back(char(colour_map_bits));
    put16(h, 0);
    put16(h, 0);
    put16(h, width);
    put16(h, height);
    h.push_back(char(depth));
    h.push_back(char(descriptor));
    return h;
}

std::string tga_file(int width, int height, const std::vector<std::uint32_t>& px) {
    std::string s = tga_header(width, height);
    // The header's default descriptor 0 means that the bottom row comes first, so the rows are
    // written from the last one up.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) put_bgra(s, px[std::size_t(y * width + x)]);
    return s;
}

std::uint32_t gif_palette_colour(int i) {
    // Index 3 gives 0xFF03FC01. Red alone already differs for each index from 0 to 255, so a
    // wrongly decoded index shows up as a wrong colour.
    return 0xFF000000u | std::uint32_t(i & 0xFF) << 16 | std::uint32_t(255 - (i & 0xFF)) << 8 | std::uint32_t((i & 0xFF) / 2);
}

// Codes the indices greedily: w holds the code of the longest string matched so far, and it is
// emitted when the next index no longer extends a known string. For 7, 7, 7 with m = 8 the codes
// are 256 (clear), 7, 258 (the new string 7 7) and 257 (end). Indices have to be below 1 << m, or
// they would collide with the clear and end codes.
std::string gif_lzw_data(const std::vector<int>& indices, int m, bool defer_clear) {
    const int clear = 1 << m, end = clear + 1;
    std::string bytes;
    std::uint32_t acc = 0;
    int bits = 0;
    int size = m + 1;
    // Packs codes from the low bit up. At most 7 bits stay behind between calls, so a code always
    // fits the 32-bit accumulator.
    auto emit = [&](int code) {
        acc |= std::uint32_t(code) << bits;
        bits += size;
        while (bits >= 8) {
            bytes.push_back(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    // Maps a known string's code and the index that follows it to the code of the longer string.
    std::map<std::pair<int, int>, int> dict;
    int next = clear + 2;
    emit(clear);
    int w = -1;
    for (int k : indices) {
        if (w < 0) {
            w = k;
            continue;
        }
        auto it = dict.find({w, k});
        if (it != dict.end()) {
            w = it->second;
            continue;
        }
        emit(w);
        if (next < 4096) {
            dict[{w, k}] = next++;
            // The width grows one entry late because a decoder adds each string one code after the
            // encoder does. With m = 8, adding code 511 keeps 9 bits, and adding code 512 switches
            // to 10.
            if (next > (1 << size) && size < 12) ++size;
        } else if (!defer_clear) {
            // The clear code still goes out at the full 12-bit width; only after it do both sides
            // start again at m + 1 bits. With defer_clear the table stays frozen instead and the
            // codes stay 12 bits wide.
            emit(clear);
            dict.clear();
            next = clear + 2;
            size = m + 1;
        }
        w = k;
    }
    // Emits the string still pending. For empty input w is still -1, and the stream holds just the
    // clear and end codes.
    if (w >= 0) emit(w);
    emit(end);
    if (bits > 0) bytes.push_back(char(acc & 0xFF));

    std::string blocks;
    // GIF data travels in sub-blocks of a length byte and up to 255 bytes; the zero length added
    // after the loop ends the chain.
    for (std::size_t i = 0; i < bytes.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, bytes.size() - i);
        blocks.push_back(char(n));
        blocks.append(bytes, i, n);
    }
    blocks.push_back('\0');
    return blocks;
}

std::string gif_file(int width, int height, const std::vector<int>& indices, const GifOptions& o) {
    std::string s = "GIF89a";
    put16(s, width);
    put16(s, height);
    int table_flag = o.global_table ? 0x80 : 0;
    // The low three bits hold the table size as a power of two less one: palette_bits 8 stores 7
    // for 256 colours.
    s.push_back(char(table_flag | (o.palette_bits - 1)));
    s.push_back('\0');
    s.push_back('\0');
    if (o.global_table)
        for (int i = 0; i < (1 << o.palette_bits); ++i) {
            std::uint32_t c = gif_palette_colour(i);
            s.push_back(char(c >> 16));
            s.push_back(char(c >> 8));
            s.push_back(char(c));
        }
    if (o.transparent >= 0) {
        // An extension of four data bytes whose flag bit 0 says that a transparent index is given;
        // the delay, the index and the closing empty block follow.
        s += "\x21\xF9\x04\x01";
        put16(s, 0);
        s.push_back(char(o.transparent));
        s.push_back('\0');
    }
    s.push_back(',');
    put16(s, 0);
    put16(s, 0);
    put16(s, width);
    put16(s, height);
    // Only the flag is set here; the indices are coded in the order they were passed.
    s.push_back(char(o.interlaced ? 0x40 : 0));
    s.push_back(char(o.min_code_size));
    s += gif_lzw_data(indices, o.min_code_size, o.defer_clear);
    s.push_back(';');
    return s;
}

void write_png(const std::string& path, const PngSpec& spec, const std::vector<std::vector<std::uint8_t>>& rows) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this branch frees its structures and closes
    // the file before throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    for (std::size_t i = 0; i + 2 < spec.palette_rgb.size(); i += 3)
        pal.push_back({spec.palette_rgb[i], spec.palette_rgb[i + 1], spec.palette_rgb[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    png_color_16 trans_colour{};
    if (!spec.trns.empty()) {
        // A palette picture takes one alpha byte per entry. Otherwise the first two bytes form one
        // 16-bit grey value, high byte first: {0, 0x40} makes grey 64 transparent.
        if (spec.colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.trns.data(), int(spec.trns.size()), nullptr);
        } else {
            trans_colour.gray = png_uint_16(spec.trns[0] << 8 | spec.trns[1]);
            png_set_tRNS(png, info, nullptr, 0, &trans_colour);
        }
    }
    png_write_info(png, info);
    std::vector<png_bytep> ptrs;
    for (const auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
    // libpng makes the interlace passes itself, so the rows are whole picture rows even for an
    // interlaced file, and there must be spec.height of them.
    png_write_image(png, ptrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

std::vector<std::uint8_t> read_png_rgba(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> out;
    // An unreadable file gives an empty result and leaves width and height as the caller set them.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    // Has to be set before the size is computed, because PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGBA;
    out.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) out.clear();
    width = int(image.width);
    height = int(image.height);
    return out;
}

void write_jpeg(const std::string& path, int width, int height, int components,
                const std::vector<std::uint8_t>& samples, int quality) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults are derived from in_color_space, so that comes first, and the quality comes
    // after because the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[std::size_t(y) * std::size_t(width * components)]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// Splits the pixels into three 8-bit planes and drops their alpha. Failures after the image is
// created fall through to the shared clean-up, and the result is true only if every encoder step
// succeeded.
bool write_j2k(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels, bool jp2) {
    opj_image_cmptparm_t parms[3] = {};
    for (auto& p : parms) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(width);
        p.h = OPJ_UINT32(height);
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    if (!image) return false;
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    for (int i = 0; i < width * height; ++i) {
        image->comps[0].data[i] = OPJ_INT32((pixels[std::size_t(i)] >> 16) & 0xFF);
        image->comps[1].data[i] = OPJ_INT32((pixels[std::size_t(i)] >> 8) & 0xFF);
        image->comps[2].data[i] = OPJ_INT32(pixels[std::size_t(i)] & 0xFF);
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;  // lossless
    params.cp_disto_alloc = 1;
    params.irreversible = 0;
    // A single resolution level means the picture is never halved, which suits sizes down to 1x1.
    params.numresolution = 1;
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    bool ok = codec && opj_setup_encoder(codec, &params, image);
    opj_stream_t* stream = ok ? opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE) : nullptr;
    ok = ok && stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
         opj_end_compress(codec, stream);
    // Destroying the stream closes the file, so a caller can read it as soon as this function
    // returns.
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

}  // namespace image_lib_test
