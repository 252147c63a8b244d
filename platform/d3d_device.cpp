#include "platform/d3d_device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <ctime>

#include "platform/d3d_quad_memo.h"
#include "platform/d3d_rows.h"
#include "platform/paths.h"

namespace platform {

namespace {

struct Faults {
    std::mutex mutex;
    // How many calls have a fault armed: while none has, a call is not
    // held up by the lock (the draw calls come thousands of times a frame).
    std::atomic<int> armed{0};
    struct Fault {
        bool armed = false;
        int skip = 0;
        HRESULT result = DD_OK;
    };
    std::array<Fault, std::size_t(D3DCall::Count)> calls;
};

Faults& faults() {
    static Faults f;
    return f;
}

HRESULT injected(D3DCall call) {
    Faults& f = faults();
    if (f.armed.load(std::memory_order_acquire) == 0) return DD_OK;
    std::lock_guard<std::mutex> guard(f.mutex);
    Faults::Fault& fault = f.calls[std::size_t(call)];
    if (!fault.armed) return DD_OK;
    if (fault.skip > 0) {
        --fault.skip;
        return DD_OK;
    }
    fault.armed = false;
    f.armed.fetch_sub(1, std::memory_order_release);
    return fault.result;
}

int format_bytes(const DDPIXELFORMAT& format) { return int(format.bit_count + 7) / 8; }

bool offered(const DDPIXELFORMAT& format) {
    const D3DEnvironment& env = d3d_environment();
    const auto same = [&](const DDPIXELFORMAT& f) { return format == f && format.alpha_mask == f.alpha_mask; };
    return (env.offers_a8r8g8b8 && same(pixel_format_a8r8g8b8)) ||
           (env.offers_a4r4g4b4 && same(pixel_format_a4r4g4b4)) || (env.offers_r5g6b5 && same(pixel_format_r5g6b5));
}

std::uint32_t read_word(const std::uint8_t* p, int bytes) {
    std::uint32_t w = 0;
    std::memcpy(&w, p, std::size_t(bytes));
    return w;
}

// A stored 16-bit texel as 0xAARRGGBB. Each A4R4G4B4 nibble is widened by
// repeating it, so 0xF becomes 0xFF; R5G6B5 channels repeat their high bits.
std::uint32_t widen_a4r4g4b4(std::uint32_t w) {
    const std::uint32_t a = (w >> 12) & 0xF, r = (w >> 8) & 0xF, g = (w >> 4) & 0xF, b = w & 0xF;
    return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

std::uint32_t widen_r5g6b5(std::uint32_t w) {
    const std::uint32_t r = (w >> 11) & 0x1F, g = (w >> 5) & 0x3F, b = w & 0x1F;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

#if defined(__SSE2__)
// Copies `count` bytes (below 16) in pieces of fixed sizes, which compile
// to plain moves rather than a call.
inline void copy_few(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    std::size_t at = 0;
    if (count & 8) std::memcpy(to + at, from + at, 8), at += 8;
    if (count & 4) std::memcpy(to + at, from + at, 4), at += 4;
    if (count & 2) std::memcpy(to + at, from + at, 2), at += 2;
    if (count & 1) to[at] = from[at];
}

// The first `count` bytes at p in a vector (the rest 0), and back.
__m128i load_bytes(const std::uint8_t* p, std::size_t count) {
    alignas(16) std::uint8_t b[16] = {};
    copy_few(b, p, count);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

void store_bytes(std::uint8_t* p, __m128i v, std::size_t count) {
    alignas(16) std::uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    copy_few(p, b, count);
}

// The texture formats the row kernel reads: a texel's bytes, the raw words of
// four neighbours, of the first n < 4 of them, or of two (zero-extended into
// 32-bit lanes), and the lanes widened to 0xAARRGGBB exactly as one texel is.
struct Texels8888 {
    static constexpr std::size_t bytes = 4;
    static std::uint32_t widen_one(std::uint32_t w) { return w; }
    static __m128i four(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m128i some(const std::uint8_t* p, int n) { return load_bytes(p, std::size_t(n) * bytes); }
    static __m128i two(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static __m128i widen(__m128i w) { return w; }
};

struct Texels16 {
    static constexpr std::size_t bytes = 2;
    static __m128i four(const std::uint8_t* p) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static __m128i some(const std::uint8_t* p, int n) {
        return _mm_unpacklo_epi16(load_bytes(p, std::size_t(n) * bytes), _mm_setzero_si128());
    }
    static __m128i two(const std::uint8_t* p) {
        std::int32_t w;
        std::memcpy(&w, p, 4);
        return _mm_unpacklo_epi16(_mm_cvtsi32_si128(w), _mm_setzero_si128());
    }
};

struct TexelsR5G6B5 : Texels16 {
    static std::uint32_t widen_one(std::uint32_t w) { return widen_r5g6b5(w); }
    static __m128i widen(__m128i w) {
        const __m128i r = _mm_and_si128(_mm_srli_epi32(w, 11), _mm_set1_epi32(0x1F));
        const __m128i g = _mm_and_si128(_mm_srli_epi32(w, 5), _mm_set1_epi32(0x3F));
        const __m128i b = _mm_and_si128(w, _mm_set1_epi32(0x1F));
        const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
        return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int(0xFF000000u)), _mm_slli_epi32(r8, 16)),
                            _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
    }
};

struct TexelsA4R4G4B4 : Texels16 {
    static std::uint32_t widen_one(std::uint32_t w) { return widen_a4r4g4b4(w); }
    static __m128i widen(__m128i w) {
        // Each nibble moved to the low half of its byte, then repeated.
        const __m128i x = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0xF000)), 12),
                         _mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x0F00)), 8)),
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x00F0)), 4),
                         _mm_and_si128(w, _mm_set1_epi32(0x000F))));
        return _mm_or_si128(x, _mm_slli_epi32(x, 4));
    }
};

// The target formats the row kernel writes: four pixels' stored words in
// 32-bit lanes (n < 4 reads and writes only the first n pixels), the words'
// channels as 0x??RRGGBB the way the per-pixel rule reads them, and
// 0x??RRGGBB colours stored as the rule stores them.
struct TargetXrgb {
    static constexpr std::size_t bytes = 4;
    // Whether a pixel read and written back unchanged keeps its word.
    static constexpr bool round_trips = true;
    // Whether a store takes anything from the pixels it overwrites.
    static constexpr bool store_reads_target = true;
    static __m128i load(const std::uint8_t* p, int n) {
        return n == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : load_bytes(p, std::size_t(n) * bytes);
    }
    static __m128i channels(__m128i d) { return d; }
    // The alpha byte of the target stays as it was.
    static void store(std::uint8_t* p, int n, __m128i d, __m128i colour) {
        const __m128i result = _mm_or_si128(_mm_and_si128(d, _mm_set1_epi32(int(0xFF000000u))),
                                            _mm_and_si128(colour, _mm_set1_epi32(0x00FFFFFF)));
        if (n == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), result);
        else
            store_bytes(p, result, std::size_t(n) * bytes);
    }
    static void store_eight(std::uint8_t* p, __m128i d0, __m128i first, __m128i d1, __m128i second) {
        store(p, 4, d0, first);
        store(p + 16, 4, d1, second);
    }
};

// The 16-bit formats, R5G6B5 and X1R5G5B5 (red at bit RedAt, green
// GreenWidth bits wide at bit 5, blue 5 bits at bit 0): a channel read keeps
// its low bits 0, a channel written keeps its high bits.
template <int RedAt, int GreenWidth>
struct Target16 {
    static constexpr std::size_t bytes = 2;
    // X1R5G5B5's top bit is written 0.
    static constexpr bool round_trips = RedAt + 5 == 16;
    static constexpr bool store_reads_target = false;
    static constexpr int red_shift = 19 - RedAt, green_shift = 11 - GreenWidth;
    static constexpr int green_mask = (1 << GreenWidth) - 1;
    static __m128i load(const std::uint8_t* p, int n) {
        const __m128i raw =
            n == 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : load_bytes(p, std::size_t(n) * bytes);
        return _mm_unpacklo_epi16(raw, _mm_setzero_si128());
    }
    static __m128i channels(__m128i d) {
        return _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi32(d, red_shift), _mm_set1_epi32(0xF80000)),
                         _mm_and_si128(_mm_slli_epi32(d, green_shift), _mm_set1_epi32(green_mask << (16 - GreenWidth)))),
            _mm_and_si128(_mm_slli_epi32(d, 3), _mm_set1_epi32(0x0000F8)));
    }
    // The colours' stored words, sign-extended from 16 bits so that they
    // pack without saturating.
    static __m128i stored_words(__m128i colour) {
        const __m128i w = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(colour, red_shift), _mm_set1_epi32(0x1F << RedAt)),
                         _mm_and_si128(_mm_srli_epi32(colour, green_shift), _mm_set1_epi32(green_mask << 5))),
            _mm_and_si128(_mm_srli_epi32(colour, 3), _mm_set1_epi32(0x001F)));
        return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16);
    }
    // Eight pixels: the four of the first colours, then the four of the
    // second.
    static void store_eight(std::uint8_t* p, __m128i, __m128i first, __m128i, __m128i second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(stored_words(first), stored_words(second)));
    }
    static void store(std::uint8_t* p, int n, __m128i, __m128i colour) {
        const __m128i packed = _mm_packs_epi32(stored_words(colour), _mm_setzero_si128());
        if (n == 4)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
        else
            store_bytes(p, packed, std::size_t(n) * bytes);
    }
};
using TargetR5G6B5 = Target16<11, 6>;
using TargetX1R5G5B5 = Target16<10, 5>;
#endif

}  // namespace

// Whether x stepped `steps` times by dx in double precision is exact at
// every step: both multiples of 2^e (e the lower of their lowest set bits)
// whose sum stays below 2^52 of those units (half the reach of a double's
// 53 bits, for the rounding of the bound's own sum). Each sum is then a
// whole number of units that a double holds, so the k-th sum is x + k dx,
// which the double sum x + double(k) dx gives exactly as well.
bool d3d_rows::steps_exactly(double x, double dx, int steps) {
    // Read from the doubles' bits: the lowest set bit of a value not 0,
    // and 2^p (0 below the normal range, which fails the test).
    const auto lowest_bit = [](double value) {
        unsigned long long bits;
        __builtin_memcpy(&bits, &value, sizeof bits);
        int exponent = int(bits >> 52 & 0x7FF);
        unsigned long long mantissa = bits & ((1ull << 52) - 1);
        if (exponent != 0)
            mantissa |= 1ull << 52;
        else
            exponent = 1;
        return exponent - 1075 + __builtin_ctzll(mantissa);
    };
    const auto power_of_two = [](int p) {
        if (p < -1022) return 0.0;
        if (p > 1023) return __builtin_inf();
        const unsigned long long bits = static_cast<unsigned long long>(p + 1023) << 52;
        double value;
        __builtin_memcpy(&value, &bits, sizeof value);
        return value;
    };
    if (!__builtin_isfinite(x) || !__builtin_isfinite(dx)) return false;
    if (dx == 0) return true;
    const int bit_x = x == 0 ? 4096 : lowest_bit(x), bit_dx = lowest_bit(dx);
    const int e = bit_x < bit_dx ? bit_x : bit_dx;
    return __builtin_fabs(x) + double(steps) * __builtin_fabs(dx) < power_of_two(52 + e);
}

bool d3d_rows::processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

void reset_d3d_environment() {
    d3d_environment() = D3DEnvironment{};
    clear_d3d_faults();
}

void inject_d3d_fault(D3DCall call, HRESULT result, int skip) {
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.mutex);
    if (!f.calls[std::size_t(call)].armed) f.armed.fetch_add(1, std::memory_order_release);
    f.calls[std::size_t(call)] = {true, skip, result};
}

void clear_d3d_faults() {
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.mutex);
    for (auto& fault : f.calls) fault = {};
    f.armed.store(0, std::memory_order_release);
}

// --- Textures ---

namespace {

// Texture versions, unique across textures.
std::uint64_t next_texture_version() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}

}  // namespace

Direct3DTexture::~Direct3DTexture() = default;

HRESULT Direct3DTexture::Lock(const RECT* rect, DDSURFACEDESC* desc, std::uint32_t, void*) {
    if (!desc || desc->size != DDSURFACEDESC_SIZE || rect) return DDERR_INVALIDPARAMS;
    if (m_locked) return DDERR_SURFACEBUSY;
    if (const HRESULT hr = injected(D3DCall::LockTexture); FAILED(hr)) return hr;
    m_locked = true;
    m_version = next_texture_version();
    // The texels may be written from here on.
    m_words_current[0] = m_words_current[1] = false;
    m_asked_since_change = 0;
    desc->flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc->width = std::uint32_t(m_width);
    desc->height = std::uint32_t(m_height);
    desc->pitch = m_pitch;
    desc->surface = m_texels.data();
    desc->pixel_format = m_format;
    desc->caps = DDSCAPS_TEXTURE;
    return DD_OK;
}

HRESULT Direct3DTexture::Unlock(void*) {
    if (!m_locked) return DDERR_NOTLOCKED;
    m_locked = false;
    m_version = next_texture_version();
    m_words_current[0] = m_words_current[1] = false;
    m_asked_since_change = 0;
    return DD_OK;
}

const Direct3DTexture::Words16* Direct3DTexture::words16(bool x1r5g5b5) const {
    // Only A8R8G8B8 textures, and only while nobody may be writing them.
    if (m_format.bit_count != 32 || m_locked) return nullptr;
    Words16& copy = m_words[x1r5g5b5];
    if (m_words_current[x1r5g5b5]) return &copy;
    if (m_asked_since_change++ == 0) return nullptr;
    copy.words.resize(std::size_t(m_width) * std::size_t(m_height));
    copy.opaque_rows.assign(std::size_t(m_height), 1);
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* const row = m_texels.data() + std::size_t(y) * std::size_t(m_pitch);
        std::uint16_t* const out = copy.words.data() + std::size_t(y) * std::size_t(m_width);
        bool opaque = true;
        for (int x = 0; x < m_width; ++x) {
            std::uint32_t t;
            std::memcpy(&t, row + std::size_t(x) * 4, 4);
            opaque = opaque && t >> 24 == 0xFF;
            const std::uint32_t r = (t >> 16) & 0xFF, g = (t >> 8) & 0xFF, b = t & 0xFF;
            out[x] = std::uint16_t(x1r5g5b5 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
                                            : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        }
        copy.opaque_rows[std::size_t(y)] = opaque;
    }
    m_words_current[x1r5g5b5] = true;
    return &copy;
}

