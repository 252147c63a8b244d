/*
 * Draws pictures, triangles, lines and filled shapes through a Direct3D 7 device, keeping for a
 * drawn image a grid of textures that together hold its picture. init builds the device and reads
 * its limits into one shared record, which the choice of texture size and format consults. A
 * textured draw passes through begin_scene, then prepare_textures, which remakes or refills stale
 * textures, and then sets blend mode and filter before sending vertices. The moved, mirrored,
 * stretched and rotated draws build a matrix and meet in draw_images_transformed, which gathers
 * quads sharing a texture. Images holding textures are remembered so that release_all can free
 * them.
 */
#include "framework/display/d3d_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/foundation/framework_utils.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/texture_transfer.h"
#include "framework/rasteriser/polygon_clip.h"

namespace Kiln {

using namespace platform;

// --- Formats and limits ---

int texture_format_code(const DDPIXELFORMAT& f) {
    // A format is recognised by its exact flags, bit count and masks, so a layout that differs in
    // one mask, such as 16 bits with five bits of green, falls through to TEXTURE_NONE. The result
    // is combined as bits into the format set while the device's formats are enumerated.
    if (f.flags == (DDPF_RGB | DDPF_ALPHAPIXELS) && f.bit_count == 32 && f.alpha_mask == 0xFF000000 &&
        f.red_mask == 0xFF0000 && f.green_mask == 0xFF00 && f.blue_mask == 0xFF)
        return TEXTURE_A8R8G8B8;
    if (f.flags == (DDPF_RGB | DDPF_ALPHAPIXELS) && f.bit_count == 16 && f.alpha_mask == 0xF000 &&
        f.red_mask == 0x0F00 && f.green_mask == 0x00F0 && f.blue_mask == 0x000F)
        return TEXTURE_A4R4G4B4;
    if (f.flags == DDPF_RGB && f.bit_count == 16 && f.red_mask == 0xF800 && f.green_mask == 0x07E0 &&
        f.blue_mask == 0x001F)
        return TEXTURE_R5G6B5;
    if (f.flags == (DDPF_RGB | DDPF_PALETTEINDEXED8) && f.bit_count == 8) return TEXTURE_PALETTE8;
    return TEXTURE_NONE;
}

// The way back from texture_format_code: the layout given here for a code is the one that function
// recognises as that code. An unknown code gives a zeroed format, which describes no usable
// surface.
DDPIXELFORMAT texture_pixel_format(int code) {
    switch (code) {
        case TEXTURE_A8R8G8B8: return pixel_format_a8r8g8b8;
        case TEXTURE_A4R4G4B4: return pixel_format_a4r4g4b4;
        case TEXTURE_R5G6B5: return pixel_format_r5g6b5;
        case TEXTURE_PALETTE8: return DDPIXELFORMAT{32, DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0};
        default: return DDPIXELFORMAT{};
    }
}

// Used both for the memory tally and for the byte length of the repeated bottom row in
// upload_tile, so a format added here must match the texel width its copy routine writes.
int texture_bytes_per_texel(int code) {
    switch (code) {
        case TEXTURE_A8R8G8B8: return 4;
        case TEXTURE_A4R4G4B4:
        case TEXTURE_R5G6B5: return 2;
        case TEXTURE_PALETTE8: return 1;
        default: return 0;
    }
}

// One record serves the whole process. create_device fills the sizes and formats, begin_scene the
// lost-target mark and set_linear_filter the current filter, so a second device would overwrite
// what the first one relies on.
TextureLimits& texture_limits() {
    static TextureLimits limits;
    return limits;
}

namespace {

bool is_power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Gives the smallest power of two not below v, so 300 gives 512 and 256 stays 256. Zero and
// negative values give 1.
int next_power_of_two(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

// For each size below 1024, a power of two whose tiles waste at most 64
// texels of the image's last tile or fit its remainder exactly.
const std::array<int, 1024>& tile_size_table() {
    static const std::array<int, 1024> table = [] {
        std::array<int, 1024> t{};
        for (int i = 0; i < 1024; ++i) {
            const int c = next_power_of_two(i);
            if (c - i <= 64) {
                t[std::size_t(i)] = c;
                continue;
            }
            // The remainder test ends at 64 at the latest, since a remainder of 64 is below 64.
            // For 300 the next power is 512, wasting 212, so 256 is tried and its remainder 44 is
            // accepted. For 400 the remainder of 256 is 144, so the size drops to 128, whose
            // remainder is 16.
            int d = c / 2;
            while (i % d >= 64 && !is_power_of_two(i % d)) d /= 2;
            t[std::size_t(i)] = d;
        }
        return t;
    }();
    return table;
}

}  // namespace

// Works out the size of one texture for a w by h area. With tiled set, a side is brought to a
// power of two no larger than the device's maximum; with exact set as well, it is the smallest
// power that holds the area, as the last row and column need, instead of the table's choice. The
// inputs are taken by value, so a caller may pass the same variable as input and output.
void texture_size_for(int w, int h, bool exact, bool tiled, int flags, int& out_w, int& out_h) {
    const TextureLimits& lim = texture_limits();
    if (flags & TEXTURE_FLAG_TILES_64) {
        out_w = out_h = 64;
        return;
    }
    if (tiled) {
        const auto side = [&](int v, int max) {
            // A side at or beyond the maximum becomes a full tile and the rest of the picture
            // falls to further tiles. As create_device caps the maximum at 1024, a value that gets
            // past this line stays within the table's 1024 entries.
            if (v >= max) return max;
            if (exact || (flags & TEXTURE_FLAG_MIN_SUBDIVIDE)) return next_power_of_two(std::max(v, 1));
            return tile_size_table()[std::size_t(std::clamp(v, 0, 1023))];
        };
        w = side(w, lim.max_width);
        h = side(h, lim.max_height);
    }
    // The minimum is applied before the aspect loops because they double the shorter side, and
    // doubling zero would never end; create_device keeps both minimums at 1 or more.
    w = std::max(w, lim.min_width);
    h = std::max(h, lim.min_height);
    // The shorter side grows until the ratio is allowed. With a limit of 8, a 1024 by 64 texture
    // has 8 * 64 = 512, less than 1024, so the height becomes 128 and the loop stops. The product
    // is taken in long long so that a large limit cannot overflow it.
    const long long aspect = std::max(lim.max_aspect, 1);
    if (h < w) {
        while (aspect * h < w) h *= 2;
    } else if (w < h) {
        while (aspect * w < h) w *= 2;
    }
    out_w = w;
    out_h = h;
}

// --- Vertex lists and clipping ---

void VertexList::reserve(std::size_t n) {
    // Growing copies the vertices into a new heap block and points m_data at it, so pointers taken
    // from data() before a growing call are no longer valid. The copy must come before the move
    // into m_heap, which frees an earlier heap block that m_data may still point at.
    if (m_capacity >= n) return;
    std::vector<TLVertex> bigger(n);
    std::copy(m_data, m_data + m_count, bigger.begin());
    m_heap = std::move(bigger);
    m_data = m_heap.data();
    m_capacity = n;
}

void VertexList::push_back(const TLVertex& v) {
    if (m_count == m_capacity) reserve(m_capacity * 2);
    m_data[m_count++] = v;
}

// Lets the clipping code name a coordinate by number: 0 and 1 select the screen position, 3 and 4
// the texture position. clip_polygon_to_rect and clip_to_unit_square pass these numbers and depend
// on this order.
float vertex_coordinate(const TLVertex& v, int index) {
    switch (index) {
        case 0: return v.sx;
        case 1: return v.sy;
        case 2: return v.sz;
        case 3: return v.tu;
        case 4: return v.tv;
        default: return 0.0f;
    }
}

// Gives the vertex a fraction t of the way from a to b. Position and texture coordinates move
// together, which keeps the picture in place where a polygon is cut; depth, rhw and specular are
// taken from a unchanged, which suits the flat vertices make_vertex builds.
TLVertex interpolate_vertex(const TLVertex& a, const TLVertex& b, float t) {
    TLVertex r = a;
    r.sx = a.sx + t * (b.sx - a.sx);
    r.sy = a.sy + t * (b.sy - a.sy);
    r.tu = a.tu + t * (b.tu - a.tu);
    r.tv = a.tv + t * (b.tv - a.tv);
    if (a.color != b.color) {
        std::uint32_t c = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int ca = int((a.color >> shift) & 0xFF), cb = int((b.color >> shift) & 0xFF);
            // Each colour byte is interpolated on its own so that no channel borrows from its
            // neighbour. From 16 to 32 at t = 0.5 the byte is 16 + int(8.0) = 24. The clamp holds
            // the byte in range if rounding puts t slightly outside 0 to 1.
            const int v = ca + int(t * float(cb - ca));
            c |= std::uint32_t(std::clamp(v, 0, 255)) << shift;
        }
        r.color = c;
    }
    return r;
}

namespace {

// Handles one edge of a polygon and writes only the crossing point and the end vertex b. The start
// vertex a is written by the edge that ends at it, so a walk round the whole polygon yields each
// kept vertex once.
template <typename Inside>
void clip_edge(int index, float bound, const TLVertex& a, const TLVertex& b, VertexList& out, Inside inside) {
    const float ca = vertex_coordinate(a, index), cb = vertex_coordinate(b, index);
    const bool ia = inside(ca), ib = inside(cb);
    if (ia && ib) {
        out.append(b);
    } else if (ia != ib) {
        // The division cannot be by zero here: one end is inside and the other is not, so their
        // coordinates differ. With a at 4, b at 16 and the bound at 10, t is 6 / 12 = 0.5. An edge
        // that enters gives the crossing and then b, in that order, to keep the outline in
        // sequence.
        out.append(interpolate_vertex(a, b, (bound - ca) / (cb - ca)));
        if (ib) out.append(b);
    }
}

}  // namespace

// A vertex exactly on the bound counts as inside here but as outside in clip_edge_keep_below. Left
// and top therefore include their edge while right and bottom exclude it, although crossing points
// may still be placed on the right or bottom bound itself.
void clip_edge_keep_at_least(int index, float bound, const TLVertex& a, const TLVertex& b, VertexList& out) {
    clip_edge(index, bound, a, b, out, [bound](float c) { return !(c < bound); });
}

void clip_edge_keep_below(int index, float bound, const TLVertex& a, const TLVertex& b, VertexList& out) {
    clip_edge(index, bound, a, b, out, [bound](float c) { return c < bound; });
}

namespace {

// Every edge of the polygon through one edge step, the closing edge first.
void clip_polygon(int index, float bound, const VertexList& in, VertexList& out,
                  void (*step)(int, float, const TLVertex&, const TLVertex&, VertexList&)) {
    // The output is emptied before the input is read, so in and out must be different lists. An
    // input with no vertices leaves the output empty.
    out.clear();
    const std::size_t n = in.size();
    if (n == 0) return;
    // Starting with the edge from the last vertex to the first makes the first vertex come out
    // first, so a polygon that lies wholly inside keeps its vertex order.
    step(index, bound, in[n - 1], in[0], out);
    for (std::size_t i = 0; i + 1 < n; ++i) step(index, bound, in[i], in[i + 1], out);
}

}  // namespace

void clip_polygon_keep_at_least(int index, float bound, const VertexList& in, VertexList& out) {
    clip_polygon(index, bound, in, out, clip_edge_keep_at_least);
}

void clip_polygon_keep_below(int index, float bound, const VertexList& in, VertexList& out) {
    clip_polygon(index, bound, in, out, clip_edge_keep_below);
}

namespace {

// Clips `list` by the four bounds in turn, leaving the result in `list`.
void clip_four(VertexList& list, int index_x, int index_y, float left, float top, float right, float bottom) {
    // The passes alternate between the two lists, and as there are four of them the last one
    // writes back into list. Adding or removing a single pass would leave the result in the local
    // list instead.
    VertexList other;
    clip_polygon_keep_at_least(index_x, left, list, other);
    clip_polygon_keep_at_least(index_y, top, other, list);
    clip_polygon_keep_below(index_x, right, list, other);
    clip_polygon_keep_below(index_y, bottom, other, list);
}

}  // namespace

void clip_polygon_to_rect(VertexList& list, const Rect& clip) {
    clip_four(list, 0, 1, float(clip.x), float(clip.y), float(clip.x + clip.width), float(clip.y + clip.height));
}

// Coordinates 3 and 4 are tu and tv, so this cuts a polygon to the part that one texture covers.
// Its screen position is cut along with it, because interpolate_vertex moves both.
void clip_to_unit_square(VertexList& list) { clip_four(list, 3, 4, 0.0f, 0.0f, 1.0f, 1.0f); }

// --- Texture data ---

void TextureData::release_textures() {
    // Gives back the reference each tile holds and empties the grid. The empty grid is what makes
    // a later update_textures build it again, even if size, format and flags are unchanged.
    for (TextureTile& t : tiles)
        if (t.texture) t.texture->Release();
    tiles.clear();
    memory_size = 0;
}

// Lays out the grid for a w by h picture without making a texture yet. Inner tiles share one size,
// while the last column, the last row and their corner are sized for what remains. Both sizes must
// be positive, which prepare_textures checks before it gets here.
void TextureData::build_tiles(int w, int h) {
    int tw = 0, th = 0;
    texture_size_for(w, h, false, true, flags, tw, th);
    // Where limits allow, a 300 by 200 picture gets 256 by 256 tiles. The remaining 44 columns
    // take a tile 64 wide, and the 200 rows still need a height of 256, so the grid is two columns
    // by one row. A remainder of zero means the last tile is a full one.
    int rw = w % tw, rh = 0;
    if (rw > 0) {
        texture_size_for(rw, th, true, true, flags, rw, rh);
    } else {
        rw = tw;
        rh = th;
    }
    int bw = 0, rh2 = h % th;
    if (rh2 > 0) {
        texture_size_for(tw, rh2, true, true, flags, bw, rh2);
    } else {
        bw = tw;
        rh2 = th;
    }
    int cw = 0, ch = 0;
    texture_size_for(rw, rh2, true, true, flags, cw, ch);
    columns = (w + tw - 1) / tw;
    rows = (h + th - 1) / th;
    tiles.assign(std::size_t(columns) * std::size_t(rows), TextureTile{nullptr, tw, th});
    // The order of these writes matters: the bottom row overwrites the last column's entry in the
    // final row, and the corner is written last because it belongs to both and has a size of its
    // own.
    for (int r = 0; r < rows; ++r) tiles[std::size_t(r * columns + columns - 1)] = {nullptr, rw, rh};
    for (int c = 0; c < columns; ++c) tiles[std::size_t((rows - 1) * columns + c)] = {nullptr, bw, rh2};
    if (!tiles.empty()) tiles.back() = {nullptr, cw, ch};
    tile_width = tw;
    tile_height = th;
    // These turn picture coordinates from 0 to 1 into tile units, in which the whole part is the
    // tile's column or row. A 300 wide picture on 256 wide tiles has u_scale 1.171875, so its
    // right edge lies in the second column. A scale of 1 or less means that one tile spans that
    // direction.
    u_scale = float(w) / float(tw);
    v_scale = float(h) / float(th);
}

int choose_texture_format(MemoryImage& image, int format_set) {
    // The alpha marks have to match the present pixels before they are tested below, since an
    // opaque picture may go into a format that has no alpha at all.
    image.scan_alpha_after_change();
    int format = TEXTURE_A8R8G8B8;
    if (!image.has_transparency && !image.has_translucency && (format_set & TEXTURE_R5G6B5) &&
        !(image.texture_flags & TEXTURE_FLAG_NO_R5G6B5))
        format = TEXTURE_R5G6B5;
    // Palette textures are not offered by this platform's device, so an image
    // held as palette and indices takes one of the formats above.
    if (format == TEXTURE_A8R8G8B8) {
        // An image that prefers 16 bits gets A4R4G4B4 if the device offers it, and otherwise keeps
        // A8R8G8B8 when that is offered. If the device offers neither, both branches settle on
        // A4R4G4B4.
        if (image.texture_flags & TEXTURE_FLAG_PREFER_A4R4G4B4) {
            if ((format_set & TEXTURE_A4R4G4B4) || !(format_set & TEXTURE_A8R8G8B8)) format = TEXTURE_A4R4G4B4;
        } else if (!(format_set & TEXTURE_A8R8G8B8)) {
            format = TEXTURE_A4R4G4B4;
        }
    }
    return format;
}

// --- The driver ---


bool check_d3d_result(HRESULT hr, const char* operation,
                      const std::function<void(const std::string&, const std::string&)>& write) {
    // The answer is true for failure, the reverse of a usual success flag, so callers write "if
    // (check(...)) return false". A failure is kept as the last error text and also handed to
    // write, which may be empty.
    if (hr >= 0) return false;
    last_d3d_error_text() = std::string(operation) + ": " + directx_error_name(hr);
    if (write) write("Test3D\\RuntimeError", last_d3d_error_text());
    return true;
}

D3DInterface::D3DInterface() = default;

D3DInterface::~D3DInterface() { release_all(); }

bool D3DInterface::check(HRESULT hr, const char* operation) {
    return check_d3d_result(hr, operation, write_registry_string);
}

bool D3DInterface::init(DDInterface& display) {
    // A display re-created without its objects released first still gets a
    // device of its own and no stale textures.
    release_all();
    last_d3d_error_text().clear();
    m_display = &display;
    m_dd7 = display.dd7;
    m_hwnd = display.hwnd;
    m_width = display.width;
    m_height = display.height;
    if (!display.draw_surface) {
        check(DDERR_INVALIDOBJECT, "Query DrawSurface");
        return false;
    }
    // The query hands back a surface with its own reference, which release_all gives back. Should
    // a later step of init fail, what was already obtained stays in the members until release_all
    // runs, from the next init or from the destructor.
    void* surface7 = nullptr;
    if (check(display.draw_surface->QueryInterface(Iid::DirectDrawSurface7, &surface7), "Query DrawSurface"))
        return false;
    m_draw_surface = static_cast<DirectDrawSurface*>(surface7);
    return create_device();
}

namespace {

HRESULT collect_texture_format(DDPIXELFORMAT* format, void*) {
    // Formats are gathered as bits in the shared set, and returning D3DENUMRET_OK asks Direct3D to
    // go on to the next one.
    texture_limits().format_set |= texture_format_code(*format);
    return D3DENUMRET_OK;
}

}  // namespace

bool D3DInterface::create_device() {
    if (!m_dd7) {
        check(DDERR_INVALIDOBJECT, "QueryInterface IID_IDirect3D7");
        return false;
    }
    if (check(Direct3DCreate(m_dd7, &m_direct3d), "QueryInterface IID_IDirect3D7")) return false;
    if (check(m_direct3d->CreateDevice(m_draw_surface, &m_device), "CreateDevice IID_IDirect3DHALDevice"))
        return false;
    D3DDEVICEDESC7 caps;
    if (check(m_device->GetCaps(&caps), "")) return false;
    TextureLimits& lim = texture_limits();
    lim.min_width = int(caps.min_texture_width);
    lim.min_height = int(caps.min_texture_height);
    // The device reports unsigned values; capping them at the largest int keeps a huge value from
    // turning negative in the conversion.
    lim.max_width = int(std::min<std::uint32_t>(caps.max_texture_width, 0x7FFFFFFF));
    lim.max_height = int(std::min<std::uint32_t>(caps.max_texture_height, 0x7FFFFFFF));
    lim.max_aspect = int(std::min<std::uint32_t>(caps.max_texture_aspect_ratio, 0x7FFFFFFF));
    // A device that reports no maximum width gets square 64 by 64 textures. Otherwise sizes are
    // held between 1 and 1024, the range tile_size_table can answer for, and a reported aspect
    // ratio of zero is treated as practically no limit.
    if (lim.max_width == 0) {
        lim.min_width = lim.min_height = lim.max_width = lim.max_height = 64;
        lim.max_aspect = 1;
    } else {
        lim.max_width = std::min(lim.max_width, 1024);
        lim.max_height = std::clamp(lim.max_height, 1, 1024);
        lim.min_width = std::max(lim.min_width, 1);
        lim.min_height = std::max(lim.min_height, 1);
        if (lim.max_aspect == 0) lim.max_aspect = 65536;
    }
    // The callback only adds bits, so the set has to be emptied first or formats of an earlier
    // device would remain in it.
    lim.format_set = 0;
    m_device->EnumTextureFormats(collect_texture_format, nullptr);
    if (!(caps.triangle_texture_caps & D3DPTEXTURECAPS_ALPHAPALETTE)) lim.format_set &= ~TEXTURE_PALETTE8;
    set_viewport();
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    return true;
}

// Covers the window's client area if there is a window, or the display's own size if not. Negative
// sizes become zero before the conversion to unsigned, where they would turn into enormous ones.
void D3DInterface::set_viewport() {
    int w = m_width, h = m_height;
    if (m_hwnd) m_hwnd->client_size(w, h);
    m_viewport = {0, 0, std::uint32_t(std::max(w, 0)), std::uint32_t(std::max(h, 0)), 0.0f, 1.0f};
    if (m_device) m_device->SetViewport(&m_viewport);
}

void D3DInterface::release_all() {
    // An open scene is ended while the device still exists, and the error text is cleared along
    // with it.
    if (m_scene_begun && m_device) {
        m_device->EndScene();
        m_scene_begun = false;
        last_d3d_error_text().clear();
    }
    m_scene_begun = false;
    // Textures go before the device that made them. Clearing each image's pointer lets
    // prepare_textures make new ones after a later init. The images are reached through the raw
    // pointers in m_images, so an image must pass through forget_image before it is destroyed.
    for (MemoryImage* image : m_images) {
        delete image->texture;
        image->texture = nullptr;
    }
    m_images.clear();
    // The device is released before the Direct3D object that created it and the surface it draws
    // on. The null pointers make a second call harmless and cause begin_scene to refuse drawing.
    if (m_device) m_device->Release();
    if (m_direct3d) m_direct3d->Release();
    if (m_draw_surface) m_draw_surface->Release();
    m_device = nullptr;
    m_direct3d = nullptr;
    m_draw_surface = nullptr;
}

void D3DInterface::end_scene() {
    if (m_scene_begun && m_device) m_device->EndScene();
    m_scene_begun = false;
}

// Each drawing method calls this first, directly or through another one. With a scene already open
// it returns at once, so the states below are set once per scene and a draw may rely on them until
// end_scene.
bool D3DInterface::begin_scene() {
    if (minimized && minimized()) return false;
    if (m_scene_begun) return true;
    if (!m_device) return false;
    TextureLimits& lim = texture_limits();
    // A failed SetRenderTarget is recorded in the shared limits, and the mark is cleared at the
    // next success. The scene stays closed meanwhile, so the draws that ask for it return without
    // drawing.
    if (FAILED(m_device->SetRenderTarget(m_draw_surface, 0))) {
        lim.render_target_lost = true;
        return false;
    }
    lim.render_target_lost = false;
    m_device->BeginScene();
    m_device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Clamping stops filtering at a tile's border from wrapping round to texels on the opposite
    // side, which would show as seams between the tiles of one picture.
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    m_device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    m_device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    m_device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    // With the depth test off, later draws cover earlier ones, so the order of calls is the order
    // on screen. Culling is off because the mirrored draws turn a quad's winding round and would
    // otherwise vanish.
    m_device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    m_device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    m_scene_begun = true;
    // This flag has to agree with the point filters set above, because set_linear_filter skips its
    // device calls whenever the flag already matches.
    lim.linear_filter = false;
    return true;
}

// Mode 0 blends by source alpha, mode 1 adds the source scaled by its alpha, and mode 2 multiplies
// what is on screen by the source colour. Another mode changes nothing, so the previous blend
// stays in force.
void D3DInterface::set_blend_mode(int mode) {
    std::uint32_t src = 0, dest = 0;
    switch (mode) {
        case 0: src = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA; break;
        case 1: src = D3DBLEND_SRCALPHA, dest = D3DBLEND_ONE; break;
        case 2: src = D3DBLEND_ZERO, dest = D3DBLEND_SRCCOLOR; break;
        default: return;
    }
    m_device->SetRenderState(D3DRENDERSTATE_SRCBLEND, src);
    m_device->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest);
}

