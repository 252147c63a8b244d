// The 3D drawing of the display: while the display draws in 3D, everything
// drawn into its draw surface goes through a Direct3D device whose render
// target is that surface. Images are drawn as grids of textures (TextureData)
// whose sizes are powers of two within the device's limits, filled from the
// image's pixels and rebuilt when the image changes; every draw becomes
// pre-transformed vertices, one draw per texture piece.
//
// A failing device call records the last Direct3D error (and writes it to the
// settings store); the display's next present then switches 3D off.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/display/dd_interface.h"
#include "framework/foundation/matrix.h"
#include "framework/graphics/color.h"
#include "framework/graphics/rect.h"
#include "platform/d3d_device.h"

namespace Kiln {

class MemoryImage;
struct TriangleVertex;

// Texture format codes.
enum TextureFormat : int {
    TEXTURE_NONE = 0,
    TEXTURE_A8R8G8B8 = 1,
    TEXTURE_A4R4G4B4 = 2,
    TEXTURE_R5G6B5 = 4,
    TEXTURE_PALETTE8 = 8,
};
// The image's texture flags.
enum TextureFlags : int {
    TEXTURE_FLAG_MIN_SUBDIVIDE = 1,
    TEXTURE_FLAG_TILES_64 = 2,
    TEXTURE_FLAG_PREFER_A4R4G4B4 = 4,
    TEXTURE_FLAG_NO_R5G6B5 = 8,
};

// The format code of a pixel format (0 for any other), and back.
int texture_format_code(const platform::DDPIXELFORMAT& format);
platform::DDPIXELFORMAT texture_pixel_format(int code);
int texture_bytes_per_texel(int code);

// What the device allows; one device exists at a time.
struct TextureLimits {
    int max_width = 64, max_height = 64;
    int min_width = 64, min_height = 64;
    int max_aspect = 1;
    int format_set = 0;
    bool linear_filter = false;
    // The last frame could not select its render target.
    bool render_target_lost = false;
};
TextureLimits& texture_limits();

// The texture size for a w x h area (see TextureData::build_tiles).
void texture_size_for(int w, int h, bool exact_power_of_two, bool tiled, int flags, int& out_width,
                      int& out_height);

// --- Vertex lists and the polygon clip steps ---

using TLVertex = platform::D3DTLVERTEX;

// Room for 100 vertices inside; more move to the heap.
class VertexList {
public:
    VertexList() = default;
    VertexList(const VertexList&) = delete;
    VertexList& operator=(const VertexList&) = delete;

    void reserve(std::size_t n);
    void push_back(const TLVertex& v);
    void append(const TLVertex& v) { push_back(v); }
    void clear() { m_count = 0; }
    std::size_t size() const { return m_count; }
    std::size_t capacity() const { return m_capacity; }
    bool on_heap() const { return m_data != m_inner.data(); }
    TLVertex* data() { return m_data; }
    const TLVertex* data() const { return m_data; }
    TLVertex& operator[](std::size_t i) { return m_data[i]; }
    const TLVertex& operator[](std::size_t i) const { return m_data[i]; }

private:
    std::array<TLVertex, 100> m_inner{};
    std::vector<TLVertex> m_heap;
    TLVertex* m_data = m_inner.data();
    std::size_t m_count = 0;
    std::size_t m_capacity = 100;
};

// 0 x, 1 y, 2 z, 3 tu, 4 tv; any other index reads 0.
float vertex_coordinate(const TLVertex& v, int index);
// From a towards b at t: position and texture coordinates move, and the
// colour when the two differ (each channel's signed difference, truncated).
TLVertex interpolate_vertex(const TLVertex& a, const TLVertex& b, float t);
// One clip step of the edge a -> b against one bound, appending to out.
void clip_edge_keep_at_least(int index, float bound, const TLVertex& a, const TLVertex& b, VertexList& out);
void clip_edge_keep_below(int index, float bound, const TLVertex& a, const TLVertex& b, VertexList& out);
// A whole polygon against one bound (the edge from the last vertex first).
void clip_polygon_keep_at_least(int index, float bound, const VertexList& in, VertexList& out);
void clip_polygon_keep_below(int index, float bound, const VertexList& in, VertexList& out);
// Keeps x >= left, y >= top, x < left + width, y < top + height.
void clip_polygon_to_rect(VertexList& list, const Rect& clip);
// Keeps 0 <= tu < 1 and 0 <= tv < 1.
void clip_to_unit_square(VertexList& list);

// --- An image's textures ---

struct TextureTile {
    platform::Direct3DTexture* texture = nullptr;
    int width = 0, height = 0;
};

struct TextureData {
    std::vector<TextureTile> tiles;
    int image_width = 0, image_height = 0;
    int columns = 0, rows = 0;
    int tile_width = 64, tile_height = 64;
    int change_count = 0;
    int memory_size = 0;
    float u_scale = 0, v_scale = 0;
    int format = TEXTURE_NONE;
    int flags = 0;

    TextureData() = default;
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;
    ~TextureData() { release_textures(); }