std::uint32_t Direct3DTexture::sample(int x, int y) const {
    const int bytes = format_bytes(m_format);
    const std::uint32_t w =
        read_word(m_texels.data() + std::size_t(y) * std::size_t(m_pitch) + std::size_t(x) * std::size_t(bytes), bytes);
    if (m_format.bit_count == 32) return w;
    if (m_format.alpha_mask == 0xF000) return widen_a4r4g4b4(w);
    return widen_r5g6b5(w);
}

// --- Direct3D ---

HRESULT Direct3DCreate(DirectDraw* dd7, Direct3D** out) {
    if (!dd7 || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (const HRESULT hr = injected(D3DCall::Direct3DCreate); FAILED(hr)) return hr;
    if (!d3d_environment().has_device) return DDERR_NO3D;
    *out = new Direct3D();
    return DD_OK;
}

HRESULT GetDeviceIdentifier(DirectDraw* dd7, DDDEVICEIDENTIFIER2* out, std::uint32_t) {
    if (!dd7 || !out) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::GetDeviceIdentifier); FAILED(hr)) return hr;
    *out = d3d_environment().adapter;
    return DD_OK;
}

int driver_file_year(const std::string& driver) {
    if (driver.find_first_of("/\\") == std::string::npos) return d3d_environment().builtin_driver_year;
    struct stat info {};
    if (::stat(resolve_path(driver).c_str(), &info) != 0) return 0;
    std::tm when{};
    const std::time_t seconds = info.st_mtime;
    if (!gmtime_r(&seconds, &when)) return 0;
    return when.tm_year + 1900;
}

HRESULT GetAvailableVidMem(DirectDraw* dd7, std::uint32_t, std::uint32_t* total, std::uint32_t* free_bytes) {
    if (!dd7) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::GetAvailableVidMem); FAILED(hr)) return hr;
    // The desktop's own surface is not available to the program.
    int w = 0, h = 0;
    desktop_size(w, h);
    const std::uint64_t desktop = std::uint64_t(w) * std::uint64_t(h) * 4;
    const std::uint64_t all = display_environment().video_memory_bytes;
    const std::uint64_t avail = all > desktop ? all - desktop : 0;
    const std::uint64_t used = dd7->video_memory_used();
    if (total) *total = std::uint32_t(std::min<std::uint64_t>(avail, 0xFFFFFFFFu));
    if (free_bytes) *free_bytes = std::uint32_t(std::min<std::uint64_t>(avail > used ? avail - used : 0, 0xFFFFFFFFu));
    return DD_OK;
}

HRESULT Direct3D::CreateDevice(DirectDrawSurface* target, Direct3DDevice** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!target || !(target->caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (const HRESULT hr = injected(D3DCall::CreateDevice); FAILED(hr)) return hr;
    if (target->is_lost()) return DDERR_SURFACELOST;
    auto* device = new Direct3DDevice();
    target->AddRef();
    device->m_target = target;
    device->m_viewport = {0, 0, std::uint32_t(target->width()), std::uint32_t(target->height()), 0, 1};
    *out = device;
    return DD_OK;
}

HRESULT Direct3D::CreateTexture(const DDSURFACEDESC2* desc, Direct3DTexture** out) {
    if (!out || !desc) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    const std::uint32_t need = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    if ((desc->flags & need) != need || !(desc->caps[0] & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
    if (!offered(desc->pixel_format)) return DDERR_INVALIDPIXELFORMAT;
    const D3DEnvironment& env = d3d_environment();
    // A device that reports no limits takes any size.
    if (desc->width == 0 || desc->height == 0 || (env.max_texture_width && desc->width > env.max_texture_width) ||
        (env.max_texture_height && desc->height > env.max_texture_height))
        return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::CreateTexture); FAILED(hr)) return hr;
    auto* texture = new Direct3DTexture();
    texture->m_width = int(desc->width);
    texture->m_height = int(desc->height);
    texture->m_format = desc->pixel_format;
    texture->m_pitch = texture->m_width * format_bytes(desc->pixel_format);
    texture->m_texels.assign(std::size_t(texture->m_pitch) * desc->height, 0);
    texture->m_version = next_texture_version();
    *out = texture;
    return DD_OK;
}

// --- The device ---

Direct3DDevice::Direct3DDevice() {
    // The states a new device starts with.
    m_render_states[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    m_render_states[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    m_render_states[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
    m_stage_states[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    m_stage_states[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    m_stage_states[D3DTSS_MINFILTER] = D3DTFN_POINT;
}

Direct3DDevice::~Direct3DDevice() {
    if (m_texture) m_texture->Release();
    if (m_target) m_target->Release();
}

HRESULT Direct3DDevice::GetCaps(D3DDEVICEDESC7* desc) {
    if (!desc) return DDERR_INVALIDPARAMS;
    const D3DEnvironment& env = d3d_environment();
    *desc = {};
    desc->min_texture_width = env.min_texture_width;
    desc->min_texture_height = env.min_texture_height;
    desc->max_texture_width = env.max_texture_width;
    desc->max_texture_height = env.max_texture_height;
    desc->max_texture_aspect_ratio = env.max_texture_aspect;
    return DD_OK;
}

HRESULT Direct3DDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    const D3DEnvironment& env = d3d_environment();
    DDPIXELFORMAT formats[3];
    int n = 0;
    if (env.offers_a8r8g8b8) formats[n++] = pixel_format_a8r8g8b8;
    if (env.offers_a4r4g4b4) formats[n++] = pixel_format_a4r4g4b4;
    if (env.offers_r5g6b5) formats[n++] = pixel_format_r5g6b5;
    for (int i = 0; i < n; ++i)
        if (callback(&formats[i], context) != D3DENUMRET_OK) break;
    return DD_OK;
}

HRESULT Direct3DDevice::SetRenderTarget(DirectDrawSurface* target, std::uint32_t) {
    if (!target || !(target->caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (const HRESULT hr = injected(D3DCall::SetRenderTarget); FAILED(hr)) return hr;
    if (target->is_lost()) return DDERR_SURFACELOST;
    if (target != m_target) {
        target->AddRef();
        if (m_target) m_target->Release();
        m_target = target;
    }
    return DD_OK;
}

HRESULT Direct3DDevice::BeginScene() {
    if (m_in_scene) return D3DERR_SCENE_IN_SCENE;
    m_in_scene = true;
    return DD_OK;
}

HRESULT Direct3DDevice::EndScene() {
    if (!m_in_scene) return D3DERR_SCENE_NOT_IN_SCENE;
    m_in_scene = false;
    if (m_quad_memo) m_quad_memo->end_scene();
    return DD_OK;
}

HRESULT Direct3DDevice::SetViewport(const D3DVIEWPORT7* viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    m_viewport = *viewport;
    return DD_OK;
}

HRESULT Direct3DDevice::SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) {
    if (std::uint32_t(state) >= std::size(m_render_states)) return DDERR_INVALIDPARAMS;
    m_render_states[state] = value;
    return DD_OK;
}

std::uint32_t Direct3DDevice::render_state(D3DRENDERSTATETYPE state) const {
    return std::uint32_t(state) < std::size(m_render_states) ? m_render_states[state] : 0;
}

HRESULT Direct3DDevice::SetTextureStageState(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type, std::uint32_t value) {
    if (stage != 0 || std::uint32_t(type) >= std::size(m_stage_states)) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::SetTextureStageState); FAILED(hr)) return hr;
    m_stage_states[type] = value;
    return DD_OK;
}

std::uint32_t Direct3DDevice::texture_stage_state(D3DTEXTURESTAGESTATETYPE type) const {
    return std::uint32_t(type) < std::size(m_stage_states) ? m_stage_states[type] : 0;
}

HRESULT Direct3DDevice::SetTexture(std::uint32_t stage, Direct3DTexture* texture) {
    if (stage != 0) return DDERR_INVALIDPARAMS;
    if (const HRESULT hr = injected(D3DCall::SetTexture); FAILED(hr)) return hr;
    // The texture already set keeps its one reference.
    if (texture == m_texture) return DD_OK;
    if (texture) texture->AddRef();
    if (m_texture) m_texture->Release();
    m_texture = texture;
    return DD_OK;
}

namespace {

// Locks the render target for the length of one operation.
class TargetLock {
public:
    explicit TargetLock(DirectDrawSurface* target) : m_target(target) {
        m_desc.size = DDSURFACEDESC_SIZE;
        m_result = target ? target->Lock(nullptr, &m_desc, DDLOCK_WAIT, nullptr) : DDERR_INVALIDOBJECT;
    }
    ~TargetLock() {
        if (SUCCEEDED(m_result)) m_target->Unlock(nullptr);
    }
    HRESULT result() const { return m_result; }
    const DDSURFACEDESC& desc() const { return m_desc; }

private:
    DirectDrawSurface* m_target;
    DDSURFACEDESC m_desc;
    HRESULT m_result;
};

std::uint32_t alpha_mask_of(const DDPIXELFORMAT& f) { return f.alpha_mask; }

}  // namespace

HRESULT Direct3DDevice::Clear(std::uint32_t count, const RECT* rects, std::uint32_t flags, std::uint32_t color, float,
                              std::uint32_t) {
    if (!(flags & D3DCLEAR_TARGET)) return DD_OK;
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(d.surface, int(d.width), int(d.height), int(d.pixel_format.bit_count),
                                              d.pitch, d.pixel_format.red_mask, d.pixel_format.green_mask,
                                              d.pixel_format.blue_mask, alpha_mask_of(d.pixel_format));
    if (!s) return DDERR_GENERIC;
    const std::uint32_t value = SDL_MapRGBA(s->format, std::uint8_t(color >> 16), std::uint8_t(color >> 8),
                                            std::uint8_t(color), std::uint8_t(color >> 24));
    SDL_Rect viewport{int(m_viewport.x), int(m_viewport.y), int(m_viewport.width), int(m_viewport.height)};
    if (count == 0 || !rects) {
        SDL_FillRect(s, &viewport, value);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            SDL_Rect r{rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top};
            SDL_Rect cut;
            if (SDL_IntersectRect(&r, &viewport, &cut)) SDL_FillRect(s, &cut, value);
        }
    }
    SDL_FreeSurface(s);
    return DD_OK;
}

namespace {

// A render target's pixel format as shifts and widths of its channels.
struct TargetFormat {
    int bytes = 4;
    std::uint32_t masks[3] = {};
    int shifts[3] = {}, widths[3] = {};

    TargetFormat() = default;
    explicit TargetFormat(const DDPIXELFORMAT& f) {
        bytes = format_bytes(f);
        const std::uint32_t m[3] = {f.red_mask, f.green_mask, f.blue_mask};
        // Each channel's lowest set bit and the run of set bits from it
        // (found once per draw: counted, not walked bit by bit).
        for (int c = 0; c < 3; ++c) {
            masks[c] = m[c];
            if (!m[c]) continue;
            shifts[c] = __builtin_ctz(m[c]);
            const std::uint32_t v = m[c] >> shifts[c];
            widths[c] = v == ~0u ? 32 : __builtin_ctz(~v);
        }
    }
    // 8-bit channels of a stored pixel (narrow channels keep low bits 0).
    void read(std::uint32_t word, int out[3]) const {
        for (int c = 0; c < 3; ++c) {
            const int v = int((word & masks[c]) >> shifts[c]);
            out[c] = widths[c] >= 8 ? v >> (widths[c] - 8) : v << (8 - widths[c]);
        }
    }
    std::uint32_t write(const int in[3]) const {
        std::uint32_t w = 0;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = widths[c] >= 8 ? std::uint32_t(in[c]) << (widths[c] - 8)
                                                   : std::uint32_t(in[c]) >> (8 - widths[c]);
            w |= (v << shifts[c]) & masks[c];
        }
        return w;
    }
};

// One blend factor applied to an 8-bit channel.
int blend_factor(std::uint32_t factor, int value, const int src[4], const int dst[3], int channel) {
    switch (factor) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return value * 255;
        case D3DBLEND_SRCCOLOR: return value * src[channel];
        case D3DBLEND_INVSRCCOLOR: return value * (255 - src[channel]);
        case D3DBLEND_SRCALPHA: return value * src[3];
        case D3DBLEND_INVSRCALPHA: return value * (255 - src[3]);
        default: (void)dst; return value * 255;
    }
}

}  // namespace

// Everything the pixel loop needs of the device's state.
struct Direct3DDevice::Renderer {
    std::uint8_t* bits = nullptr;
    int width = 0, height = 0, pitch = 0;
    TargetFormat format;
    int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
    bool blend = false;
    std::uint32_t src_factor = D3DBLEND_ONE, dest_factor = D3DBLEND_ZERO;
    const Direct3DTexture* texture = nullptr;
    bool linear = false;
    bool modulate_alpha = true;
    // Fast paths: a 32-bit target with byte channels, source-alpha blending,
    // 32-bit texels.
    bool xrgb = false, normal_blend = false, texture32 = false;
    // The vector row kernels, chosen once per draw for the target's format,
    // the blend, the texture's format and the filter: rows of flat-coloured
    // textured triangles, and rows of untextured ones, flat or shaded.
    //
    // These and the members after them up to `sink` are set per draw after
    // the memo has had its say (a quad it draws reads none of them): a
    // Renderer starts with them unset, and clear_kernels() sets them to none
    // before the draw's kernels are chosen.
    using Row = void (Renderer::*)(int, int, int, const double[6], const int[4]) const;
    Row textured_row_kernel, flat_row_kernel, shaded_row_kernel;
    // The sixteen-pixel kernel of untinted texel rows (see texel_row) where
    // the processor has AVX2, or null.
    d3d_rows::TexelRow wide_texel_row;
    // Its form for texel rows a flat vertex colour tints, or null.
    d3d_rows::TintedTexelRow tinted_texel_row;
    // The same kernel taking a triangle's texel rows together, on an XRGB
    // target (where no 16-bit copy of the texels stands in), or null.
    d3d_rows::TexelRows wide_texel_rows;
    // The eight-pixel kernel of A8R8G8B8 rows whose texture coordinates step
    // (a texture scaled or turned, or drawn off its texel centres), for the
    // draw's filter, where the processor has AVX2, or null.
    d3d_rows::SteppedTexelRows stepped_rows;
    // The same kernel taking a quad's two triangles' rows together (see
    // stepped_quad), or null.
    d3d_rows::SteppedPairRows stepped_pairs;
    // The search of a small triangle's spans through its whole box at once,
    // where stepped_pairs is, or null.
    d3d_rows::BoxSpans box_spans;
    // An A8R8G8B8 texture's colours as the 16-bit target stores them, kept
    // with the texture, or null.
    const Direct3DTexture::Words16* words16;
    // How the row kernels mix into the target: not at all, the normal blend,
    // or the general rule of the two blend factors.
    enum RowBlend { row_replace, row_normal, row_factors };
    RowBlend row_blend;
    // The attributes' steps from one pixel to the next in a row: u, v, then
    // red, green, blue and alpha.
    double attr_step[6];
    // Whether the triangle's texture coordinates step texel for texel along
    // its rows: u by 1 / w for a power of two w, v not at all.
    bool texel_step;
    // Where not null, plot() hands each pixel's terms of the blend to it
    // instead of mixing them into the target (see memo_quad).
    d3d_memo::PixelSink* sink;

    void clear_kernels() {
        textured_row_kernel = flat_row_kernel = shaded_row_kernel = nullptr;
        wide_texel_row = nullptr, tinted_texel_row = nullptr, wide_texel_rows = nullptr;
        stepped_rows = nullptr, stepped_pairs = nullptr, box_spans = nullptr;
        words16 = nullptr;
        row_blend = row_replace;
        std::fill_n(attr_step, 6, 0.0);
        texel_step = false;
        sink = nullptr;
    }

    std::uint32_t sample(float u, float v) const {
        const int w = texture->width(), h = texture->height();
        if (!linear) {
            // Truncation is flooring for the non-negative part; below 0 the
            // clamp takes texel 0 either way.
            const int x = std::clamp(int(u * float(w)), 0, w - 1);
            const int y = std::clamp(int(v * float(h)), 0, h - 1);
            if (texture32) {
                std::uint32_t t;
                std::memcpy(&t, texture->texels() + std::size_t(y) * std::size_t(texture->pitch()) + std::size_t(x) * 4, 4);
                return t;
            }
            return texture->sample(x, y);
        }
        // Bilinear between the four nearest texel centres, clamped.
        const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const float ax = fx - float(x0), ay = fy - float(y0);
        std::uint32_t t[4];
        for (int i = 0; i < 4; ++i)
            t[i] = texture->sample(std::clamp(x0 + (i & 1), 0, w - 1), std::clamp(y0 + (i >> 1), 0, h - 1));
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const float c0 = float((t[0] >> shift) & 0xFF), c1 = float((t[1] >> shift) & 0xFF);
            const float c2 = float((t[2] >> shift) & 0xFF), c3 = float((t[3] >> shift) & 0xFF);
            const float top = c0 + (c1 - c0) * ax, bottom = c2 + (c3 - c2) * ax;
            out |= std::uint32_t(std::clamp(int(top + (bottom - top) * ay + 0.5f), 0, 255)) << shift;
        }
        return out;
    }

    void plot(int x, int y, const int colour[4]) {
        if (x < clip_left || y < clip_top || x >= clip_right || y >= clip_bottom) return;
        if (sink) {
            record(x, y, colour);
            return;
        }
        std::uint8_t* at = bits + std::size_t(y) * std::size_t(pitch) + std::size_t(x) * std::size_t(format.bytes);
        if (xrgb) {
            // The common case: 8-bit channels in 32-bit words, alpha blending.
            std::uint32_t word;
            std::memcpy(&word, at, 4);
            if (!blend || (normal_blend && colour[3] == 255)) {
                word = (word & 0xFF000000u) | std::uint32_t(colour[0]) << 16 | std::uint32_t(colour[1]) << 8 |
                       std::uint32_t(colour[2]);
            } else if (normal_blend) {
                if (colour[3] == 0) return;
                const int a = colour[3], ia = 255 - a;
                const int r = (colour[0] * a + int((word >> 16) & 0xFF) * ia) / 255;
                const int g = (colour[1] * a + int((word >> 8) & 0xFF) * ia) / 255;
                const int b = (colour[2] * a + int(word & 0xFF) * ia) / 255;
                word = (word & 0xFF000000u) | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
            } else {
                int dst[3] = {int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)};
                int out[3];
                for (int c = 0; c < 3; ++c)
                    out[c] = std::min(255, (blend_factor(src_factor, colour[c], colour, dst, c) +
                                            blend_factor(dest_factor, dst[c], colour, dst, c)) / 255);
                word = (word & 0xFF000000u) | std::uint32_t(out[0]) << 16 | std::uint32_t(out[1]) << 8 |
                       std::uint32_t(out[2]);
            }
            std::memcpy(at, &word, 4);
            return;
        }
        int out[3] = {colour[0], colour[1], colour[2]};
        if (blend) {
            int dst[3];
            format.read(read_word(at, format.bytes), dst);
            for (int c = 0; c < 3; ++c)
                out[c] = std::min(255, (blend_factor(src_factor, colour[c], colour, dst, c) +
                                        blend_factor(dest_factor, dst[c], colour, dst, c)) / 255);
        }
        const std::uint32_t word = format.write(out);
        std::memcpy(at, &word, std::size_t(format.bytes));
    }

    // The terms of the blend of the colour into pixel (x, y), handed to the
    // sink: whatever the blend, the rule makes each channel
    // min(255, (S + d F) / 255) of the target's channel d, S and F taken
    // from the colour alone (without blending, S = 255 c and F = 0).
    void record(int x, int y, const int colour[4]) const {
        const int none[3] = {};
        std::uint16_t s[3], f[3];
        for (int c = 0; c < 3; ++c) {
            s[c] = std::uint16_t(blend ? blend_factor(src_factor, colour[c], colour, none, c) : colour[c] * 255);
            f[c] = std::uint16_t(blend ? blend_factor(dest_factor, 1, colour, none, c) : 0);
        }
        sink->add(x, y, s, f);
    }

    // Keeps in the memo the quad drawn as a strip of two triangles, and
    // draws it from there (true); false, drawing nothing, where it cannot be
    // kept (the memo then knows not to try again). The terms of its pixels
    // are found without drawing into the target; a quad with too many
    // pixels is refused.
    //
    // Under an additive blend (destination factor one, F = 255) each
    // channel comes out min(255, d + S / 255), and a pixel drawn twice
    // min(255, d + S1 / 255 + S2 / 255): the quad drawn by the stepped
    // kernels onto zeroed XRGB pixels (the memo's scratch) leaves there
    // exactly the terms to add, in a small part of the per-pixel rule's
    // time. (An X1R5G5B5 target's top bit, which every pixel drawn clears,
    // needs the pixels drawn even where they add nothing: the rule tells
    // those.) Otherwise the per-pixel rule hands each pixel's terms over,
    // for small quads only: it is many times slower than the kernels.
    bool memo_quad(const D3DTLVERTEX* q, const d3d_memo::QuadKey& key, d3d_memo::QuadMemo& memo) const {
        d3d_memo::PixelSink to;
        // The box every pixel drawn lies in, cut to the clip.
        float min_x = q[0].sx, max_x = q[0].sx, min_y = q[0].sy, max_y = q[0].sy;
        for (int k = 1; k < 4; ++k) {
            min_x = std::min(min_x, q[k].sx), max_x = std::max(max_x, q[k].sx);
            min_y = std::min(min_y, q[k].sy), max_y = std::max(max_y, q[k].sy);
        }
        const auto cut = [](double value, int low, int high) {
            return int(std::clamp(value, double(low), double(high)));
        };
        const int x0 = cut(std::ceil(min_x), clip_left, clip_right);
        const int x1 = cut(std::floor(max_x), clip_left - 1, clip_right - 1);
        const int y0 = cut(std::ceil(min_y), clip_top, clip_bottom);
        const int y1 = cut(std::floor(max_y), clip_top - 1, clip_bottom - 1);
        const std::int64_t box = std::int64_t(std::max(0, x1 - x0 + 1)) * std::max(0, y1 - y0 + 1);
        const bool added = blend && dest_factor == D3DBLEND_ONE && stepped_pairs &&
                           key.target() != d3d_rows::target_x1r5g5b5;
        if (!std::isfinite(min_x + max_x + min_y + max_y) ||
            box > std::int64_t(added ? d3d_memo::PixelSink::most_pixels : d3d_memo::PixelSink::most_rule_pixels)) {
            to.refuse();
            return memo.keep(key, to, bits, pitch);
        }
        Renderer rule = *this;
        rule.textured_row_kernel = rule.flat_row_kernel = rule.shaded_row_kernel = nullptr;
        rule.wide_texel_row = nullptr, rule.wide_texel_rows = nullptr, rule.words16 = nullptr;
#if defined(__SSE2__)
        if (added) {
            // The scratch holds the box alone, with room on either side for
            // the kernels' windows (of at most sixteen pixels, which reach at
            // most fifteen past either end of a run and write back what they
            // do not draw): it stays in the cache from one quad kept to the
            // next, where one of the target's size would be met cold each
            // time. Its pixels sit where the target's would, relative to the
            // box.
            constexpr int margin = 16;
            const int columns = x1 - x0 + 1 + 2 * margin;
            std::uint32_t* box_at = nullptr;
            if (x1 >= x0 && y1 >= y0) {
                box_at = memo.scratch(std::size_t(columns) * std::size_t(y1 - y0 + 1)) + margin;
                const std::ptrdiff_t row_bytes = std::ptrdiff_t(columns) * 4;
                rule.bits = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(box_at) -
                                                            std::uintptr_t(std::ptrdiff_t(x0) * 4 + y0 * row_bytes));
                rule.pitch = int(row_bytes);
                rule.format = TargetFormat(pixel_format_xrgb);
                rule.xrgb = true;
                rule.stepped_pairs = d3d_rows::stepped_pairs_avx2(d3d_rows::target_xrgb, linear);
                rule.stepped_rows = stepped_rows ? d3d_rows::stepped_rows_avx2(d3d_rows::target_xrgb, linear) : nullptr;
                if (!rule.stepped_quad(q)) {
                    rule.triangle(q[0], q[1], q[2]);
                    rule.triangle(q[1], q[2], q[3]);
                }
            }
            return memo.keep_added(key, x0, y0, x1, y1, box_at, std::size_t(columns), bits, pitch);
        }