void D3DInterface::set_linear_filter(bool linear) {
    TextureLimits& lim = texture_limits();
    if (lim.linear_filter == linear) return;
    const std::uint32_t value = linear ? 2 : 1;
    const char* text = linear ? "SetTextureStageState LINEAR" : "SetTextureStageState Point";
    check(m_device->SetTextureStageState(0, D3DTSS_MINFILTER, value), text);
    check(m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, value), text);
    check(m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, value), text);
    lim.linear_filter = linear;
}

// --- Textures of an image ---

void D3DInterface::upload_tile(MemoryImage& image, int x, int y, const TextureTile& tile, int format) {
    DDSURFACEDESC desc;
    desc.size = DDSURFACEDESC_SIZE;
    if (check(tile.texture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), "Lock Texture")) return;
    const int w = std::min(tile.width, image.width - x), h = std::min(tile.height, image.height - y);
    if (w > 0 && h > 0) {
        // When the picture ends inside the tile, the copy is asked for one more column to the
        // right, and the row length below counts that column too. It fits, because extend is set
        // only if w is less than the tile's width.
        const bool extend = w < tile.width;
        auto* texels = static_cast<std::uint8_t*>(desc.surface);
        switch (format) {
            case TEXTURE_A8R8G8B8: copy_to_texture_argb8888(h, texels, desc.pitch, image, x, y, w, extend); break;
            case TEXTURE_A4R4G4B4: copy_to_texture_argb4444(h, texels, desc.pitch, image, x, y, w, extend); break;
            case TEXTURE_R5G6B5: copy_to_texture_rgb565(h, texels, desc.pitch, image, x, y, w, extend); break;
            default: break;
        }
        // The row below the picture repeats its last row, so that filtering
        // at the picture's edge does not pull in stale texels.
        if (h < tile.height) {
            const std::size_t bytes = std::size_t(w + (extend ? 1 : 0)) * std::size_t(texture_bytes_per_texel(format));
            std::memcpy(texels + std::size_t(h) * std::size_t(desc.pitch),
                        texels + std::size_t(h - 1) * std::size_t(desc.pitch), bytes);
        }
    }
    check(tile.texture->Unlock(nullptr), "Texture Unlock");
}

