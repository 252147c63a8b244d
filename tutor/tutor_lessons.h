// The play field's lessons. Kind ids index the player's lesson records:
// 0 bad clicks, 1-4 the tasks list of play modes 0-3, 10 ghost, 19 fouls
// ghosts, 11 tip, 12 dynamic object, 13 compound object (never shown), 14-16
// candlestick, candle and match, 17 lighting object (never shown), 18 time,
// 20 fairy, 21 score, 23 bonus task. A lesson counts as taught (a) just
// before its tooltip is built, (b) when its tooltip is closed, (c) when the
// player used the feature (every close until then schedules a reminder), or
// (d) after a number of showings (the tip).
#pragma once

#include <boost/weak_ptr.hpp>
#include <string>

#include "tutor/tutor_lesson.h"
#include "tutor/tutor_tooltip.h"

namespace tovik::game::logic {
class DynamicObj;
class MaterialObj;
}  // namespace tovik::game::logic

namespace tovik::game::gui {
class FairyRenderer;
}

namespace tovik::game {

namespace lesson_kind {
inline constexpr int bad_clicks = 0;
inline constexpr int gears = 6;  // 6-9 the mini-games: gears, shifter, puzzle, pipes
inline constexpr int pipe = 9;
inline constexpr int tasks_list_first = 1;  // + play mode
inline constexpr int ghost = 10;
inline constexpr int tip = 11;
inline constexpr int dyn_obj = 12;
inline constexpr int compound_obj = 13;
inline constexpr int candlestick = 14;
inline constexpr int candle = 15;
inline constexpr int match = 16;
inline constexpr int lighting_obj = 17;
inline constexpr int time = 18;
inline constexpr int ghosts = 19;
inline constexpr int fairy = 20;
inline constexpr int score = 21;
inline constexpr int trophy_room = 22;
inline constexpr int bonus_task = 23;
}  // namespace lesson_kind

// Where a HUD lesson's region comes from: the common skin's node "position"
// and the mask file of the language skin.
struct HudRegionSource {
    std::string node;
    std::string mask_file;
};
// The region read from the skins; a missing position gives (0, 0), a mask
// that does not load gives none.
gui::RegionWithoutDark read_hud_region(const HudRegionSource& source);

class TutorLesson_BadClicks : public TutorLesson {
public:
    TutorLesson_BadClicks() : TutorLesson(lesson_kind::bad_clicks) {}
    bool can_teach() const override { return true; }
    TutorTooltips create_tooltips() override;
    // False while pending with the meter at the threshold: the click is not
    // counted, so that the foul waits for the lesson.
    bool allows_bad_click() const;
};

class TutorLesson_TasksList : public TutorLesson {
public:
    explicit TutorLesson_TasksList(int kind) : TutorLesson(kind) {}
    void connect_actions() override;
    TutorTooltips create_tooltips() override;
    int play_mode() const { return kind() - lesson_kind::tasks_list_first; }
    float next_time() const { return m_next_time; }
    // "search_by_title", "search_pairs", "search_differences",
    // "search_by_image", "search_by_keys"; empty for another mode.
    static std::string mode_word(int mode);

private:
    void schedule_reminder();
    float m_next_time = 0.0f;
};

class TutorLesson_Ghost : public TutorLesson {
public:
    TutorLesson_Ghost() : TutorLesson(lesson_kind::ghost) {}
    bool can_teach() const override { return true; }
    void connect_actions() override;
    TutorTooltips create_tooltips() override;

private:
    bool m_ghost_seen = false;
};

class TutorLesson_Ghosts : public TutorLesson {
public:
    TutorLesson_Ghosts() : TutorLesson(lesson_kind::ghosts) {}
    bool can_teach() const override;
    TutorTooltips create_tooltips() override;
};

class TutorLesson_Tip : public TutorLesson {
public:
    TutorLesson_Tip() : TutorLesson(lesson_kind::tip) {}
    void connect_actions() override;
    TutorTooltips create_tooltips() override;
    float next_time() const { return m_next_time; }

private:
    void schedule_reminder();
    float m_next_time = 0.0f;
};

class TutorLesson_DynObj : public TutorLesson {
public:
    TutorLesson_DynObj() : TutorLesson(lesson_kind::dyn_obj) {}
    void connect_actions() override;
    TutorTooltips create_tooltips() override;
    const boost::weak_ptr<logic::DynamicObj>& object() const { return m_obj; }

private:
    void on_objects_created();
    void schedule_reminder();
    boost::weak_ptr<logic::DynamicObj> m_obj;
    float m_next_time = 0.0f;
};

// Kept as placeholders: created and attached, never shown or taught.
class TutorLesson_CompoundObj : public TutorLesson {
public:
    TutorLesson_CompoundObj() : TutorLesson(lesson_kind::compound_obj) {}
    TutorTooltips create_tooltips() override { return {}; }
};

class TutorLesson_LightingObj : public TutorLesson {
public:
    TutorLesson_LightingObj() : TutorLesson(lesson_kind::lighting_obj) {}
    TutorTooltips create_tooltips() override { return {}; }
};

// The candlestick (14), candle (15) and match (16): the special objects of
// the objects data (Game::special_obj_names).
class TutorLesson_Obj : public TutorLesson {
public:
    explicit TutorLesson_Obj(int kind) : TutorLesson(kind) {}
    void connect_actions() override;
    TutorTooltips create_tooltips() override;
    const std::string& object_name() const { return m_name; }
    const std::wstring& text() const { return m_text; }
    const boost::weak_ptr<logic::MaterialObj>& object() const { return m_obj; }

private:
    void on_objects_created();
    void schedule_reminder();
    boost::weak_ptr<logic::MaterialObj> m_obj;
    std::string m_name;
    std::wstring m_text;
    float m_next_time = 0.0f;
    // Set while a compound change closes the tooltips: no reminder then.
    bool m_closing_silently = false;
};

class TutorLesson_Time : public TutorLesson {
public:
    TutorLesson_Time() : TutorLesson(lesson_kind::time) {}
    bool can_teach() const override;
    TutorTooltips create_tooltips() override;
};

class TutorLesson_Fairy : public TutorLesson {
public:
    TutorLesson_Fairy() : TutorLesson(lesson_kind::fairy) {}
    bool can_teach() const override { return true; }
    void connect_actions() override;
    TutorTooltips create_tooltips() override;

private:
    boost::weak_ptr<gui::FairyRenderer> m_fairy;
};

class TutorLesson_Score : public TutorLesson {
public:
    // Reads "time_to_teach" of the common skin's "menu/tutor/TutorLesson_Score"
    // (raising the skin's error without it).
    TutorLesson_Score();
    TutorTooltips create_tooltips() override;
    float time_to_teach() const { return m_time_to_teach; }

private:
    float m_time_to_teach;
};

class TutorLesson_BonusTask : public TutorLesson {
public:
    TutorLesson_BonusTask() : TutorLesson(lesson_kind::bonus_task) {}
    TutorTooltips create_tooltips() override;
};

// Kinds 6-9: how to play the host's game. Shown while a game of its type
// runs, taught by any event of the game (actions 18-22); each close until
// then schedules a reminder.
class TutorLesson_MiniGame : public TutorLesson {
public:
    explicit TutorLesson_MiniGame(int kind);
    // "gears", "shifter", "puzzle", "pipe" for kinds 6-9; else empty.
    static std::string type_word(int kind);
    const std::string& type() const { return m_type; }
    void connect_actions() override;
    TutorTooltips create_tooltips() override;

private:
    bool game_is_mine() const;
    float elapsed() const;
    void schedule_reminder();

    std::string m_type;
    float m_next_time = 0.0f;
};

// Kind 22: what the trophy room is for, shown as soon as the hub shows,
// until the player closes it once. It holds a pause, which pauses nothing
// in the room.
class TutorLesson_TrophyRoom : public TutorLesson {
public:
    TutorLesson_TrophyRoom() : TutorLesson(lesson_kind::trophy_room) {}
    TutorTooltips create_tooltips() override;
};

}  // namespace tovik::game
