// Developer exports for the people who prepare the game's content, written
// relative to the working folder (the program's folder):
//   "items.html": every object picture that has a localised title, with its
//   title and pair title, the pictures copied as "./images/<name>.jpg";
//   "!contours/<presentation>.png" (gui/play_field/contour_export.h).
//
// Names that come from the data become file names here: one with "..", a
// separator or a drive form is skipped with a soft check, so nothing is
// written outside the working folder. Every file is written to a temporary
// file and renamed over the old one: a failed write is logged and keeps the
// old file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ImageLib {
class Image;
}

namespace tovik::kiln {
class Skin;
}

namespace tovik::game::core {
class CampaignBase;
class ObjsDataReader;
}  // namespace tovik::game::core

namespace tovik::game::gui {

// One listed picture of the items page.
struct ItemsReportEntry {
    std::string presentation_name;
    std::wstring title;
    std::wstring pair_title;
    std::string image_name;
    std::string image_source_path;
    friend bool operator==(const ItemsReportEntry&, const ItemsReportEntry&) = default;
};

// The items page, "items.html", UTF-8 with a charset line. First the
// objects of every hidden-object game action of the campaign's levels are
// read (when there is a campaign); then, in name order, each presentation
// whose "menu/objs/" + name text exists: its picture copied once to
// "./images/<image name>.jpg" (the image name is the picture's file name
// without a four-character extension), and when that file exists, its
// lines on the page. Returns the listed entries. `texts` is the skin whose
// text table gives the titles (the language skin by default).
std::vector<ItemsReportEntry> export_items_html(core::ObjsDataReader& objects, const core::CampaignBase* campaign);
std::vector<ItemsReportEntry> export_items_html(core::ObjsDataReader& objects, const core::CampaignBase* campaign,
                                                const kiln::Skin& texts);

// A name from the data that may become part of a file name: not empty, no
// "..", no "/" or "\", no ":" (drive forms).
bool safe_export_name(std::string_view name);

// Writes the picture as PNG or JPEG to a temporary file beside `path` and
// renames it over `path` once it is on disk (the save fault hook of
// platform/save_fault.h runs just before); false (and no temporary file
// left) when anything fails, the old file then unchanged.
enum class ExportImageFormat { png, jpeg };
bool write_image_replacing(const std::string& path, const ImageLib::Image& image, ExportImageFormat format);

}  // namespace tovik::game::gui