bool D3DInterface::update_textures(MemoryImage& image, TextureData& data) {
    // The format is chosen anew at each update, so a picture that has gained transparency since
    // its last upload can move from R5G6B5 to a format with alpha. That counts as a change of
    // format and rebuilds the grid below.
    const int format = choose_texture_format(image, texture_limits().format_set);
    bool make = false;
    // A change of size, format or flags, or an empty grid, calls for new textures. If only the
    // pixels changed, the present textures are kept and refilled.
    if (image.width != data.image_width || image.height != data.image_height || format != data.format ||
        image.texture_flags != data.flags || data.tiles.empty()) {
        data.release_textures();
        data.format = format;
        data.flags = image.texture_flags;
        data.build_tiles(image.width, image.height);
        make = true;
    }
    // The index i runs through the grid row by row, in the order build_tiles stored it. Both use
    // the same tile size, with partial tiles rounded up, so the loops visit exactly columns times
    // rows entries.
    std::size_t i = 0;
    for (int y = 0; y < image.height; y += data.tile_height) {
        for (int x = 0; x < image.width; x += data.tile_width, ++i) {
            TextureTile& tile = data.tiles[i];
            if (make || !tile.texture) {
                DDSURFACEDESC2 desc;
                desc.size = DDSURFACEDESC2_SIZE;
                desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
                desc.width = std::uint32_t(tile.width);
                desc.height = std::uint32_t(tile.height);
                desc.caps[0] = DDSCAPS_TEXTURE;
                // This leaves it to Direct3D to move the texture in and out of video memory.
                desc.caps[1] = DDSCAPS2_D3DTEXTUREMANAGE;
                desc.pixel_format = texture_pixel_format(format);
                Direct3DTexture* texture = nullptr;
                if (check(m_device->SetTexture(0, nullptr), "SetTexture NULL") ||
                    FAILED(m_direct3d->CreateTexture(&desc, &texture)) || !texture) {
                    // The missing format marks the set as incomplete: prepare_textures reports
                    // failure, and the next attempt sees a different format, releases the tiles
                    // already made and starts again.
                    data.format = TEXTURE_NONE;
                    return false;
                }
                tile.texture = texture;
                data.memory_size += tile.width * tile.height * texture_bytes_per_texel(format);
            }
            upload_tile(image, x, y, tile, format);
        }
    }
    // Recorded only once the tiles have been gone through. textures_current compares these values
    // with the image, so setting them earlier would make a half-finished set look finished.
    data.image_width = image.width;
    data.image_height = image.height;
    data.change_count = image.change_count;
    return true;
}