#endif
        rule.stepped_rows = nullptr, rule.stepped_pairs = nullptr, rule.box_spans = nullptr;
        rule.sink = &to;
        rule.triangle(q[0], q[1], q[2]);
        rule.triangle(q[1], q[2], q[3]);
        return memo.keep(key, to, bits, pitch);
    }

#if defined(__SSE2__)
    // A blend factor as base + sign * x, x the source's channel or its alpha,
    // in 16-bit lanes.
    struct FactorLanes {
        __m128i base, sign, from_alpha;
    };
    static FactorLanes factor_lanes(std::uint32_t factor) {
        int base = 255, sign = 0;
        bool from_alpha = false;
        switch (factor) {
            case D3DBLEND_ZERO: base = 0; break;
            case D3DBLEND_SRCCOLOR: base = 0, sign = 1; break;
            case D3DBLEND_INVSRCCOLOR: sign = -1; break;
            case D3DBLEND_SRCALPHA: base = 0, sign = 1, from_alpha = true; break;
            case D3DBLEND_INVSRCALPHA: sign = -1, from_alpha = true; break;
            default: break;  // one
        }
        return {_mm_set1_epi16(short(base)), _mm_set1_epi16(short(sign)), _mm_set1_epi16(from_alpha ? -1 : 0)};
    }

    // Four pixels' colours (0x??RRGGBB words with their alphas 0..255 in
    // 32-bit lanes) mixed with the target's channels dw (0x??RRGGBB) as the
    // per-pixel rule mixes them; the top byte of the result is left to the
    // target's store. Every channel at once in 16-bit lanes:
    // - the normal blend's c * a + d * (255 - a) is at most 255 * 255, where
    //   (x + 1 + (x >> 8)) >> 8 is x / 255 exactly; its cases alpha 255
    //   (the colour) and 0 (the pixel left) are the formula's values there;
    // - the general rule's two products are each at most 255 * 255 and their
    //   sum saturates at 65535, which like every sum from 255 * 256 on gives
    //   a quotient above 255 that the pack holds to 255; below that
    //   ((x * 0x8081) >> 16) >> 7 is x / 255 exactly.
    template <RowBlend Blend>
    static __m128i mix(__m128i words, __m128i alpha, __m128i dw, const FactorLanes factors[2]) {
        if constexpr (Blend == row_replace) {
            return words;
        } else {
            const __m128i zero = _mm_setzero_si128();
            const __m128i pairs = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
            const __m128i a_lo = _mm_unpacklo_epi32(pairs, pairs), a_hi = _mm_unpackhi_epi32(pairs, pairs);
            const auto half = [&](__m128i c, __m128i dc, __m128i a) {
                if constexpr (Blend == row_normal) {
                    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(c, a),
                                                      _mm_mullo_epi16(dc, _mm_sub_epi16(_mm_set1_epi16(255), a)));
                    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, _mm_set1_epi16(1)), _mm_srli_epi16(sum, 8)),
                                          8);
                } else {
                    const auto factor = [&](const FactorLanes& f) {
                        const __m128i x = _mm_or_si128(_mm_and_si128(f.from_alpha, a), _mm_andnot_si128(f.from_alpha, c));
                        return _mm_add_epi16(f.base, _mm_mullo_epi16(x, f.sign));
                    };
                    const __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(c, factor(factors[0])),
                                                       _mm_mullo_epi16(dc, factor(factors[1])));
                    return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(short(0x8081))), 7);
                }
            };
            return _mm_packus_epi16(half(_mm_unpacklo_epi8(words, zero), _mm_unpacklo_epi8(dw, zero), a_lo),
                                    half(_mm_unpackhi_epi8(words, zero), _mm_unpackhi_epi8(dw, zero), a_hi));
        }
    }

    // The blend step of a textured row, whichever the draw's blend is.
    __m128i mix_any(__m128i words, __m128i alpha, __m128i dw, const FactorLanes factors[2]) const {
        switch (row_blend) {
            case row_normal: return mix<row_normal>(words, alpha, dw, factors);
            case row_factors: return mix<row_factors>(words, alpha, dw, factors);
            default: return words;
        }
    }

    // One row of an untextured triangle, flat or shaded, on an XRGB or 16-bit
    // target: the pixels of the per-pixel rule, four at a time. A shaded
    // row's colour channels are stepped pixel after pixel in double
    // precision, as the rule steps them, and each is int(c + 0.5) held to
    // 0..255: the truncating conversion of the same sum (a value that does
    // not fit an int becomes INT_MIN, as the scalar conversion does), then the
    // saturating packs.
    template <RowBlend Blend, bool Shaded, class Target>
    void coloured_row(int y, int lo, int hi, const double at[6], const int colour[4]) const {
        const FactorLanes factors[2] = {factor_lanes(src_factor), factor_lanes(dest_factor)};
        std::uint8_t* const row = bits + std::size_t(y) * std::size_t(pitch);
        __m128i words = _mm_set1_epi32(colour[0] << 16 | colour[1] << 8 | colour[2]);
        __m128i alpha = _mm_set1_epi32(colour[3]);
        // Blue and green, red and alpha: the order of a colour word's bytes.
        __m128d bg = _mm_set_pd(at[3], at[4]), ra = _mm_set_pd(at[5], at[2]);
        const __m128d step_bg = _mm_set_pd(attr_step[3], attr_step[4]), step_ra = _mm_set_pd(attr_step[5], attr_step[2]);
        const __m128d half = _mm_set1_pd(0.5);
        for (int x = lo; x <= hi; x += 4) {
            const int n = std::min(4, hi - x + 1);
            if constexpr (Shaded) {
                __m128i p[4];
                for (__m128i& pixel : p) {
                    pixel = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(bg, half)),
                                               _mm_cvttpd_epi32(_mm_add_pd(ra, half)));
                    bg = _mm_add_pd(bg, step_bg);
                    ra = _mm_add_pd(ra, step_ra);
                }
                words = _mm_packus_epi16(_mm_packs_epi32(p[0], p[1]), _mm_packs_epi32(p[2], p[3]));
                alpha = _mm_srli_epi32(words, 24);
            }
            std::uint8_t* const out = row + std::size_t(x) * Target::bytes;
            const __m128i d = Target::load(out, n);
            Target::store(out, n, d, mix<Blend>(words, alpha, Target::channels(d), factors));
        }
    }

    // One row of a flat-coloured textured triangle on an XRGB or 16-bit
    // target, whatever the blend: the pixels of the per-pixel rule, four at a
    // time. The texture coordinates are stepped pixel after
    // pixel exactly as the rule steps them; everything after is the rule's
    // own single-precision and integer arithmetic done in lanes, in the same
    // order, so each lane rounds as the scalar code does:
    // - floor is truncation less one where the truncated value lies above
    //   (a lane that does not fit an int truncates to INT_MIN, as the scalar
    //   conversion does, and is left there);
    // - a bilinear channel is held to 0..255 by the saturating packs;
    // - the vertex colour's quotients by 255 have dividends of at most
    //   255 * 255, where (x + 1 + (x >> 8)) >> 8 is x / 255 exactly; the
    //   blend is mix's.
    // The texels of a row drawn texel for texel, or null. That is a row
    // whose u steps by 1 / w for a power of two w, v not at all, and whose
    // first pixel lies on a texel centre: every u of the rule's stepping
    // is then an odd multiple of 1 / (2 w) below 2^24 of them, which the
    // double sums and their single-precision forms hold exactly, so pixel
    // k's u * w - 0.5 is the whole number x0 + k. With v * h - 0.5 a whole
    // number y0 too, both filters read texel (x0 + k, y0) alone (the linear
    // filter's weights are 0); the row is taken when all of its texels lie
    // inside the texture.
    // Where it is one, its first texel is texel (x0, y0).
    template <class Texels>
    __attribute__((always_inline)) const std::uint8_t* texel_row(int lo, int hi, const double at[2], int& x0,
                                                                 int& y0) const {
        if (!texel_step || !texel_origin(lo, hi, at, x0, y0)) return nullptr;
        return texture->texels() + std::size_t(y0) * std::size_t(texture->pitch()) + std::size_t(x0) * Texels::bytes;
    }
    template <class Texels>
    __attribute__((always_inline)) const std::uint8_t* texel_row(int lo, int hi, const double at[2]) const {
        int x0 = 0, y0 = 0;
        return texel_row<Texels>(lo, hi, at, x0, y0);
    }

    // The texel (x0, y0) of the first pixel of a row lo..hi whose coordinates
    // there are `at`, where the row is a texel row of a triangle stepped
    // texel for texel (see texel_row); false where it is not.
    __attribute__((always_inline)) bool texel_origin(int lo, int hi, const double at[2], int& x0, int& y0) const {
        const int w = texture->width(), h = texture->height();
        const double m0 = at[0] * (2.0 * w);
        const double last = m0 + 2.0 * (hi - lo);
        // Between 0 and 2^24 m0 is a whole number when its int, truncated,
        // is m0 again, and then odd when that int is.
        if (!(m0 > 0) || !(last < 16777216.0)) return false;
        const int whole_m0 = int(m0);
        if (double(whole_m0) != m0 || (whole_m0 & 1) != 1) return false;
        x0 = (whole_m0 - 1) / 2;
        if (x0 + (hi - lo) > w - 1) return false;
        const float fy = _mm_cvtss_f32(_mm_sub_ss(_mm_mul_ss(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(at[1])),
                                                              _mm_set_ss(float(h))),
                                                   _mm_set_ss(0.5f)));
        // Likewise fy, from 0 up to h.
        if (!(fy >= 0) || !(fy < float(h))) return false;
        y0 = int(fy);
        return float(y0) == fy;
    }

    // A texel row that nothing tints (see texel_row): the texel words are
    // the pixels' colours as they stand. The rule's steps of the general
    // loop below with the draw's blend fixed: groups all clear leave the
    // pixels (where the target keeps its words), groups all opaque under
    // the normal blend take the texels, the rest mix.
    template <RowBlend Blend, class Texels, class Target>
    static void texel_words_row(std::uint8_t* row, int lo, int hi, const std::uint8_t* texels,
                                const FactorLanes factors[2]) {
        const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi32(0xFF);
        // The group of n pixels from x: whether it is stored, the pixels'
        // words as read (where the store needs them) and their new colours.
        struct Group {
            bool store;
            __m128i d, colour;
        };
        const auto work = [&](int x, int n) __attribute__((always_inline)) -> Group {
            const std::uint8_t* const at_texel = texels + std::size_t(x - lo) * Texels::bytes;
            const __m128i words = Texels::widen(n == 4 ? Texels::four(at_texel) : Texels::some(at_texel, n));
            const std::uint8_t* const out = row + std::size_t(x) * Target::bytes;
            if constexpr (Blend == row_replace) {
                return {true, Target::store_reads_target ? Target::load(out, n) : zero, words};
            } else {
                const __m128i alpha = _mm_srli_epi32(words, 24);
                if constexpr (Blend == row_normal) {
                    const int lanes = (1 << (4 * n)) - 1;
                    if (Target::round_trips && (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) & lanes) == lanes)
                        return {false, zero, zero};
                    if ((_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, byte)) & lanes) == lanes)
                        return {true, Target::store_reads_target ? Target::load(out, n) : zero, words};
                }
                const __m128i d = Target::load(out, n);
                return {true, d, mix<Blend>(words, alpha, Target::channels(d), factors)};
            }
        };
        const auto put = [&](int x, int n, const Group& g) __attribute__((always_inline)) {
            if (g.store) Target::store(row + std::size_t(x) * Target::bytes, n, g.d, g.colour);
        };
        const int count = hi - lo + 1;
        if (count < 4) {
            put(lo, count, work(lo, count));
            return;
        }
        // A row not a whole number of groups ends with the group of its last
        // four pixels, worked out before the groups before it overwrite the
        // pixels the two share: each pixel's colour depends on its texel and
        // its pixel as they were alone, so the shared ones are written twice
        // with the same value.
        const bool ragged = count % 4 != 0;
        const Group last = ragged ? work(hi - 3, 4) : Group{false, zero, zero};
        int x = lo;
        for (; x + 7 <= hi; x += 8) {
            const Group a = work(x, 4), b = work(x + 4, 4);
            if (a.store && b.store)
                Target::store_eight(row + std::size_t(x) * Target::bytes, a.d, a.colour, b.d, b.colour);
            else
                put(x, 4, a), put(x + 4, 4, b);
        }
        if (x + 3 <= hi) put(x, 4, work(x, 4));
        if (ragged) put(hi - 3, 4, last);
    }

    // What the stepped kernel's rows of a triangle share. Unblended, the
    // colour stands: source times one, nothing of the pixel.
    d3d_rows::SteppedRows stepped_state(const int colour[4]) const {
        const bool mixed = row_blend != row_replace;
        return {width,
                attr_step[0],
                attr_step[1],
                texture->texels(),
                texture->pitch(),
                texture->width(),
                texture->height(),
                {colour[0], colour[1], colour[2], colour[3]},
                modulate_alpha,
                mixed ? src_factor : std::uint32_t(D3DBLEND_ONE),
                mixed ? dest_factor : std::uint32_t(D3DBLEND_ZERO),
                {}};
    }

    // One row of a flat-coloured textured triangle: rows of texels (see
    // texel_row) that nothing tints where the 16-bit copies or the wide
    // kernel take them, and tinted ones where the wide kernel's tinted form
    // takes them, here; the rest by textured_row_rest.
    template <bool Linear, class Texels, class Target>
    void textured_row(int y, int lo, int hi, const double at[2], const int colour[4]) const {
        int x0 = 0, y0 = 0;
        const std::uint8_t* const row_texels = texel_row<Texels>(lo, hi, at, x0, y0);
        const bool white = colour[0] == 255 && colour[1] == 255 && colour[2] == 255;
        const bool tint_alpha = modulate_alpha && colour[3] != 255;
        if (row_texels && white && !tint_alpha) {
            constexpr std::size_t bytes = Texels::bytes;
            std::uint8_t* const row = bits + std::size_t(y) * std::size_t(pitch);
            // Opaque R5G6B5 texels drawn texel for texel onto the same format,
            // untinted and unblended or blended normally, are their own words.
            if constexpr (std::is_same_v<Texels, TexelsR5G6B5> && std::is_same_v<Target, TargetR5G6B5>) {
                if (row_blend != row_factors) {
                    std::memcpy(row + std::size_t(lo) * Target::bytes, row_texels, std::size_t(hi - lo + 1) * bytes);
                    return;
                }
            }
            // A8R8G8B8 texels onto a 16-bit target, untinted: where they are
            // the pixels' new colours (unblended, or a row of opaque texels
            // blended normally) the texture's 16-bit copy holds the row's words.
            const std::uint8_t* row_words = nullptr;
            if constexpr (std::is_same_v<Texels, Texels8888> && Target::bytes == 2) {
                if (words16) {
                    // The copy's rows are the texture's width of words apart.
                    const std::size_t index = std::size_t(y0) * std::size_t(texture->width()) + std::size_t(x0);
                    const std::uint16_t* const words = words16->words.data() + index;
                    if (row_blend == row_replace ||
                        (row_blend == row_normal && words16->opaque_rows[std::size_t(y0)])) {
                        std::memcpy(row + std::size_t(lo) * Target::bytes, words, std::size_t(hi - lo + 1) * 2);
                        return;
                    }
                    row_words = reinterpret_cast<const std::uint8_t*>(words);
                }
            }
            if (wide_texel_row && hi - lo + 1 >= narrow_texel_row_min) {
                std::uint8_t* const out = row + std::size_t(lo) * Target::bytes;
                const std::uint8_t *const next_out = below(y, out), *const next_texels = texels_below(row_texels);
                return in_wide_row<Texels, Target>(out, row_texels, hi - lo + 1, row_words,
                                                   [&](std::uint8_t* o, const std::uint8_t* t, int n,
                                                       const std::uint8_t* words) {
                                                       wide_texel_row(o, t, n, src_factor, dest_factor, next_out,
                                                                      next_texels, words);
                                                   });
            }
        } else if (row_texels && tinted_texel_row && hi - lo + 1 >= narrow_texel_row_min) {
            // A tinted texel row (a picture faded or coloured, drawn at its
            // own scale).
            std::uint8_t* const out = bits + std::size_t(y) * std::size_t(pitch) + std::size_t(lo) * Target::bytes;
            const d3d_rows::Tint tint{{colour[0], colour[1], colour[2], colour[3]}, modulate_alpha};
            const std::uint8_t *const next_out = below(y, out), *const next_texels = texels_below(row_texels);
            return in_wide_row<Texels, Target>(
                out, row_texels, hi - lo + 1, nullptr,
                [&](std::uint8_t* o, const std::uint8_t* t, int n, const std::uint8_t*) {
                    tinted_texel_row(o, t, n, tint, src_factor, dest_factor, next_out, next_texels);
                });
        }
        textured_row_rest<Linear, Texels, Target>(y, lo, hi, at, colour, row_texels);
    }

    // The shortest texel row the wide kernels take (see in_wide_row).
    static constexpr int narrow_texel_row_min = 4;

    // A texel row of `count` pixels through a wide kernel, run(out, texels,
    // count, words). One narrower than the kernel's sixteen pixels (a
    // glyph's row, a picture's narrow end) goes through it all the same:
    // its texels and pixels copied to the start of rows of sixteen, the
    // kernel run there and the row's pixels copied back. Each pixel's colour
    // depends on its own texel and pixel alone, so the padding's (clear
    // texels) changes none of them; the words are left out, as a group with
    // clear texels never takes them.
    template <class Texels, class Target, class Run>
    static __attribute__((always_inline)) void in_wide_row(std::uint8_t* out, const std::uint8_t* texels, int count,
                                                           const std::uint8_t* words, const Run& run) {
        constexpr int n = d3d_rows::texel_row_min;
        if (count >= n) return run(out, texels, count, words);
        alignas(32) std::uint8_t pixels[n * Target::bytes] = {}, texel_copy[n * Texels::bytes] = {};
        std::memcpy(pixels, out, std::size_t(count) * Target::bytes);
        std::memcpy(texel_copy, texels, std::size_t(count) * Texels::bytes);
        run(pixels, texel_copy, n, nullptr);
        std::memcpy(out, pixels, std::size_t(count) * Target::bytes);
    }

    // Where the next row will most likely draw: the pixel below `out` in
    // row y, and the texel below one of the texture's, where there are rows
    // below (else the same), for the wide kernels' prefetch.
    const std::uint8_t* below(int y, const std::uint8_t* out) const { return y + 1 < height ? out + pitch : out; }
    const std::uint8_t* texels_below(const std::uint8_t* texel) const {
        const std::size_t texture_pitch = std::size_t(texture->pitch());
        const std::uint8_t* const texel_end = texture->texels() + texture_pitch * std::size_t(texture->height());
        return std::size_t(texel_end - texel) > texture_pitch ? texel + texture_pitch : texel;
    }

    // The rest of textured_row: row_texels is the row's texels, or null
    // (see texel_row).
    template <bool Linear, class Texels, class Target>
    __attribute__((noinline)) void textured_row_rest(int y, int lo, int hi, const double at[2], const int colour[4],
                                                     const std::uint8_t* const row_texels) const {
        const int w = texture->width(), h = texture->height();
        const std::uint8_t* const texels = texture->texels();
        const std::size_t texture_pitch = std::size_t(texture->pitch());
        constexpr std::size_t bytes = Texels::bytes;
        // A texel's stored word, and the word widened.
        const auto raw = [&](int tx, int ty) {
            std::uint32_t t = 0;
            std::memcpy(&t, texels + std::size_t(ty) * texture_pitch + std::size_t(tx) * bytes, bytes);
            return t;
        };
        const auto texel = [&](int tx, int ty) { return Texels::widen_one(raw(tx, ty)); };
        const __m128i lane_index = _mm_setr_epi32(0, 1, 2, 3);
        // The four pixels' texels (x, y), clamped to the texture, widened.
        // Texel for texel along a row inside the texture the four are one load.
        const auto gather = [&](__m128i xi, __m128i yi) {
            alignas(16) int xs[4], ys[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(xs), xi);
            _mm_store_si128(reinterpret_cast<__m128i*>(ys), yi);
            const bool along =
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(xi, _mm_add_epi32(_mm_set1_epi32(xs[0]), lane_index)),
                                                _mm_cmpeq_epi32(yi, _mm_set1_epi32(ys[0])))) == 0xFFFF;
            if (along && xs[0] >= 0 && xs[0] <= w - 4 && ys[0] >= 0 && ys[0] < h)
                return Texels::widen(
                    Texels::four(texels + std::size_t(ys[0]) * texture_pitch + std::size_t(xs[0]) * bytes));
            std::uint32_t t[4];
            for (int k = 0; k < 4; ++k) t[k] = raw(std::clamp(xs[k], 0, w - 1), std::clamp(ys[k], 0, h - 1));
            return Texels::widen(_mm_setr_epi32(int(t[0]), int(t[1]), int(t[2]), int(t[3])));
        };
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1), byte = _mm_set1_epi32(0xFF);
        const __m128i int_min = _mm_set1_epi32(INT_MIN);
        const __m128 wf = _mm_set1_ps(float(w)), hf = _mm_set1_ps(float(h)), half = _mm_set1_ps(0.5f);
        const __m128i last_x = _mm_set1_epi32(w - 1), last_y = _mm_set1_epi32(h - 1);
        // The states as locals: the stores to the target may not be taken to
        // leave the renderer's own members alone.
        const bool blended = row_blend != row_replace, tint_alpha = modulate_alpha && colour[3] != 255;
        const FactorLanes factors[2] = {factor_lanes(src_factor), factor_lanes(dest_factor)};
        const bool white = colour[0] == 255 && colour[1] == 255 && colour[2] == 255;
        const __m128i tint[4] = {_mm_set1_epi32(colour[0]), _mm_set1_epi32(colour[1]), _mm_set1_epi32(colour[2]),
                                 _mm_set1_epi32(colour[3])};
        const auto over_255 = [&](__m128i x) {
            return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);
        };
        // Products of lanes below 256: the low 16-bit multiply is exact.
        const auto times = [](__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); };
        const auto floor_int = [&](__m128 f) {
            const __m128i t = _mm_cvttps_epi32(f);
            const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), f));
            return _mm_add_epi32(t, _mm_andnot_si128(_mm_cmpeq_epi32(t, int_min), above));
        };
        // 0xAARRGGBB lanes as red, green, blue and alpha lanes.
        const auto split = [&](__m128i t, __m128i out[4]) {
            out[0] = _mm_and_si128(_mm_srli_epi32(t, 16), byte);
            out[1] = _mm_and_si128(_mm_srli_epi32(t, 8), byte);
            out[2] = _mm_and_si128(t, byte);
            out[3] = _mm_srli_epi32(t, 24);
        };
        const auto to_byte = [&](__m128i v) {
            v = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
            return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
        };
        std::uint8_t* const row = bits + std::size_t(y) * std::size_t(pitch);
        // The texture coordinates (u, v) stepped together; lanes past the
        // row's end step on and are worked but never stored.
        const __m128d step = _mm_set_pd(attr_step[1], attr_step[0]);
        __m128d uv = _mm_set_pd(at[1], at[0]);
        if (row_texels && white && !tint_alpha) {
            switch (row_blend) {
                case row_replace: return texel_words_row<row_replace, Texels, Target>(row, lo, hi, row_texels, factors);
                case row_normal: return texel_words_row<row_normal, Texels, Target>(row, lo, hi, row_texels, factors);
                case row_factors: return texel_words_row<row_factors, Texels, Target>(row, lo, hi, row_texels, factors);
            }
        }
        if constexpr (std::is_same_v<Texels, Texels8888>) {
            if (!row_texels && stepped_rows) {
                const d3d_rows::SteppedSpan span{row, lo, hi, at[0], at[1]};
                return stepped_rows(stepped_state(colour), &span, 1);
            }
        }
        for (int x = lo; x <= hi; x += 4) {
            const int n = std::min(4, hi - x + 1);
            __m128i tex[4];  // red, green, blue, alpha
            // The pixels' colour words (0xAARRGGBB) and alphas; a texel row
            // that nothing tints takes them straight from its texel words.
            __m128i words = zero, alpha = zero;
            bool whole_words = false;
            if (row_texels) {
                const std::uint8_t* const at_texel = row_texels + std::size_t(x - lo) * bytes;
                const __m128i t0 = Texels::widen(n == 4 ? Texels::four(at_texel) : Texels::some(at_texel, n));
                whole_words = white && !tint_alpha;
                if (whole_words) {
                    words = t0;
                    alpha = _mm_srli_epi32(t0, 24);
                } else {
                    split(t0, tex);
                }
            } else {
                __m128 pairs[2];
                for (__m128& p : pairs) {
                    const __m128 first = _mm_cvtpd_ps(uv);
                    uv = _mm_add_pd(uv, step);
                    p = _mm_movelh_ps(first, _mm_cvtpd_ps(uv));
                    uv = _mm_add_pd(uv, step);
                }
                const __m128 u = _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 v = _mm_shuffle_ps(pairs[0], pairs[1], _MM_SHUFFLE(3, 1, 3, 1));
                if constexpr (Linear) {
                    const __m128 fx = _mm_sub_ps(_mm_mul_ps(u, wf), half), fy = _mm_sub_ps(_mm_mul_ps(v, hf), half);
                    const __m128i x0 = floor_int(fx), y0 = floor_int(fy);
                    const __m128 ax = _mm_sub_ps(fx, _mm_cvtepi32_ps(x0)), ay = _mm_sub_ps(fy, _mm_cvtepi32_ps(y0));
                    alignas(16) int xs[4], ys[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
                    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
                    const __m128 none = _mm_setzero_ps();
                    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(ax, none), _mm_cmpeq_ps(ay, none))) == 0xF) {
                        // Every pixel on a texel centre (a texture drawn at whole
                        // positions, texel for texel): with both weights 0 the
                        // rule gives the top-left tap, c0 + 0 and int(c0 + 0.5).
                        split(gather(x0, y0), tex);
                    } else {
                        // Tap-major: t0 holds the four pixels' top-left taps, t1 their
                        // top-right ones, and so on.
                        __m128i t0, t1, t2, t3;
                        // Four pixels a texel apart on one texel row (a texture drawn
                        // at its own scale off the texel centres), their taps all
                        // inside the texture: each tap of the four is one load.
                        const bool along = _mm_movemask_epi8(_mm_and_si128(
                                               _mm_cmpeq_epi32(x0, _mm_add_epi32(_mm_set1_epi32(xs[0]), lane_index)),
                                               _mm_cmpeq_epi32(y0, _mm_set1_epi32(ys[0])))) == 0xFFFF;
                        if (along && xs[0] >= 0 && xs[0] + 4 <= w - 1 && ys[0] >= 0 && ys[0] < h - 1) {
                            const std::uint8_t* const top =
                                texels + std::size_t(ys[0]) * texture_pitch + std::size_t(xs[0]) * bytes;
                            const std::uint8_t* const bottom = top + texture_pitch;
                            t0 = Texels::widen(Texels::four(top));
                            t1 = Texels::widen(Texels::four(top + bytes));
                            t2 = Texels::widen(Texels::four(bottom));
                            t3 = Texels::widen(Texels::four(bottom + bytes));
                        } else {
                            // Each pixel's four taps (top left, top right, bottom left,
                            // bottom right); two neighbours in a row are one load. Where
                            // every tap of the four pixels lies inside the texture, no
                            // clamp is needed.
                            __m128i taps[4];
                            const __m128i inside = _mm_and_si128(
                                _mm_and_si128(_mm_cmpgt_epi32(x0, _mm_set1_epi32(-1)), _mm_cmplt_epi32(x0, last_x)),
                                _mm_and_si128(_mm_cmpgt_epi32(y0, _mm_set1_epi32(-1)), _mm_cmplt_epi32(y0, last_y)));
                            if (_mm_movemask_epi8(inside) == 0xFFFF) {
                                for (int k = 0; k < 4; ++k) {
                                    const std::uint8_t* const top =
                                        texels + std::size_t(ys[k]) * texture_pitch + std::size_t(xs[k]) * bytes;
                                    const std::uint8_t* const bottom = top + texture_pitch;
                                    taps[k] = Texels::widen(_mm_unpacklo_epi64(Texels::two(top), Texels::two(bottom)));
                                }
                            } else {
                                for (int k = 0; k < 4; ++k) {
                                    const int xa = std::clamp(xs[k], 0, w - 1), xb = std::clamp(xs[k] + 1, 0, w - 1);
                                    const int ya = std::clamp(ys[k], 0, h - 1), yb = std::clamp(ys[k] + 1, 0, h - 1);
                                    const std::uint8_t* const top =
                                        texels + std::size_t(ya) * texture_pitch + std::size_t(xa) * bytes;
                                    const std::uint8_t* const bottom =
                                        texels + std::size_t(yb) * texture_pitch + std::size_t(xa) * bytes;
                                    if (xb == xa + 1) {
                                        taps[k] =
                                            Texels::widen(_mm_unpacklo_epi64(Texels::two(top), Texels::two(bottom)));
                                    } else {
                                        // Both taps of a row are the same edge texel.
                                        taps[k] = _mm_unpacklo_epi64(
                                            _mm_shuffle_epi32(_mm_cvtsi32_si128(int(texel(xa, ya))), 0),
                                            _mm_shuffle_epi32(_mm_cvtsi32_si128(int(texel(xa, yb))), 0));
                                    }
                                }
                            }
                            const __m128i a = _mm_unpacklo_epi32(taps[0], taps[1]);
                            const __m128i b = _mm_unpackhi_epi32(taps[0], taps[1]);
                            const __m128i c = _mm_unpacklo_epi32(taps[2], taps[3]);
                            const __m128i d = _mm_unpackhi_epi32(taps[2], taps[3]);
                            t0 = _mm_unpacklo_epi64(a, c), t1 = _mm_unpackhi_epi64(a, c);
                            t2 = _mm_unpacklo_epi64(b, d), t3 = _mm_unpackhi_epi64(b, d);
                        }
                        const auto channel = [&](int shift) {
                            const auto c = [&](__m128i tap) {
                                return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(tap, shift), byte));
                            };
                            const __m128 c0 = c(t0), c1 = c(t1), c2 = c(t2), c3 = c(t3);
                            const __m128 top = _mm_add_ps(c0, _mm_mul_ps(_mm_sub_ps(c1, c0), ax));
                            const __m128 bottom = _mm_add_ps(c2, _mm_mul_ps(_mm_sub_ps(c3, c2), ax));
                            const __m128 value =
                                _mm_add_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), ay)), half);
                            return to_byte(_mm_cvttps_epi32(value));
                        };
                        tex[0] = channel(16);
                        tex[1] = channel(8);
                        tex[2] = channel(0);
                        tex[3] = channel(24);
                    }
                } else {
                    split(gather(_mm_cvttps_epi32(_mm_mul_ps(u, wf)), _mm_cvttps_epi32(_mm_mul_ps(v, hf))), tex);
                }
            }
            if (!whole_words) {
                // A white vertex colour modulates nothing: t * 255 / 255 is t.
                __m128i px[4] = {tex[0], tex[1], tex[2], tex[3]};
                if (!white)
                    for (int ch = 0; ch < 3; ++ch) px[ch] = over_255(times(tex[ch], tint[ch]));
                if (tint_alpha) px[3] = over_255(times(tex[3], tint[3]));
                words = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(px[0], 16), _mm_slli_epi32(px[1], 8)), px[2]);
                alpha = px[3];
            }
            std::uint8_t* const out = row + std::size_t(x) * Target::bytes;
            const __m128i d = Target::load(out, n);
            if (row_blend == row_normal) {
                // Lanes all opaque take the colour, lanes all clear leave
                // the pixels as they are (where the target's words hold
                // nothing the rule's rewrite would clear).
                const int lanes = (1 << (4 * n)) - 1;
                if ((_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) & lanes) == lanes && Target::round_trips)
                    continue;
                if ((_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, byte)) & lanes) != lanes)
                    words = mix<row_normal>(words, alpha, Target::channels(d), factors);
            } else if (blended) {
                words = mix_any(words, alpha, Target::channels(d), factors);
            }
            Target::store(out, n, d, words);
        }
    }

    // The kernels as members of a family waiting for the target's format.
    template <RowBlend Blend, bool Shaded>
    struct Coloured {
        template <class Target>
        struct On {
            static constexpr Row row = &Renderer::coloured_row<Blend, Shaded, Target>;
        };
    };
    template <bool Linear, class Texels>
    struct Textured {
        template <class Target>
        struct On {
            static constexpr Row row = &Renderer::textured_row<Linear, Texels, Target>;
        };
    };
