// JPEG-2000: the reader drives a codec library through its entry points,
// found by name when the first .j2k or .jp2 file is read. The program's own
// codec is built on OpenJPEG and stands in the place of a run-time loaded
// library, so a missing or unsuitable codec still yields no image.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/foundation/image_lib.h"
#include "framework/foundation/image_lib_internal.h"
#include "framework/foundation/resource_file.h"

namespace ImageLib {

namespace {

// ---- the codec's entry points, as the reader calls them -------------------

using GetVersionFn = int (*)();
using OpenCustomFn = void* (*)(void* user, const J2kStreamCallbacks* callbacks);
using OpenFileFn = void* (*)(const char* name);
using CloseFn = void (*)(void* stream);
using GetInfoFn = int (*)(void* stream, int* width, int* height, int* components);
using GetResolutionDimensionsFn = int (*)(void* stream, int level, int* width, int* height);
using DecodeFn = int (*)(void* stream, unsigned char** buffer, int* size, const char* options, int* pitch);
using GetLastErrorFn = int (*)();
using GetErrorStrFn = const char* (*)(int code);

// ---- the program's own codec ------------------------------------------------

constexpr int kOwnCodecVersion = 0x200000;
constexpr int kCodecOk = 0;
constexpr int kCodecFailed = 1;

// Holds the whole compressed file in memory while OpenJPEG reads it. The three callbacks below
// keep pos between 0 and bytes.size(); pos equal to the size means the end.
struct MemoryStream {
    std::vector<unsigned char> bytes;
    std::size_t pos = 0;
};

// Copies at most what is left, so a request may come back short. With 10 bytes held and pos at 8,
// a request for 4 gives 2, and the next call gives OPJ_SIZE_T(-1), the value OpenJPEG takes as the
// end of the stream. A return of 0 would not say that.
OPJ_SIZE_T memory_read(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<MemoryStream*>(user);
    if (m->pos >= m->bytes.size()) return OPJ_SIZE_T(-1);
    n = std::min<OPJ_SIZE_T>(n, m->bytes.size() - m->pos);
    std::memcpy(buffer, m->bytes.data() + m->pos, n);
    m->pos += n;
    return n;
}

// The target is held inside the data and the distance really moved is reported: at pos 90 of 100,
// a skip of 20 moves and returns 10.
OPJ_OFF_T memory_skip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<MemoryStream*>(user);
    OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(OPJ_OFF_T(m->pos) + n, 0, OPJ_OFF_T(m->bytes.size()));
    OPJ_OFF_T moved = target - OPJ_OFF_T(m->pos);
    m->pos = std::size_t(target);
    return moved;
}

// Unlike the skip, a position outside the data is refused and leaves pos as it was. Seeking
// exactly to the size is allowed.
OPJ_BOOL memory_seek(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<MemoryStream*>(user);
    if (n < 0 || OPJ_UINT64(n) > m->bytes.size()) return OPJ_FALSE;
    m->pos = std::size_t(n);
    return OPJ_TRUE;
}

// What the codec's opaque stream pointer refers to: the file's bytes and the OpenJPEG objects
// working on them, all owned here.
struct OwnStream {
    MemoryStream data;
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    bool decoded = false;