namespace {

// Whether the image's textures stand as prepare_textures leaves them, so that
// preparing them again does nothing.
bool textures_current(const MemoryImage& image) {
    // Pixel edits are noticed through change_count alone, so code that alters an image's pixels
    // has to change its count or the old textures go on being drawn.
    const TextureData* data = image.texture;
    return data && data->format != TEXTURE_NONE && image.width == data->image_width &&
           image.height == data->image_height && image.change_count == data->change_count &&
           image.texture_flags == data->flags;
}

}  // namespace

// Makes sure the image has textures that match it, and answers whether it can be drawn. Images
// without area are refused here, which the grid arithmetic of build_tiles depends on.
bool D3DInterface::prepare_textures(MemoryImage* image) {
    if (!image || !m_device || image->width <= 0 || image->height <= 0) return false;
    const bool purge = image->purge_requested;
    if (!image->texture) {
        image->texture = new TextureData();
        // The image joins m_images at the moment it gets its TextureData, so the set holds the
        // images release_all has to clean up. The display's lock guards the set here and in
        // forget_image.
        if (m_display) {
            CriticalSectionGuard guard(m_display->lock);
            m_images.insert(image);
        } else {
            m_images.insert(image);
        }
    }
    TextureData& data = *image->texture;
    if (!textures_current(*image)) update_textures(*image, data);
    // The pixel copy may go only after the textures hold the picture, as the upload reads from it.
    // From then on read_back_image can supply the pixels from the textures.
    if (purge && data.format != TEXTURE_NONE) image->drop_pixel_copy();
    return data.format != TEXTURE_NONE;
}

