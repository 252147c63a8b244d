/*
 * Builds a tree of quests, sub-quests, dialogs, questions and answers from XML, then answers
 * conditions and runs actions against it. Parents own their children through shared pointers and
 * children point back with raw ones, so an answer can climb through its question and sub-quest to
 * the whole collection. Conditions and actions take that way up, and what the tree does not
 * recognise goes to the events object. Localised texts are written into quests that are already
 * there, so apply_quest_texts has to follow load, and follow it again after a reload.
 */
#include "tovik/kiln/quests.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text.h"
#include "tovik/xml_node_reader.h"

namespace tovik::kiln::quests {

namespace {

using xml::Node;
using xml::NodePtr;

std::string narrow(const std::wstring& text) { return platform::cp1251_encode(text); }

std::wstring wide_attribute(const Node& node, const char* name) {
    const xml::AttributeRef value = node.find_attribute(name);
    return value ? value.value() : std::wstring();
}

std::string narrow_attribute(const Node& node, const char* name) {
    const xml::AttributeRef value = node.find_attribute(name);
    return value ? narrow(value.value()) : std::string();
}

QuestElement read_element(const Node& node) {
    QuestElement element(node.name);
    for (const auto& [name, value] : node.attributes) element.attributes[name] = narrow(value);
    return element;
}

void read_elements(const Node& parent, std::vector<QuestElement>& out) {
    for (const NodePtr& child : parent.children) out.push_back(read_element(*child));
}

std::shared_ptr<Dialog> read_dialog(const Node& node, SubQuest* owner, int depth);

// The depth is that of the dialog holding the question. A sub-quest's own dialog has depth 0, so
// an answer at depth 63 can still open a dialog at 64, while one at 64 keeps its text, conditions
// and actions but gets a null dialog.
std::shared_ptr<QuestDialogAnswer> read_answer(const Node& node, Question* question, SubQuest* owner, int depth) {
    auto answer = std::make_shared<QuestDialogAnswer>(question);
    answer->text = wide_attribute(node, "text");
    for (const NodePtr& child : node.children) {
        if (child->name == "active_if") {
            read_elements(*child, answer->active_if);
        } else if (child->name == "dialog") {
            // Deeper sub-dialogs than any story needs are left out.
            if (depth < max_dialog_depth) answer->dialog = read_dialog(*child, owner, depth + 1);
        } else if (child->name == "actions") {
            read_elements(*child, answer->actions);
        }
    }
    return answer;
}

// The same owner is handed down through nested dialogs, so a question at any depth points to the
// sub-quest at the top, which is where its answers' actions run.
std::shared_ptr<Dialog> read_dialog(const Node& node, SubQuest* owner, int depth) {
    auto dialog = std::make_shared<Dialog>();
    for (const NodePtr& child : node.children) {
        Dialog::Entry entry;
        if (child->name == "phrase") {
            entry.phrase = std::make_shared<Phrase>();
            entry.phrase->talker = narrow_attribute(*child, "talker");
            entry.phrase->text = wide_attribute(*child, "text");
        } else if (child->name == "question") {
            entry.question = std::make_shared<Question>(owner);
            entry.question->talker = narrow_attribute(*child, "talker");
            entry.question->text = wide_attribute(*child, "text");
            for (const NodePtr& answer : child->children)
                if (answer->name == "answer")
                    entry.question->answers.push_back(read_answer(*answer, entry.question.get(), owner, depth));
        } else {
            // Skipping here keeps entries with neither pointer out of the list, so an unknown tag
            // takes no place in the numbering of apply_dialog_texts.
            continue;
        }
        // Moving the entry moves the shared pointer and not the Question, so the raw owner pointer
        // already given to the answers stays valid.
        dialog->entries().push_back(std::move(entry));
    }
    return dialog;
}

std::shared_ptr<SubQuest> read_sub_quest(const Node& node, Quest* quest) {
    auto sub_quest = std::make_shared<SubQuest>(quest, node.name);
    sub_quest->holder = narrow_attribute(node, "holder");
    sub_quest->header = wide_attribute(node, "header");
    for (const NodePtr& child : node.children) {
        if (child->name == "dialog")
            sub_quest->dialog = read_dialog(*child, sub_quest.get(), 0);
        else if (child->name == "actions")
            read_elements(*child, sub_quest->actions);
    }
    return sub_quest;
}

std::shared_ptr<Quest> read_quest(const Node& node, Quests* owner) {
    auto quest = std::make_shared<Quest>(owner, node.name);
    quest->header = wide_attribute(node, "header");
    for (const NodePtr& child : node.children) {
        if (child->name == "enable_condition") {
            read_elements(*child, quest->enable_conditions);
        } else if (child->name == "sub_quests") {
            for (const NodePtr& sub : child->children) quest->sub_quests[sub->name] = read_sub_quest(*sub, quest.get());
        }
    }
    // Going through add_enabled_sub_quest fills the enabled and the open list together and drops
    // repeats: "a;b;a" ends as b, a in both. The names are not checked against sub_quests.
    if (const xml::AttributeRef list = node.find_attribute("enabled_sub_quests"))
        for (const std::string& name : split_names(narrow(list.value()))) quest->add_enabled_sub_quest(name);
    return quest;
}

// --- Localised texts ---

void apply_text(const xml::NodeList& nodes, const std::string& path, std::wstring& text) {
    std::wstring value;
    if (xml::get_attribute(nodes, path, "text", value)) text = value;
}

void apply_dialog_texts(const xml::NodeList& nodes, const std::string& path, Dialog& dialog, int depth) {
    int n = 0;
    for (Dialog::Entry& entry : dialog.entries()) {
        // Counts questions as well as phrases: for phrase, question, phrase the phrase keys are
        // phrase_1 and phrase_3.
        ++n;
        if (entry.phrase) {
            apply_text(nodes, path + "/phrase_" + std::to_string(n), entry.phrase->text);
        } else if (entry.question) {
            const std::string question_path = path + "/question";
            apply_text(nodes, question_path, entry.question->text);
            int a = 0;
            for (const auto& answer : entry.question->answers) {
                const std::string answer_path = question_path + "/answer_" + std::to_string(++a);
                apply_text(nodes, answer_path, answer->text);
                // The answer's path takes the place of the dialog path one level down, so a first
                // phrase below the second answer is looked up at .../answer_2/phrase_1. The depth
                // test matches the one in read_answer.
                if (answer->dialog && depth < max_dialog_depth)
                    apply_dialog_texts(nodes, answer_path, *answer->dialog, depth + 1);
            }
        }
    }
}

}  // namespace

// --- QuestElement ---------------------------------------------------------------

bool QuestElement::attribute(const std::string& attribute_name, std::string& out) const {
    const auto at = attributes.find(attribute_name);
    if (at == attributes.end()) return false;
    out = at->second;
    return true;
}

// --- Dialog ---------------------------------------------------------------------

Phrase* Dialog::phrase_at(int index) const {
    // A negative index becomes a huge one through the unsigned cast, -1 turning into 4294967295
    // with a 32-bit int, so at() raises for it just as for an index past the end.
    return m_entries.at(static_cast<std::size_t>(static_cast<unsigned>(index))).phrase.get();
}

Question* Dialog::question_at(int index) const {
    return m_entries.at(static_cast<std::size_t>(static_cast<unsigned>(index))).question.get();
}

void Dialog::visit(QuestDialogEvents& events, int index) const {
    if (index < 0 || index >= size()) return;
    const Entry& entry = m_entries[static_cast<std::size_t>(index)];
    if (entry.phrase)
        events.fill_phrase(*entry.phrase);
    else if (entry.question)
        events.fill_question(*entry.question);
}

// --- Question and answer --------------------------------------------------------

int Question::index_of(const QuestDialogAnswer* answer) const {
    for (int i = static_cast<int>(answers.size()) - 1; i >= 0; --i)
        if (answers[static_cast<std::size_t>(i)].get() == answer) return i;
    return -1;
}

bool QuestDialogAnswer::is_active(QuestsEvents& events) const {
    const Quest* quest = m_owner && m_owner->owner() ? m_owner->owner()->owner() : nullptr;
    for (const QuestElement& condition : active_if) {
        bool value = false;
        // A false return from check_condition means not recognised, and is separate from the value
        // it writes. A quest_status naming an unknown quest is recognised with the value false, so
        // it does not reach the events object.
        if (!quest || !quest->check_condition(condition, value)) value = events.check_unknown_condition(condition);
        if (!value) return false;
    }
    return true;
}

void QuestDialogAnswer::run_actions(QuestsEvents& events) const {
    SubQuest* context = m_owner ? m_owner->owner() : nullptr;
    if (!context) return;
    for (const QuestElement& action : actions)
        if (!context->execute_action(events, action)) events.on_unknown_action(action);
}

// --- SubQuest -------------------------------------------------------------------

bool SubQuest::execute_action(QuestsEvents& events, const QuestElement& action) {
    Quest& quest = *m_owner;
    std::string value;
    // Captures value by reference, so it must be called after the attribute lookup has filled in
    // the name.
    const auto named = [&]() -> SubQuest* { return quest.sub_quest(value); };
    if (action.name == "enable_sub_quest") {
        if (action.attribute("name", value))
            if (SubQuest* target = named()) events.enable_sub_quest(*target);
    } else if (action.name == "disable_sub_quest") {
        if (action.attribute("name", value)) {
            // An empty name stands for the sub-quest that runs the action.
            if (value.empty()) value = name;
            if (SubQuest* target = named()) events.disable_sub_quest(*target);
        }
    } else if (action.name == "next_sub_quest") {
        if (action.attribute("name", value)) {
            if (SubQuest* target = named()) events.enable_sub_quest(*target);
            // Disabled even when the name finds no target, and after the target is enabled.
            events.disable_sub_quest(*this);
        }
    } else if (action.name == "open_next_sub_quest") {
        if (action.attribute("name", value)) {
            if (SubQuest* target = named()) {
                events.enable_sub_quest(*target);
                target->opened = 1;
            }
            events.disable_sub_quest(*this);
        }
    } else if (action.name == "set_detail") {
        if (action.attribute("text", value)) quest.set_detail(platform::cp1251_decode(value));
    } else if (action.name == "set_quest_status") {
        if (action.attribute("status", value)) {
            if (value == "done") {
                // Set before the event, so a handler that looks at the quest finds it done
                // already.
                quest.set_status(quest_status_done);
                events.disable_sub_quest(*this);
            } else if (value == "none") {
                quest.set_status(quest_status_none);
            }
        }
    } else {
        return false;
    }
    // A known action counts as handled even when its attribute is missing or its target is not
    // found, so it is not passed to on_unknown_action.
    return true;
}

void SubQuest::run_actions(QuestsEvents& events) {
    for (const QuestElement& action : actions)
        if (!execute_action(events, action)) events.on_unknown_action(action);
}

// --- Quest ----------------------------------------------------------------------

SubQuest* Quest::sub_quest(const std::string& sub_quest_name) const {
    const auto at = sub_quests.find(sub_quest_name);
    return at == sub_quests.end() ? nullptr : at->second.get();
}

void Quest::add_enabled_sub_quest(const std::string& sub_quest_name) {
    // Erasing first leaves the added name once in each list and moves a name enabled again to the
    // end: adding a to a, b gives b, a.
    std::erase(enabled_sub_quests, sub_quest_name);
    std::erase(open_sub_quests, sub_quest_name);
    enabled_sub_quests.push_back(sub_quest_name);
    open_sub_quests.push_back(sub_quest_name);
}

void Quest::take_over(const Quest& old) {
    status = old.status;
    // The open list is carried over only while the file still enables the same names in the same
    // order. With a, b enabled before and now and only b open, b alone stays open; if c has been
    // added, all three start open.
    if (enabled_sub_quests == old.enabled_sub_quests) open_sub_quests = old.open_sub_quests;
}

bool Quest::check_condition(const QuestElement& condition, bool& out) const {
    if (condition.name != "quest_status") return false;
    out = false;
    std::string quest_name, status_word;
    if (!condition.attribute("name", quest_name) || !condition.attribute("status", status_word)) return true;
    const Quest* named = m_owner ? m_owner->find(quest_name) : nullptr;
    if (!named) return true;
    if (status_word == "done")
        out = named->status == quest_status_done;
    else if (status_word == "none")
        out = named->status == quest_status_none;
    return true;
}

// --- Quests ---------------------------------------------------------------------

void Quests::load(const std::string& file_path) {
    xml::XmlNodeReader document;
    if (!document.parse(file_path)) return;
    NodePtr root;
    for (const NodePtr& node : document.nodes())
        if (node->name == "quests") {
            root = node;
            break;
        }
    if (!root) return;
    for (const NodePtr& child : root->children) {
        std::shared_ptr<Quest> quest = read_quest(*child, this);
        // A name not seen before gets an empty slot here; quests already held but absent from the
        // file are left alone.
        auto& slot = m_quests[quest->name];
        // Has to happen before the assignment below, which drops the map's hold on the old quest.
        // Raw pointers from find stay valid afterwards only if someone else shares the quest.
        if (slot) quest->take_over(*slot);
        slot = std::move(quest);
    }
}

Quest* Quests::find(const std::string& name) const {
    const auto at = m_quests.find(name);
    return at == m_quests.end() ? nullptr : at->second.get();
}

// For "a; b;;c;" this gives a, b, an empty name and c: the blank after the first ";" is skipped,
// the double one encloses an empty name and the last one adds nothing. Blanks at the start or
// before a ";" stay in the name.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            if (start < text.size()) names.push_back(text.substr(start));
            break;
        }
        names.push_back(text.substr(start, end - start));
        // The unsigned cast below matters for Cyrillic letters, whose Windows-1251 codes are above
        // 127: as signed chars they would be negative and be skipped as blanks.
        start = end + 1;
        while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
    }
    return names;
}

bool apply_quest_texts(const std::string& text_file, const std::string& prefix, Quests& quests) {
    xml::XmlNodeReader document;
    if (!document.parse(text_file)) return false;
    const xml::NodeList& nodes = document.nodes();
    for (const auto& [quest_name, quest] : quests.quests()) {
        const std::string quest_path = (prefix.empty() ? std::string() : prefix + "/") + "quests/" + quest_name;
        std::wstring value;
        if (xml::get_attribute(nodes, quest_path, "header", value)) quest->header = value;
        for (const auto& [sub_name, sub_quest] : quest->sub_quests) {
            const std::string sub_path = quest_path + "/sub_quests/" + sub_name;
            if (xml::get_attribute(nodes, sub_path, "header", value)) sub_quest->header = value;
            if (sub_quest->dialog) apply_dialog_texts(nodes, sub_path + "/dialog", *sub_quest->dialog, 0);
        }
    }
    return true;
}

}  // namespace tovik::kiln::quests