    // The members may still be null, as own_open_custom can give up at any step. The byte data is
    // destroyed only after this body has run, so it outlives the OpenJPEG stream that points at
    // it.
    ~OwnStream() {
        if (image) opj_image_destroy(image);
        if (codec) opj_destroy_codec(codec);
        if (stream) opj_stream_destroy(stream);
    }
};

int own_get_version() { return kOwnCodecVersion; }

// Copies the whole file through the callbacks, picks the format and parses the header; the samples
// wait for own_decode. Neither `user` nor the callbacks are kept after the return. Each early
// return frees what was built so far through the unique_ptr.
void* own_open_custom(void* user, const J2kStreamCallbacks* cb) {
    std::unique_ptr<OwnStream> s(new (std::nothrow) OwnStream);
    if (!s || !cb || cb->seek(user, 0) != 0) return nullptr;
    unsigned char chunk[4096];
    for (;;) {
        int n = cb->read(chunk, int(sizeof chunk), user);
        // The end of the file and a read error look the same here; a file cut short is left for
        // OpenJPEG to judge.
        if (n <= 0) break;
        s->data.bytes.insert(s->data.bytes.end(), chunk, chunk + n);
        // Checked after each chunk, so the data can pass the limit by at most one chunk before the
        // file is refused.
        if (std::int64_t(s->data.bytes.size()) > detail::max_data_bytes) return nullptr;
    }
    // The format follows from the leading bytes and not from the file's extension, so a .jp2 name
    // on a bare codestream still opens.
    static const unsigned char codestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    static const unsigned char jp2[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    const auto& b = s->data.bytes;
    OPJ_CODEC_FORMAT format;
    if (b.size() >= 4 && std::memcmp(b.data(), codestream, 4) == 0) format = OPJ_CODEC_J2K;
    else if (b.size() >= 8 && std::memcmp(b.data(), jp2, 8) == 0) format = OPJ_CODEC_JP2;
    else return nullptr;

    s->codec = opj_create_decompress(format);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!s->codec || !opj_setup_decoder(s->codec, &params)) return nullptr;
    s->stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!s->stream) return nullptr;
    // OpenJPEG keeps this pointer until the stream is destroyed. It stays valid because the
    // OwnStream lives on the heap and is never moved; the null free function leaves the bytes to
    // OwnStream.
    opj_stream_set_user_data(s->stream, &s->data, nullptr);
    opj_stream_set_user_data_length(s->stream, s->data.bytes.size());
    opj_stream_set_read_function(s->stream, memory_read);
    opj_stream_set_skip_function(s->stream, memory_skip);
    opj_stream_set_seek_function(s->stream, memory_seek);
    if (!opj_read_header(s->stream, s->codec, &s->image) || !s->image) return nullptr;
    // From here the caller owns the stream and must hand it to own_close.
    return s.release();
}

// Opening by name is not offered, but the entry has to exist: resolve_entry_points refuses a codec
// that lacks any of the names.
void* own_open_file(const char*) { return nullptr; }

void own_close(void* stream) { delete static_cast<OwnStream*>(stream); }

int own_get_info(void* stream, int* width, int* height, int* components) {
    auto* s = static_cast<OwnStream*>(stream);
    // The edges are unsigned, so their order is checked before subtracting; x0 = 10 and x1 = 110
    // give a width of 100.
    if (!s || !s->image || s->image->x1 <= s->image->x0 || s->image->y1 <= s->image->y0) return kCodecFailed;
    if (width) *width = int(s->image->x1 - s->image->x0);
    if (height) *height = int(s->image->y1 - s->image->y0);
    if (components) *components = int(s->image->numcomps);
    return kCodecOk;
}

int own_get_resolution_dimensions(void* stream, int level, int* width, int* height) {
    if (level != 0) return kCodecFailed;  // only the full size is offered
    return own_get_info(stream, width, height, nullptr);
}

// A component's sample scaled to 8 bits.
unsigned sample8(const opj_image_comp_t& c, std::size_t x, std::size_t y) {
    // A component may be stored at reduced size: with dx = 2, picture columns 4 and 5 both read
    // sample 2. The limit to w - 1 keeps the last columns inside the row, and needs w and h above
    // 0, which own_decode checks first.
    std::size_t cx = std::min<std::size_t>(x / std::max<OPJ_UINT32>(c.dx, 1), c.w - 1);
    std::size_t cy = std::min<std::size_t>(y / std::max<OPJ_UINT32>(c.dy, 1), c.h - 1);
    long long v = c.data[cy * c.w + cx];
    // Signed samples are moved up to start at 0 before scaling: at 8 bits, -128 becomes 0 and 127
    // becomes 255. A 12-bit 4095 is then shifted right by 4 to 255.
    if (c.sgnd) v += 1LL << (c.prec - 1);
    if (c.prec > 8) v >>= (c.prec - 8);
    else if (c.prec < 8) v <<= (8 - c.prec);
    return unsigned(std::clamp<long long>(v, 0, 255));
}

