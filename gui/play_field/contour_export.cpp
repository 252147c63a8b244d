/*
 * Writes PNG sheets that set an object's picture beside the contour picture made for it. For each
 * place flagged for export, the exporter finds the object's description, gets both pictures by
 * presentation name, has them drawn on one sheet, then copies the sheet's pixels into the writer's
 * image and saves it. A place that fails a check on the way is skipped and the loop goes on, so
 * one bad object doesn't stop the rest.
 */
#include "gui/play_field/contour_export.h"

#include <algorithm>
#include <string>

#include "Core/objs_data_reader.h"
#include "framework/foundation/image_lib.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "gui/play_field/interface.h"
#include "gui/screens/developer_exports.h"
#include "logic/level_marking.h"
#include "logic/place.h"
#include "tovik/directory.h"
#include "tovik/exception.h"

namespace tovik::game::gui {

namespace {

constexpr int contour_sheet_gap = 50;

// The 32-bit pixels as the image writers take them.
void contour_sheet_pixels(Kiln::MemoryImage& image, ImageLib::Image& out) {
    out.width = image.get_width();
    out.height = image.get_height();
    const std::size_t count = std::size_t(out.width) * std::size_t(out.height);
    // The array starts zeroed, so when the image hands out no pixels the result is blank but still
    // matches its width and height. With a zero count the pixels aren't asked for at all.
    out.pixels = std::make_unique<std::uint32_t[]>(count);
    if (const std::uint32_t* pixels = count ? image.pixels() : nullptr) std::copy(pixels, pixels + count, out.pixels.get());
}

}  // namespace

std::shared_ptr<Kiln::MemoryImage> contour_sheet(Kiln::MemoryImage& picture, Kiln::MemoryImage& contour) {
    const int pw = picture.get_width(), ph = picture.get_height();
    const int cw = contour.get_width(), ch = contour.get_height();
    const int height = std::max(ph, ch);
    auto sheet = std::make_shared<Kiln::MemoryImage>();
    sheet->allocate(pw + cw + contour_sheet_gap, height);
    sheet->clear();
    Kiln::Graphics g(sheet.get());
    // The shorter picture is centred: with heights 100 and 140 the sheet is 140 high, this picture
    // starts at y = 20 and the contour at y = 0.
    g.draw_image(&picture, 0, (height - ph) / 2);
    g.draw_image(&contour, pw + contour_sheet_gap, (height - ch) / 2);
    sheet->bits_changed();
    return sheet;
}

int export_object_contours(const logic::LevelMarking& marking, Interface& interface, core::ObjsDataReader& objects) {
    int written = 0;
    const auto& descriptions = objects.data()->objects;
    for (const logic::Place& place : marking.places()) {
        if (!place.m_edit_flag_1) continue;
        const auto description = descriptions.find(place.obj_name());
        if (!expect(description != descriptions.end() && description->second,
                    "obj_data_it != objs_data_reader.data()->objs.end()"))
            continue;
        const std::string name = description->second->presentation_name();
        if (!expect(safe_export_name(name), "safe_export_name(presentation_name)")) continue;
        float angle = 0.0f;
        bool mirror_x = false, mirror_y = false;
        // Only the first position counts; a place without positions is exported unturned and
        // unmirrored. These values shape the contour alone, as the picture beside it is fetched by
        // name only.
        if (!place.m_positions.empty()) {
            const logic::ObjDrawingParams& params = place.m_positions.front().m_params;
            angle = params.m_angle;
            mirror_x = params.m_mirror_x;
            mirror_y = params.m_mirror_y;
        }
        const std::shared_ptr<Kiln::MemoryImage> picture = objects.object_image(name);
        const std::shared_ptr<Kiln::MemoryImage> contour = interface.task_contour_image(name, angle, mirror_x, mirror_y);
        if (!expect(picture && contour, "picture && contour")) continue;
        const std::shared_ptr<Kiln::MemoryImage> sheet = contour_sheet(*picture, *contour);
        // The path depends on the presentation name alone, so places that share a presentation
        // write to the same file, the later one replacing the earlier.
        const std::string path = "!contours/" + name + ".png";
        create_directories_for_file(path);
        ImageLib::Image pixels;
        contour_sheet_pixels(*sheet, pixels);
        const bool saved = write_image_replacing(path, pixels, ExportImageFormat::png);
        if (expect(saved, "saved")) ++written;
    }
    return written;
}

}  // namespace tovik::game::gui
