/*
 * Gathers what the play field needs around its drawing: random places and sounds, folder paths,
 * the step from a logic position to level coordinates, and the cutting, flipping and scaling of
 * pictures. The random helpers all draw from crt_rand(), so an added or reordered draw shifts the
 * numbers that later callers get. The picture helpers either change the pixels in place, draw
 * parts of a picture, or hand back a new one; the fitting may also return the very picture it was
 * given.
 */
#include "gui/base/play_field_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <set>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "logic/game.h"
#include "logic/position.h"
#include "platform/crt_rand.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/kiln/data_files.h"
#include "tovik/kiln/skin.h"
#include "tovik/kiln/sound.h"
#include "tovik/log.h"

namespace tovik::game {

namespace {

float dot(const VectorF& a, const VectorF& b) { return a.x * b.x + a.y * b.y; }

// The raw number, not yet scaled; callers divide by CRT_RAND_MAX.
float random_unit() { return float(platform::crt_rand()); }

// The current folder is taken as the system's fixed-size buffer holds it.
constexpr std::size_t max_folder_length = 260;

}  // namespace

Area make_area(const PointF& a, const PointF& b, const PointF& c, const PointF& d) { return Area{false, a, b, c, d}; }

float length(const VectorF& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

VectorF normalize(const VectorF& v) {
    const float l = length(v);
    if (l == 0.0f) return {0.0f, 0.0f};
    return {v.x / l, v.y / l};
}

float distance(const PointF& p, const PointF& q) { return length(p.vector_to(q)); }

// Picks the centre of a w by h box so that the box stays inside a rectangular area, turned or not.
// Only a, b and d are used: u runs along one side, v along the other, and the point is a plus a
// random distance along each. A 40 by 20 box in an upright 200 by 100 area gets 20 to 180 along u
// and 10 to 90 along v.
PointF random_point_in_area(const Area& area, float w, float h) {
    if (area.empty) return {0.0f, 0.0f};
    const VectorF u = area.a.vector_to(area.b);
    const VectorF v = area.a.vector_to(area.d);
    const float u_length = length(u);
    const float v_length = length(v);
    const VectorF u_unit = normalize(u);
    const VectorF v_unit = normalize(v);

    // The room the box needs at each end of either direction.
    float g = 0.0f;
    float j = 0.0f;
    for (const VectorF corner : {VectorF(-w / 2, -h / 2), VectorF(w / 2, -h / 2), VectorF(w / 2, h / 2),
                                 VectorF(-w / 2, h / 2)}) {
        // The box's reach against the side's direction. Its corners lie evenly around the centre,
        // so one margin serves both ends of the side.
        g = std::max(g, -dot(u_unit, corner));
        j = std::max(j, -dot(v_unit, corner));
    }

    // On a side too short for the box the centre goes to the middle: length 16 with margin 10
    // gives r = 8 and a random span of 0. The random number is drawn all the same.
    float r = v_length < 2 * j ? v_length / 2 : j;
    r += random_unit() * (v_length - 2 * r) / float(platform::CRT_RAND_MAX);
    float s = u_length < 2 * g ? u_length / 2 : g;
    s += random_unit() * (u_length - 2 * s) / float(platform::CRT_RAND_MAX);
    return area.a + v_unit * r + u_unit * s;
}

PointF random_border_point(float w, float h) {
    // Centres at which the box just touches the 1024 by 768 field from outside.
    const PointF corners[4] = {{-w / 2, -h / 2}, {1024 + w / 2, -h / 2}, {1024 + w / 2, 768 + h / 2}, {-w / 2, 768 + h / 2}};
    // k is 0, 1 or 2, so corners[k + 1] exists; the sides are the top, the right and the bottom.
    const int k = platform::crt_rand() % 3;
    const VectorF side = corners[k].vector_to(corners[k + 1]);
    return corners[k] + normalize(side) * (length(side) * random_unit() / float(platform::CRT_RAND_MAX));
}

void play_sound_variant(const std::string& name) {
    play_sound_variant(name, [](const std::string& path) { kiln::play_sound(path, false); });
}

// Variants are counted from _0 up to the first number missing: with _0, _1 and _3 the count is 2
// and _3 is not played.
void play_sound_variant(const std::string& name, const SoundPlayer& play) {
    int count = 0;
    while (kiln::file_matching_exists(name + "_" + std::to_string(count))) ++count;
    if (count > 0) {
        play(name + "_" + std::to_string(platform::crt_rand() % count));
        return;
    }
    play(name + "_0");
    if (kiln::file_matching_exists(name)) play(name);
}

void set_data_path(const std::string& path) {
    std::string normal = path;
    normalize_path(normal);
    set_data_dir(normal);
}

const std::string& data_path() { return data_dir(); }

std::string with_data_root(std::string_view name) { return data_dir() + std::string(name); }

// Works in place; an empty path stays empty. "C:\Game\Data\..\Res" first becomes
// "c:/game/data/../res/" and then "c:/game/res/".
void normalize_path(std::string& path) {
    if (path.empty()) return;
    // Tests the first character only, so "../x" is put after the current folder as well.
    if (path.front() == '.') {
        std::string folder = platform::current_folder();
        if (folder.size() > max_folder_length) folder.resize(max_folder_length);
        path = folder + "/" + path;
    }
    // Both this and the closing "/" come before the search: "\..\" and a final ".." would
    // otherwise not match "/../".
    for (char& c : path) c = c == '\\' ? '/' : platform::ascii_lower(c);
    if (path.back() != '/') path += '/';

    // Past the drive's colon, so that no parent reference can remove the drive.
    const std::size_t root = path.size() > 2 && path[0] != '/' && path[1] == ':' ? 2 : 0;
    std::size_t from = root;
    for (;;) {
        const std::size_t at = path.find("/../", from);
        if (at == std::string::npos) break;
        // The folder before the parent reference, back to the previous "/".
        const std::size_t slash = at > root ? path.rfind('/', at - 1) : std::string::npos;
        const bool has_slash = slash != std::string::npos && slash >= root;
        const std::size_t begin = has_slash ? slash + 1 : root;
        const std::string folder = path.substr(begin, at - begin);
        const bool leading_dot = folder == "." && !has_slash;
        // There is no folder to cancel here, so the reference stays and the search moves one
        // character on; the next "/../" may begin with this one's last slash.
        if (at == root || folder == ".." || leading_dot) {
            from = at + 1;
            continue;
        }
        // "/x/.." goes from the slash before x; a first folder takes its "/" after "..".
        if (has_slash) {
            path.erase(slash, at + 3 - slash);
            // The slash now standing here may open the next reference: "/a/b/../../c/" becomes
            // "/a/../c/", then "/c/".
            from = slash;
        } else {
            path.erase(root, at + 4 - root);
            from = root;
        }
    }
    if (path.empty()) path = ".";
}

// The plane's transform comes first and the window's corner is added to its result. A position
// without a plane or with a window index out of range skips that step.
PointF position_on_field(const logic::Game& game, const logic::Position& position) {
    PointF point = position.m_point;
    if (const auto plane = game.plane(position.m_plane)) point = plane->to_level(point);
    const auto& windows = game.level_marking().windows();
    if (position.m_window >= 0 && std::size_t(position.m_window) < windows.size()) {
        const auto& window = windows[std::size_t(position.m_window)];
        point = point + VectorF(float(window.x), float(window.y));
    }
    return point;
}

PointF shadow_top_left(const logic::Game& game, const logic::Position& position, const std::string& shadow_name,
                       const PointF& offset) {
    VectorF junction;
    const auto shadow = game.objs_data_manager().find_shadow(shadow_name);
    if (expect(shadow != nullptr, "shadow")) junction = shadow->junction_point;
    const PointF field = position_on_field(game, position);
    // Puts the shadow's junction point on the position: field (300, 200), junction (20, 10) and no
    // offset give (280, 190).
    return {field.x - junction.x + offset.x, field.y - junction.y + offset.y};
}

void draw_text_at(const Kiln::Graphics& g, const std::wstring& text, const math::Point2<int>& point, Kiln::Font* font,
                  const Kiln::Color& color, const Kiln::Rect& clip) {
    Kiln::Graphics copy(g);
    copy.clip_rect(clip);
    copy.set_font(font);
    copy.set_color(color);
    copy.draw_string(text, point.x, point.y);
}

void flip_image(Kiln::MemoryImage& image, bool horizontal, bool vertical) {
    if (!horizontal && !vertical) return;
    const int w = image.width;
    const int h = image.height;
    std::uint32_t* pixels = image.pixels();
    if (!pixels || w <= 0 || h <= 0) return;
    // Mirrors whole rows of the image, so cells lying side by side change places too.
    if (horizontal)
        for (int y = 0; y < h; ++y) std::reverse(pixels + std::size_t(y) * w, pixels + std::size_t(y) * w + w);
    // Stops at half the height, since going on would swap the rows back; the middle row of an odd
    // height stays.
    if (vertical)
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(pixels + std::size_t(y) * w, pixels + std::size_t(y) * w + w,
                             pixels + std::size_t(h - 1 - y) * w);
    image.bits_changed();
}

// Cuts each row into runs of pixels that are not fully transparent. The runs are taken once, so
// pixels changed later in the shared picture are not followed.
SparsePicture::SparsePicture(std::shared_ptr<Kiln::MemoryImage> image) : m_image(std::move(image)) {
    const std::uint32_t* pixels = m_image ? m_image->pixels() : nullptr;
    if (!pixels || m_image->get_width() <= 0 || m_image->get_height() <= 0) return;
    const int w = m_image->get_width(), h = m_image->get_height();
    // Transparent gaps shorter than this are drawn through: one more call
    // costs more than blending a few pixels that leave the target as it is.
    constexpr int gap_bridged = 16;
    long long covered = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(w);
        int x = 0;
        while (x < w) {
            while (x < w && (row[x] >> 24) == 0) ++x;
            if (x == w) break;
            const int start = x;
            int end = x;
            while (x < w) {
                if ((row[x] >> 24) != 0) {
                    end = ++x;
                    continue;
                }
                int gap = x;
                while (gap < w && (row[gap] >> 24) == 0) ++gap;
                // A gap reaching the row's end is dropped whatever its length, as nothing follows
                // it. A shorter gap inside joins the run: 3 opaque, 5 clear and 2 opaque pixels
                // make one run of 10.
                if (gap == w || gap - x >= gap_bridged) {
                    x = gap;
                    break;
                }
                x = gap;
            }
            m_runs.push_back({y, start, end - start});
            covered += end - start;
        }
    }
    // Bridged gaps count as covered. Of 1000 pixels, 499 covered still draw by runs, 500 draw the
    // picture whole. A fully transparent picture is sparse with no runs and draws nothing.
    m_sparse = covered * 2 < (long long)w * h;
    if (!m_sparse) m_runs.clear();
}

void SparsePicture::draw(Kiln::Graphics& g, int x, int y) const {
    if (!m_image) return;
    if (!m_sparse) {
        g.draw_image(m_image.get(), x, y);
        return;
    }
    for (const Run& run : m_runs)
        g.draw_image(m_image.get(), x + run.x, y + run.y, Kiln::Rect(run.x, run.y, run.width, 1));
}

// Fills the rectangle with the image's four corners unscaled and leaves out its middle. An image
// smaller than the rectangle in either direction draws nothing.
void draw_frame_by_corners(Kiln::Graphics& g, Kiln::Image* image, int x0, int y0, int x1, int y1) {
    if (!image) return;
    const int w = image->width;
    const int h = image->height;
    const int rw = x1 - x0;
    const int rh = y1 - y0;
    if (w < rw || h < rh) return;
    // The second half takes the odd pixel: a width of 101 splits into 50 and 51, and a 200 wide
    // image gives its columns 0 to 49 and 149 to 199.
    const int a = rw / 2, a2 = (rw + 1) / 2;
    const int b = rh / 2, b2 = (rh + 1) / 2;
    g.draw_image(image, x0, y0, Kiln::Rect(0, 0, a, b));
    g.draw_image(image, x0, y0 + b, Kiln::Rect(0, h - b2, a, b2));
    g.draw_image(image, x0 + a, y0, Kiln::Rect(w - a2, 0, a2, b));
    g.draw_image(image, x0 + a, y0 + b, Kiln::Rect(w - a2, h - b2, a2, b2));
}

std::shared_ptr<Kiln::MemoryImage> fit_image_to_area(const std::shared_ptr<Kiln::MemoryImage>& image, int x0, int y0,
                                                     int x1, int y1) {
    if (!image) return image;
    const int rw = x1 - x0;
    const int rh = y1 - y0;
    const int cw = image->cell_width();
    const int ch = image->cell_height();
    if (rw > cw && rh > ch) return image;
    // A rectangle or a cell of no size has no scale to fit by.
    if (rw <= 0 || rh <= 0 || cw <= 0 || ch <= 0) return image;
    // Fits one cell into half the rectangle: a 100 by 50 cell and an 80 by 80 rectangle give
    // min(0.4, 0.8) = 0.4, a 40 by 20 cell. Since the rectangle is no larger than the cell in at
    // least one direction, c is at most 0.5.
    const float c = std::min((float(rw) / 2) / float(cw), (float(rh) / 2) / float(ch));
    auto fitted = std::make_shared<Kiln::MemoryImage>(image->app);
    // The width is cut off, the height rounded: 75 by 75 at 0.5 becomes 37 by 38.
    const int w = int(float(image->width) * c);
    const int h = int(float(image->height) * c + 0.5f);
    fitted->allocate(w, h);
    // Cleared first, so that the scaled picture is drawn over transparent pixels.
    std::fill_n(fitted->pixels(), fitted->pixel_count(), 0u);
    fitted->bits_changed();
    fitted->copy_cell_layout(*image);
    Kiln::Graphics g(fitted.get());
    g.draw_image(image.get(), 0, 0, w, h);
    return fitted;
}

std::string wstring_to_string(std::wstring_view text) { return platform::cp1251_encode(text); }

Kiln::Font* play_font(kiln::Skin& skin, const std::string& resource_id) {
    if (Kiln::Font* font = skin.find_font(resource_id)) return font;
    // Shared by all callers and skins: a missing id is logged once per run, while the font itself
    // is looked up anew each time.
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(resource_id).second)
        unnamed_error_channel().begin() << "Font resource not found: " << resource_id << std::endl;
    return nullptr;
}

Kiln::Font* play_font_at(kiln::Skin& skin, const std::string& path) {
    const std::string id = skin.string(path, "id");
    // A path that gives no id returns null without a log line.
    return id.empty() ? nullptr : play_font(skin, id);
}

}  // namespace tovik::game