// Undoes what prepare_textures set up: it deletes the image's textures and takes the image out of
// the set. An image that was not prepared is left alone.
void D3DInterface::forget_image(MemoryImage* image) {
    if (!image || !image->texture) return;
    delete image->texture;
    image->texture = nullptr;
    if (m_display) {
        CriticalSectionGuard guard(m_display->lock);
        m_images.erase(image);
    } else {
        m_images.erase(image);
    }
}

// Gathers the picture from its tiles into pixels, which must have room for width times height
// values in rows without padding. Textures that no longer match the image are refused. If a tile
// cannot be locked the answer is false, though earlier tiles may already have been written.
bool D3DInterface::read_back_image(MemoryImage* image, std::uint32_t* pixels) {
    if (!image || !image->texture || !pixels) return false;
    const TextureData& data = *image->texture;
    if (data.change_count != image->change_count || data.format == TEXTURE_NONE) return false;
    const int W = image->width, H = image->height;
    if (W != data.image_width || H != data.image_height) return false;
    std::size_t i = 0;
    for (int y = 0; y < H; y += data.tile_height) {
        for (int x = 0; x < W; x += data.tile_width, ++i) {
            const TextureTile& tile = data.tiles[i];
            if (!tile.texture) return false;
            DDSURFACEDESC desc;
            desc.size = DDSURFACEDESC_SIZE;
            if (check(tile.texture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), "Lock Texture"))
                return false;
            const int w = std::min(tile.width, W - x), h = std::min(tile.height, H - y);
            const auto* texels = static_cast<const std::uint8_t*>(desc.surface);
            switch (data.format) {
                case TEXTURE_A8R8G8B8: copy_from_texture_argb8888(h, texels, desc.pitch, pixels, W, H, x, y, w); break;
                case TEXTURE_A4R4G4B4:
                    // The alpha nibble is kept (widened to a byte), so that a
                    // display re-initialisation does not make soft edges opaque.
                    for (int r = 0; r < h; ++r) {
                        const auto* row = reinterpret_cast<const std::uint16_t*>(texels + std::size_t(r) * std::size_t(desc.pitch));
                        std::uint32_t* out = pixels + std::size_t(y + r) * std::size_t(W) + std::size_t(x);
                        for (int c = 0; c < w; ++c) {
                            const std::uint32_t t = row[c];
                            // The alpha nibble is multiplied by 0x11 so that 0xF becomes a full
                            // 0xFF, while a colour nibble goes into the top half of its byte. The
                            // texel 0x8421 thus becomes 0x88402010.
                            out[c] = ((t >> 12) & 0xF) * 0x11u << 24 | ((t >> 8) & 0xF) << 20 | ((t >> 4) & 0xF) << 12 |
                                     (t & 0xF) << 4;
                        }
                    }
                    break;
                case TEXTURE_R5G6B5: copy_from_texture_rgb565(h, texels, desc.pitch, pixels, W, H, x, y, w); break;
                default: break;
            }
            check(tile.texture->Unlock(nullptr), "Texture Unlock");
        }
    }
    return true;
}

// --- Drawing ---

namespace {

// Builds a vertex already in screen coordinates: a depth of 0 and an rhw of 1 mean no perspective,
// so texture coordinates run evenly across the shape.
TLVertex make_vertex(float x, float y, float u, float v, std::uint32_t colour) {
    TLVertex t;
    t.sx = x;
    t.sy = y;
    t.sz = 0;
    t.rhw = 1;
    t.color = colour;
    t.specular = 0;
    t.tu = u;
    t.tv = v;
    return t;
}

}  // namespace

// Cuts list in place and draws what is left as a fan, which needs a convex outline. Fewer than
// three remaining vertices means nothing is visible, and that counts as success.
bool D3DInterface::draw_clipped_polygon(VertexList& list, const Rect& clip) {
    clip_polygon_to_rect(list, clip);
    if (list.size() > 2)
        return !check(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, list.data(),
                                              std::uint32_t(list.size()), D3DDP_WAIT),
                      "DrawPrimitive (Tri) 2");
    return true;
}

