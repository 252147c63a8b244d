/*
 * Holds one table of play modes and finds records in it by number or by name. A playable record
 * carries the function that makes that mode's NecessaryObjects, so text leads to a mode, the mode
 * to its record and the record to the task object. The records of none and play_mode_size have a
 * null function, so it must be tested before a call.
 */
#include "logic/play_mode.h"

#include <boost/make_shared.hpp>
#include <iterator>

#include "logic/necessary_objects_differences.h"
#include "logic/necessary_objects_images.h"
#include "logic/necessary_objects_keys.h"
#include "logic/necessary_objects_pairs.h"
#include "logic/necessary_objects_titles.h"
#include "logic/play_params.h"
#include "tovik/exception.h"
#include "tovik/xml_reader.h"

namespace tovik::game::logic {

namespace {

boost::shared_ptr<NecessaryObjects> make_titles(const kiln::XmlReader&, const std::string&) {
    return boost::make_shared<NecessaryObjectsTitles>();
}

// The makers share one signature so that the table can hold them; this one reads the task_mode
// attribute at path, while the titles maker ignores both arguments.
boost::shared_ptr<NecessaryObjects> make_pairs(const kiln::XmlReader& reader, const std::string& path) {
    return boost::make_shared<NecessaryObjectsPairs>(
        search_pairs_task_mode_from_str(reader.get_string(path + "/@task_mode")));
}

boost::shared_ptr<NecessaryObjects> make_differences(const kiln::XmlReader&, const std::string&) {
    return boost::make_shared<NecessaryObjectsDifferences>();
}

boost::shared_ptr<NecessaryObjects> make_images(const kiln::XmlReader& reader, const std::string& path) {
    return boost::make_shared<NecessaryObjectsImages>(image_type_from_str(reader.get_string(path + "/@image_type")));
}

boost::shared_ptr<NecessaryObjects> make_keys(const kiln::XmlReader&, const std::string&) {
    return boost::make_shared<NecessaryObjectsKeys>();
}

// Indexed by mode + 1: none first, play_mode_size last.
constexpr PlayModeKind g_kinds[] = {
    {none, "none", "", ClickRule::objects, TaskEntry::none, false, "", nullptr},
    {by_title, "by_title", "", ClickRule::objects, TaskEntry::title, false, "search_by_title", make_titles},
    {search_pairs, "search_pairs", "menu/tasks_lists/pairs", ClickRule::pairs, TaskEntry::pair, false,
     "search_pairs", make_pairs},
    {search_differences, "search_differences", "menu/tasks_lists/differences", ClickRule::differences,
     TaskEntry::differences_left, true, "search_differences", make_differences},
    {by_image, "by_image", "", ClickRule::objects, TaskEntry::image, false, "search_by_image", make_images},
    {by_keys, "by_keys", "", ClickRule::objects, TaskEntry::group, false, "search_by_keys", make_keys},
    {play_mode_size, "play_mode_size", "", ClickRule::objects, TaskEntry::none, false, "", nullptr},
};

// Only the number of records is checked, not their order: two swapped rows would compile and
// answer for each other's mode.
static_assert(std::size(g_kinds) == std::size_t(play_mode_size) + 2, "one record per mode, none and play_mode_size");

}  // namespace

const PlayModeKind& play_mode_kind(PlayMode mode) {
    // Widened before 1 is added, so a large mode value cannot overflow. Mode -1 gives index 0, and
    // a value outside the table gets the record of none.
    const auto index = static_cast<std::int64_t>(mode) + 1;
    if (index < 0 || index >= static_cast<std::int64_t>(std::size(g_kinds))) return g_kinds[0];
    return g_kinds[index];
}

PlayMode play_mode_from_str(const std::string& text) {
    // A record whose is_mode is false is skipped even when its name matches; a text left without a
    // match throws.
    for (const PlayModeKind& kind : g_kinds)
        if (kind.is_mode() && text == kind.name) return kind.mode;
    throw_runtime_error(SourceLocation{"logic/PlayMode", __LINE__, "tovik::game::logic::play_mode_from_str"},
                        "Wrong play_mode: " + text);
}

}  // namespace tovik::game::logic
