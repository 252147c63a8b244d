#include "tests/support/layout_check.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "framework/app/widget.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/memory_image.h"
#include "framework/graphics/text_watch.h"
#include "gui/play_field/game_desktop.h"
#include "gui/play_field/game_screen.h"
#include "gui/play_field/interface.h"
#include "gui/screens/screen_system.h"
#include "logic/game.h"
#include "logic/obj.h"
#include "logic/shape.h"
#include "framework/app/display_port_dd.h"
#include "platform/crt_rand.h"
#include "platform/display_window.h"
#include "platform/ddraw.h"
#include "platform/text.h"
#include "tovik/kiln/gui/basic_screen.h"
#include "tovik/kiln/gui/control.h"
#include "tovik/kiln/gui/screen_control.h"
#include "tovik/kiln/skin.h"

namespace kiln_test {

namespace {

using Kiln::Rect;

std::string describe(const Rect& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
    return out.str();
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           (long long)inner.x + inner.width <= (long long)outer.x + outer.width &&
           (long long)inner.y + inner.height <= (long long)outer.y + outer.height;
}

bool left_out(const std::string& key) {
    for (const std::string& start : layout_check_left_out())
        if (key.compare(0, start.size(), start) == 0) return true;
    return false;
}

// A visible widget of the screen as the check sees it.
struct Shown {
    const Kiln::WidgetContainer* widget = nullptr;
    const Shown* parent = nullptr;
    std::string key;   // the control's skin key; empty for others
    std::string name;  // for the messages
    Rect rect;         // on the screen
};

std::string class_name(const Kiln::WidgetContainer& widget) {
    const char* mangled = typeid(widget).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return name;
}

// The visible widgets of the subtree, parents before their children.
void collect(const Kiln::WidgetContainer& widget, const Shown* parent, int x, int y, std::vector<std::unique_ptr<Shown>>& out) {
    auto shown = std::make_unique<Shown>();
    shown->widget = &widget;
    shown->parent = parent;
    if (const tovik::kiln::Control* control = tovik::kiln::Control::of_widget(const_cast<Kiln::WidgetContainer*>(&widget)))
        shown->key = control->key();
    shown->name = shown->key.empty() ? "a " + class_name(widget) : "\"" + shown->key + "\"";
    if (parent && parent->key.empty() == false && shown->key.empty()) shown->name += " in \"" + parent->key + "\"";
    shown->rect = Rect(x + widget.x, y + widget.y, widget.width, widget.height);
    const Shown* self = shown.get();
    if (!shown->key.empty() && left_out(shown->key)) return;
    out.push_back(std::move(shown));
    for (const Kiln::Widget* child : widget.children()) {
        if (!child->m_visible) continue;
        collect(*child, self, self->rect.x, self->rect.y, out);
    }
}

bool holds(const Shown* outer, const Shown* inner) {
    for (const Shown* p = inner->parent; p; p = p->parent)
        if (p == outer) return true;
    return false;
}

// The last part of a skin key: "menu/main/play" gives "play".
std::string last_part(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Whether the skin lets the control lie over or under the other.
bool overlap_allowed(const Shown& a, const Shown& b) {
    auto names = [](const Shown& s, const Shown& other) {
        if (s.key.empty() || other.key.empty()) return false;
        tovik::kiln::Skin& skin = tovik::kiln::skin();
        if (!skin.value_exist(s.key, "overlaps")) return false;
        const std::string list = ";" + skin.string(s.key, "overlaps") + ";";
        return list.find(";" + last_part(other.key) + ";") != std::string::npos;
    };
    return names(a, b) || names(b, a);
}

bool overlap(const Rect& a, const Rect& b) {
    const Rect common = a.intersect(b);
    return !common.is_empty();
}

std::string narrow(const std::wstring& text) { return platform::utf8_encode(text); }

// The columns of the field's viewport that the level leaves undrawn (a
// pixel of alpha 0 in the picture of its renderers), as runs.
void check_field(GameDriver& driver, std::vector<std::string>& faults) {
    auto* game = dynamic_cast<tovik::game::gui::GameScreen*>(driver.screens().top_screen());
    if (!game || !game->started()) return;
    tovik::game::gui::GameDesktop& desktop = game->desktop();
    // The field the player sees: the desktop less the interface's panel
    // where it lies.
    tovik::game::gui::Rect view{desktop.position().x, desktop.position().y,
                                desktop.position().x + desktop.dimensions().width,
                                desktop.position().y + desktop.dimensions().height};
    const tovik::game::gui::Rect panel = desktop.interface().panel_rect();
    view.subtract_side(panel.left, panel.top, panel.right, panel.bottom);
    const std::shared_ptr<Kiln::MemoryImage> picture = desktop.snapshot();
    if (!picture || !picture->pixels()) {
        faults.push_back("the level drew no picture");
        return;
    }
    // No object shown reaches out of the field at its top or under the
    // interface's panel at its bottom (the field scrolls sideways only).
    for (const auto& obj : desktop.game().objs()) {
        const auto* material = dynamic_cast<const tovik::game::logic::MaterialObj*>(obj.get());
        if (!material || !material->position().m_visible || !material->shape()) continue;
        const auto box = material->shape()->visible_box();
        if (!(box.max.y > box.min.y)) continue;
        if (box.min.y < float(view.top)) {
            std::ostringstream out;
            out << "the object \"" << material->name() << "\" reaches " << int(float(view.top) - box.min.y)
                << " pixels above the field's top edge";
            faults.push_back(out.str());
        }
        // A background runs from the field's top edge on under the panel.
        const bool background = box.min.y <= float(view.top) && box.max.y >= float(view.bottom);
        if (box.max.y > float(view.bottom) && !background) {
            std::ostringstream out;
            out << "the object \"" << material->name() << "\" reaches " << int(box.max.y - float(view.bottom))
                << " pixels under the interface's panel";
            faults.push_back(out.str());
        }
    }
    const int w = picture->width, h = picture->height;
    const std::uint32_t* pixels = picture->pixels();
    int run_start = -1;
    auto end_run = [&](int x) {
        if (run_start < 0) return;
        std::ostringstream out;
        out << "the level leaves columns " << run_start << " to " << x - 1 << " of its viewport undrawn";
        faults.push_back(out.str());
        run_start = -1;
    };
    const int top = std::max(view.top, 0), bottom = std::min(view.bottom, h);
    for (int x = std::max(view.left, 0); x < std::min(view.right, w); ++x) {
        bool drawn = true;
        for (int y = top; y < bottom && drawn; ++y) drawn = (pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] >> 24) != 0;
        if (!drawn && run_start < 0) run_start = x;
        if (drawn) end_run(x);
    }
    end_run(std::min(view.right, w));
}

}  // namespace

std::vector<std::string> layout_faults(GameDriver& driver) {
    std::vector<std::string> faults;
    auto* screen = dynamic_cast<tovik::kiln::BasicScreen*>(driver.screens().top_screen());
    if (!screen || left_out(screen->key())) return faults;
    // The drawing done here must not change the game's later random draws
    // (a recorded demo plays back without it).
    struct KeepRandom {
        std::uint32_t state = platform::crt_rand_state();
        ~KeepRandom() { platform::crt_srand(state); }
    } keep_random;
    const Rect whole(0, 0, tovik::kiln::screen_size().width, tovik::kiln::screen_size().height);

    // The controls: inside the screen, and apart.
    std::vector<std::unique_ptr<Shown>> shown;
    const tovik::kiln::Control& root = screen->control();
    if (root.visible()) {
        const auto origin = root.absolute_position();
        collect(*root.widget(), nullptr, origin.x - root.position().x, origin.y - root.position().y, shown);
    }
    for (const auto& s : shown) {
        if (s->rect.is_empty()) continue;
        if (!inside(s->rect, whole))
            faults.push_back(s->name + " lies " + describe(s->rect) + ", not inside the screen " + describe(whole));
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& a = *shown[i];
            const Shown& b = *shown[j];
            if (a.rect.is_empty() || b.rect.is_empty() || holds(&a, &b) || holds(&b, &a)) continue;
            if (overlap(a.rect, b.rect) && !overlap_allowed(a, b))
                faults.push_back(a.name + " " + describe(a.rect) + " and " + b.name + " " + describe(b.rect) +
                                 " overlap");
        }

    // The texts of the screen, drawn again alone into a picture of the
    // screen's size.
    std::vector<Kiln::DrawnText> texts;
    if (root.visible()) {
        Kiln::MemoryImage picture;
        picture.allocate(whole.width, whole.height);
        picture.clear();
        Kiln::Graphics g(&picture);
        Kiln::set_text_watcher([&](const Kiln::DrawnText& drawn) {
            if (drawn.target == &picture && !drawn.box.is_empty()) texts.push_back(drawn);
        });
        const auto at = root.absolute_position();
        screen->control().draw_at(g, at.x, at.y);
        Kiln::set_text_watcher(nullptr);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Kiln::DrawnText& text = texts[i];
        const std::string quoted = "the text \"" + narrow(text.text) + "\" " + describe(text.box);
        // The system fonts set their letters one pixel below the baseline
        // they are given (as the text call they stand for does), so a box
        // sized to its lines may lose the lowest pixel row of a
        // descender: that row alone is let pass.
        const Rect box_with_drop(text.clip.x, text.clip.y, text.clip.width, text.clip.height + 1);
        if (!inside(text.box, box_with_drop)) faults.push_back(quoted + " is cut by its box " + describe(text.clip));
        // Over a control that does not draw it.
        for (const auto& s : shown)
            if (overlap(text.box, s->rect) && !inside(text.clip, s->rect))
                faults.push_back(quoted + " lies over " + s->name + " " + describe(s->rect));
        // Over another text, but for the parts of one line drawn one after
        // the other.
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const Kiln::DrawnText& other = texts[j];
            if (!overlap(text.box, other.box) || text.text == other.text) continue;
            const Rect common = text.box.intersect(other.box);
            const bool one_line = common.width <= 2;
            if (!one_line)
                faults.push_back(quoted + " and the text \"" + narrow(other.text) + "\" " + describe(other.box) +
                                 " overlap");
        }
    }

    check_field(driver, faults);
    return faults;
}

void expect_laid_out(GameDriver& driver, const std::string& where) {
    for (const std::string& fault : layout_faults(driver)) ADD_FAILURE() << where << ": " << fault;
}

LargeFullScreen::LargeFullScreen() {
    platform::display_environment().desktop_width = 1280;
    platform::display_environment().desktop_height = 960;
}

LargeFullScreen::~LargeFullScreen() {
    platform::display_environment().desktop_width = 0;
    platform::display_environment().desktop_height = 0;
}

bool LargeFullScreen::shown_full_screen(GameDriver& driver) {
    auto* port = dynamic_cast<Kiln::DDDisplayPort*>(driver.app().display());
    int width = 0, height = 0;
    platform::desktop_size(width, height);
    return !driver.app().m_windowed && port && port->own_window() && port->own_window()->is_full_screen() &&
           width == 1280 && height == 960;
}

GameDriver::Options LargeFullScreen::options(GameDriver::Options base) const {
    base.user_config["screen/@full_screen"] = "true";
    return base;
}

}  // namespace kiln_test
