// The story of the campaign: quests of sub-quests, each sub-quest a dialog
// (phrases and questions; an answer may open a sub-dialog) and a list of
// actions, read from "dialogs.xml" and overlaid with the localised texts of
// the language's text table. Actions and conditions change and read the
// model itself (quest status and detail, a sub-quest's opened flag); what
// the library does not know goes to a QuestsEvents object.
//
// dialogs.xml: the top-level element "quests"; each child is a quest named
// by its tag ("header", "enabled_sub_quests" a list split by split_names),
// with "enable_condition" (each child a condition) and "sub_quests" (each
// child a sub-quest named by its tag, with "holder", "header", a "dialog"
// and "actions"). A dialog holds "phrase" and "question" (talker, text); a
// question holds "answer" elements (text; "active_if", "dialog",
// "actions"). Sub-dialogs deeper than max_dialog_depth are not read.
//
// Localised keys below a prefix: prefix/quests/<quest>@header,
// .../sub_quests/<sub>@header, the sub-quest's dialog at .../<sub>/dialog:
// phrase n (1-based among all entries) at dialog/phrase_<n>@text, every
// question at dialog/question@text, answer n at dialog/question/answer_<n>
// @text; an answer's sub-dialog path is the answer's own path.
//
// Narrow texts (names, talkers, element attributes) are Windows-1251;
// displayed texts are wide.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovik::kiln::quests {

class Dialog;
class Quest;
class Question;
class QuestDialogAnswer;
class Quests;
class SubQuest;

// Sub-dialogs nested deeper than this are left out when reading.
inline constexpr int max_dialog_depth = 64;

// An action or a condition: its tag and its attributes.
class QuestElement {
public:
    QuestElement() = default;
    explicit QuestElement(std::string element_name) : name(std::move(element_name)) {}

    // True and the value copied when the attribute exists; false (out
    // untouched) otherwise.
    bool attribute(const std::string& attribute_name, std::string& out) const;

    std::string name;
    std::map<std::string, std::string> attributes;
};

// What the quests ask of the game. The defaults do nothing, and unknown
// conditions are false.
class QuestsEvents {
public:
    virtual ~QuestsEvents() = default;
    virtual void enable_sub_quest(SubQuest& sub_quest) { (void)sub_quest; }
    virtual void disable_sub_quest(SubQuest& sub_quest) { (void)sub_quest; }
    virtual void on_unknown_action(const QuestElement& action) { (void)action; }
    virtual bool check_unknown_condition(const QuestElement& condition) {
        (void)condition;
        return false;
    }
};

class Phrase;

// What a dialog asks of the page that shows it.
class QuestDialogEvents {
public:
    virtual ~QuestDialogEvents() = default;
    virtual void fill_phrase(Phrase& phrase) { (void)phrase; }
    virtual void fill_question(Question& question) { (void)question; }
};

class Phrase {
public:
    std::string talker;
    std::wstring text;
};

class QuestDialogAnswer {
public:
    explicit QuestDialogAnswer(Question* owner) : m_owner(owner) {}

    Question* owner() const { return m_owner; }
    // Every active-if condition holds (checked by the quest that owns the
    // answer's sub-quest; the others by the events object).
    bool is_active(QuestsEvents& events) const;
    // The answer's actions in the context of the sub-quest that owns its
    // question.
    void run_actions(QuestsEvents& events) const;

    std::wstring text;
    std::shared_ptr<Dialog> dialog;
    std::vector<QuestElement> actions;
    std::vector<QuestElement> active_if;

private:
    Question* m_owner;
};

class Question {
public:
    explicit Question(SubQuest* owner) : m_owner(owner) {}

    SubQuest* owner() const { return m_owner; }
    // The answer's position, looking from the last one back; -1 when absent.
    int index_of(const QuestDialogAnswer* answer) const;

    std::string talker;
    std::wstring text;
    std::vector<std::shared_ptr<QuestDialogAnswer>> answers;

private:
    SubQuest* m_owner;
};

class Dialog {
public:
    struct Entry {
        std::shared_ptr<Phrase> phrase;
        std::shared_ptr<Question> question;
    };

    int size() const { return static_cast<int>(m_entries.size()); }
    // The entry's phrase or question, null for the other kind; an index at
    // or past the size raises std::out_of_range("vector").
    Phrase* phrase_at(int index) const;
    Question* question_at(int index) const;
    // fill_phrase or fill_question of the entry; nothing out of range.
    void visit(QuestDialogEvents& events, int index) const;

    std::vector<Entry>& entries() { return m_entries; }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

class SubQuest {
public:
    SubQuest(Quest* owner, std::string sub_quest_name) : name(std::move(sub_quest_name)), m_owner(owner) {}

    Quest* owner() const { return m_owner; }
    // One action in this sub-quest's context; false when the action is not
    // one the library knows.
    bool execute_action(QuestsEvents& events, const QuestElement& action);
    // Every action in order; unknown ones go to on_unknown_action.
    void run_actions(QuestsEvents& events);

    std::string name;
    std::wstring header;
    std::string holder;
    std::uint8_t opened = 0;
    std::shared_ptr<Dialog> dialog;
    std::vector<QuestElement> actions;

private:
    Quest* m_owner;
};

enum QuestStatus : int { quest_status_none = 0, quest_status_done = 1 };

class Quest {
public:
    using SubQuests = std::map<std::string, std::shared_ptr<SubQuest>>;

    Quest(Quests* owner, std::string quest_name) : name(std::move(quest_name)), m_owner(owner) {}

    Quests* owner() const { return m_owner; }
    SubQuest* sub_quest(const std::string& sub_quest_name) const;
    void set_status(int value) { status = value; }
    void set_detail(const std::wstring& text) { detail = text; }
    // Every earlier occurrence leaves both lists; the name goes to the end
    // of both.
    void add_enabled_sub_quest(const std::string& sub_quest_name);
    // The status; the open list too when both enabled lists are equal.
    void take_over(const Quest& old);
    // True for a "quest_status" condition (its value in `out`); false for
    // any other. A quest_status that names no known quest or status, or
    // lacks an attribute, is false.
    bool check_condition(const QuestElement& condition, bool& out) const;

    std::string name;
    std::wstring header;
    std::wstring detail;
    int status = quest_status_none;
    std::vector<QuestElement> enable_conditions;
    SubQuests sub_quests;
    std::vector<std::string> enabled_sub_quests;
    std::vector<std::string> open_sub_quests;

private:
    Quests* m_owner;
};

class Quests {
public:
    using Map = std::map<std::string, std::shared_ptr<Quest>>;

    Quests() = default;
    Quests(const Quests&) = delete;
    Quests& operator=(const Quests&) = delete;

    // Reads the file into the collection; a file that cannot be read or
    // has no "quests" element changes nothing.
    void load(const std::string& file_path);
    Quest* find(const std::string& name) const;
    const Map& quests() const { return m_quests; }
    void clear() { m_quests.clear(); }

private:
    Map m_quests;
};

// The names of a ";" list: blanks (codes 0 to 32) after each ";" are
// skipped; a final ";" gives no last name.
std::vector<std::string> split_names(const std::string& text);

// Overlays the localised texts of the text table file under the prefix;
// false (nothing changed) when the file cannot be read.
bool apply_quest_texts(const std::string& text_file, const std::string& prefix, Quests& quests);

}  // namespace tovik::kiln::quests
