// The story quests: the reader of dialogs.xml, the localised texts, the
// actions and the conditions.
#include "tovik/kiln/quests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using namespace tovik::kiln::quests;

// Holds one full quest and one empty one. The text starts right after the opening bracket, because
// an XML declaration must be the first thing in a document. The main dialog mixes two questions, a
// phrase and an unknown element, and one answer carries a condition, a dialog of its own and an
// action.
const char* const fixture = R"(<?xml version="1.0" encoding="windows-1251"?>
<quests>
  <q header="Main" enabled_sub_quests="intro;outro">
    <enable_condition><always/></enable_condition>
    <sub_quests>
      <intro holder="anna" header="Intro">
        <dialog>
          <question talker="bob" text="Q?">
            <answer text="A0"/>
            <answer text="A1">
              <active_if><quest_status name="q" status="none"/></active_if>
              <dialog><phrase talker="anna" text="deep"/></dialog>
              <actions><set_quest_status status="done"/></actions>
            </answer>
          </question>
          <phrase talker="anna" text="Hello"/>
          <question talker="bob" text="Q2?"><answer text="B0"/></question>
          <unknown/>
        </dialog>
        <actions><next_sub_quest name="outro"/><custom_action x="1"/></actions>
      </intro>
      <outro/>
    </sub_quests>
  </q>
  <side/>
</quests>
)";

// The quests object lives through the whole test, so a second load reads over the model left by
// the first. Pointers into the model are therefore looked up again after each load.
struct Fixture : ::testing::Test {
    kiln_test::TempDir dir;
    Quests quests;
    void load(const std::string& text = fixture) {
        kiln_test::write_file(dir.file("dialogs.xml"), text);
        quests.load(dir.file("dialogs.xml"));
    }
};

// Records what the quests ask of the game.
struct Recorder : QuestsEvents {
    std::vector<std::string> calls;
    // The answer given for conditions the quests do not know themselves. A test sets it to true to
    // see which conditions are really passed on.
    bool unknown_condition = false;
    void enable_sub_quest(SubQuest& s) override { calls.push_back("enable " + s.name); }
    void disable_sub_quest(SubQuest& s) override { calls.push_back("disable " + s.name); }
    void on_unknown_action(const QuestElement& a) override { calls.push_back("unknown " + a.name); }
    bool check_unknown_condition(const QuestElement&) override { return unknown_condition; }
};

TEST_F(Fixture, TheFileBecomesQuestsSubQuestsDialogsAndAnswers) {
    load();
    ASSERT_EQ(quests.quests().size(), 2u);
    Quest* q = quests.find("q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->header, L"Main");
    EXPECT_EQ(q->status, quest_status_none);
    EXPECT_EQ(q->enable_conditions.size(), 1u);
    EXPECT_EQ(q->enabled_sub_quests, (std::vector<std::string>{"intro", "outro"}));
    // The open list starts as a copy of the enabled one and then changes on its own.
    EXPECT_EQ(q->open_sub_quests, q->enabled_sub_quests);
    SubQuest* intro = q->sub_quest("intro");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->holder, "anna");
    ASSERT_TRUE(intro->dialog);
    const Dialog& dialog = *intro->dialog;
    ASSERT_EQ(dialog.size(), 3) << "unknown elements are no entries";
    // Phrases and questions share one numbering. Asking for the wrong kind at a valid index gives
    // null, while an index outside the dialog throws.
    EXPECT_EQ(dialog.phrase_at(0), nullptr);
    ASSERT_NE(dialog.question_at(0), nullptr);
    EXPECT_EQ(dialog.phrase_at(1)->talker, "anna");
    EXPECT_EQ(dialog.phrase_at(1)->text, L"Hello");
    EXPECT_THROW(dialog.phrase_at(3), std::out_of_range);
    EXPECT_THROW(dialog.question_at(-1), std::out_of_range);
    const Question& question = *dialog.question_at(0);
    // A question knows the sub-quest it belongs to, which gives its answers the context for their
    // conditions and actions.
    EXPECT_EQ(question.owner(), intro);
    ASSERT_EQ(question.answers.size(), 2u);
    const QuestDialogAnswer& second = *question.answers[1];
    EXPECT_EQ(question.index_of(&second), 1);
    EXPECT_EQ(question.index_of(nullptr), -1);
    EXPECT_EQ(second.active_if.size(), 1u);
    ASSERT_TRUE(second.dialog);
    EXPECT_EQ(second.dialog->phrase_at(0)->text, L"deep");
    EXPECT_EQ(intro->actions.size(), 2u);
    std::string x;
    EXPECT_TRUE(intro->actions[1].attribute("x", x));
    EXPECT_EQ(x, "1");
    // An absent attribute is reported by the return value, so callers can tell it from one that is
    // present but empty.
    EXPECT_FALSE(intro->actions[1].attribute("y", x));
    EXPECT_FALSE(q->sub_quest("outro")->dialog) << "a sub-quest without dialog has none";
    EXPECT_EQ(q->sub_quest("nobody"), nullptr);
}

