// The two tables of stored results: the ten best game scores of all players
// (with their clearing) and the ten best scores of one level. Rows are a
// name spot and a score spot each, laid out from the first row's positions
// of <skin path>/name and /score, one "offset" further per row; fonts from
// their "font" nodes, colours from the columns.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "gui/screens/basic_screen.h"
#include "tovik/interned_string.h"

namespace tovik::kiln {
class ImageTextPushButton;
class PushScreenEffect;
class StringSpot;
}  // namespace tovik::kiln

namespace tovik::game::gui {

// The rows of a records table and their drawing.
class RecordsTable {
public:
    explicit RecordsTable(std::string skin_path) : m_skin_path(std::move(skin_path)) {}

    void clear() { m_rows.clear(); }
    // Reads the first positions and the steps (once per fill).
    void start();
    // A name and a score at the current row; the row then moves on.
    void add(const std::wstring& name, int score);
    void draw(Kiln::Graphics& g) const;
    // Name and score spots, two per row.
    const std::list<std::shared_ptr<kiln::StringSpot>>& rows() const { return m_rows; }

private:
    std::shared_ptr<kiln::StringSpot> make_spot(const std::string& column, const std::wstring& text,
                                                const math::Point2<int>& at);

    std::string m_skin_path;
    std::list<std::shared_ptr<kiln::StringSpot>> m_rows;
    math::Point2<int> m_name_at{0, 0}, m_name_step{0, 0}, m_score_at{0, 0}, m_score_step{0, 0};
};

class BestResultsScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/best-results";

    explicit BestResultsScreen(ScreenSystem& system);
    ~BestResultsScreen() override;

    // The playlist, then the table again.
    void on_activated() override;
    void on_back() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;
    kiln::PushScreenEffect* push_screen_effect() override;

    // The session's ten best results; none disables the clear button.
    void fill_table();
    // Clears the stored results and refills the defaults.
    void on_clear_confirmed();
    // The question before the clearing, pushed.
    void on_clear();

    const RecordsTable& table() const { return m_table; }
    kiln::ImageTextPushButton& cancel_button() const { return *m_cancel; }
    kiln::ImageTextPushButton& clear_button() const { return *m_clear; }

private:
    std::unique_ptr<kiln::ImageTextPushButton> m_cancel;
    std::unique_ptr<kiln::ImageTextPushButton> m_clear;
    RecordsTable m_table;
    std::unique_ptr<kiln::PushScreenEffect> m_push_effect;
};

class LevelRecordsScreen : public BasicScreen {
public:
    static constexpr const char* skin_path = "menu/LevelRecordsScreen";

    LevelRecordsScreen(ScreenSystem& system, const StrDup& level_id);
    ~LevelRecordsScreen() override;

    // The plain activation: the music goes on.
    void on_activated() override;
    void on_back() override;
    void on_screen_control_draw(Kiln::Graphics* g) override;
    kiln::PushScreenEffect* push_screen_effect() override;

    // The level's ten best scores; empty records are left out.
    void fill_table();

    const StrDup& level_id() const { return m_level_id; }
    const RecordsTable& table() const { return m_table; }
    kiln::ImageTextPushButton& ok_button() const { return *m_ok; }

private:
    std::unique_ptr<kiln::ImageTextPushButton> m_ok;
    StrDup m_level_id;
    RecordsTable m_table;
    std::unique_ptr<kiln::PushScreenEffect> m_push_effect;
};

}  // namespace tovik::game::gui
