// The story's dialogs: the input is read as dialogs.xml into a collection
// (loaded twice, so that quests take over from themselves), as the text
// table its texts are overlaid from, and as the skin a grid layout is read
// from ("menu/quest_dialog/talk_table" and the first grandchild of the
// root) and laid out with spots in every named cell. Every dialog of every
// sub-quest is walked: each entry visited, each answer asked whether it is
// active and its actions run, and the sub-quest's actions run.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"
#include "tovik/kiln/gui/grid_layout.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/quests.h"
#include "tovik/xml_node_reader.h"

namespace {

using namespace tovik::kiln::quests;

struct Page : QuestDialogEvents {
    int seen = 0;
    void fill_phrase(Phrase& phrase) override { seen += static_cast<int>(phrase.text.size() & 1); }
    void fill_question(Question& question) override { seen += static_cast<int>(question.answers.size()); }
};

void walk(const Dialog& dialog, QuestsEvents& events, int depth) {
    Page page;
    for (int i = -1; i <= dialog.size(); ++i) dialog.visit(page, i);
    for (const Dialog::Entry& entry : dialog.entries()) {
        if (!entry.question) continue;
        for (const auto& answer : entry.question->answers) {
            answer->is_active(events);
            answer->run_actions(events);
            entry.question->index_of(answer.get());
            // The reader stops well before this; the walk must not recurse
            // without bound either.
            if (answer->dialog && depth < 2 * max_dialog_depth) walk(*answer->dialog, events, depth + 1);
        }
    }
}

void collect_names(const tovik::kiln::xml::NodeList& nodes, std::vector<std::string>& names, int depth) {
    for (const auto& node : nodes) {
        if (const auto name = node->find_attribute("cn")) names.push_back(std::string(name.value().begin(), name.value().end()));
        if (depth < 4) collect_names(node->children, names, depth + 1);
    }
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    add_xml_seeds(seeds, "dialogs",
                  "<quests><q header=\"Q\" enabled_sub_quests=\"a; b;a\"><enable_condition><x/></enable_condition>"
                  "<sub_quests><a holder=\"h\"><dialog><phrase talker=\"t\" text=\"hi\"/>"
                  "<question talker=\"t\" text=\"?\"><answer text=\"y\"><active_if><quest_status name=\"q\" "
                  "status=\"none\"/></active_if><dialog><phrase text=\"deep\"/></dialog><actions>"
                  "<set_quest_status status=\"done\"/><next_sub_quest name=\"b\"/></actions></answer>"
                  "<answer text=\"n\"/></question></dialog><actions><set_detail text=\"d\"/>"
                  "<open_next_sub_quest name=\"b\"/><disable_sub_quest name=\"\"/></actions></a><b/></sub_quests>"
                  "</q><q/></quests>"
                  "<menu><dialogs><quests><q header=\"L\"><sub_quests><a><dialog><phrase_1 text=\"x\"/>"
                  "<question text=\"Q\"><answer_1 text=\"A\"><phrase_1 text=\"D\"/></answer_1></question>"
                  "</dialog></a></sub_quests></q></quests></dialogs>"
                  "<quest_dialog><talk_table position=\"10;20\"><r padding=\"2\"><c cn=\"text\" align=\"center\"/>"
                  "<c cn=\"text\"/></r><r><c cn=\"x\" padding_left=\"4\"/></r></talk_table></quest_dialog></menu>");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("dialogs.xml", data, size);
    Quests quests;
    quests.load(path);
    quests.load(path);
    apply_quest_texts(path, "menu/dialogs", quests);
    QuestsEvents events;
    for (const auto& [name, quest] : quests.quests()) {
        for (const auto& [sub_name, sub_quest] : quest->sub_quests) {
            if (sub_quest->dialog) walk(*sub_quest->dialog, events, 0);
            sub_quest->run_actions(events);
        }
    }

    tovik::kiln::xml::XmlNodeReader document;
    document.parse(path);
    std::vector<std::string> names;
    collect_names(document.nodes(), names, 0);
    std::vector<tovik::kiln::BasicSpot> spots(names.size());
    for (std::size_t i = 0; i < spots.size(); ++i)
        spots[i].set_size({static_cast<int>(i * 37 % 200), static_cast<int>(i * 53 % 90)});
    std::vector<std::string> paths = {"menu/quest_dialog/talk_table"};
    if (!document.nodes().empty() && !document.nodes().front()->children.empty())
        paths.push_back(document.nodes().front()->name + "/" + document.nodes().front()->children.front()->name);
    for (const std::string& node_path : paths) {
        tovik::kiln::GridLayout grid(document.nodes(), node_path);
        for (std::size_t i = 0; i < spots.size(); ++i) grid.set_spot(&spots[i], names[i]);
    }
    return 0;
}