TEST_F(Fixture, AMissingFileOrOneWithoutQuestsChangesNothing) {
    load();
    quests.load(dir.file("missing.xml"));
    // Well-formed XML, but its root is not "quests". The q inside must not replace the loaded one.
    kiln_test::write_file(dir.file("other.xml"), "<root><q/></root>");
    quests.load(dir.file("other.xml"));
    EXPECT_EQ(quests.quests().size(), 2u);
    EXPECT_NE(quests.find("q")->sub_quest("intro"), nullptr);
}

TEST(SplitNames, CutsAtSemicolonsAndSkipsTheBlanksAfterThem) {
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"a; b;c;", {"a", "b", "c"}},
        {"a;;b", {"a", "", "b"}},
        {" a ;b", {" a ", "b"}},
        {"a;  \t", {"a"}},
        {"", {}},
        {"single", {"single"}},
    };
    // Only blanks after a semicolon are skipped: " a ;b" keeps the blanks around its first name. A
    // final semicolon adds no empty name, while two in a row do.
    for (const auto& c : cases) EXPECT_EQ(split_names(c.text), c.names) << c.text;
}

TEST(Quest, AnEnabledNameAddedAgainMovesToTheEnd) {
    Quest quest(nullptr, "q");
    // The second "a" removes the first before it is appended, so both lists end as b, a without a
    // duplicate.
    for (const char* name : {"a", "b", "a"}) quest.add_enabled_sub_quest(name);
    EXPECT_EQ(quest.enabled_sub_quests, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(quest.open_sub_quests, (std::vector<std::string>{"b", "a"}));
}

TEST_F(Fixture, AQuestReadAgainKeepsTheStatusAndTheOpenListOnlyWithEqualEnabledLists) {
    load();
    Quest* first = quests.find("q");
    first->set_status(quest_status_done);
    // Differs from the enabled list in the file, so the next check can tell a kept open list from
    // a fresh copy.
    first->open_sub_quests = {"outro"};
    // The same file gives equal enabled lists, so both the status and the shortened open list
    // carry over to the newly read quest.
    load();
    EXPECT_EQ(quests.find("q")->status, quest_status_done);
    EXPECT_EQ(quests.find("q")->open_sub_quests, (std::vector<std::string>{"outro"}));
    quests.find("q")->open_sub_quests = {"outro"};
    // Two quests of one name in one file. The first differs from the loaded "intro;outro" and the
    // second from the first, so the open list is read afresh each time, while the status passes
    // through both.
    load(R"(<quests><q enabled_sub_quests="intro"/><q enabled_sub_quests="outro"/></quests>)");
    EXPECT_EQ(quests.find("q")->status, quest_status_done) << "also over a quest of the same file";
    EXPECT_EQ(quests.find("q")->open_sub_quests, (std::vector<std::string>{"outro"}))
        << "read, since the enabled lists differ";
}

TEST_F(Fixture, LocalisedTextsReplaceTheFilesByTheirKeys) {
    load();
    // The keys mirror the quest file with two differences: entries carry their number in the
    // element name, and the phrases of an answer's own dialog stand directly below the answer.
    kiln_test::write_file(dir.file("en.xml"), R"(<menu><dialogs><quests><q header="Main!">
      <sub_quests><intro header="Intro!"><dialog>
        <phrase_2 text="Hello!"/>
        <question text="Question!">
          <answer_1 text="A0!"/>
          <answer_2 text="A1!"><phrase_1 text="deep!"/></answer_2>
        </question>
      </dialog></intro></sub_quests></q></quests></dialogs></menu>)");
    // The second argument is the path of elements leading to the one that holds the quests.
    ASSERT_TRUE(apply_quest_texts(dir.file("en.xml"), "menu/dialogs", quests));
    const Quest& q = *quests.find("q");
    const Dialog& dialog = *q.sub_quest("intro")->dialog;
    EXPECT_EQ(q.header, L"Main!");
    EXPECT_EQ(q.sub_quest("intro")->header, L"Intro!");
    // The number is the place in the dialog counted from 1, with questions included, so the phrase
    // at index 1 reads phrase_2.
    EXPECT_EQ(dialog.phrase_at(1)->text, L"Hello!") << "the phrase after a question is phrase_2";
    EXPECT_EQ(dialog.question_at(0)->text, L"Question!");
    EXPECT_EQ(dialog.question_at(2)->text, L"Question!") << "every question reads one key";
    EXPECT_EQ(dialog.question_at(0)->answers[0]->text, L"A0!");
    EXPECT_EQ(dialog.question_at(0)->answers[1]->dialog->phrase_at(0)->text, L"deep!");
    // Follows from the shared question key: the answers of the second question are looked up below
    // the same element, so its first answer also takes the text of answer_1.
    EXPECT_EQ(dialog.question_at(2)->answers[0]->text, L"A0!");
    // A text file that cannot be read is reported to the caller.
    EXPECT_FALSE(apply_quest_texts(dir.file("none.xml"), "menu/dialogs", quests));
}

TEST_F(Fixture, SubDialogsDeeperThanTheLimitAreLeftOut) {
    std::string text = "<quests><q><sub_quests><s><dialog>";
    // Ten levels beyond the limit, so the cut happens well before the text runs out of dialogs.
    const int depth = max_dialog_depth + 10;
    for (int i = 0; i < depth; ++i) text += "<question><answer><dialog>";
    for (int i = 0; i < depth; ++i) text += "</dialog></answer></question>";
    text += "</dialog></s></sub_quests></q></quests>";
    load(text);
    const Dialog* dialog = quests.find("q")->sub_quest("s")->dialog.get();
    int levels = 0;
    // Follows the first answer downwards and counts the dialogs that hold a question. It stops at
    // a missing dialog as well as at an empty one, so either way of cutting passes.
    while (dialog && dialog->size() > 0) {
        dialog = dialog->question_at(0)->answers[0]->dialog.get();
        ++levels;
    }
    // The outermost dialog is not a sub-dialog, so it comes on top of the permitted depth.
    EXPECT_EQ(levels, max_dialog_depth + 1);
}

TEST_F(Fixture, ActionsChangeTheModelAndTellTheEvents) {
    load(R"(<quests><q><sub_quests><a/><b/></sub_quests></q></quests>)");
    Quest& q = *quests.find("q");
    SubQuest& a = *q.sub_quest("a");
    SubQuest& b = *q.sub_quest("b");
    const auto element = [](const char* name, std::map<std::string, std::string> attributes) {
        QuestElement e(name);
        e.attributes = std::move(attributes);
        return e;
    };
    const struct {
        QuestElement action;
        bool handled;
        std::vector<std::string> calls;
    } cases[] = {
        {element("enable_sub_quest", {{"name", "b"}}), true, {"enable b"}},
        {element("enable_sub_quest", {{"name", "zz"}}), true, {}},
        {element("enable_sub_quest", {}), true, {}},
        {element("disable_sub_quest", {{"name", ""}}), true, {"disable a"}},
        {element("disable_sub_quest", {{"name", "b"}}), true, {"disable b"}},
        {element("disable_sub_quest", {}), true, {}},
        {element("next_sub_quest", {{"name", "b"}}), true, {"enable b", "disable a"}},
        {element("next_sub_quest", {{"name", "zz"}}), true, {"disable a"}},
        {element("next_sub_quest", {}), true, {}},
        {element("open_next_sub_quest", {{"name", "b"}}), true, {"enable b", "disable a"}},
        {element("set_detail", {{"text", "\xC4\xE0"}}), true, {}},
        {element("set_quest_status", {{"status", "done"}}), true, {"disable a"}},
        {element("set_quest_status", {{"status", "maybe"}}), true, {}},
        {element("set_quest_status", {}), true, {}},
        {element("dance", {}), false, {}},
    };
    // All cases act on the same model in the order of the table, and the checks after the loop
    // depend on what they leave behind. Only the recorder is new each time. Handled means that the
    // action's name is known: a missing attribute or an unknown sub-quest still counts as handled.
    // For disable_sub_quest an empty name means the sub-quest that runs the action, whereas no
    // name at all does nothing.
    for (const auto& c : cases) {
        Recorder events;
        EXPECT_EQ(a.execute_action(events, c.action), c.handled) << c.action.name;
        EXPECT_EQ(events.calls, c.calls) << c.action.name;
    }
    // Three of the actions enabled b, so this is not a count of the enable calls.
    EXPECT_EQ(b.opened, 1);
    // The bytes C4 and E0 are two Cyrillic letters in windows-1251, which become U+0414 and
    // U+0430.
    EXPECT_EQ(q.detail, L"\u0414\u0430") << "widened from the ANSI code page";
    // The later status "maybe" and the action without a status left the earlier "done" in place.
    EXPECT_EQ(q.status, quest_status_done);
    Recorder events;
    a.actions = {element("set_quest_status", {{"status", "none"}}), element("dance", {})};
    // Here the unknown action reaches the events, while execute_action above only returned false
    // for it. Going back to "none" disables nothing, unlike setting "done".
    a.run_actions(events);
    EXPECT_EQ(q.status, quest_status_none);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"unknown dance"}));
}