// Fills the buffer the caller supplies and never allocates one; *size and *pitch are only read.
// Size, pitch and options are checked before the costly decoding.
int own_decode(void* stream, unsigned char** buffer, int* size, const char* options, int* pitch) {
    auto* s = static_cast<OwnStream*>(stream);
    int width = 0, height = 0;
    if (!s || !buffer || !*buffer || !size || !pitch || own_get_info(s, &width, &height, nullptr) != kCodecOk)
        return kCodecFailed;
    if (!options || std::strstr(options, "bpp=4") == nullptr) return kCodecFailed;  // 4 bytes per pixel only
    if (detail::too_large(width, height)) return kCodecFailed;
    if (*pitch < width * 4 || std::int64_t(*size) < std::int64_t(*pitch) * height) return kCodecFailed;
    // The compressed stream can be run through only once. The flag lets a later call convert the
    // samples already held in s->image again.
    if (!s->decoded) {
        if (!opj_decode(s->codec, s->stream, s->image) || !opj_end_decompress(s->codec, s->stream))
            return kCodecFailed;
        s->decoded = true;
    }
    const opj_image_t& img = *s->image;
    if (img.numcomps < 1) return kCodecFailed;
    // sample8 relies on these limits: a zero w or h would wrap in its w - 1 and h - 1, and prec
    // sets its shift counts. Every component must pass, even those the conversion does not use.
    for (OPJ_UINT32 i = 0; i < img.numcomps; ++i) {
        const opj_image_comp_t& c = img.comps[i];
        if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31) return kCodecFailed;
    }
    // With one or two components the first is used as grey for all three channels; from three on,
    // the first three are taken as red, green and blue in that order.
    bool colour = img.numcomps >= 3;
    // Bytes B, G, R, A per pixel: the 0xAARRGGBB words of the reader.
    for (int y = 0; y < height; ++y) {
        unsigned char* row = *buffer + std::size_t(y) * std::size_t(*pitch);
        for (int x = 0; x < width; ++x) {
            unsigned r = sample8(img.comps[0], std::size_t(x), std::size_t(y));
            unsigned g = colour ? sample8(img.comps[1], std::size_t(x), std::size_t(y)) : r;
            unsigned b = colour ? sample8(img.comps[2], std::size_t(x), std::size_t(y)) : r;
            unsigned char* p = row + std::size_t(x) * 4;
            p[0] = static_cast<unsigned char>(b);
            p[1] = static_cast<unsigned char>(g);
            p[2] = static_cast<unsigned char>(r);
            p[3] = 0xFF;
        }
    }
    return kCodecOk;
}

int own_get_last_error() { return 0; }
const char* own_get_error_str(int) { return ""; }

void* own_find_entry_point(const char* name) {
    struct Entry {
        const char* name;
        void* fn;
    };
    // The casts erase the signatures, so each function must match the Fn alias the reader casts it
    // back to; the compiler cannot report a mismatch.
    static const Entry entries[] = {
        {"J2K_getVersion", reinterpret_cast<void*>(own_get_version)},
        {"J2K_OpenCustom", reinterpret_cast<void*>(own_open_custom)},
        {"J2K_OpenFile", reinterpret_cast<void*>(own_open_file)},
        {"J2K_Close", reinterpret_cast<void*>(own_close)},
        {"J2K_GetInfo", reinterpret_cast<void*>(own_get_info)},
        {"J2K_GetResolutionDimensions", reinterpret_cast<void*>(own_get_resolution_dimensions)},
        {"J2K_Decode", reinterpret_cast<void*>(own_decode)},
        {"J2K_getLastError", reinterpret_cast<void*>(own_get_last_error)},
        {"J2K_getErrorStr", reinterpret_cast<void*>(own_get_error_str)},
    };
    for (const Entry& e : entries)
        if (std::strcmp(e.name, name) == 0) return e.fn;
    return nullptr;
}

const J2kCodecLibrary own_codec = {own_find_entry_point};

// ---- the reader's side ------------------------------------------------------

struct CodecState {
    J2kLibraryHandle library = nullptr;
    // True until the first attempt to find the entry points, which is made once per loaded
    // library.
    bool resolve_pending = true;
    GetVersionFn get_version = nullptr;
    OpenCustomFn open_custom = nullptr;
    OpenFileFn open_file = nullptr;
    CloseFn close = nullptr;
    GetInfoFn get_info = nullptr;
    GetResolutionDimensionsFn get_resolution_dimensions = nullptr;
    DecodeFn decode = nullptr;
    GetLastErrorFn get_last_error = nullptr;
    GetErrorStrFn get_error_str = nullptr;
};