#endif

    // A triangle's frame, as triangle() sets it up: its vertices turned to go
    // round one way, twice its area, its box cut to the clip, and its edges:
    // edge e is opposite vertex e, ef = A x + B y + C, the vertex's weight
    // times the area (ea, eb, ec), tie telling which side a centre exactly on
    // it belongs to.
    struct TriangleFrame {
        const D3DTLVERTEX* v[3];
        double area = 0;
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        double ea[3], eb[3], ec[3];
        bool tie[3];

        // False where the triangle draws nothing (no area, a coordinate that
        // is not finite, a box outside the clip). b and c are swapped where
        // they go round the other way; v points at a, b and c.
        bool set_up(const Renderer& r, const D3DTLVERTEX& a, D3DTLVERTEX& b, D3DTLVERTEX& c) {
            area = double(b.sx - a.sx) * double(c.sy - a.sy) - double(b.sy - a.sy) * double(c.sx - a.sx);
            if (area == 0) return false;
            if (area < 0) {
                std::swap(b, c);
                area = -area;
            }
            v[0] = &a, v[1] = &b, v[2] = &c;
            // Every coordinate and the area finite, tested at once: x * 0 is
            // a zero where x is finite and not a number where it is not.
            double probe = area * 0;
            for (const D3DTLVERTEX* p : v)
                probe += (double(p->sx) * 0 + double(p->sy) * 0) + (double(p->tu) * 0 + double(p->tv) * 0);
            if (!(probe == 0)) return false;
            // The bounding box, cut to the clip before it becomes ints.
            const auto cut = [](double value, int low, int high) {
                return int(std::clamp(value, double(low), double(high)));
            };
            x0 = cut(std::ceil(std::min({a.sx, b.sx, c.sx})), r.clip_left, r.clip_right);
            x1 = cut(std::floor(std::max({a.sx, b.sx, c.sx})), r.clip_left - 1, r.clip_right - 1);
            y0 = cut(std::ceil(std::min({a.sy, b.sy, c.sy})), r.clip_top, r.clip_bottom);
            y1 = cut(std::floor(std::max({a.sy, b.sy, c.sy})), r.clip_top - 1, r.clip_bottom - 1);
            if (x0 > x1 || y0 > y1) return false;
            for (int e = 0; e < 3; ++e) {
                const D3DTLVERTEX& p = *v[(e + 1) % 3];
                const D3DTLVERTEX& q = *v[(e + 2) % 3];
                const double dx = double(q.sx) - p.sx, dy = double(q.sy) - p.sy;
                ea[e] = -dy;
                eb[e] = dx;
                ec[e] = dy * p.sx - dx * p.sy;
                tie[e] = dy < 0 || (dy == 0 && dx > 0);
            }
            return true;
        }

        // The plane of an attribute given at the three vertices.
        void plane(const double values[3], double& pa, double& pb, double& pc) const {
            pa = pb = pc = 0;
            for (int e = 0; e < 3; ++e) {
                pa += ea[e] * values[e];
                pb += eb[e] * values[e];
                pc += ec[e] * values[e];
            }
            pa /= area, pb /= area, pc /= area;
        }

        // The upright edges (B = 0) and the bound each gives every row (see
        // triangle()), from the edges' first guesses guess_c.
        void upright_bounds(const double guess_c[3], bool upright[3], int first_in[3], int last_in[3]) const {
            for (int e = 0; e < 3; ++e) {
                upright[e] = eb[e] == 0 && ea[e] != 0;
                if (!upright[e]) continue;
                const double k = ec[e], A = ea[e];
                const bool tie_e = tie[e];
                const auto inside = [&](int x) {
                    const double f = A * x + k;
                    return f > 0 || (f == 0 && tie_e);
                };
                const int xm = walk(inside, A > 0, first_guess(guess_c[e], A > 0, x0, x1), x0, x1);
                (A > 0 ? first_in : last_in)[e] = xm;
            }
        }
    };

    // An edge's bound in a row of pixels lo..hi (see triangle()): the first
    // guess at the pixel where the edge crosses the row, and the walk from it
    // to the first pixel inside a rising edge's run (hi + 1 where none is) or
    // the last of a falling edge's (lo - 1 where none is).
    static int first_guess(double guess, bool rising, int lo, int hi) {
        const double held = std::max(std::min(guess, double(hi) + 1), double(lo) - 1);
        const int at = int(held);
        return rising ? at + int(double(at) < held) : at - int(double(at) > held);
    }
    template <class Inside>
    static int walk(const Inside& inside, bool rising, int xm, int lo, int hi) {
        if (rising) {
            while (xm > lo && inside(xm - 1)) --xm;
            while (xm <= hi && !inside(xm)) ++xm;
        } else {
            while (xm < hi && inside(xm + 1)) ++xm;
            while (xm >= lo && !inside(xm)) --xm;
        }
        return xm;
    }

    // A pixel's centre lies on whole coordinates. Shared edges are drawn once:
    // a centre exactly on an edge belongs to one side only. Edge functions
    // and attributes are planes stepped along each row.
    void triangle(const D3DTLVERTEX& a, D3DTLVERTEX b, D3DTLVERTEX c) {
        TriangleFrame t;
        if (!t.set_up(*this, a, b, c)) return;
        const D3DTLVERTEX* const* v = t.v;
        const int x0 = t.x0, x1 = t.x1, y0 = t.y0, y1 = t.y1;
        const double *ea = t.ea, *eb = t.eb, *ec = t.ec;
        const bool* tie = t.tie;
        // Where each sloping edge crosses a row, as -(B y + C) / A without
        // the division: only a first guess, that the walk to the edge's
        // last pixel inside corrects.
        double guess_b[3] = {}, guess_c[3] = {};
        for (int e = 0; e < 3; ++e)
            if (ea[e] != 0) guess_b[e] = -eb[e] / ea[e], guess_c[e] = -ec[e] / ea[e];
        // Attribute planes: u, v and the four colour channels.
        const auto plane = [&](const double values[3], double& pa, double& pb, double& pc) {
            t.plane(values, pa, pb, pc);
        };
        double attr_a[6] = {}, attr_b[6] = {}, attr_c[6] = {};
        const double us[3] = {v[0]->tu, v[1]->tu, v[2]->tu}, vs[3] = {v[0]->tv, v[1]->tv, v[2]->tv};
        plane(us, attr_a[0], attr_b[0], attr_c[0]);
        plane(vs, attr_a[1], attr_b[1], attr_c[1]);
        const bool flat = a.color == b.color && a.color == c.color;
        int colour[4] = {int((a.color >> 16) & 0xFF), int((a.color >> 8) & 0xFF), int(a.color & 0xFF),
                         int(a.color >> 24)};
        if (!flat) {
            for (int ch = 0; ch < 4; ++ch) {
                const int shift = ch == 3 ? 24 : 16 - ch * 8;
                const double cs[3] = {double((v[0]->color >> shift) & 0xFF), double((v[1]->color >> shift) & 0xFF),
                                      double((v[2]->color >> shift) & 0xFF)};
                plane(cs, attr_a[2 + ch], attr_b[2 + ch], attr_c[2 + ch]);
            }
        }
        const int attributes = flat ? 2 : 6;
        for (int i = 0; i < 6; ++i) attr_step[i] = attr_a[i];
        int exponent = 0;
        texel_step = texture && attr_step[1] == 0 && attr_step[0] * texture->width() == 1.0 &&
                     std::frexp(attr_step[0], &exponent) == 0.5;
        // Colours that change only from row to row (a gradient from top to
        // bottom) make each row flat: its colour, stepped by 0, stays the
        // rule's first pixel's.
        const bool steady = !flat && attr_a[2] == 0 && attr_a[3] == 0 && attr_a[4] == 0 && attr_a[5] == 0;
        const Row kernel = texture ? (flat ? textured_row_kernel : nullptr)
                                   : flat || steady ? flat_row_kernel : shaded_row_kernel;
#if defined(__SSE2__)
        // Rows the textured kernel would hand one by one to the stepped
        // kernel (an A8R8G8B8 texture whose coordinates do not step texel
        // for texel: no row is a texel row) go to it together, a batch of
        // spans at a time, its state set up once per batch. So do those of
        // a texture stepped texel for texel whose first row is not a texel
        // row (a picture drawn at its own scale between pixels, whose rows
        // all lie off the texel centres): the stepped kernel gives any row
        // the rule's pixels, so where a later row is a texel row after all,
        // only the kernel it takes differs.
        const bool can_batch = kernel && texture && stepped_rows;
        bool batched = can_batch && !texel_step;
        bool first_row = true;
        constexpr int batch_size = 32;
        d3d_rows::SteppedSpan spans[batch_size];
        int pending = 0;
        const d3d_rows::SteppedRows shared = can_batch ? stepped_state(colour) : d3d_rows::SteppedRows{};
        // Likewise the rows that go texel for texel to the wide kernel
        // untinted (see textured_row): the rest still go one by one to the
        // textured kernel.
        const bool texel_batched = kernel && texture && wide_texel_rows && texel_step && flat && colour[0] == 255 &&
                                   colour[1] == 255 && colour[2] == 255 && !(modulate_alpha && colour[3] != 255);
        const bool texels32 = texture && texture->format().bit_count == 32;
        d3d_rows::TexelSpan texel_spans[batch_size];
        int texels_pending = 0;
#endif
        // An upright edge (B = 0) bounds every row at the same pixel: its
        // f = A x + (0 y + C) is the same whatever the row (0 y + C is C, or
        // a zero of either sign where C is 0, which f's tests take alike).
        // Its bound is found once, over the whole box, by the same walk: a
        // row's span is the box's cut by each edge's run of pixels inside, so
        // the run found over the whole box cuts it the same. first_in[e] is
        // the first pixel inside a rising edge's run (x1 + 1 where none is),
        // last_in[e] the last of a falling edge's (x0 - 1 where none is).
        //
        // A rising edge's walk finds the first pixel of lo..hi inside (hi + 1
        // where none is), a falling edge's the last (lo - 1 where none is),
        // from the first guess at the pixel where the edge crosses the row.
        //
        // The guess is held to lo - 1 .. hi + 1 before it is rounded up or
        // down (rounding and holding to whole bounds commute); a value held
        // there converts to an int exactly, and rounds up (down) by one where
        // the truncated value lies below (above). A guess that is not a
        // number stays one through the holds and converts to INT_MIN, as it
        // did rounded first.
        bool upright[3];
        int first_in[3] = {}, last_in[3] = {};
        t.upright_bounds(guess_c, upright, first_in, last_in);
        for (int y = y0; y <= y1; ++y) {
            // The row's span: each edge bounds it on one side. Like an
            // upright edge's, each edge's bound is found over the whole box
            // (its run of pixels inside cuts the box as it cuts any part of
            // it), so the three do not wait on each other.
            int lo = x0, hi = x1;
#pragma GCC unroll 3
            for (int e = 0; e < 3; ++e) {
                const double A = ea[e];
                if (upright[e]) {
                    if (A > 0)
                        lo = std::max(lo, first_in[e]);
                    else
                        hi = std::min(hi, last_in[e]);
                    continue;
                }
                const double k = eb[e] * y + ec[e];
                const auto inside = [&](int x) {
                    const double f = A * x + k;
                    return f > 0 || (f == 0 && tie[e]);
                };
                // f rises (A > 0) or falls along the row whatever its
                // rounding, so the pixels inside are one run to one side.
                const double guess = guess_b[e] * y + guess_c[e];
                // Whether pixels x and x + 1 are inside (bits 0 and 1), both
                // tested at once, by the same arithmetic as `inside`.
                const auto inside_pair = [&](int x) {
#if defined(__SSE2__)
                    const __m128d f = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(A), _mm_set_pd(double(x + 1), double(x))),
                                                 _mm_set1_pd(k));
                    const int above = _mm_movemask_pd(_mm_cmpgt_pd(f, _mm_setzero_pd()));
                    return tie[e] ? above | _mm_movemask_pd(_mm_cmpeq_pd(f, _mm_setzero_pd())) : above;
#else
                    return int(inside(x)) | int(inside(x + 1)) << 1;
#endif
                };
                // The guess held to the box is the bound where its pixel and
                // the one beyond it say so: for a rising edge, x is the first
                // pixel of x0..x1 inside (x1 + 1 where none is) when x is
                // inside or past x1, and x - 1 is outside or before x0; a
                // falling edge's likewise. Only where they do not is the walk
                // needed.
                if (A == 0) {
                    if (!inside(x0)) hi = x0 - 1;
                } else if (A > 0) {
                    const int xm = first_guess(guess, true, x0, x1);
                    const int x = std::max(xm, x0);
                    const int pair = inside_pair(x - 1);
                    const bool right = (x == x0 || !(pair & 1)) && (x > x1 || (pair & 2));
                    lo = std::max(lo, right ? x : walk(inside, true, xm, x0, x1));
                } else {
                    const int xm = first_guess(guess, false, x0, x1);
                    const int x = std::min(xm, x1);
                    const int pair = inside_pair(x);
                    const bool right = (x == x1 || !(pair & 2)) && (x < x0 || (pair & 1));
                    hi = std::min(hi, right ? x : walk(inside, false, xm, x0, x1));
                }
            }
            if (lo > hi) continue;
            double at[6];
            for (int i = 0; i < attributes; ++i) at[i] = attr_a[i] * lo + attr_b[i] * y + attr_c[i];
