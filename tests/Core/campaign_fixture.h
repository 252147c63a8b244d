// Campaign files for the campaign and progress tests: a reader over an XML
// text written to a temporary file.
#pragma once

#include <string>
#include <vector>

#include "Core/campaign_base.h"
#include "tests/support/test_support.h"
#include "tovik/xml_reader.h"

namespace campaign_test {

using Ids = std::vector<std::string>;

inline tovik::game::core::LevelId lid(const char* text) { return tovik::game::core::LevelId(std::string(text)); }

inline Ids texts(const std::vector<tovik::game::core::LevelId>& ids) {
    Ids result;
    for (const auto& id : ids) result.push_back(id.str());
    return result;
}

inline tovik::kiln::XmlReader read_xml(const std::string& text) {
    kiln_test::TempDir dir;
    const std::string file = dir.file("campaign.xml");
    kiln_test::write_file(file, text);
    tovik::kiln::XmlReader reader;
    reader.load(file);
    return reader;
}

// A level element with one hidden-object game and its activation list.
inline std::string game_level(int index, const std::string& activations = "") {
    const std::string name = "level" + std::to_string(index);
    return "<" + name + " level_button_id=\"b" + std::to_string(index) + "\"" + activations + ">" +
           "<action0 type=\"game\" fname=\"l" + std::to_string(index) + ".xml\"/></" + name + ">";
}

// Chapter 0: levels 0, 1 (after 0), 2 (after 0 and 1); chapter 1: one level.
inline const char* const graph_xml =
    "<campaign type=\"graph\" num_fouls_for_level=\"3\" score_group_0=\"10;20\" score_group_1=\"5;5\">"
    "<chapter0 background=\"c0.jpg\">"
    "<level0 level_button_id=\"b0\"><action0 type=\"game\" fname=\"a.xml\"/></level0>"
    "<level1 level_button_id=\"b1\" level_for_activation_0=\"0\"><action0 type=\"game\" fname=\"b.xml\"/></level1>"
    "<level2 level_button_id=\"b2\" level_for_activation_0=\"0\" level_for_activation_1=\"1\">"
    "<action0 type=\"game\" fname=\"c.xml\"/></level2>"
    "</chapter0>"
    "<chapter1 background=\"c1.jpg\"><level0 level_button_id=\"b3\"><action0 type=\"game\" fname=\"d.xml\"/>"
    "</level0></chapter1>"
    "</campaign>";

}  // namespace campaign_test