namespace {

// Walks the source rectangle piece by piece, each piece the part of it one
// tile holds: f(texture, local x, local y, width, height, uL, vT, uR, vB),
// the local position counted from the source's top-left. Stops at a piece
// without a texture.
template <typename F>
void for_each_piece(const TextureData& data, const Rect& source, F f) {
    const int right = source.x + source.width, bottom = source.y + source.height;
    for (int sy = source.y; sy < bottom;) {
        int row_height = 0;
        for (int sx = source.x; sx < right;) {
            // The size asked for is all that remains of the source, and texture_piece_at cuts it
            // down to what one tile holds. With 256 wide tiles, a source from x = 200 and 100 wide
            // gives a piece of 56 and then one of 44.
            int w = right - sx, h = bottom - sy;
            float ul = 0, vt = 0, ur = 0, vb = 0;
            Direct3DTexture* texture = data.texture_piece_at(sx, sy, w, h, ul, vt, ur, vb);
            // Refusing empty pieces also guarantees that the loops move forward; a width or height
            // of zero would otherwise repeat the same position for ever.
            if (!texture || w <= 0 || h <= 0) return;
            f(texture, float(sx - source.x), float(sy - source.y), float(w), float(h), ul, vt, ur, vb);
            sx += w;
            row_height = h;
        }
        sy += row_height;
    }
}

}  // namespace

void D3DInterface::draw_image(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                              int draw_mode, bool smooth) {
    // The scene comes first, since begin_scene also refuses when there is no device or the window
    // is minimised, and no textures are then made for a draw that cannot happen.
    if (!begin_scene() || !prepare_textures(image)) return;
    set_blend_mode(draw_mode);
    set_linear_filter(smooth);
    const TextureData& data = *image->texture;
    const std::uint32_t colour = color.to_argb();
    for_each_piece(data, source, [&](Direct3DTexture* texture, float px, float py, float w, float h, float ul,
                                     float vt, float ur, float vb) {
        // Direct3D 7 places pixel centres on whole coordinates, so the quad is moved by half a
        // pixel to lay texels exactly over pixels. A 10 wide piece at x = 20 runs from 19.5 to
        // 29.5 and covers pixels 20 to 29.
        const float x0 = x + px - 0.5f, y0 = y + py - 0.5f, x1 = x0 + w, y1 = y0 + h;
        const TLVertex quad[4] = {make_vertex(x0, y0, ul, vt, colour), make_vertex(x0, y1, ul, vb, colour),
                                  make_vertex(x1, y0, ur, vt, colour), make_vertex(x1, y1, ur, vb, colour)};
        check(m_device->SetTexture(0, texture), "SetTexture gTexture");
        check(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, D3DDP_WAIT),
              "DrawPrimitive (Tri) 1");
    });
}

void D3DInterface::draw_image_transformed(MemoryImage* image, const Rect* clip, const Color& color, int draw_mode,
                                          const Rect& source, const Matrix3x3& m, bool smooth, float x, float y,
                                          bool centred) {
    // A single transformed draw is a run of one. The run keeps a pointer to the matrix rather than
    // a copy, which is enough because it is used only during this call.
    MatrixDraw draw;
    draw.source = image;
    draw.matrix = &m;
    draw.source_rect = source;
    draw.color = color;
    draw.draw_mode = draw_mode;
    draw_images_transformed(&draw, 1, clip, smooth, x, y, centred);
}

// Sends the waiting quads with the texture they were gathered for and empties the store. It has to
// be called before the blend mode, the texture or an image's textures change, since the waiting
// quads still depend on the old ones. With nothing waiting it does nothing.
void D3DInterface::draw_gathered_quads(Direct3DTexture* texture) {
    if (m_gathered == 0) return;
    check(m_device->SetTexture(0, texture), "SetTexture gTexture");
    check(m_device->DrawQuads(m_quads.data(), std::uint32_t(m_gathered), m_quads_stay.data()),
          "DrawPrimitive (Tri) 3");
    m_gathered = 0;
}

void D3DInterface::draw_images_transformed(const MatrixDraw* draws, std::size_t count, const Rect* clip, bool smooth,
                                           float x, float y, bool centred) {
    if (count == 0 || !begin_scene()) return;
    // What the device is set to for the gathered quads: their texture, and
    // the draw mode and filter set for them (-1: none set yet).
    Direct3DTexture* gathered = nullptr;
    int mode = -1;
    bool filter_set = false;
    MemoryImage* prepared = nullptr;
    // The last source rectangle found whole in one tile, and that piece:
    // the draws of a run mostly take the same small picture, whose tile is
    // then looked up once. Forgotten whenever textures are remade.
    const TextureData* one_data = nullptr;
    Rect one_source;
    Direct3DTexture* one_texture = nullptr;
    float one_ul = 0, one_vt = 0, one_ur = 0, one_vb = 0;
    // The half-pixel shift applies to draws placed by their top-left corner; centred draws are
    // built round the origin and go without it.
    const float o = centred ? 0.0f : 0.5f;
    // The clip's edges, in the vertices' terms, once for the run.
    const float clip_left = clip ? float(clip->x) : 0.0f, clip_right = clip ? float(clip->x + clip->width) : 0.0f;
    const float clip_top = clip ? float(clip->y) : 0.0f, clip_bottom = clip ? float(clip->y + clip->height) : 0.0f;
    // Room for a quad a draw, the quads written in place as they come. A
    // run never gathers more before sending them (a draw's pieces each have
    // a texture of their own, and a new texture sends what waits); more room
    // is made all the same should that change.
    if (m_quads_stay.size() < count) {
        m_quads.resize(4 * count);
        m_quads_stay.resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const MatrixDraw& d = draws[i];
        MemoryImage* image = d.source ? d.source->as_memory_image() : nullptr;
        if (!image) continue;
        // Consecutive draws of one image check its textures only once. A failed preparation clears
        // the memory of it, so a later draw of the same image tries again instead of using missing
        // textures.
        if (image != prepared) {
            if (!textures_current(*image)) {
                // Making textures may set the device's texture.
                draw_gathered_quads(gathered);
                // Remade textures may live in the same TextureData object, so comparing its
                // address would not reveal that the remembered piece points to a released texture.
                one_data = nullptr;
            }
            if (!prepare_textures(image)) {
                prepared = nullptr;
                continue;
            }
            prepared = image;
        }
        if (d.draw_mode != mode) {
            draw_gathered_quads(gathered);
            set_blend_mode(d.draw_mode);
            mode = d.draw_mode;
        }
        // The filter is the same for the whole run, so setting it at the first drawable image is
        // enough; no quads can be waiting at that point.
        if (!filter_set) {
            set_linear_filter(smooth);
            filter_set = true;
        }
        const TextureData& data = *image->texture;
        const std::uint32_t colour = d.color.to_argb();
        const Rect& source = d.source_rect;
        const Matrix3x3& m = *d.matrix;
        const float start_x = centred ? -float(source.width) / 2 : 0.0f;
        const float start_y = centred ? -float(source.height) / 2 : 0.0f;
        const auto draw_piece = [&](Direct3DTexture* texture, float lx, float ly, float w, float h, float ul, float vt,
                                    float ur, float vb) {
            const float px = start_x + lx, py = start_y + ly;
            const auto corner = [&](float cx, float cy, float u, float v) {
                const FloatPoint p = m.transform_point(FloatPoint{cx, cy});
                return make_vertex(p.x - o + x, p.y - o + y, u, v, colour);
            };
            const TLVertex tl = corner(px, py, ul, vt), bl = corner(px, py + h, ul, vb),
                           tr = corner(px + w, py, ur, vt), br = corner(px + w, py + h, ur, vb);
            // Every corner's four tests, without a branch for each.
            const auto out = [left = clip_left, right = clip_right, top = clip_top,
                              bottom = clip_bottom](const TLVertex& v) {
                return (v.sx < left) | (v.sx >= right) | (v.sy < top) | (v.sy >= bottom);
            };
            // If all four corners pass, the quad lies wholly inside, because the clip rectangle is
            // convex, and it can be gathered uncut. One corner on or beyond an edge sends it
            // through the clipper, which also removes quads that are entirely outside.
            const bool outside = clip && (out(tl) | out(bl) | out(tr) | out(br));
            if (texture != gathered) {
                draw_gathered_quads(gathered);
                gathered = texture;
            }
            if (outside) {
                // Cut to the clip and drawn as a fan, in its place among the
                // others.
                draw_gathered_quads(gathered);
                check(m_device->SetTexture(0, texture), "SetTexture gTexture");
                VertexList fan;
                // A fan needs its corners in order round the outline, so the bottom right comes
                // before the top right here. The gathered quads below use top left, bottom left,
                // top right, bottom right instead.
                fan.push_back(tl);
                fan.push_back(bl);
                fan.push_back(br);
                fan.push_back(tr);
                draw_clipped_polygon(fan, *clip);
            } else {
                if (m_gathered == m_quads_stay.size()) {
                    // Doubles the room: 2 * m_gathered quads of four vertices each. The pointer to
                    // the new quad is taken afterwards, as resizing may move the storage.
                    m_quads.resize(8 * m_gathered);
                    m_quads_stay.resize(2 * m_gathered);
                }
                TLVertex* const quad = &m_quads[4 * m_gathered];
                quad[0] = tl;
                quad[1] = bl;
                quad[2] = tr;
                quad[3] = br;
                m_quads_stay[m_gathered++] = d.stays ? 1 : 0;
            }
        };
        if (&data != one_data || source != one_source) {
            // A rectangle one tile holds whole is that tile's single piece,
            // as for_each_piece would find it.
            int w = source.width, h = source.height;
            float ul = 0, vt = 0, ur = 0, vb = 0;
            Direct3DTexture* texture = data.texture_piece_at(source.x, source.y, w, h, ul, vt, ur, vb);
            // A width or height that came back smaller means the source crosses a tile border, so
            // it is drawn piece by piece. The remembered piece is left untouched, since it still
            // describes the earlier source correctly.
            if (!texture || w <= 0 || h <= 0 || w != source.width || h != source.height) {
                for_each_piece(data, source, draw_piece);
                continue;
            }
            one_data = &data;
            one_source = source;
            one_texture = texture;
            one_ul = ul, one_vt = vt, one_ur = ur, one_vb = vb;
        }
        draw_piece(one_texture, 0.0f, 0.0f, float(source.width), float(source.height), one_ul, one_vt, one_ur,
                   one_vb);
    }
    draw_gathered_quads(gathered);
}

