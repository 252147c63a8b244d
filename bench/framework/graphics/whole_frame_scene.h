// The framework's whole-frame scene: on a 1024 x 768 opaque frame, the
// opaque background, 200 alpha sprites of 64 x 64 and 20 lines of image-font
// text. The drawing benchmark measures it; the game's benchmarks print their
// frames beside it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kiln {
class Graphics;
class ImageFont;
class MemoryImage;
}  // namespace Kiln

namespace bench {

// The benchmark font in the width-table format: one row of glyphs and a
// file of their widths.
struct BenchFont {
    BenchFont();
    ~BenchFont();
    std::unique_ptr<Kiln::MemoryImage> glyphs;
    std::unique_ptr<Kiln::ImageFont> font;
};

class WholeFrameScene {
public:
    WholeFrameScene();
    ~WholeFrameScene();
    // Draws one frame.
    void draw();
    Kiln::MemoryImage& frame() { return *m_frame; }

private:
    BenchFont m_font;
    std::unique_ptr<Kiln::MemoryImage> m_background;
    std::unique_ptr<Kiln::MemoryImage> m_sprite;
    std::unique_ptr<Kiln::MemoryImage> m_frame;
    std::unique_ptr<Kiln::Graphics> m_graphics;
    std::vector<std::string> m_lines;
};

}  // namespace bench
