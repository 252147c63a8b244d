// The object drawer under hostile drawing parameters: a small picture, a
// changed region, the junction point and every drawing parameter come from
// the input, then the entry is built and drawn and the hit-shape questions
// are asked, a few times with changes in between.
//
// Input: picture width and height (one byte each, 1 to 16), rows (one
// byte), the picture's pixels (four bytes each, short input gives zeros),
// then rounds of: a flag byte, the region (four i32), the junction point
// (two f32) and the parameters (the floats of ObjDrawingParams and its three
// flags), a drawing position and a query point (two f32 each).
#include <boost/make_shared.hpp>
#include <cstring>
#include <memory>
#include <string>

#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "fuzz/fuzz_support.h"
#include "gui/renderers/obj_drawer.h"
#include "tovik/config_store.h"
#include "tovik/kiln/skin.h"

namespace {

using tovik::game::gui::ImagePtr;
using tovik::game::gui::ObjDrawer;
using tovik::game::gui::PointF;
using tovik::game::logic::ObjDrawingParams;
using tovik::game::logic::ObjsDataManager;
using tovik::game::logic::PresentationData;

// Set-up shared by all inputs. The host is declared before the loader, which is given its address.
struct World {
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};

    // The file has to be in place before the skin is created from it. The path is joined without a
    // separator, so work_dir() must end in one.
    World() {
        const std::string& dir = kiln_fuzz::work_dir();
        kiln_fuzz::put_file("common_skin.xml",
                            "<menu><game visible_pixel_alpha=\"128\"><ObjDrawer><contour_params color=\"255;196;80\" "
                            "width=\"3\" alpha0=\"230\" alpha1=\"0\"/></ObjDrawer></game></menu>");
        tovik::kiln::set_common_skin_file(dir + "common_skin.xml");
        tovik::kiln::create_common_skin(resources);
        tovik::kiln::app_config().bind_all();
    }
};

// Built on the first call and kept for the life of the process, so the skin is read once and not
// for every input.
World& world() {
    static World instance;
    return instance;
}

// Answers the drawer from public members that the entry point fills in. Every name gets the same
// image, for presentations and shadows alike.
class Host : public tovik::game::gui::ObjDrawerHost {
public:
    const ObjsDataManager* objs_data() const override { return &data; }
    ImagePtr presentation_image(const std::string&) override { return image; }
    ImagePtr shadow_image(const std::string&) override { return image; }
    bool draw_at_float() const override { return at_float; }

    ObjsDataManager data;
    ImagePtr image;
    bool at_float = false;
};

