// A font of the operating system. Faces are found through fontconfig (a face
// the machine lacks falls back to DejaVu Sans) and drawn with FreeType:
// anti-aliased coverage blended in the text colour into the target image.
// Sizes, weight, italic and underline follow the Windows font mapping: a
// point size becomes a character height of size x dpi / 72 pixels, the line
// metrics are the face's Windows ascent and descent at that height, and
// glyphs advance by whole pixels without kerning.
//
// 8-bit text is Windows-1251; wide text is Unicode.
#pragma once

#include <memory>
#include <string>

#include "framework/graphics/font.h"

namespace Kiln {

class ResourceHost;
struct SysFontFace;

class SysFont : public Font {
public:
    // For the global application, ANSI character set, 96 dots per inch.
    SysFont(const std::string& face_name, int point_size, bool bold = false, bool italic = false,
            bool underline = false);
    // For the given application at its screen's resolution.
    SysFont(ResourceHost* app, const std::string& face_name, int point_size, int char_set, bool bold, bool italic,
            bool underline);
    // The same font again, on a handle of its own.
    SysFont(const SysFont& other);
    ~SysFont() override;

    using Font::char_width;
    using Font::char_width_kern;

    int string_width(const std::wstring& text) override;
    void draw_string(Graphics& g, int x, int y, const std::wstring& text, const Color& color,
                     const Rect& clip) override;
    Font* duplicate() override;

    int string_width(const std::string& text) override;
    void draw_string(Graphics& g, int x, int y, const std::string& text, const Color& color,
                     const Rect& clip) override;

    // The file of the face in use (empty when none could be found).
    std::string face_file() const;
    // The family name of the face in use.
    std::string face_family() const;

    ResourceHost* app = nullptr;

private:
    void create_face(const std::string& face_name, int point_size, bool bold, bool italic, bool underline,
                     int dots_per_inch);

    std::unique_ptr<SysFontFace> m_face;
};

}  // namespace Kiln