// Places the image at a fractional position by way of a matrix holding just a translation, with
// linear filtering and cut to clip.
void D3DInterface::draw_image_at_float(MemoryImage* image, float x, float y, const Rect& source, const Rect& clip,
                                       const Color& color, int draw_mode) {
    Matrix3x3 m;
    m.set_identity();
    m.translate(x, y);
    draw_image_transformed(image, &clip, color, draw_mode, source, m, true, 0, 0, false);
}

void D3DInterface::draw_image_mirrored(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                                       int draw_mode, bool smooth) {
    Matrix3x3 m;
    m.set_identity();
    // In the order written, the steps move the picture left by its width, flip it and move it into
    // place. For a width of 10 and x = 50, the left edge goes 0, -10, 10, 60 and the right edge
    // 10, 0, 0, 50, so the flipped picture still fills 50 to 60.
    m.translate(-float(source.width), 0);
    m.scale(-1, 1);
    m.translate(x, y);
    draw_image_transformed(image, nullptr, color, draw_mode, source, m, smooth, 0, 0, false);
}

void D3DInterface::draw_image_stretched(MemoryImage* image, const Rect& dest, const Rect& source, const Rect& clip,
                                        const Color& color, int draw_mode, bool nearest, bool mirror) {
    // An empty source is turned away before its size is used as a divisor. A source 20 wide on a
    // destination 50 wide gives a scale of 2.5, and a mirrored draw uses -2.5 after shifting the
    // picture left by its unscaled width.
    if (source.width <= 0 || source.height <= 0) return;
    const float sx = float(dest.width) / float(source.width), sy = float(dest.height) / float(source.height);
    Matrix3x3 m;
    m.set_identity();
    if (mirror) {
        m.translate(-float(source.width), 0);
        m.scale(-sx, sy);
    } else {
        m.scale(sx, sy);
    }
    m.translate(float(dest.x), float(dest.y));
    draw_image_transformed(image, &clip, color, draw_mode, source, m, !nearest, 0, 0, false);
}

void D3DInterface::draw_image_rotated(MemoryImage* image, float x, float y, const Rect& source, const Color& color,
                                      int draw_mode, double angle, float center_x, float center_y, const Rect& clip) {
    Matrix3x3 m;
    m.set_identity();
    // The pivot, counted from the source's top-left corner, is moved to the origin, the rotation
    // is made there, and the last step puts the pivot at x + center_x, y + center_y. With an angle
    // of zero the picture therefore stands at x, y.
    m.translate(-center_x, -center_y);
    m.rotate(float(angle));
    m.translate(x + center_x, y + center_y);
    draw_image_transformed(image, &clip, color, draw_mode, source, m, true, 0, 0, false);
}