    void release_textures();
    // Lays out the grid for a w x h image with the stored flags.
    void build_tiles(int w, int h);
    // The tile holding (x, y) and the part of the width x height area at
    // (x, y) that it holds, with its texture coordinates; null when (x, y)
    // lies outside the grid.
    platform::Direct3DTexture* texture_piece_at(int x, int y, int& width, int& height, float& u_left, float& v_top,
                                                float& u_right, float& v_bottom) const;
};

// Here in full: every quad the device draws asks for its piece.
inline platform::Direct3DTexture* TextureData::texture_piece_at(int x, int y, int& width, int& height,
                                                               float& u_left, float& v_top, float& u_right,
                                                               float& v_bottom) const {
    if (x < 0 || y < 0 || tile_width <= 0 || tile_height <= 0) return nullptr;
    // Most pieces lie in the first tile of their row or column (an image no
    // larger than a tile): no division there.
    const int column = x < tile_width ? 0 : x / tile_width, ox = x - column * tile_width;
    const int row = y < tile_height ? 0 : y / tile_height, oy = y - row * tile_height;
    if (column >= columns || row >= rows) return nullptr;
    const TextureTile& piece = tiles[std::size_t(row * columns + column)];
    const int right = std::min(ox + width, piece.width);
    const int bottom = std::min(oy + height, piece.height);
    width = right - ox;
    height = bottom - oy;
    u_left = float(ox) / float(piece.width);
    v_top = float(oy) / float(piece.height);
    u_right = float(right) / float(piece.width);
    v_bottom = float(bottom) / float(piece.height);
    return piece.texture;
}

// The format the image's textures take on a device offering `format_set`.
int choose_texture_format(MemoryImage& image, int format_set);

// --- The driver ---

class D3DInterface : public D3DDevicePort {
public:
    D3DInterface();
    ~D3DInterface() override;
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    // D3DDevicePort.
    bool init(DDInterface& display) override;
    void release_all() override;
    bool scene_begun() const override { return m_scene_begun; }
    void end_scene() override;
    void forget_image(MemoryImage* image) override;
    bool read_back_image(MemoryImage* image, std::uint32_t* pixels) override;
    bool prepare_textures(MemoryImage* image) override;

    void draw_image(MemoryImage* image, float x, float y, const Rect& source, const Color& color, int draw_mode,
                    bool smooth) override;
    void draw_image_at_float(MemoryImage* image, float x, float y, const Rect& source, const Rect& clip,
                             const Color& color, int draw_mode) override;
    void draw_image_mirrored(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                             int draw_mode, bool smooth) override;
    void draw_image_stretched(MemoryImage* image, const Rect& dest, const Rect& source, const Rect& clip,
                              const Color& color, int draw_mode, bool nearest, bool mirror) override;
    void draw_image_rotated(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                            int draw_mode, double angle, float center_x, float center_y, const Rect& clip) override;
    void draw_image_transformed(MemoryImage* image, const Rect* clip, const Color& color, int draw_mode,
                                const Rect& source, const Matrix3x3& m, bool smooth, float x, float y,
                                bool centred) override;
    // Quads that share the device's state (texture, blend, filter) go to the
    // device together; a quad the clip cuts goes alone, in its place.
    void draw_images_transformed(const MatrixDraw* draws, std::size_t count, const Rect* clip, bool smooth, float x,
                                 float y, bool centred) override;
    void draw_triangles(const TriangleVertex* vertices, int triangle_count, const Color& color, int draw_mode,
                        MemoryImage* image, float x_offset, float y_offset, bool smooth) override;
    void draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) override;
    void fill_rect(const Rect& rect, const Color& color, int draw_mode) override;
    void fill_polygon(const int* points, int count, const Rect* clip, const Color& color, int draw_mode,
                      int x_offset, int y_offset) override;

    bool create_device();
    void set_viewport();
    bool begin_scene();
    void set_blend_mode(int draw_mode);
    void set_linear_filter(bool linear);

    platform::Direct3DDevice* device() const { return m_device; }
    const std::set<MemoryImage*>& images() const { return m_images; }

    // Hooks into the application: whether its window is minimised (nothing
    // is drawn then), and how a failure reaches the settings store.
    std::function<bool()> minimized;
    std::function<void(const std::string& name, const std::string& text)> write_registry_string;

private:
    bool check(platform::HRESULT hr, const char* operation);
    bool update_textures(MemoryImage& image, TextureData& data);
    void upload_tile(MemoryImage& image, int x, int y, const TextureTile& tile, int format);
    bool draw_clipped_polygon(VertexList& list, const Rect& clip);
    // Draws the quads gathered in m_quads with the texture they share.
    void draw_gathered_quads(platform::Direct3DTexture* texture);

    DDInterface* m_display = nullptr;
    platform::HWND m_hwnd = nullptr;
    int m_width = 640, m_height = 480;
    platform::DirectDraw* m_dd7 = nullptr;
    platform::DirectDrawSurface* m_draw_surface = nullptr;
    platform::Direct3D* m_direct3d = nullptr;
    platform::Direct3DDevice* m_device = nullptr;
    platform::D3DVIEWPORT7 m_viewport;
    bool m_scene_begun = false;
    std::set<MemoryImage*> m_images;
    // The quads of a run of draws waiting for the device, four vertices each,
    // and whether each is expected to stay (MatrixDraw::stays): the first
    // m_gathered of them, the rest room for more.
    std::vector<TLVertex> m_quads;
    std::vector<std::uint8_t> m_quads_stay;
    std::size_t m_gathered = 0;
};

// Records a failing device call as the last Direct3D error and hands the
// text to `write` (may be empty); true when hr is a failure.
bool check_d3d_result(platform::HRESULT hr, const char* operation,
                      const std::function<void(const std::string&, const std::string&)>& write);

// Gives the display its 3D driver and its capability test.
void install_direct3d(DDInterface& display, const std::string& registry_key,
                      std::function<void(const std::string&, const std::string&)> write_registry_string,
                      std::function<bool()> minimized);

}  // namespace Kiln