// Copies the bits instead of converting the number, so NaN, infinities and tiny values all reach
// the drawer: 0x3F800000 gives 1.0.
float f32(kiln_fuzz::Choices& in) {
    const std::uint32_t bits = in.u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

PointF point(kiln_fuzz::Choices& in) {
    const float x = f32(in);
    return {x, f32(in)};
}

// The order of the reads is the input format; moving one changes what every stored input means.
void read_params(kiln_fuzz::Choices& in, ObjDrawingParams& p) {
    p.m_brightness = f32(in);
    p.m_contrast = f32(in);
    p.m_saturation = f32(in);
    p.m_hue = f32(in);
    p.m_alpha = f32(in);
    const std::uint8_t flags = in.byte();
    p.m_colorize = flags & 1;
    p.m_mirror_x = flags & 2;
    p.m_mirror_y = flags & 4;
    for (float& t : p.m_tint) t = f32(in);
    p.m_angle = f32(in);
    p.m_scale = f32(in);
    for (int i = 0; i < 4; ++i) p.corner(i) = point(in);
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    auto f = [](float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return le32(bits);
    };
    // The flag is written twice: whole at the start and cut to its low three bits as the parameter
    // flags, so 9 becomes 9 and then 1.
    auto round = [&](std::uint8_t flag, const PointF (&corners)[4], float angle, float hue) {
        std::string r(1, char(flag));
        for (std::uint32_t v : {0u, 0u, 4u, 4u}) r += le32(v);
        r += f(4) + f(4);
        r += f(0.1f) + f(0.5f) + f(0) + f(hue) + f(0);
        r += std::string(1, char(flag & 7));
        r += f(200) + f(100) + f(0) + f(angle) + f(1);
        for (const PointF& c : corners) r += f(c.x) + f(c.y);
        r += f(50) + f(50) + f(52) + f(53);
        return r;
    };
    std::string picture = {8, 8, 1};
    for (int k = 0; k < 64; ++k) picture += le32(0xFF000000u | std::uint32_t(k * 0x030507));
    const PointF fitted[4] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
    const PointF trapezoid[4] = {{-20, -10}, {20, -10}, {12, 10}, {-12, 10}};
    const PointF huge[4] = {{0, 0}, {1e7f, 0}, {1e7f, 1e7f}, {0, 1e7f}};
    seeds.add("fitted", picture + round(0, fitted, 0, 0) + round(8, fitted, 0, 0.5f));
    seeds.add("trapezoid", picture + round(1, trapezoid, 0.3f, 0.2f) + round(9, trapezoid, 0, 0));
    seeds.add("huge", picture + round(2, huge, 0, 0));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Must come before the drawer is made, so that the common skin and the configuration are set
    // up.
    world();
    kiln_fuzz::Choices in(data, size);
    // Any byte gives a valid size: 15 becomes 16, and 16 wraps to 1. The width is read before the
    // height.
    const int w = 1 + in.byte() % 16, h = 1 + in.byte() % 16;
    Host host;
    host.image = std::make_shared<Kiln::MemoryImage>(nullptr);
    host.image->allocate(w, h);
    // One to four rows, chosen without regard to the height, so the rows may not divide it evenly
    // or may outnumber its pixels.
    host.image->rows = 1 + in.byte() % 4;
    for (int k = 0; k < w * h; ++k) host.image->pixels()[k] = in.u32();
    // The pixels were written directly, so the image is told of the change before anything draws
    // it.
    host.image->bits_changed();
    // The map shares this object, so the changes made to it in each round reach the drawer through
    // the host's data.
    auto presentation = boost::make_shared<PresentationData>();
    host.data.data().presentations["p"] = presentation;
    host.data.data().shadows["s"] = boost::make_shared<tovik::game::logic::ShadowData>();

    auto target = std::make_unique<Kiln::MemoryImage>(nullptr);
    target->allocate(64, 64);
    target->clear();
    Kiln::Graphics g(target.get());
    // The host is declared earlier and so outlives both the drawer and the shape.
    auto drawer = std::make_shared<ObjDrawer>(host);
    const auto shape = drawer->make_shape();
    // At most four rounds, each begun only while input remains; a round begun on the last byte
    // still runs to its end.
    for (int round = 0; round < 4 && !in.empty(); ++round) {
        const std::uint8_t flag = in.byte();
        host.at_float = flag & 16;
        PresentationData::Area area;
        // The cast lets coordinates be negative: 0xFFFFFFFF becomes -1. Nothing sorts or limits
        // them, so reversed and enormous regions are passed on too.
        area.x0 = std::int32_t(in.u32());
        area.y0 = std::int32_t(in.u32());
        area.x1 = std::int32_t(in.u32());
        area.y1 = std::int32_t(in.u32());
        presentation->changed_area = area;
        const PointF junction = point(in);
        presentation->junction_point = {junction.x, junction.y};
        ObjDrawingParams params;
        read_params(in, params);
        const PointF at = point(in);
        const PointF query = point(in);

        // The entry is brought up to date with this round's region and parameters before it is
        // drawn and before the shape is questioned.
        drawer->update_cache("p", params);
        drawer->draw(g, "p", at, params, flag & 8);
        drawer->draw_shadow(g, "s", at, params);
        shape->contains(query);
        shape->visible_box();
        shape->bounding_box();
        shape->to_screen(query);
        // Resetting comes last in a round, so the next one starts from an emptied shape, an
        // emptied drawer, both or neither.
        if (flag & 32) shape->reset();
        if (flag & 64) drawer->clear();
    }
    // The shape is kept past the drawer and asked once more, which shows whether it still relies
    // on a drawer that is gone.
    drawer.reset();
    shape->contains({1, 1});
    return 0;
}
