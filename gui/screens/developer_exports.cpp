/*
 * Writes an HTML page that lists the game objects with their titles and pictures, and offers the
 * image writer it uses for that. The export first reads the campaign's level objects, then walks
 * the presentations, makes a JPEG where none exists yet and adds a block to the page for each
 * object that passes the checks. The same pass collects the entries it returns, so page and result
 * agree. Images are written to a temporary file, synced and renamed, so a failed write leaves the
 * old file in place.
 */
#include "gui/screens/developer_exports.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Core/campaign_base.h"
#include "Core/level_action_descriptor.h"
#include "Core/objs_data_reader.h"
#include "framework/foundation/image_lib.h"
#include "gui/base/level_info.h"
#include "platform/paths.h"
#include "platform/save_fault.h"
#include "platform/text.h"
#include "tovik/directory.h"
#include "tovik/exception.h"
#include "tovik/kiln/skin.h"
#include "tovik/replace_file.h"

namespace tovik::game::gui {

namespace {

constexpr const char* items_page_file = "items.html";
// The page's img tags spell this folder out again, so a change here must be made there too.
constexpr const char* items_images_folder = "./images/";

// The picture's file name without a four-character extension ("x.png"
// gives "x"; "x.jpeg" and "x" stay whole).
std::string items_image_name(const std::string& file_name) {
    // Only the dot four characters from the end counts. The name ".png" becomes empty, which
    // safe_export_name then refuses.
    if (file_name.size() >= 4 && file_name[file_name.size() - 4] == '.') return file_name.substr(0, file_name.size() - 4);
    return file_name;
}

// Every level's own objects, so that they are listed too.
void read_campaign_objects(core::ObjsDataReader& objects, const core::CampaignBase& campaign) {
    for (const core::LevelId& id : campaign.level_list()) {
        for (const core::LevelActionDescriptor& action : campaign.level(id).actions) {
            // The type is checked before the data is read as game data; other actions name no
            // level file here.
            if (action.type != core::LevelActionDescriptor::type_game) continue;
            if (const auto* game = action.data_as<core::LevelActionData_Game>())
                objects.read_level_objs(level_file_of(LevelInfo(game->fname)));
        }
    }
}

// "./images/<image name>.jpg": written once from the object picture.
bool ensure_items_picture(const std::string& jpeg_path, const std::string& source_path) {
    // An existing JPEG is kept even if the source picture has changed; it must be deleted to be
    // made anew.
    if (platform::path_exists(jpeg_path)) return true;
    const ImageLib::ImagePtr picture = ImageLib::image(source_path, false);
    if (!picture) return false;
    // write_image_replacing does not create folders, so the folder has to exist before it is
    // called.
    create_directories_for_file(jpeg_path);
    const bool ok = write_image_replacing(jpeg_path, *picture, ExportImageFormat::jpeg);
    expect(ok, "ok");
    // The answer depends on the file being there, not on the write's result, which is only
    // reported above.
    return platform::path_exists(jpeg_path);
}

}  // namespace

bool safe_export_name(std::string_view name) {
    // Two dots are refused anywhere, so "a..b" fails as well as "..", while "a.b" passes.
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

bool write_image_replacing(const std::string& path, const ImageLib::Image& image, ExportImageFormat format) {
    const std::string target = platform::resolve_path(path);
    // For the resolved path "/a/b/x.jpg" the folder is "/a/b/", the name "x.jpg" and the temporary
    // file "/a/b/.x.jpg.part". It lies in the same folder because a rename cannot move a file
    // across file systems. A path ending in a slash has no name and is refused.
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return false;
    // The writers take program paths; the temporary name is plain ASCII
    // beside the target, and the target is already resolved.
    const std::string temp = folder + "." + name + ".part";
    const std::string temp_program_path = platform::narrow_path(temp);
    const bool written = format == ExportImageFormat::png ? ImageLib::write_png_image(temp_program_path, image)
                                                          : ImageLib::write_jpeg_image(temp_program_path, image);
    // On disk before it takes the old file's place, as every save.
    bool ok = written;
    if (ok) {
        // The image writer has closed its file by now, so it is opened again just to sync it.
        // Renaming unsynced data could leave an incomplete file under the final name after a
        // crash.
        const int fd = ::open(temp.c_str(), O_RDONLY);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (ok) platform::save_fault_point(temp, target);
    // The rename replaces the old file in one step, so a reader finds either the old picture or
    // the whole new one.
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return true;
    // Reached after a failed write, sync or rename, so no partial file is left beside the target.
    std::remove(temp.c_str());
    return false;
}

std::vector<ItemsReportEntry> export_items_html(core::ObjsDataReader& objects, const core::CampaignBase* campaign) {
    return export_items_html(objects, campaign, kiln::skin());
}

std::vector<ItemsReportEntry> export_items_html(core::ObjsDataReader& objects, const core::CampaignBase* campaign,
                                                const kiln::Skin& texts) {
    // Must come before the loop, which would otherwise miss objects that only levels define.
    // Without a campaign just the objects already read are listed.
    if (campaign) read_campaign_objects(objects, *campaign);
    std::vector<ItemsReportEntry> entries;
    std::string page = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<BODY>\n";
    for (const auto& [name, presentation] : objects.data()->presentations) {
        const std::string key = "menu/objs/" + name;
        // An object without a presentation or without a title text is left out silently.
        if (!presentation || !texts.text_exist(key)) continue;
        ItemsReportEntry entry;
        entry.presentation_name = name;
        entry.title = texts.text(key);
        if (texts.text_exist(key + "/pair")) entry.pair_title = texts.text(key + "/pair");
        entry.image_name = items_image_name(presentation->file_name);
        entry.image_source_path = core::ObjsDataReader::objects_images_folder() + "/" + entry.image_name;
        // Checked before the name becomes part of a path. Leaving the loop here or below drops the
        // entry before anything reaches the page.
        if (!expect(safe_export_name(entry.image_name), "safe_export_name(image_name)")) continue;
        const std::string jpeg_path = items_images_folder + entry.image_name + ".jpg";
        if (!ensure_items_picture(jpeg_path, entry.image_source_path)) continue;
        // The page declares UTF-8. Keys and image names are in code page 1251 and the titles are
        // decoded text, hence the two different conversions.
        page += "Language file path: " + platform::cp1251_to_utf8(key) + "<BR>\n";
        page += "Title: " + platform::utf8_encode(entry.title) + "<BR>\n";
        page += "Pair title: " + platform::utf8_encode(entry.pair_title) + "<BR>\n";
        page += "<img src=\"./images/" + platform::cp1251_to_utf8(entry.image_name) + ".jpg\">\n";
        page += "<BR>\n";
        entries.push_back(std::move(entry));
    }
    page += "</BODY>\n";
    std::string error;
    // A failed page write is only reported; the caller still gets the entries, and pictures
    // already written stay.
    if (!write_file_replacing(items_page_file, page, &error))
        begin_expect() << "items page not written: " << error << end_line;
    return entries;
}

}  // namespace tovik::game::gui
