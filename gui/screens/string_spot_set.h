// Free-standing one-line texts placed by the language skin alone: below a
// node P the nodes P + "/string" + 0, 1, ... (up to the first without a
// "position"), each with its position, its rotation "angle" (radians about
// the text's centre; an upright text is a StringSpot, a turned one an
// OrientedString), an optional "centering" (true: centred on the
// position), its font (Skin::font_at) and its text (the text table's entry
// of the node).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kiln {
class Graphics;
}
namespace tovik::kiln {
class BasicSpot;
}

namespace tovik::game::gui {

class StringSpotSet {
public:
    StringSpotSet();
    ~StringSpotSet();

    void load(const std::string& path);
    void update(float dt);
    void draw(Kiln::Graphics& g);

    const std::vector<std::shared_ptr<kiln::BasicSpot>>& spots() const { return m_spots; }

private:
    std::vector<std::shared_ptr<kiln::BasicSpot>> m_spots;
};

}  // namespace tovik::game::gui