#if defined(__SSE2__)
            if (texel_batched && hi - lo + 1 >= d3d_rows::texel_row_min) {
                const std::uint8_t* const row_texels =
                    texels32 ? texel_row<Texels8888>(lo, hi, at) : texel_row<TexelsR5G6B5>(lo, hi, at);
                if (row_texels) {
                    std::uint8_t* const out = bits + std::size_t(y) * std::size_t(pitch) + std::size_t(lo) * 4;
                    texel_spans[texels_pending++] = {out, row_texels, hi - lo + 1, below(y, out),
                                                     texels_below(row_texels)};
                    if (texels_pending == batch_size)
                        wide_texel_rows(texel_spans, texels_pending, src_factor, dest_factor), texels_pending = 0;
                    continue;
                }
            }
            if (can_batch && first_row) batched = !texel_step || !texel_row<Texels8888>(lo, hi, at);
            first_row = false;
            if (batched) {
                spans[pending++] = {bits + std::size_t(y) * std::size_t(pitch), lo, hi, at[0], at[1]};
                if (pending == batch_size) stepped_rows(shared, spans, pending), pending = 0;
                continue;
            }
            if (kernel) {
                if (steady) {
                    int row_colour[4];
                    for (int ch = 0; ch < 4; ++ch) row_colour[ch] = std::clamp(int(at[2 + ch] + 0.5), 0, 255);
                    (this->*kernel)(y, lo, hi, at, row_colour);
                } else {
                    (this->*kernel)(y, lo, hi, at, colour);
                }
                continue;
            }
