/*
 * Covers a dark level with a darkness picture and opens it where lights fall. set_up makes the
 * level dark by loading its picture and making two working copies; without a picture, rebuild and
 * draw do nothing. rebuild copies the base darkness into the first working picture and applies the
 * object lights and light points, and draw puts that picture, or the second one with the torch
 * added, over the scene. m_software has to match what the working picture was built from, so draw
 * rebuilds when the user's setting changes.
 */
#include "gui/play_field/lighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/graphics/color.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/game_desktop.h"
#include "gui/base/image_cache.h"
#include "gui/renderers/obj_drawer.h"
#include "gui/base/play_field_helpers.h"
#include "tovik/config_store.h"
#include "tovik/kiln/skin.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/objs_data_manager.h"
#include "logic/presentation_data.h"
#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/profiler.h"

namespace tovik::game::gui {

namespace {

kiln::ConfigValueReadOnly<int> g_threshold("Lighting/@software_lighting_color_threshold", 30);

constexpr int draw_mode_multiply = 2;

math::Dimensions2<int> cell_size(const Kiln::MemoryImage& image) {
    return {image.cell_width(), image.cell_height()};
}

math::Dimensions2<int> size_of(const Kiln::MemoryImage& image) { return {image.width, image.height}; }

// The pixels of `target` become those of `source` (both of one size).
void copy_pixels(Kiln::MemoryImage& target, Kiln::MemoryImage& source) {
    std::memcpy(target.pixels(), source.pixels(), target.pixel_count() * sizeof(std::uint32_t));
    target.bits_changed();
}

}  // namespace

// The far edges are never taken below the left and top found first, so a light wholly outside gets
// a size of 0 and not a negative one. A 40 x 40 light at (-10, 5) on a 100 x 30 image gives left
// 0, top 5 and the rectangle x 10, y 0, width 30, height 25.
Kiln::Rect clip_to_image(const math::Point2<int>& at, const math::Dimensions2<int>& size,
                         const math::Dimensions2<int>& image_size) {
    const int left = std::max(at.x, 0);
    const int top = std::max(at.y, 0);
    const int width = std::max(std::min(at.x + size.width, image_size.width), left) - left;
    const int height = std::max(std::min(at.y + size.height, image_size.height), top) - top;
    return Kiln::Rect(left - at.x, top - at.y, width, height);
}

void apply_torch_to_alpha(Kiln::MemoryImage& darkness, Kiln::MemoryImage& light, const math::Point2<int>& at) {
    ProfileScope scope("apply_torch_to_alpha");
    const int left = std::max(at.x, 0), top = std::max(at.y, 0);
    const int right = std::min(at.x + light.width, darkness.width);
    const int bottom = std::min(at.y + light.height, darkness.height);
    if (left >= right || top >= bottom) return;
    std::uint32_t* dark = darkness.pixels();
    const std::uint32_t* lit = light.pixels();
    if (!dark || !lit) return;
    const int threshold = g_threshold.value();
    for (int j = top; j < bottom; ++j) {
        std::uint32_t* row = dark + std::size_t(j) * std::size_t(darkness.width);
        const std::uint32_t* light_row = lit + std::size_t(j - at.y) * std::size_t(light.width);
        for (int i = left; i < right; ++i) {
            const std::uint32_t t = light_row[i - at.x];
            // The light's own alpha does not count. With the default threshold of 30, channels 32,
            // 48 and 64 average 48 and open the pixel; a sum of 89 divides down to 29 and leaves
            // it dark.
            const int average = int(((t >> 16) & 0xFF) + ((t >> 8) & 0xFF) + (t & 0xFF)) / 3;
            if (average >= threshold) row[i] &= 0x00FFFFFFu;
        }
    }
    darkness.bits_changed();
}

Lighting::Lighting(std::unique_ptr<LightingHost> host) : m_host(std::move(host)) {
    m_software_picture = m_host->picture(software_darkness_file);
    m_software = m_host->software_path();
}

Lighting::~Lighting() = default;

void Lighting::set_up(const std::string& darkening_file) {
    // The old pictures go first, so that an empty name or a failed load leaves m_hardware null,
    // which is what is_dark tests.
    m_hardware.reset();
    m_work.reset();
    m_work_torch.reset();
    if (darkening_file.empty()) return;
    LightingImage hardware = m_host->picture(darkening_file);
    if (!hardware || hardware->width <= 0 || hardware->height <= 0 || !hardware->pixels()) return;
    m_hardware = hardware;
    expect(m_software_picture != nullptr, "m_lighting_original[software]");
    if (m_software_picture) {
        expect(m_software_picture->width == m_hardware->width,
               "m_lighting_original[software]->GetWidth() == m_lighting_original[hardware]->GetWidth()");
        expect(m_software_picture->height == m_hardware->height,
               "m_lighting_original[software]->GetHeight() == m_lighting_original[hardware]->GetHeight()");
    }
    // Lights are painted into these copies, not into the loaded picture. Their alpha is forced on
    // because the software path fills them with translucent pixels and clears the alpha under
    // lights, even when the hardware picture is opaque.
    for (LightingImage* work : {&m_work, &m_work_torch}) {
        *work = std::make_shared<Kiln::MemoryImage>(*m_hardware);
        (*work)->pixels();
        (*work)->force_alpha_flags(true, true);
    }
}

// Whichever picture is returned has the size of m_hardware, and so of the working pictures;
// copy_pixels in rebuild relies on that. Lighting keeps the ownership.
Kiln::MemoryImage* Lighting::base_darkness() const {
    if (!m_hardware) return nullptr;
    // A software picture that is missing or of another size cannot stand
    // in for the hardware one: the software path then starts from that.
    const bool software_fits = m_software_picture && m_software_picture->width == m_hardware->width &&
                               m_software_picture->height == m_hardware->height && m_software_picture->pixels();
    return m_software && software_fits ? m_software_picture.get() : m_hardware.get();
}

boost::shared_ptr<const logic::PresentationData> Lighting::lit_presentation(const logic::MaterialObj& obj) const {
    logic::Game* game = m_host->game();
    if (!game || !obj.light_on()) return {};
    const std::string name = obj.presentation_curr_name();
    const logic::ObjsDataManager& data = game->objs_data_manager();
    if (!data.presentation_exists(name)) return {};
    return data.find_presentation(name);
}

void Lighting::on_init_game_objs() {
    ProfileScope scope("Lighting::on_init_game_objs()");
    if (!is_dark()) return;
    // Cleared first so that restoring a level does not list its objects twice. Objects that are
    // not lit are gathered too: rebuild asks for light_on each time, so one lit later needs no new
    // entry.
    m_sources.clear();
    if (logic::Game* game = m_host->game()) {
        const logic::ObjsDataManager& data = game->objs_data_manager();
        for (const auto& obj : game->objs()) {
            const auto material = boost::dynamic_pointer_cast<logic::MaterialObj>(obj);
            if (!material) continue;
            const std::string name = material->presentation_curr_name();
            if (!data.presentation_exists(name)) continue;
            const auto presentation = data.find_presentation(name);
            if (presentation && presentation->light_source && !presentation->light_source->lighting_image.empty())
                m_sources.push_back({material, 0, 0});
        }
    }
    rebuild();
}

// A known object is not added again but still causes the rebuild, which is what shows it lit or
// put out. Expired entries match nothing and are passed over by rebuild.
void Lighting::add_light_source(const boost::weak_ptr<logic::MaterialObj>& obj) {
    if (!is_dark()) return;
    const auto shared = obj.lock();
    const bool known = std::any_of(m_sources.begin(), m_sources.end(), [&](const Source& s) {
        const auto held = s.obj.lock();
        return held && held == shared;
    });
    if (!known) m_sources.push_back({obj, 0, 0});
    rebuild();
}

// The point is kept even while the level is lit, when rebuild does nothing. Equal points are kept
// as separate entries, and remove_light_point takes out one of them per call.
void Lighting::add_light_point(const math::Point2<int>& point) {
    m_points.push_back(point);
    rebuild();
}

void Lighting::remove_light_point(const math::Point2<int>& point) {
    const auto found = std::find(m_points.begin(), m_points.end(), point);
    if (found != m_points.end()) m_points.erase(found);
    rebuild();
}

void Lighting::apply_light(Kiln::MemoryImage& target, Kiln::MemoryImage* light, math::Point2<int> at) {
    if (!light || light->width <= 0 || light->height <= 0) return;
    const Kiln::Rect visible = clip_to_image(at, cell_size(*light), size_of(target));
    at.x = std::max(at.x, 0);
    at.y = std::max(at.y, 0);
    if (m_software)
        apply_torch_to_alpha(target, *light, at);
    else if (visible.width > 0 && visible.height > 0)
        target.copy_area(light, at.x, at.y, visible, Kiln::white_color, Kiln::DRAW_MODE_ADDITIVE);
}

void Lighting::apply_centred(Kiln::MemoryImage& target, const math::Point2<int>& centre) {
    const LightingImage light = m_host->picture(with_data_root(light_source_image));
    if (!light) return;
    const math::Dimensions2<int> size = cell_size(*light);
    apply_light(target, light.get(), {centre.x - size.width / 2, centre.y - size.height / 2});
}

void Lighting::rebuild() {
    if (!is_dark()) return;
    // Each rebuild starts from the untouched darkness, because a light already merged into the
    // pixels cannot be taken out again.
    copy_pixels(*m_work, *base_darkness());
    for (Source& source : m_sources) {
        const auto obj = source.obj.lock();
        if (!obj) continue;
        const auto presentation = lit_presentation(*obj);
        if (!presentation) continue;
        const LightingImage light = light_image(*obj, *presentation);
        const math::Point2<int> at = light_source_position(*obj, *presentation);
        // light_sources_moved compares with these places; if they were not stored, draw would go
        // on finding a move and rebuild at each call.
        source.x = at.x;
        source.y = at.y;
        apply_light(*m_work, light.get(), at);
    }
    for (const math::Point2<int>& point : m_points) apply_centred(*m_work, point);
}

// A picture named in the object's position data wins over the presentation's light source.
// light_source_position makes the same choice and puts such a picture at (0, 0), so the two must
// change together.
LightingImage Lighting::light_image(const logic::MaterialObj& obj, const logic::PresentationData& p) {
    const std::string& lighting = obj.position().data();
    if (!lighting.empty()) return m_host->picture(with_data_root("gui//lightings//" + lighting));
    if (!p.light_source) return {};
    return m_host->picture(with_data_root("gui//" + p.light_source->lighting_image));
}

math::Point2<int> Lighting::light_source_position(const logic::MaterialObj& obj, const logic::PresentationData& p) {
    if (!obj.position().data().empty() || !p.light_source) return {0, 0};
    const std::string file = with_data_root("gui//" + p.light_source->lighting_image);
    const LightingImage light = m_host->picture(file);
    if (!light) {
        begin_expect() << "Could not load light_source for presentation name: " << p.file_name
                       << " image_fname = " << file << std::endl;
        return {0, 0};
    }
    const math::Point2<float> centre = object_light_point(obj, p);
    const math::Dimensions2<int> size = cell_size(*light);
    // Cutting to whole pixels keeps a drift within one pixel, say from 150.2 to 150.8, from
    // counting as a move in light_sources_moved. A light 65 wide there starts at 150 - 32 = 118.
    return {int(std::trunc(centre.x)) - size.width / 2, int(std::trunc(centre.y)) - size.height / 2};
}

// The fire point, a pixel of the object's picture, is mapped to the field by the host; the fire
// presentation then adds its light centre relative to its junction point, scaled. With centre (40,
// 20), junction (30, 50), scale 0.5 and a mapped point of (200, 300) the result is (205, 285).
// Without a game or a fire presentation the offset is zero.
math::Point2<float> Lighting::object_light_point(const logic::MaterialObj& obj, const logic::PresentationData& p) {
    math::Point2<float> offset{0.0f, 0.0f};
    logic::Game* game = m_host->game();
    if (game && p.light_source) {
        if (const auto fire = game->objs_data_manager().find_presentation(p.light_source->fire_presentation)) {
            const float s = obj.position().m_params.m_scale;
            offset.x = (fire->lighting_center.x - fire->junction_point.x) * s;
            offset.y = (fire->lighting_center.y - fire->junction_point.y) * s;
        }
    }
    const math::Point2<float> fire_point =
        p.light_source ? math::Point2<float>{p.light_source->fire_point.x, p.light_source->fire_point.y}
                       : math::Point2<float>{0.0f, 0.0f};
    const math::Point2<float> on_screen = m_host->object_point_on_screen(obj, fire_point);
    return {offset.x + on_screen.x, offset.y + on_screen.y};
}

// Only lit sources are compared, so an object being put out goes unnoticed here; add_light_source
// has to report that.
bool Lighting::light_sources_moved() {
    for (const Source& source : m_sources) {
        const auto obj = source.obj.lock();
        if (!obj) continue;
        const auto presentation = lit_presentation(*obj);
        if (!presentation) continue;
        const math::Point2<int> at = light_source_position(*obj, *presentation);
        if (at.x != source.x || at.y != source.y) return true;
    }
    return false;
}

void Lighting::draw(Kiln::Graphics& g) {
    ProfileScope scope("Lighting::draw");
    if (!is_dark()) return;
    const bool software = m_host->software_path();
    if (software != m_software) {
        m_software = software;
        rebuild();
    }
    if (light_sources_moved()) rebuild();
    Kiln::MemoryImage* image = m_work.get();
    if (!m_host->game_paused() && m_host->holds_key(torch_key)) {
        ProfileScope torch("apply torch");
        // The torch goes on a second picture so that its light does not stay behind in m_work as
        // the mouse moves.
        copy_pixels(*m_work_torch, *m_work);
        apply_centred(*m_work_torch, m_host->mouse_position());
        image = m_work_torch.get();
    }
    ProfileScope drawing("draw lighting");
    if (m_software) {
        g.draw_image(image, 0, 0);
    } else {
        const int mode = g.get_draw_mode();
        g.set_draw_mode(draw_mode_multiply);
        g.draw_image(image, 0, 0);
        g.set_draw_mode(mode);
    }
}

namespace {

// Holds the desktop by reference, so the desktop must outlive the host and the Lighting that owns
// it.
class DesktopLightingHost : public LightingHost {
public:
    explicit DesktopLightingHost(GameDesktop& desktop) : m_desktop(desktop) {}

