/*
 * Turns a requested family, size and style into a FreeType face found through fontconfig, then
 * measures and draws text with it character by character. Construction settles the face, the
 * styles to be imitated and the line metrics. Measuring and drawing both load glyphs into the
 * face's one glyph slot and step by the same rounded advance, under a process-wide lock. When no
 * face can be opened the font object still exists, but measures 0 and draws nothing.
 */
#include "framework/graphics/sys_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "framework/graphics/graphics.h"
#include "framework/graphics/image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/text_watch.h"
#include "platform/text.h"

namespace Kiln {

namespace {

// The family every missing face falls back to; the setup script installs it.
constexpr const char* fallback_family = "DejaVu Sans";

// Guards the shared library, whose faces must not be opened or closed by two threads at once, and
// each face's glyph slot, which the next load overwrites. SysFontFace::load does not take it:
// callers hold it from the load until they are done with the glyph. It is not recursive.
std::mutex& freetype_lock() {
    static std::mutex lock;
    return lock;
}

// One FreeType library for the process, made on first use.
FT_Library freetype_library() {
    // A failed start is kept as null and not tried again, so callers test the result.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

struct FaceMatch {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

bool same_family(const std::string& a, const std::string& b) {
    return platform::ascii_upper_copy(a) == platform::ascii_upper_copy(b);
}

// Asks fontconfig for the nearest scalable face. Success does not mean that the family asked for
// exists: out.family, out.weight and out.slant describe what was found, and create_face compares
// them with the request.
bool match_face(const std::string& family, bool bold, bool italic, FaceMatch& out) {
    static std::once_flag init;
    static bool initialised = false;
    std::call_once(init, [] {
        initialised = FcInit() == FcTrue;
        // The font configuration lives until the process ends.
        if (initialised) std::atexit([] { FcFini(); });
    });
    if (!initialised) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions done beforehand: the configuration's rules first,
    // then defaults for what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    FcChar8* matched_family = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        // The strings belong to the match pattern, so they are copied before it is destroyed.
        out.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
        if (FcPatternGetString(match, FC_FAMILY, 0, &matched_family) == FcResultMatch)
            out.family = reinterpret_cast<const char*>(matched_family);
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &out.weight) != FcResultMatch) out.weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(match, FC_SLANT, 0, &out.slant) != FcResultMatch) out.slant = FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return ok;
}

// Rounds to the nearest whole number, halves away from zero, for a positive divisor. 11 points at
// 96 dpi: (1056 + 36) / 72 gives 15, where plain division would give 14; -1056 gives -15.
int round_div(long long value, long long divisor) {
    return int((value >= 0 ? value + divisor / 2 : value - divisor / 2) / divisor);
}

}  // namespace

// Owns the FreeType face and keeps the request it was made from, which the copy constructor needs
// to open another. A null face means that opening failed; the request fields are filled in even
// so.
struct SysFontFace {
    FT_Face face = nullptr;
    FaceMatch match;
    int pixel_height = 0;
    bool bold = false;
    bool italic = false;
    bool embolden = false;
    bool oblique = false;
    bool underline = false;
    int underline_offset = 0;  // rows below the baseline
    int underline_thickness = 1;
    std::string requested_family;
    int point_size = 0;
    int dots_per_inch = 96;

    ~SysFontFace() {
        if (face) {
            // Closing a face alters the library's list of faces, hence the lock. A SysFontFace
            // must therefore not be destroyed by a thread already holding it.
            std::lock_guard<std::mutex> guard(freetype_lock());
            FT_Done_Face(face);
        }
    }

