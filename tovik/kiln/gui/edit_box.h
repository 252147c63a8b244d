// A one-line text field with a skinned look: the framework's edit widget
// placed, coloured and given its font from a node of the language skin.
//
// Skin (all optional): the node's "position" and "dimensions"; the font
// resource key + "/font"; an image resource named by the key itself drawn
// as the background; "color" of key + "/background" and key + "/border"
// (used only without a background image), key + "/text", key + "/hilite"
// and key + "/hilite_text" (colour table entries 0 to 4).
#pragma once

#include <functional>
#include <string>

#include "framework/app/edit_widget.h"
#include "tovik/kiln/gui/widget_registry.h"

namespace Kiln {
class Image;
class WidgetContainer;
}  // namespace Kiln

namespace tovik::kiln {

class EditBox : public Kiln::EditWidget {
public:
    // Reads the skin and adds the box to `parent`.
    EditBox(Kiln::WidgetContainer& parent, const std::string& key);
    // Leaves its parent and the registry.
    ~EditBox() override;

    // The current text.
    const std::wstring& text() const { return m_text; }
    // The text is cut from its end while it is wider than this in the
    // box's font (0 or less: no limit).
    void set_max_text_width(int pixels);
    // Called after each typed character the framework handled.
    void set_on_char(std::function<void()> callback) { m_on_char = std::move(callback); }

    // Whether the framework may process the key (true).
    virtual bool allow_key(int key);

    void draw(Kiln::Graphics& g) override;
    void key_char(wchar_t c) override;

    const std::string& key() const { return m_key; }
    Kiln::Image* background() const { return m_background; }

private:
    std::string m_key;
    Kiln::Image* m_background = nullptr;
    std::function<void()> m_on_char;
    impl::RegistryEntry m_entry;
};

}  // namespace tovik::kiln