TEST_F(Fixture, AnswersAreActiveWhileTheirConditionsHold) {
    load();
    Quest& q = *quests.find("q");
    const QuestDialogAnswer& always = *q.sub_quest("intro")->dialog->question_at(0)->answers[0];
    const QuestDialogAnswer& while_open = *q.sub_quest("intro")->dialog->question_at(0)->answers[1];
    Recorder events;
    // An answer without conditions is active whatever the state of the quest.
    EXPECT_TRUE(always.is_active(events));
    EXPECT_TRUE(while_open.is_active(events));
    // The action names no quest, so it changes the one that owns the answer. This ends the
    // answer's own condition, which asks for the status "none".
    while_open.run_actions(events);  // set_quest_status done, in the context of intro
    EXPECT_EQ(q.status, quest_status_done);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"disable intro"}));
    EXPECT_FALSE(while_open.is_active(events));

    // Shares the owner of a loaded answer, so quest names in its conditions are looked up in the
    // same model.
    QuestDialogAnswer probe(while_open.owner());
    const auto condition = [](const char* name, std::map<std::string, std::string> attributes) {
        QuestElement e(name);
        e.attributes = std::move(attributes);
        return e;
    };
    const struct {
        QuestElement condition;
        bool unknown_answer;
        bool active;
    } cases[] = {
        {condition("quest_status", {{"name", "q"}, {"status", "done"}}), false, true},
        {condition("quest_status", {{"name", "side"}, {"status", "none"}}), false, true},
        {condition("quest_status", {{"name", "q"}}), true, false},
        {condition("quest_status", {{"status", "done"}}), true, false},
        {condition("quest_status", {{"name", "nobody"}, {"status", "done"}}), true, false},
        {condition("quest_status", {{"name", "q"}, {"status", "later"}}), true, false},
        {condition("mood", {}), false, false},
        {condition("mood", {}), true, true},
    };
    for (const auto& c : cases) {
        probe.active_if = {c.condition};
        // Set to true for the incomplete or wrong quest_status cases. They must still come out
        // inactive, which shows that a known condition is never handed to the events; only "mood"
        // follows their answer.
        events.unknown_condition = c.unknown_answer;
        EXPECT_EQ(probe.is_active(events), c.active) << c.condition.name << " " << c.condition.attributes.size();
    }
}

// Stands in for a dialog page and notes which of its two fill calls a visit makes, and for whom.
struct VisitRecorder : QuestDialogEvents {
    std::vector<std::string> seen;
    void fill_phrase(Phrase& p) override { seen.push_back("phrase " + p.talker); }
    void fill_question(Question& q) override { seen.push_back("question " + q.talker); }
};

TEST_F(Fixture, AVisitShowsTheEntryOrNothingOutOfRange) {
    load();
    const Dialog& dialog = *quests.find("q")->sub_quest("intro")->dialog;
    VisitRecorder page;
    // Tries one index below the range and one just past its end. A visit ignores both, where
    // phrase_at and question_at would throw, so only the two valid entries are recorded.
    for (int index : {-1, 0, 1, 3}) dialog.visit(page, index);
    EXPECT_EQ(page.seen, (std::vector<std::string>{"question bob", "phrase anna"}));
}

}  // namespace
