// JPEG through libjpeg: read through a source manager over the archive
// layer, written through the library's stdio destination at quality 80.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/foundation/image_lib_internal.h"
#include "framework/foundation/resource_file.h"
#include "platform/paths.h"

namespace ImageLib {

namespace {

constexpr std::size_t kJpegInputBufferSize = 4096;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpeg_error_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

struct JpegArchiveSource {
    jpeg_source_mgr pub;
    Kiln::ResourceFile* file;
    JOCTET* buffer;
    bool start_of_file;
    // The file has given its last byte and the end marker of our own has
    // been handed out.
    bool past_end;
};

void jpeg_init_source(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegArchiveSource*>(cinfo->src)->start_of_file = true;
}

boolean jpeg_fill_input_buffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegArchiveSource*>(cinfo->src);
    // A library that wants more after the end marker we supplied (a marker
    // length or a skip reaching past the end of a cut file) gets no second
    // one, and the file is not asked again: the read ends here.
    if (src->past_end) ERREXIT(cinfo, JERR_INPUT_EOF);
    std::size_t n = src->file->read(src->buffer, 1, kJpegInputBufferSize);
    if (n == 0) {
        if (src->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // Hand the library an end-of-image marker so that it finishes.
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        n = 2;
        src->past_end = true;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->start_of_file = false;
    return TRUE;
}

void jpeg_skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* src = reinterpret_cast<JpegArchiveSource*>(cinfo->src);
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        jpeg_fill_input_buffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= std::size_t(count);
}

void jpeg_term_source(j_decompress_ptr) {}

void jpeg_archive_source(j_decompress_ptr cinfo, Kiln::ResourceFile& file) {
    auto* src = static_cast<JpegArchiveSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegArchiveSource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegInputBufferSize));
    src->file = &file;
    src->start_of_file = true;
    src->past_end = false;
    src->pub.init_source = jpeg_init_source;
    src->pub.fill_input_buffer = jpeg_fill_input_buffer;
    src->pub.skip_input_data = jpeg_skip_input_data;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = jpeg_term_source;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

// Everything that may jump; the image it builds is handed out through
// `out`, which lives in the caller's frame.
bool decode_jpeg(jpeg_decompress_struct& cinfo, JpegErrorManager& err, Kiln::ResourceFile& file, ImagePtr& out) {
    if (setjmp(err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_archive_source(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Only grey and colour pictures: four-channel (CMYK) files are refused.
    if (cinfo.num_components != 1 && cinfo.num_components != 3) return false;
    // A size the picture could never be allocated at is refused before the
    // library sets up its own buffers for it.
    if (detail::too_large(cinfo.image_width, cinfo.image_height)) return false;
    jpeg_start_decompress(&cinfo);
    int components = cinfo.output_components;
    if (components != 1 && components != 3) return false;

    out = detail::allocate_image(cinfo.output_width, cinfo.output_height);
    if (!out) return false;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * JDIMENSION(components), 1);
    std::uint32_t* dst = out->pixels.get();
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, row, 1);
        const JSAMPLE* s = row[0];
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
            if (components == 1) {
                *dst++ = 0xFF000000u | std::uint32_t(s[x]) * 0x010101u;
            } else {
                *dst++ = detail::argb(0xFF, s[x * 3], s[x * 3 + 1], s[x * 3 + 2]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool encode_jpeg(jpeg_compress_struct& cinfo, JpegErrorManager& err, std::FILE* file, const Image& image,
                 std::vector<JSAMPLE>& row) {
    if (setjmp(err.jump)) return false;
    jpeg_create_compress(&cinfo);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_stdio_dest(&cinfo, file);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* src = &image.pixels[std::size_t(y) * std::size_t(image.width)];
        for (int x = 0; x < image.width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE(src[x] >> 16);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(src[x] >> 8);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(src[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

ImagePtr load_jpeg_file(const std::string& file_name) {
    Kiln::ResourceFile file;
    if (!file.open(file_name, "rb")) return nullptr;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpeg_error_exit;
    ImagePtr img;
    bool ok = decode_jpeg(cinfo, err, file, img);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return nullptr;
    return img;
}

bool write_jpeg_image(const std::string& file_name, const Image& image) {
    if (image.width <= 0 || image.height <= 0 || !image.pixels) return false;
    std::FILE* file = platform::open_file(file_name, "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpeg_error_exit;
    std::vector<JSAMPLE> row(std::size_t(image.width) * 3);
    bool ok = encode_jpeg(cinfo, err, file, image, row);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

}  // namespace ImageLib