#else
            (void)kernel;
#endif
            for (int x = lo; x <= hi; ++x) {
                int px[4] = {colour[0], colour[1], colour[2], colour[3]};
                if (!flat)
                    for (int ch = 0; ch < 4; ++ch) px[ch] = std::clamp(int(at[2 + ch] + 0.5), 0, 255);
                if (texture) {
                    const std::uint32_t t = sample(float(at[0]), float(at[1]));
                    const int tex[4] = {int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF), int(t >> 24)};
                    for (int ch = 0; ch < 3; ++ch) px[ch] = tex[ch] * px[ch] / 255;
                    px[3] = modulate_alpha ? tex[3] * px[3] / 255 : tex[3];
                }
                plot(x, y, px);
                for (int i = 0; i < attributes; ++i) at[i] += attr_a[i];
            }
        }
#if defined(__SSE2__)
        if (pending) stepped_rows(shared, spans, pending);
        if (texels_pending) wide_texel_rows(texel_spans, texels_pending, src_factor, dest_factor);
#endif
    }

#if defined(__SSE2__)
    // One triangle of a quad drawn by quad(): triangle()'s set-up and its
    // spans row by row, the same arithmetic.
    struct Half {
        bool empty = true;
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        // Set by set_up where it finds the triangle not empty.
        double ea[3], eb[3], ec[3];
        bool tie[3];
        double guess_b[3] = {}, guess_c[3] = {};
        bool upright[3];
        int first_in[3] = {}, last_in[3] = {};
        double attr_a[2], attr_b[2], attr_c[2];
        bool texel_step = false;
        // Whether the rows' spans are found through the whole box (see
        // d3d_rows::BoxSpans) rather than by span().
        bool boxed = false;

        void set_up(const Renderer& r, const D3DTLVERTEX& a, D3DTLVERTEX b, D3DTLVERTEX c) {
            TriangleFrame t;
            if (!t.set_up(r, a, b, c)) return;
            x0 = t.x0, x1 = t.x1, y0 = t.y0, y1 = t.y1;
            for (int e = 0; e < 3; ++e) ea[e] = t.ea[e], eb[e] = t.eb[e], ec[e] = t.ec[e], tie[e] = t.tie[e];
            const D3DTLVERTEX* const* v = t.v;
            const double us[3] = {v[0]->tu, v[1]->tu, v[2]->tu}, vs[3] = {v[0]->tv, v[1]->tv, v[2]->tv};
            t.plane(us, attr_a[0], attr_b[0], attr_c[0]);
            t.plane(vs, attr_a[1], attr_b[1], attr_c[1]);
            int exponent = 0;
            texel_step = attr_a[1] == 0 && attr_a[0] * r.texture->width() == 1.0 &&
                         std::frexp(attr_a[0], &exponent) == 0.5;
            empty = false;
            boxed = r.box_spans && x1 - x0 + 1 <= d3d_rows::box_spans_max_width;
            if (boxed) return;
            // What span() needs, where the box search does not stand in.
            for (int e = 0; e < 3; ++e) {
                // The guess need not be exact (the test of each row's bound
                // corrects it): one division instead of two.
                if (ea[e] != 0) {
                    const double inverse = -1 / ea[e];
                    guess_b[e] = eb[e] * inverse, guess_c[e] = ec[e] * inverse;
                }
            }
            t.upright_bounds(guess_c, upright, first_in, last_in);
            sort_edges();
        }

        // The sloping and level edges sorted by the side they bound, and
        // the bounds of the box and the upright edges, which every row shares
        // (see triangle(): each edge cuts the box on its own, so the order in
        // which they are taken does not matter).
        struct Edge {
            double A, eb, ec, guess_b, guess_c;
            bool tie;
        };
        Edge rising[3], falling[3], level[3];
        int n_rising = 0, n_falling = 0, n_level = 0;
        int lo_base = 0, hi_base = -1;

        void sort_edges() {
            lo_base = x0, hi_base = x1;
            for (int e = 0; e < 3; ++e) {
                const Edge edge{ea[e], eb[e], ec[e], guess_b[e], guess_c[e], tie[e]};
                if (upright[e]) {
                    if (ea[e] > 0)
                        lo_base = std::max(lo_base, first_in[e]);
                    else
                        hi_base = std::min(hi_base, last_in[e]);
                } else if (ea[e] == 0) {
                    level[n_level++] = edge;
                } else if (ea[e] > 0) {
                    rising[n_rising++] = edge;
                } else {
                    falling[n_falling++] = edge;
                }
            }
        }

        // Whether pixels x and x + 1 of a row are inside the edge (bits 0
        // and 1), by the arithmetic of triangle()'s test.
        static __attribute__((always_inline)) int inside_pair(const Edge& edge, double k, int x) {
            const __m128d f = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(edge.A), _mm_cvtepi32_pd(_mm_setr_epi32(x, x + 1, 0, 0))),
                                         _mm_set1_pd(k));
            const int above = _mm_movemask_pd(_mm_cmpgt_pd(f, _mm_setzero_pd()));
            const int on = _mm_movemask_pd(_mm_cmpeq_pd(f, _mm_setzero_pd()));
            return above | (edge.tie ? on : 0);
        }

        // Row y's span lo..hi (lo > hi where it has none), as triangle()
        // finds it.
        __attribute__((always_inline)) void span(int y, int& lo_out, int& hi_out) const {
            int lo = lo_base, hi = hi_base;
            for (int i = 0; i < n_level; ++i) {
                const Edge& edge = level[i];
                const double f = edge.A * x0 + (edge.eb * y + edge.ec);
                if (!(f > 0 || (f == 0 && edge.tie))) hi = x0 - 1;
            }
            for (int i = 0; i < n_rising; ++i) {
                const Edge& edge = rising[i];
                const double k = edge.eb * y + edge.ec;
                const int xm = first_guess(edge.guess_b * y + edge.guess_c, true, x0, x1);
                const int x = std::max(xm, x0);
                const int pair = inside_pair(edge, k, x - 1);
                const bool right = (x == x0 || !(pair & 1)) && (x > x1 || (pair & 2));
                if (__builtin_expect(right, 1)) {
                    lo = std::max(lo, x);
                } else {
                    const auto inside = [&](int at) {
                        const double f = edge.A * at + k;
                        return f > 0 || (f == 0 && edge.tie);
                    };
                    lo = std::max(lo, walk(inside, true, xm, x0, x1));
                }
            }
            for (int i = 0; i < n_falling; ++i) {
                const Edge& edge = falling[i];
                const double k = edge.eb * y + edge.ec;
                const int xm = first_guess(edge.guess_b * y + edge.guess_c, false, x0, x1);
                const int x = std::min(xm, x1);
                const int pair = inside_pair(edge, k, x);
                const bool right = (x == x1 || !(pair & 2)) && (x < x0 || (pair & 1));
                if (__builtin_expect(right, 1)) {
                    hi = std::min(hi, x);
                } else {
                    const auto inside = [&](int at) {
                        const double f = edge.A * at + k;
                        return f > 0 || (f == 0 && edge.tie);
                    };
                    hi = std::min(hi, walk(inside, false, xm, x0, x1));
                }
            }
            lo_out = lo, hi_out = hi;
        }
    };

    // The spans of a quad's two halves (see Half), a batch of rows at a
    // time. A half whose box is narrow enough has its spans found for the
    // batch at once, all its box's pixels tested together (see
    // d3d_rows::BoxSpans): the same spans as span() finds.
    struct QuadSpans {
        static constexpr int batch_size = 32;
        const Half* halves;
        d3d_rows::BoxSpans box_spans;
        d3d_rows::BoxEdges boxes[2];
        // The rows of either half's pixels.
        int top = INT_MAX, bottom = INT_MIN;
        // Row first + k's span of half i, lo[i][k] .. hi[i][k] (lo > hi
        // where the half has no pixels in the row), as find() leaves them.
        int lo[2][batch_size], hi[2][batch_size];

        QuadSpans(const Half h[2], d3d_rows::BoxSpans search) : halves(h), box_spans(search) {
            for (int i = 0; i < 2; ++i) {
                const Half& half = halves[i];
                if (half.empty) continue;
                top = std::min(top, half.y0), bottom = std::max(bottom, half.y1);
                if (!half.boxed) continue;
                boxes[i].x0 = half.x0, boxes[i].width = half.x1 - half.x0 + 1;
                for (int e = 0; e < 3; ++e)
                    boxes[i].a[e] = half.ea[e], boxes[i].b[e] = half.eb[e], boxes[i].c[e] = half.ec[e],
                    boxes[i].tie[e] = half.tie[e];
            }
        }

        // The spans of rows first .. last, at most batch_size of them.
        void find(int first, int last) {
            for (int i = 0; i < 2; ++i) {
                const Half& h = halves[i];
                const int from = h.empty ? last + 1 : std::max(first, h.y0), to = h.empty ? last : std::min(last, h.y1);
                for (int y = first; y <= last; ++y) lo[i][y - first] = 0, hi[i][y - first] = -1;
                if (from > to) continue;
                if (h.boxed) {
                    box_spans(boxes[i], from, to - from + 1, lo[i] + (from - first), hi[i] + (from - first));
                } else {
                    for (int y = from; y <= to; ++y) h.span(y, lo[i][y - first], hi[i][y - first]);
                }
            }
        }
    };

    // A quad drawn as a strip of two triangles whose halves step texel for
    // texel (a picture drawn at its own scale), one flat colour `c`, row by
    // row: where a row's two spans meet, one right after the other, on one
    // run of a texel row (the pixels on texel centres), they are one row to
    // the textured kernel, the whole width of the picture in one call; other
    // rows take each half's span in turn through the same kernel. The spans
    // and coordinates are triangle()'s, and a pixel of both halves is drawn
    // by the first, then the second, as the two triangles draw it. False,
    // drawing nothing, where the quad is not one for this path, or its first
    // row is not a texel row (a picture drawn off the pixel centres, whose
    // rows triangle() hands the stepped kernel together).
    bool texel_quad(const Half halves[2], std::uint32_t c) {
        if (!textured_row_kernel) return false;
        for (int i = 0; i < 2; ++i)
            if (!halves[i].empty && !halves[i].texel_step) return false;
        const int colour[4] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24)};
        texel_step = true;
        attr_step[1] = 0;
        QuadSpans spans(halves, box_spans);
        bool drawn = false;
        for (int first = spans.top; first <= spans.bottom; first += QuadSpans::batch_size) {
            const int last = std::min(spans.bottom, first + QuadSpans::batch_size - 1);
            spans.find(first, last);
            for (int y = first; y <= last; ++y) {
                int lo[2], hi[2];
                double at[2][2];
                for (int i = 0; i < 2; ++i) {
                    const Half& h = halves[i];
                    lo[i] = spans.lo[i][y - first], hi[i] = spans.hi[i][y - first];
                    if (lo[i] > hi[i]) continue;
                    at[i][0] = h.attr_a[0] * lo[i] + h.attr_b[0] * y + h.attr_c[0];
                    at[i][1] = h.attr_a[1] * lo[i] + h.attr_b[1] * y + h.attr_c[1];
                }
                int x[2], t[2];
                bool texels[2] = {false, false};
                for (int i = 0; i < 2; ++i)
                    texels[i] = lo[i] <= hi[i] && texel_origin(lo[i], hi[i], at[i], x[i], t[i]);
                if (!drawn) {
                    if (lo[0] > hi[0] && lo[1] > hi[1]) continue;
                    if (!texels[0] && !texels[1]) return false;
                    drawn = true;
                }
                // The halves' spans side by side, left one first.
                const int left = lo[0] <= lo[1] ? 0 : 1, right = 1 - left;
                if (texels[0] && texels[1] && hi[left] + 1 == lo[right] && t[0] == t[1] &&
                    x[right] - x[left] == lo[right] - lo[left]) {
                    attr_step[0] = halves[left].attr_a[0];
                    (this->*textured_row_kernel)(y, lo[left], hi[right], at[left], colour);
                    continue;
                }
                for (int i = 0; i < 2; ++i) {
                    if (lo[i] > hi[i]) continue;
                    attr_step[0] = halves[i].attr_a[0];
                    (this->*textured_row_kernel)(y, lo[i], hi[i], at[i], colour);
                }
            }
        }
        return true;
    }

    // A quad drawn as a strip of two triangles (vertices 0, 1, 2 and 1, 2,
    // 3), one flat colour, through the stepped kernel: the two triangles'
    // spans of each row go to the kernel together (see
    // d3d_rows::SteppedPairRows), with the pixels triangle() gives each
    // triangle in its turn. A quad with a half drawn texel for texel takes
    // other kernels, through texel_quad. False, drawing nothing, where the
    // quad is for neither path.
    bool stepped_quad(const D3DTLVERTEX* q) {
        if (!stepped_pairs || q[0].color != q[1].color || q[0].color != q[2].color || q[0].color != q[3].color)
            return false;
        Half halves[2];
        halves[0].set_up(*this, q[0], q[1], q[2]);
        halves[1].set_up(*this, q[1], q[2], q[3]);
        for (const Half& h : halves)
            if (!h.empty && h.texel_step) return texel_quad(halves, q[0].color);
        if (halves[0].empty && halves[1].empty) return true;
        const std::uint32_t c = q[0].color;
        const int colour[4] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24)};
        const bool mixed = row_blend != row_replace;
        d3d_rows::SteppedRows shared[2];
        for (int i = 0; i < 2; ++i)
            shared[i] = {width,
                         halves[i].attr_a[0],
                         halves[i].attr_a[1],
                         texture->texels(),
                         texture->pitch(),
                         texture->width(),
                         texture->height(),
                         {colour[0], colour[1], colour[2], colour[3]},
                         modulate_alpha,
                         mixed ? src_factor : std::uint32_t(D3DBLEND_ONE),
                         mixed ? dest_factor : std::uint32_t(D3DBLEND_ZERO),
                         {{halves[i].attr_a[0], halves[i].attr_b[0], halves[i].attr_c[0]},
                          {halves[i].attr_a[1], halves[i].attr_b[1], halves[i].attr_c[1]}}};
        QuadSpans spans(halves, box_spans);
        constexpr int batch_size = QuadSpans::batch_size;
        d3d_rows::SteppedPair pairs[batch_size];
        const auto& los = spans.lo;
        const auto& his = spans.hi;
        for (int first = spans.top; first <= spans.bottom; first += batch_size) {
            const int last = std::min(spans.bottom, first + batch_size - 1);
            spans.find(first, last);
            int pending = 0;
            for (int y = first; y <= last; ++y) {
                d3d_rows::SteppedPair& p = pairs[pending];
                bool any = false;
                for (int i = 0; i < 2; ++i) {
                    const int lo = los[i][y - first], hi = his[i][y - first];
                    p.lo[i] = lo, p.hi[i] = hi;
                    any |= lo <= hi;
                }
                if (!any) continue;
                p.row = bits + std::size_t(y) * std::size_t(pitch);
                p.y = y;
                ++pending;
            }
            if (pending) stepped_pairs(shared[0], shared[1], pairs, pending);
        }
        return true;
    }