    // Loads the glyph of `code` outlined, with the synthetic styles the face
    // lacks, and renders it when `render` is set; false when nothing loads.
    bool load(char32_t code, bool render) {
        // With embedded bitmaps refused the slot holds an outline, which slanting needs. The
        // styles come before rendering, and also when only measuring, because emboldening widens
        // the advance too.
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
        if (embolden) FT_GlyphSlot_Embolden(face->glyph);
        if (oblique) FT_GlyphSlot_Oblique(face->glyph);
        if (render && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        return true;
    }
    // Belongs to the glyph loaded last. The advance is in 64ths of a pixel, and adding 32 rounds
    // it to the nearest pixel: 600 gives 9, 608 gives 10.
    int advance() const { return int((face->glyph->advance.x + 32) >> 6); }
};

SysFont::SysFont(const std::string& face_name, int point_size, bool bold, bool italic, bool underline)
    : app(resource_host()) {
    create_face(face_name, point_size, bold, italic, underline, 96);
}

SysFont::SysFont(ResourceHost* application, const std::string& face_name, int point_size, int, bool bold,
                 bool italic, bool underline)
    : app(application) {
    // The screens this runs on are taken at the usual 96 dots per inch.
    create_face(face_name, point_size, bold, italic, underline, 96);
}

// Each SysFontFace closes its own face, so the copy opens a new one from the stored request. The
// line metrics are copied afterwards and replace those create_face worked out.
SysFont::SysFont(const SysFont& other) : Font(other), app(other.app) {
    const SysFontFace& o = *other.m_face;
    create_face(o.requested_family, o.point_size, o.bold, o.italic, o.underline, o.dots_per_inch);
    m_height = other.m_height;
    m_ascent = other.m_ascent;
}

SysFont::~SysFont() = default;

Font* SysFont::duplicate() { return new SysFont(*this); }

std::string SysFont::face_file() const { return m_face->face ? m_face->match.file : std::string(); }
std::string SysFont::face_family() const { return m_face->face ? m_face->match.family : std::string(); }

// On an early return the face stays null and m_ascent and m_height are left untouched.
void SysFont::create_face(const std::string& face_name, int point_size, bool bold, bool italic, bool underline,
                          int dots_per_inch) {
    m_face = std::make_unique<SysFontFace>();
    SysFontFace& f = *m_face;
    f.requested_family = face_name;
    f.point_size = point_size;
    f.dots_per_inch = dots_per_inch;
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
    // A character height of point size x dpi / 72, rounded as MulDiv rounds.
    f.pixel_height = std::abs(round_div((long long)point_size * dots_per_inch, 72));
    if (f.pixel_height == 0) f.pixel_height = 1;

    FaceMatch match;
    const std::string family = platform::cp1251_to_utf8(face_name);
    if (!match_face(family, bold, italic, match)) return;
    // fontconfig offers some face even for a family that is not installed, so a differing name
    // shows that the request was missed. The fallback is then asked for by name; should that fail,
    // the first match stands.
    if (!same_family(match.family, family) && !same_family(family, fallback_family)) {
        FaceMatch fallback;
        if (match_face(fallback_family, bold, italic, fallback)) match = fallback;
    }
    std::lock_guard<std::mutex> guard(freetype_lock());
    FT_Library library = freetype_library();
    if (!library || FT_New_Face(library, match.file.c_str(), match.index, &f.face) != 0) {
        f.face = nullptr;
        return;
    }
    f.match = match;
    if (FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(f.pixel_height)) != 0) {
        FT_Done_Face(f.face);
        f.face = nullptr;
        return;
    }
    // A face that is already demibold or heavier is not thickened again, and one that is already
    // italic or oblique is not slanted again.
    f.embolden = bold && match.weight < FC_WEIGHT_DEMIBOLD;
    f.oblique = italic && match.slant == FC_SLANT_ROMAN;

    // Line metrics as Windows takes them from a TrueType face: its Windows
    // ascent and descent scaled to the character height.
    const long long em = f.face->units_per_EM > 0 ? f.face->units_per_EM : 2048;
    // FreeType's own metrics, in 64ths of a pixel and rounded up (900 gives 15), serve when there
    // is no OS/2 table. The descender is negative below the baseline, so its sign is turned.
    int ascent = int((f.face->size->metrics.ascender + 63) >> 6);
    int descent = int((-f.face->size->metrics.descender + 63) >> 6);
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        ascent = round_div((long long)os2->usWinAscent * f.pixel_height, em);
        descent = round_div((long long)os2->usWinDescent * f.pixel_height, em);
    }
    m_ascent = ascent;
    m_height = ascent + descent;
    // The underline position is negative below the baseline, in font units. At height 16 and 2048
    // units per em, -200 becomes row 2; at least one row is kept for both values.
    f.underline_offset = std::max(1, round_div(-(long long)f.face->underline_position * f.pixel_height, em));
    f.underline_thickness = std::max(1, round_div((long long)f.face->underline_thickness * f.pixel_height, em));
}