    logic::Game* game() const override { return &m_desktop.game(); }
    math::Point2<int> mouse_position() const override { return m_desktop.mouse_position(); }
    bool game_paused() const override { return m_desktop.is_game_paused(); }
    bool holds_key(const std::string& key) const override {
        const logic::Game& game = m_desktop.game();
        return game.campaign_data() && game.campaign_keys().contains(key);
    }
    LightingImage picture(const std::string& name) override {
        if (!kiln::has_language_skin()) return {};
        return m_images.image(name);
    }
    math::Point2<float> object_point_on_screen(const logic::MaterialObj& obj,
                                              const math::Point2<float>& point) const override {
        // A missing shape, or one of another type, counts as not drawn. Once the shape is valid
        // the light's place changes, which light_sources_moved picks up.
        const auto* shape = dynamic_cast<const ObjShape*>(obj.shape().get());
        if (!shape || !shape->is_valid()) return {0.0f, 0.0f};
        return shape->to_screen(point);
    }
    bool software_path() const override { return !kiln::user_config().get<bool>("screen/@acceleration_3d", false); }

private:
    GameDesktop& m_desktop;
    ImageCache m_images;
};

}  // namespace

std::unique_ptr<LightingHost> make_desktop_lighting_host(GameDesktop& desktop) {
    return std::make_unique<DesktopLightingHost>(desktop);
}

}  // namespace tovik::game::gui
