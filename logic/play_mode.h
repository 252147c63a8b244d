// Each play mode in one place: one record per mode (logic/play_mode.cpp)
// lists what the mode supplies to the level and to the screen around it:
// its name in the level file, the task chooser (the kind of necessary
// objects), the tasks list's title, the click rule, what an entry of the
// tasks list and of the bonus task shows, whether the level shows two
// pictures, and the tutor's lesson. The level's play_params choose the
// record once (PlayParams::kind()); the rules, the HUD and the renderers ask
// the record, never the mode's number. Adding a mode is one value of
// PlayMode and one record.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::logic {

class NecessaryObjects;

enum PlayMode : std::int32_t {
    none = -1,
    by_title = 0,
    search_pairs = 1,
    search_differences = 2,
    by_image = 3,
    by_keys = 4,
    play_mode_size = 5,
};

// How a click on the level is judged (logic/play_mode_clicks.h).
enum class ClickRule : std::uint8_t {
    objects,      // the objects under the cursor are looked at
    pairs,        // PairsClicks: select one, take it with its pair
    differences,  // DifferencesClicks: the point of the other picture
};

// What one entry of the tasks list (and of the bonus task) names.
enum class TaskEntry : std::uint8_t {
    none,              // nothing: no mode
    title,             // the object's title (TasksListTitles)
    pair,              // the pair's title, or the pairs left (TasksListPairs)
    differences_left,  // the differences left (TasksListDifferences)
    image,             // the object's picture (TasksListImages)
    group,             // the group's name and count (TasksListGroups)
};

struct PlayModeKind {
    PlayMode mode;
    // The text of "/@play_mode" in the level file ("none" and
    // "play_mode_size" for the two records that are no mode).
    const char* name;
    // The tasks list's title key when the level names none; empty for none.
    const char* tasks_list_title_key;
    ClickRule click_rule;
    TaskEntry task_entry;
    // The level shows two pictures side by side (windows 0 and 1): the
    // frame over them, the differences cursor, no scaling completion screen
    // and no object in a window of its own.
    bool two_pictures;
    // The word of the tutor's tasks-list lesson ("menu/tutor/<word>");
    // empty for none.
    const char* lesson_word;
    // The task chooser: the kind of necessary objects of the mode, reading
    // the mode's own attributes of the play_params element at `path`; null
    // for none.
    boost::shared_ptr<NecessaryObjects> (*make_necessary_objects)(const kiln::XmlReader& reader,
                                                                    const std::string& path);

    bool is_mode() const { return mode >= 0 && mode < play_mode_size; }
};

// The record of the mode; any number that is no mode gets the record of
// none (play_mode_size its own, named so).
const PlayModeKind& play_mode_kind(PlayMode mode);

// "by_title", "search_pairs", "search_differences", "by_image", "by_keys",
// compared byte for byte; any other text raises "Wrong play_mode: <text>".
PlayMode play_mode_from_str(const std::string& text);

}  // namespace tovik::game::logic