#endif

    void line(const D3DTLVERTEX& a, const D3DTLVERTEX& b) {
        const int colour[4] = {int((a.color >> 16) & 0xFF), int((a.color >> 8) & 0xFF), int(a.color & 0xFF),
                               int(a.color >> 24)};
        const float dx = b.sx - a.sx, dy = b.sy - a.sy;
        if (!std::isfinite(dx) || !std::isfinite(dy)) return;
        // Points beyond any surface's reach are not walked.
        const int steps = int(std::min(std::ceil(std::max(std::fabs(dx), std::fabs(dy))), 65536.0f));
        // The last point of a segment is left to the next one.
        for (int i = 0; i < steps; ++i) {
            const float t = float(i) / float(steps);
            const float x = std::floor(a.sx + dx * t + 0.5f), y = std::floor(a.sy + dy * t + 0.5f);
            if (x >= float(clip_left) && x < float(clip_right) && y >= float(clip_top) && y < float(clip_bottom))
                plot(int(x), int(y), colour);
        }
    }
};

namespace {

// The state part of the memo's key of a quad the renderer is set up to draw;
// false where the memo does not take the target's format.
bool quad_memo_state(const Direct3DDevice::Renderer& r, const DDPIXELFORMAT& f, d3d_memo::QuadKey::State& state) {
    const auto sixteen = [&](const DDPIXELFORMAT& g) {
        return f.bit_count == 16 && f.red_mask == g.red_mask && f.green_mask == g.green_mask &&
               f.blue_mask == g.blue_mask;
    };
    d3d_rows::TargetFormat target;
    if (r.xrgb)
        target = d3d_rows::target_xrgb;
    else if (sixteen(pixel_format_565))
        target = d3d_rows::target_r5g6b5;
    else if (sixteen(pixel_format_555))
        target = d3d_rows::target_x1r5g5b5;
    else
        return false;
    state = {r.texture, r.texture->version(), r.clip_left, r.clip_top, r.clip_right, r.clip_bottom, r.width,
             r.height, r.blend, r.src_factor, r.dest_factor, r.linear, r.modulate_alpha, target};
    return true;
}

}  // namespace

