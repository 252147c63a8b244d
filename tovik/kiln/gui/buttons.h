// Skinned buttons. BasicButton is the state machine: it follows the cursor
// (active: a PositionEvent over the button that no deeper control consumed),
// the select button (selected: a press on the button, cleared by the next
// release anywhere or by a second press on it), clicks when a release ends a
// press over the button, tests hits against an optional alpha mask and
// plays a skinned sound on every state change. Three looks build on it: one
// image per state (ImagePushButton), image, font and colour per state with a
// centred text and shared templates (ImageTextPushButton), and a toggle with
// eight images (ImageCheckButton).
//
// Skin entries below the key: "/input_mask" (image resource), "/sound"
// ("path", where "%state%" stands for "activated", "deactivated",
// "selected" or "deselected"), "/normal", "/active", "/selected",
// "/disabled" (image resources; the text button also reads their "color"
// and "/font"). Absent entries only make the button draw less.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/graphics/color.h"
#include "framework/graphics/memory_image.h"
#include "tovik/kiln/gui/control.h"

namespace Kiln {
class Font;
class Image;
}

namespace tovik::kiln {

class BasicButton : public Control {
public:
    BasicButton(Control& parent, const std::string& key);
    ~BasicButton() override;

    std::shared_ptr<Tooltip> tooltip() override;
    // Takes every cursor event.
    EventResult accepts(const events::Event& event) override;
    EventResult on_event(events::Event& event) override;

    // Each plays its state sound; the looks change their picture after it.
    virtual void on_selected();
    virtual void on_deselected();
    virtual void on_activated();
    virtual void on_deactivated();

    void set_on_click(std::function<void()> callback) { m_on_click = std::move(callback); }
    bool selected() const { return m_selected; }
    bool active() const { return m_active; }
    // 3 disabled, 1 active, 2 selected, 0 normal (in that order of
    // precedence).
    int state() const;
    void set_input_mask(std::shared_ptr<Kiln::MemoryImage> mask) { m_input_mask = std::move(mask); }
    const std::shared_ptr<Kiln::MemoryImage>& input_mask() const { return m_input_mask; }
    // Inside the control and, with a mask, on a mask pixel of non-zero alpha.
    bool hit(const math::Point2<int>& point) const;
    void set_sound_path(const std::string& path) { m_sound_path = path; }
    const std::string& sound_path() const { return m_sound_path; }
    // The sound path with "%state%" replaced by `state`; nothing when empty.
    void play_state_sound(const std::string& state);

private:
    std::function<void()> m_on_click;
    bool m_selected = false;
    bool m_active = false;
    std::shared_ptr<Kiln::MemoryImage> m_input_mask;
    std::string m_sound_path;
};

class ImagePushButton : public BasicButton {
public:
    ImagePushButton(Control& parent, const std::string& key);
    ~ImagePushButton() override;

    bool visual_editable() override { return true; }
    void on_draw(Kiln::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    Kiln::Image* current_image() const { return m_current; }

private:
    Kiln::Image* m_normal = nullptr;
    Kiln::Image* m_active_image = nullptr;
    Kiln::Image* m_selected_image = nullptr;
    Kiln::Image* m_disabled = nullptr;
    Kiln::Image* m_current = nullptr;
};

class ImageTextPushButton : public BasicButton {
public:
    struct StateLook {
        Kiln::Image* image = nullptr;
        Kiln::Font* font = nullptr;
        Kiln::Color color{255, 255, 255, 255};
    };
    enum LookState { normal = 0, active_state = 1, selected_state = 2, disabled = 3 };

    // A "type" attribute on the key's node takes the looks, size and sound
    // from the template "menu/buttons/" + type; the position and the text
    // ("text_path": the text "menu/buttons/" + text_path) always come from
    // the button's own node. A template without a size makes the button
    // size itself to its current look, keeping its centre.
    ImageTextPushButton(Control& parent, const std::string& key);
    ~ImageTextPushButton() override;

    bool visual_editable() override { return !multi_instance(); }
    void adjust_position(math::Point2<int>& position) override;
    void on_draw(Kiln::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    void set_text(const std::wstring& text);
    const std::wstring& text() const { return m_text; }
    // 0 normal, 1 active, 2 selected, 3 disabled; null for other values.
    Kiln::Image* state_image(int state) const;
    void set_state_image(Kiln::Image* image, int state);
    // The current look's image size, else the text's size in its font.
    math::Dimensions2<int> natural_size() const;
    bool auto_size() const { return m_auto_size; }
    const StateLook& look(int state) const { return m_looks[state]; }

private:
    void set_look(int state);

    StateLook m_looks[4];
    int m_current = normal;
    std::wstring m_text;
    bool m_auto_size = false;
    math::Point2<int> m_centre{0, 0};
};

class ImageCheckButton : public BasicButton {
public:
    // Images "/normal", "/active", "/selected", "/disabled" and the same
    // with "checked-" in front.
    ImageCheckButton(Control& parent, const std::string& key);
    ~ImageCheckButton() override;

    void on_draw(Kiln::Graphics* g) override;
    void on_selected() override;
    // Toggles the check (every deselection does) and tells the callback.
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    bool checked() const { return m_checked; }
    // The callback runs on a change, also when code made it.
    void set_checked(bool checked);
    void set_on_checked_changed(std::function<void(bool)> callback) { m_on_checked_changed = std::move(callback); }
    Kiln::Image* current_image() const { return m_current; }

private:
    Kiln::Image* pick_image() const;
    void repick();

    // normal, active, selected, disabled; then the checked ones.
    Kiln::Image* m_images[8] = {};
    Kiln::Image* m_current = nullptr;
    bool m_checked = false;
    std::function<void(bool)> m_on_checked_changed;
};

}  // namespace tovik::kiln