// Shared by all JPEG-2000 loads and changed without a lock, also by the first load itself.
CodecState codec;

template <typename Fn>
bool resolve(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(codec.library->find_entry_point(name));
    return fn != nullptr;
}

// Stops at the first name not found. The version is asked last, since get_version can be called
// only once it has been resolved.
bool resolve_entry_points() {
    bool ok = codec.library->find_entry_point != nullptr;
    ok = ok && resolve(codec.get_version, "J2K_getVersion");
    ok = ok && resolve(codec.open_custom, "J2K_OpenCustom");
    ok = ok && resolve(codec.open_file, "J2K_OpenFile");
    ok = ok && resolve(codec.close, "J2K_Close");
    ok = ok && resolve(codec.get_info, "J2K_GetInfo");
    ok = ok && resolve(codec.get_resolution_dimensions, "J2K_GetResolutionDimensions");
    ok = ok && resolve(codec.decode, "J2K_Decode");
    ok = ok && resolve(codec.get_last_error, "J2K_getLastError");
    ok = ok && resolve(codec.get_error_str, "J2K_getErrorStr");
    return ok && codec.get_version() >= 0x120000;
}

int j2k_seek(void* file, long offset) { return static_cast<Kiln::ResourceFile*>(file)->seek(offset, 0); }

int j2k_read(void* buffer, int size, void* file) {
    // A negative size would turn into a huge std::size_t below.
    if (size <= 0) return 0;
    return int(static_cast<Kiln::ResourceFile*>(file)->read(buffer, 1, std::size_t(size)));
}

void j2k_close(void*) {}  // the reader closes its file itself

}  // namespace

J2kLibraryHandle load_j2k_codec() { return load_j2k_codec(&own_codec); }

J2kLibraryHandle load_j2k_codec(const J2kCodecLibrary* library) {
    // Drops the entry points of the previous library and makes the next load resolve them anew.
    // Only the pointer is stored, so the library must stay alive while it is in use.
    codec = CodecState{};
    codec.library = library;
    return library;
}

// The old entry points stay in place but are not reached, as load_jpeg2000_file tests the library
// first.
void free_j2k_codec() { codec.library = nullptr; }

ImagePtr load_jpeg2000_file(const std::string& file_name) {
    if (!codec.library) return nullptr;
    Kiln::ResourceFile file;
    if (!file.open(file_name, "rb")) return nullptr;
    if (codec.resolve_pending) {
        // Cleared before the attempt, so a codec that does not fit is not tried again. A file that
        // cannot be opened returns earlier and does not use up the attempt.
        codec.resolve_pending = false;
        if (!resolve_entry_points()) {
            free_j2k_codec();  // JPEG-2000 stays unavailable for the rest of the run
            return nullptr;
        }
    }
    static const J2kStreamCallbacks callbacks = {j2k_seek, j2k_read, j2k_close};
    // The codec may read through `file` until close, so the stream is closed below before `file`
    // goes out of scope.
    void* stream = codec.open_custom(&file, &callbacks);
    if (!stream) return nullptr;

    ImagePtr img;
    int width = 0, height = 0, unused = 0;
    // Both calls report success as 0. The second overwrites width and height with the size at
    // level 0, which is the one allocated.
    if (codec.get_info(stream, &width, &height, &unused) == 0 &&
        codec.get_resolution_dimensions(stream, 0, &width, &height) == 0) {
        img = detail::allocate_image(width, height);
        if (img) {
            // A 640 × 480 picture gives a pitch of 2560 and a size of 1228800 bytes. The codec
            // writes straight into the image's pixels.
            int size = width * height * 4;
            int pitch = width * 4;
            auto* buffer = reinterpret_cast<unsigned char*>(img->pixels.get());
            // A failed decode drops the partly filled image but still falls through to the close
            // below.
            if (codec.decode(stream, &buffer, &size, "bpp=4,rl=0", &pitch) != 0) img.reset();
        }
    }
    codec.close(stream);
    if (!img) return nullptr;
    std::size_t n = std::size_t(img->width) * std::size_t(img->height);
    for (std::size_t i = 0; i < n; ++i) img->pixels[i] |= 0xFF000000u;  // always opaque
    return img;
}

}  // namespace ImageLib