int SysFont::string_width(const std::wstring& text) {
    if (!m_face->face) return 0;
    std::lock_guard<std::mutex> guard(freetype_lock());
    // Lines are measured apart; the widest one counts.
    long long widest = 0;
    long long line = 0;
    for (wchar_t c : text) {
        if (c == L'\r') continue;
        if (c == L'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        // Measuring needs no rendered bitmap. A character that fails to load adds no width, just
        // as it moves no pen in draw_string.
        if (m_face->load(char32_t(c), false)) line += m_face->advance();
    }
    // The last line has no newline to close it, so it is compared here.
    return int(std::min<long long>(std::max(widest, line), INT_MAX));
}

int SysFont::string_width(const std::string& text) { return string_width(platform::cp1251_decode(text)); }

void SysFont::draw_string(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                          const Rect& clip) {
    Image* target = g.dest_image;
    if (!m_face->face || !target) return;
    const Rect area = clip.intersect(Rect(0, 0, target->width, target->height));
    const double left = std::trunc(double(x) + g.trans_x);
    // Makes y the last row above the baseline: with y 20, ascent 15 and no translation, top is 6
    // and the baseline 21, so a glyph reaching 10 rows up covers rows 11 to 20.
    const double top = std::trunc(double(y) - m_ascent + 1 + double(g.trans_y));
    // Keeps the conversions to whole numbers below in range; such text is not reported either.
    if (std::fabs(left) > 1e9 || std::fabs(top) > 1e9) return;
    // For the text watcher: the rows the glyphs paint, kept also where the
    // clip leaves nothing of them; across, the pen's way.
    const bool watched = text_watched();
    // Starts inside out, so the first map painted sets both ends, and text without ink fails the
    // test in report and keeps the default box.
    long long ink_top = LLONG_MAX, ink_bottom = LLONG_MIN;
    auto report = [&](long long pen_start, long long pen_end) {
        if (!watched) return;
        DrawnText drawn{target, text, Rect(), area};
        if (ink_top < ink_bottom && pen_start < pen_end)
            drawn.box = Rect(int(std::clamp<long long>(pen_start, INT_MIN, INT_MAX)),
                             int(std::clamp<long long>(ink_top, INT_MIN, INT_MAX)),
                             int(std::min<long long>(pen_end - pen_start, INT_MAX)),
                             int(std::min<long long>(ink_bottom - ink_top, INT_MAX)));
        report_drawn_text(drawn);
    };
    if (area.is_empty() && !watched) return;
    // The alpha passed in plays no part: the ink is opaque and the coverage varies.
    const Color ink(color.red & 0xFF, color.green & 0xFF, color.blue & 0xFF, 255);
    long long pen = (long long)left;
    const long long baseline = (long long)top + m_ascent;

    // Paints the rows of a coverage map whose top-left pixel lands at
    // (map_x, map_y), cut to the clip.
    std::vector<Span> spans;
    auto paint = [&](const std::uint8_t* coverage, long long map_x, long long map_y, int w, int h, int pitch) {
        if (watched) {
            ink_top = std::min(ink_top, map_y);
            ink_bottom = std::max(ink_bottom, map_y + h);
        }
        if (area.is_empty()) return;
        // Only the span is cut; the map's origin is passed on uncut so that coverage is still
        // looked up from its true corner. A map 10 wide at -3 with a clip from 0 gives a span of 7
        // from 0.
        const long long x0 = std::max<long long>(map_x, area.x);
        const long long x1 = std::min<long long>(map_x + w, (long long)area.x + area.width);
        if (x0 >= x1) return;
        spans.clear();
        for (int row = 0; row < h; ++row) {
            const long long yy = map_y + row;
            if (yy < area.y || yy >= (long long)area.y + area.height) continue;
            spans.push_back(Span{int(yy), int(x0), int(x1 - x0)});
        }
        if (!spans.empty())
            target->fill_spans_with_coverage(spans.data(), int(spans.size()), ink, 0, coverage, int(map_x),
                                             int(map_y), pitch, 0);
    };

    // Held to the end, since paint reads the slot's bitmap, which the next load replaces. It is
    // still held when report runs, so nothing called from there on this thread may measure or draw
    // with a SysFont.
    std::lock_guard<std::mutex> guard(freetype_lock());
    const long long start = pen;
    for (wchar_t c : text) {
        if (!m_face->load(char32_t(c), true)) continue;
        const FT_Bitmap& bitmap = m_face->face->glyph->bitmap;
        // A space has no bitmap and just moves the pen.
        if (bitmap.buffer && bitmap.width > 0 && bitmap.rows > 0 && bitmap.pitch > 0 &&
            bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            paint(bitmap.buffer, pen + m_face->face->glyph->bitmap_left, baseline - m_face->face->glyph->bitmap_top,
                  int(bitmap.width), int(bitmap.rows), bitmap.pitch);
        }
        pen += m_face->advance();
    }
    // Covers the pen's whole way, spaces included. Taking off half the thickness centres the line:
    // offset 2 and thickness 3 give rows 1 to 3 below the baseline.
    if (m_face->underline && pen > start) {
        const long long w = std::min<long long>(pen - start, 1 << 20);
        std::vector<std::uint8_t> solid(std::size_t(w), 0xFF);
        // Every row of the line reads the same coverage row: pitch 0.
        paint(solid.data(), start, baseline + m_face->underline_offset - m_face->underline_thickness / 2, int(w),
              m_face->underline_thickness, 0);
    }
    // Comes after the underline, whose rows count as ink too.
    report(start, pen);
}

void SysFont::draw_string(Graphics& g, int x, int y, const std::string& text, const Color& color,
                          const Rect& clip) {
    draw_string(g, x, y, platform::cp1251_decode(text), color, clip);
}

}  // namespace Kiln