void Direct3DDevice::set_up_renderer(Renderer& r, D3DPRIMITIVETYPE type, const DDSURFACEDESC& d) const {
    const DDPIXELFORMAT& target_format = m_target->format();
    r.bits = static_cast<std::uint8_t*>(d.surface);
    r.width = int(d.width);
    r.height = int(d.height);
    r.pitch = d.pitch;
    r.clip_left = std::max(0, int(m_viewport.x));
    r.clip_top = std::max(0, int(m_viewport.y));
    r.clip_right = std::min(r.width, int(m_viewport.x + m_viewport.width));
    r.clip_bottom = std::min(r.height, int(m_viewport.y + m_viewport.height));
    r.blend = m_render_states[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    r.src_factor = m_render_states[D3DRENDERSTATE_SRCBLEND];
    r.dest_factor = m_render_states[D3DRENDERSTATE_DESTBLEND];
    r.texture = type == D3DPT_LINESTRIP ? nullptr : m_texture;
    r.linear = m_stage_states[D3DTSS_MAGFILTER] == D3DTFG_LINEAR;
    // Without a modulating alpha stage a texture's alpha stands alone.
    r.modulate_alpha = m_stage_states[D3DTSS_ALPHAOP] == D3DTOP_MODULATE;
    r.xrgb = target_format.bit_count == 32 && target_format.red_mask == 0xFF0000 &&
             target_format.green_mask == 0xFF00 && target_format.blue_mask == 0xFF;
    r.normal_blend = r.src_factor == D3DBLEND_SRCALPHA && r.dest_factor == D3DBLEND_INVSRCALPHA;
    r.texture32 = r.texture && r.texture->format().bit_count == 32;
}

namespace {

// The target's channels and the row kernels for the target's format, the
// blend, the texture's format and the filter, chosen once a draw.
void choose_row_kernels(Direct3DDevice::Renderer& r, const DDPIXELFORMAT& target_format) {
    using Renderer = Direct3DDevice::Renderer;
    r.clear_kernels();
    r.format = TargetFormat(target_format);
#if defined(__SSE2__)
    r.row_blend = !r.blend ? Renderer::row_replace : r.normal_blend ? Renderer::row_normal : Renderer::row_factors;
    const auto sixteen = [&](const DDPIXELFORMAT& f) {
        return target_format.bit_count == 16 && target_format.red_mask == f.red_mask &&
               target_format.green_mask == f.green_mask && target_format.blue_mask == f.blue_mask;
    };
    const bool r5g6b5 = sixteen(pixel_format_565), x1r5g5b5 = sixteen(pixel_format_555);
    if ((r.xrgb || r5g6b5 || x1r5g5b5) && d3d_environment().row_kernels) {
        // The kernel for the target's format.
        const auto on_target = [&]<template <class> class Kernel>() -> Renderer::Row {
            if (r.xrgb) return Kernel<TargetXrgb>::row;
            if (r5g6b5) return Kernel<TargetR5G6B5>::row;
            return Kernel<TargetX1R5G5B5>::row;
        };
        if (r.texture) {
            const auto pick = [&]<class Texels>() -> Renderer::Row {
                if (r.linear) return on_target.operator()<Renderer::Textured<true, Texels>::template On>();
                return on_target.operator()<Renderer::Textured<false, Texels>::template On>();
            };
            const DDPIXELFORMAT& tf = r.texture->format();
            if (tf.bit_count == 32)
                r.textured_row_kernel = pick.operator()<Texels8888>();
            else if (tf.bit_count == 16)
                r.textured_row_kernel =
                    tf.alpha_mask == 0xF000 ? pick.operator()<TexelsA4R4G4B4>() : pick.operator()<TexelsR5G6B5>();
            if (tf.bit_count == 32 && (r5g6b5 || x1r5g5b5)) r.words16 = r.texture->words16(x1r5g5b5);
            if (r.textured_row_kernel && d3d_environment().avx2_rows && d3d_rows::processor_has_avx2()) {
                using namespace d3d_rows;
                const Blend blend = r.row_blend == Renderer::row_replace  ? blend_replace
                                    : r.row_blend == Renderer::row_normal ? blend_normal
                                                                          : blend_factors;
                const TexelFormat texels = tf.bit_count == 32         ? texels_a8r8g8b8
                                           : tf.alpha_mask == 0xF000 ? texels_a4r4g4b4
                                                                     : texels_r5g6b5;
                const d3d_rows::TargetFormat target = r.xrgb ? target_xrgb : r5g6b5 ? target_r5g6b5 : target_x1r5g5b5;
                r.wide_texel_row = texel_row_avx2(blend, texels, target);
                r.tinted_texel_row = tinted_texel_row_avx2(blend, texels, target);
                if (r.xrgb) r.wide_texel_rows = texel_rows_avx2(blend, texels, target_xrgb);
                // The texel addresses in 32-bit offsets, and windows of
                // eight pixels inside a row.
                if (texels == texels_a8r8g8b8 && r.width >= stepped_row_min_width &&
                    std::int64_t(r.texture->pitch()) * r.texture->height() < (std::int64_t(1) << 31)) {
                    r.stepped_rows = stepped_rows_avx2(target, r.linear);
                    if (d3d_environment().quad_rows) {
                        r.stepped_pairs = stepped_pairs_avx2(target, r.linear);
                        if (d3d_environment().box_spans) r.box_spans = box_spans_avx2();
                    }
                }
            }
        } else {
            const auto pick = [&]<Renderer::RowBlend Blend>() {
                r.flat_row_kernel = on_target.operator()<Renderer::Coloured<Blend, false>::template On>();
                r.shaded_row_kernel = on_target.operator()<Renderer::Coloured<Blend, true>::template On>();
            };
            switch (r.row_blend) {
                case Renderer::row_replace: pick.operator()<Renderer::row_replace>(); break;
                case Renderer::row_normal: pick.operator()<Renderer::row_normal>(); break;
                case Renderer::row_factors: pick.operator()<Renderer::row_factors>(); break;
            }
        }
    }
#endif
}

// The quad of a triangle strip's four vertices drawn by the rule.
void draw_strip_quad(Direct3DDevice::Renderer& r, const D3DTLVERTEX* q) {
#if defined(__SSE2__)
    if (r.stepped_quad(q)) return;
#endif
    for (int i = 0; i < 2; ++i) r.triangle(q[i], q[i + 1], q[i + 2]);
}

}  // namespace

HRESULT Direct3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t vertex_format,
                                      const D3DTLVERTEX* vertices, std::uint32_t count, std::uint32_t) {
    if (vertex_format != D3DFVF_TLVERTEX || (!vertices && count)) return DDERR_INVALIDPARAMS;
    if (type < D3DPT_LINESTRIP || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    if (const HRESULT hr = injected(D3DCall::DrawPrimitive); FAILED(hr)) return hr;
    if (!m_in_scene) return D3DERR_NOTINBEGIN;
    // A quad the memo may hold: its line of the memo is on its way while the
    // draw is set up.
    d3d_memo::QuadKey memo_key;
    const bool memo = type == D3DPT_TRIANGLESTRIP && count == 4 && d3d_environment().quad_memo;
    if (memo) {
        memo_key.set_vertices(vertices);
        if (m_quad_memo) m_quad_memo->fetch(memo_key);
    }
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();

    // The target format's channels are worked out only for a quad the memo
    // does not draw (below).
    Renderer r;
    set_up_renderer(r, type, d);
    // A textured quad drawn again exactly as before comes from the memo;
    // one drawn a few times is kept there (see d3d_memo::QuadMemo).
    bool record = false;
    d3d_memo::QuadKey::State state;
    if (memo && r.texture && !r.texture->locked() && quad_memo_state(r, d.pixel_format, state)) {
        memo_key.set_state(state);
        if (!m_quad_memo) m_quad_memo = std::make_unique<d3d_memo::QuadMemo>();
        const auto found = m_quad_memo->draw(memo_key, r.bits, r.pitch);
        if (found == d3d_memo::QuadMemo::Found::drawn) return DD_OK;
        record = found == d3d_memo::QuadMemo::Found::record;
    }
    // The target's format as the surface holds it (the lock's copy of it was
    // only just written, piece by piece).
    choose_row_kernels(r, m_target->format());
    if (record) {
        if (r.memo_quad(vertices, memo_key, *m_quad_memo)) return DD_OK;
    }

    switch (type) {
        case D3DPT_LINESTRIP:
            for (std::uint32_t i = 0; i + 1 < count; ++i) r.line(vertices[i], vertices[i + 1]);
            break;
        case D3DPT_TRIANGLELIST:
            for (std::uint32_t i = 0; i + 3 <= count; i += 3) r.triangle(vertices[i], vertices[i + 1], vertices[i + 2]);
            break;
        case D3DPT_TRIANGLESTRIP:
            if (count == 4) {
                draw_strip_quad(r, vertices);
                break;
            }
            for (std::uint32_t i = 0; i + 2 < count; ++i) r.triangle(vertices[i], vertices[i + 1], vertices[i + 2]);
            break;
        case D3DPT_TRIANGLEFAN:
            for (std::uint32_t i = 1; i + 1 < count; ++i) r.triangle(vertices[0], vertices[i], vertices[i + 1]);
            break;
    }
    return DD_OK;
}

HRESULT Direct3DDevice::DrawQuads(const D3DTLVERTEX* vertices, std::uint32_t quads, const std::uint8_t* stays) {
    if (!vertices && quads) return DDERR_INVALIDPARAMS;
    if (quads == 0) {
        return m_in_scene ? DD_OK : D3DERR_NOTINBEGIN;
    }
    // Each quad meets the faults DrawPrimitive would; the first failure is
    // the result, and the quads after it are still drawn, as the separate
    // calls would draw them.
    HRESULT result = DD_OK;
    std::uint32_t first = 0;
    for (; first < quads; ++first) {
        const HRESULT hr = injected(D3DCall::DrawPrimitive);
        if (SUCCEEDED(hr)) break;
        if (SUCCEEDED(result)) result = hr;
    }
    if (first == quads) return result;
    if (!m_in_scene) return D3DERR_NOTINBEGIN;
    TargetLock lock(m_target);
    if (FAILED(lock.result())) return lock.result();
    const DDSURFACEDESC& d = lock.desc();

    // The whole set-up once, for every quad the memo does not draw: what
    // drawing a quad sets in it (the attributes' steps) is set before it is
    // read, so that each quad meets the set-up as its own DrawPrimitive
    // would, without a copy of it a quad.
    Renderer set_up;
    set_up_renderer(set_up, D3DPT_TRIANGLESTRIP, d);
    // The keys of this quad and the next ones, whose lines of the memo are
    // fetched `fetch_ahead` quads ahead.
    constexpr std::uint32_t fetch_ahead = 2, ring = 4;
    d3d_memo::QuadKey keys[ring];
    d3d_memo::QuadKey::State state{};
    const bool memo = d3d_environment().quad_memo && set_up.texture && !set_up.texture->locked() &&
                      quad_memo_state(set_up, d.pixel_format, state);
    if (memo && !m_quad_memo) m_quad_memo = std::make_unique<d3d_memo::QuadMemo>();
    // The state's part of the keys, made once.
    const d3d_memo::QuadKey::StateWords state_words(state);
    choose_row_kernels(set_up, m_target->format());

    // The lines of the memo of the quads a few on are fetched while this
    // one is drawn.
    if (memo)
        for (std::uint32_t i = first; i < std::min(quads, first + fetch_ahead); ++i) {
            keys[i % ring].set_vertices(vertices + 4 * std::size_t(i));
            m_quad_memo->fetch(keys[i % ring]);
        }
    for (std::uint32_t i = first; i < quads; ++i) {
        const D3DTLVERTEX* q = vertices + 4 * std::size_t(i);
        d3d_memo::QuadKey& key = keys[i % ring];
        if (memo && i + fetch_ahead < quads) {
            d3d_memo::QuadKey& ahead = keys[(i + fetch_ahead) % ring];
            ahead.set_vertices(q + 4 * fetch_ahead);
            m_quad_memo->fetch(ahead);
        }
        if (i > first) {
            if (const HRESULT hr = injected(D3DCall::DrawPrimitive); FAILED(hr)) {
                if (SUCCEEDED(result)) result = hr;
                continue;
            }
        }
        bool record = false;
        if (memo) {
            key.set_state(state_words);
            const auto found = m_quad_memo->draw(key, set_up.bits, set_up.pitch, stays && stays[i]);
            if (found == d3d_memo::QuadMemo::Found::drawn) continue;
            record = found == d3d_memo::QuadMemo::Found::record;
        }
        if (record && set_up.memo_quad(q, key, *m_quad_memo)) continue;
        draw_strip_quad(set_up, q);
    }
    return result;
}

}  // namespace platform