void D3DInterface::draw_triangles(const TriangleVertex* vertices, int triangle_count, const Color& color,
                                  int draw_mode, MemoryImage* image, float x_offset, float y_offset, bool smooth) {
    if (!vertices || triangle_count <= 0 || !begin_scene()) return;
    if (!image) {
        // Untextured: the vertex colours alone, as the fills draw.
        set_blend_mode(draw_mode);
        check(m_device->SetTexture(0, nullptr), "SetTexture NULL");
        const std::uint32_t fallback = color.to_argb();
        TLVertex batch[300];
        // Triangles go out in batches of up to 100, the number that fills the 300 vertices on the
        // stack, so 250 triangles take batches of 100, 100 and 50. A vertex colour of zero stands
        // for "use the common colour", so it cannot be used for a vertex of its own.
        for (int first = 0; first < triangle_count; first += 100) {
            const int n = std::min(100, triangle_count - first);
            for (int i = 0; i < n * 3; ++i) {
                const TriangleVertex& v = vertices[std::size_t(first) * 3 + std::size_t(i)];
                batch[i] = make_vertex(v.x + x_offset, v.y + y_offset, 0, 0, v.color ? v.color : fallback);
            }
            check(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, batch, std::uint32_t(n * 3),
                                          D3DDP_WAIT),
                  "DrawPrimitive (TriList)");
        }
        return;
    }
    if (!prepare_textures(image)) return;
    set_blend_mode(draw_mode);
    set_linear_filter(smooth);
    const TextureData& data = *image->texture;
    const std::uint32_t fallback = color.to_argb();
    const auto convert = [&](const TriangleVertex& v) {
        // Texture coordinates come in as fractions of the picture and leave in tile units, as
        // build_tiles defined the scales.
        return make_vertex(v.x + x_offset, v.y + y_offset, v.u * data.u_scale, v.v * data.v_scale,
                           v.color ? v.color : fallback);
    };
    // With both scales at 1 or less the whole picture lies in the first tile, so the triangles can
    // be batched without cutting.
    if (data.u_scale <= 1.0f && data.v_scale <= 1.0f) {
        check(m_device->SetTexture(0, data.tiles[0].texture), "SetTexture gTexture");
        TLVertex batch[300];
        for (int first = 0; first < triangle_count; first += 100) {
            const int n = std::min(100, triangle_count - first);
            for (int i = 0; i < n * 3; ++i) batch[i] = convert(vertices[std::size_t(first) * 3 + std::size_t(i)]);
            check(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, batch, std::uint32_t(n * 3),
                                          D3DDP_WAIT),
                  "DrawPrimitive (TriList)");
        }
        return;
    }
    const TextureTile& first_tile = data.tiles[0];
    for (int t = 0; t < triangle_count; ++t) {
        const TLVertex tri[3] = {convert(vertices[t * 3]), convert(vertices[t * 3 + 1]), convert(vertices[t * 3 + 2])};
        float min_u = tri[0].tu, max_u = tri[0].tu, min_v = tri[0].tv, max_v = tri[0].tv;
        for (const TLVertex& v : tri) {
            min_u = std::min(min_u, v.tu), max_u = std::max(max_u, v.tu);
            min_v = std::min(min_v, v.tv), max_v = std::max(max_v, v.tv);
        }
        // Coordinates outside the picture are pulled to its edges for the search, so the tile
        // range stays within the grid. The vertices themselves keep their values and are cut
        // later.
        min_u = std::clamp(min_u, 0.0f, data.u_scale), max_u = std::clamp(max_u, 0.0f, data.u_scale);
        min_v = std::clamp(min_v, 0.0f, data.v_scale), max_v = std::clamp(max_v, 0.0f, data.v_scale);
        // Finds the columns the triangle touches. A range of 0.25 to 1.1 gives columns 0 to 1,
        // while one ending exactly at 1.0 gives column 0 alone, because a triangle that merely
        // reaches a border needs nothing from the next tile.
        const int c0 = std::max(0, int(std::floor(min_u))), c1 = std::min(data.columns - 1, int(std::ceil(max_u)) - 1);
        const int r0 = std::max(0, int(std::floor(min_v))), r1 = std::min(data.rows - 1, int(std::ceil(max_v)) - 1);
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                const TextureTile& tile = data.tiles[std::size_t(row * data.columns + col)];
                VertexList list;
                for (const TLVertex& v : tri) {
                    TLVertex c = v;
                    // Subtracting the column and row makes this tile's area run from 0 to 1. The
                    // last column and row may have smaller tiles, so the value is scaled up to
                    // their size: with 256 wide tiles and a last one of 64, a tu of 1.1 becomes
                    // 0.1 and then 0.4, texel 25.6 either way.
                    c.tu -= float(col);
                    c.tv -= float(row);
                    if (row == data.rows - 1) c.tv *= float(first_tile.height) / float(tile.height);
                    if (col == data.columns - 1) c.tu *= float(first_tile.width) / float(tile.width);
                    list.push_back(c);
                }
                // What remains is the part of the triangle this tile covers. Neighbouring tiles
                // cut at the same border and move the screen position with it, so their parts
                // meet. A part with fewer than three vertices is not drawn.
                clip_to_unit_square(list);
                if (list.size() > 2) {
                    check(m_device->SetTexture(0, tile.texture), "SetTexture gTexture");
                    check(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, list.data(),
                                                  std::uint32_t(list.size()), D3DDP_WAIT),
                          "DrawPrimitive (Tri) 4");
                }
            }
        }
    }
}

void D3DInterface::draw_line(double x1, double y1, double x2, double y2, const Color& color, int draw_mode) {
    if (!begin_scene()) return;
    set_blend_mode(draw_mode);
    const std::uint32_t colour = color.to_argb();
    // The strip has a third vertex half a pixel right of and below the end point, whatever the
    // line's direction: a line to 10, 20 goes on to 10.5, 20.5.
    const TLVertex line[3] = {make_vertex(float(x1), float(y1), 0, 0, colour),
                              make_vertex(float(x2), float(y2), 0, 0, colour),
                              make_vertex(float(x2 + 0.5), float(y2 + 0.5), 0, 0, colour)};
    check(m_device->SetTexture(0, nullptr), "SetTexture NULL");
    check(m_device->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, line, 3, D3DDP_WAIT), "DrawPrimitive (Line)");
}

void D3DInterface::fill_rect(const Rect& r, const Color& color, int draw_mode) {
    if (!begin_scene()) return;
    set_blend_mode(draw_mode);
    const std::uint32_t colour = color.to_argb();
    // Uses the same half-pixel shift as draw_image, so a fill and a picture with equal rectangles
    // cover the same pixels. For x = 10 and a width of 5 the quad runs from 9.5 to 14.5, pixels 10
    // to 14.
    const float x0 = float(r.x) - 0.5f, y0 = float(r.y) - 0.5f;
    const float x1 = x0 + float(r.width), y1 = y0 + float(r.height);
    const TLVertex quad[4] = {make_vertex(x0, y0, 0, 0, colour), make_vertex(x0, y1, 0, 0, colour),
                              make_vertex(x1, y0, 0, 0, colour), make_vertex(x1, y1, 0, 0, colour)};
    check(m_device->SetTexture(0, nullptr), "SetTexture NULL");
    check(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, D3DDP_WAIT), "DrawPrimitive (Rect)");
}

// The points are x, y pairs, so points must hold 2 * count numbers. They are drawn as a fan from
// the first one, which fills convex outlines correctly; the clipping also keeps a convex outline
// convex.
void D3DInterface::fill_polygon(const int* points, int count, const Rect* clip, const Color& color, int draw_mode,
                                int x_offset, int y_offset) {
    if (!points || count <= 2 || !begin_scene()) return;
    set_blend_mode(draw_mode);
    check(m_device->SetTexture(0, nullptr), "SetTexture NULL");
    const std::uint32_t colour = color.to_argb();
    VertexList list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        list.push_back(make_vertex(float(points[2 * i] + x_offset), float(points[2 * i + 1] + y_offset), 0, 0, colour));
    if (clip) {
        draw_clipped_polygon(list, *clip);
    } else {
        check(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, list.data(), std::uint32_t(list.size()),
                                      D3DDP_WAIT),
              "DrawPrimitive (FillPoly)");
    }
}

}  // namespace Kiln
