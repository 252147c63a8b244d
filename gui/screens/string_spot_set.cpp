/*
 * Turns numbered nodes of the language skin into a list of text spots, then passes update and draw
 * on to them in node order. The skin is read in load alone, so a change of its values shows after
 * the next load.
 */
#include "gui/screens/string_spot_set.h"

#include "framework/graphics/graphics.h"
#include "tovik/kiln/gui/string_spot.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::gui {

StringSpotSet::StringSpotSet() = default;

StringSpotSet::~StringSpotSet() = default;

void StringSpotSet::load(const std::string& path) {
    m_spots.clear();
    m_spots.reserve(10);
    kiln::Skin& language = kiln::skin();
    for (unsigned i = 0;; ++i) {
        const std::string node = path + "/string" + std::to_string(i);
        // A gap in the numbering ends the list: with string0, string1 and string3 present, two
        // texts are made.
        if (!language.value_exist(node, "position")) break;
        const math::Point2<int> at = language.position(node);
        const float angle = language.value_exist(node, "angle") ? language.real(node, "angle") : 0.0f;
        const bool centering = language.value_exist(node, "centering") && language.boolean(node, "centering");
        Kiln::Font* font = language.value_exist(node, "id") ? language.font_at(node) : nullptr;
        const std::wstring text = language.text(node);
        if (angle == 0.0f) {
            auto spot = std::make_shared<kiln::StringSpot>();
            spot->set_font(font);
            if (language.value_exist(node, "color")) spot->set_color(language.color(node));
            if (centering) spot->set_centered();
            spot->set_text(text);
            spot->set_position(at);
            // The size is taken after the font and the text are set. The qualified call runs
            // BasicSpot's own set_size, not an override of it.
            spot->BasicSpot::set_size(spot->size());
            m_spots.push_back(spot);
            continue;
        }
        auto spot = std::make_shared<kiln::OrientedString>();
        spot->set_font(font);
        if (language.value_exist(node, "color")) spot->set_color(language.color(node));
        spot->set_angle(angle);
        spot->set_text(text);
        // Measured once font, angle and text are in place. A centred text 101 wide at x 400 goes
        // to 400 - 50 = 350; y stays as the skin gives it.
        const math::Dimensions2<int> measured = spot->size();
        // A turned text centres on its position by moving half its width.
        spot->set_position(centering ? math::Point2<int>{at.x - measured.width / 2, at.y} : at);
        spot->BasicSpot::set_size(measured);
        m_spots.push_back(spot);
    }
}

void StringSpotSet::update(float dt) {
    for (const auto& spot : m_spots) spot->update(dt);
}

void StringSpotSet::draw(Kiln::Graphics& g) {
    for (const auto& spot : m_spots) spot->draw(g);
}

}  // namespace tovik::game::gui
