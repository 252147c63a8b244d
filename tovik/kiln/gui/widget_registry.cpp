/*
 * Routes framework callbacks, which carry just a numeric id, to the wrapped widget registered
 * under that id. Each widget kind has one shared registry holding the id map and the listener for
 * that kind. A listener looks the id up at every forwarded call, so a widget that has left the
 * registry is no longer reached. Entries bind a widget when built and remove it when destroyed.
 */
#include "tovik/kiln/gui/widget_registry.h"

#include <cmath>

#include "framework/app/edit_widget.h"
#include "framework/app/list_widget.h"
#include "framework/app/slider.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/gui/list_box.h"
#include "tovik/kiln/gui/slidebar.h"

namespace tovik::kiln {

namespace impl {

namespace {

// Gives null for an unknown id, for an id reserved without a widget, and for a widget of another
// type, so callers need a single check.
template <class T>
T* registered(WidgetKind kind, int id) {
    return dynamic_cast<T*>(WidgetRegistry::instance(kind).find(id));
}

}  // namespace

// The edit boxes' listener: keys go to the box; every character and text
// the framework asks about is allowed for a registered box.
class EBListener : public Kiln::EditListener {
public:
    void text_entered(int, const std::wstring&) override {}
    bool allow_key(int id, int key) override {
        EditBox* box = registered<EditBox>(WidgetKind::edit_box, id);
        return box && box->allow_key(key);
    }
    bool allow_char(int id, wchar_t) override { return registered<EditBox>(WidgetKind::edit_box, id) != nullptr; }
    bool allow_text(int id, const std::wstring&) override {
        return registered<EditBox>(WidgetKind::edit_box, id) != nullptr;
    }
};

class Listener : public Kiln::SliderListener {
public:
    void slider_value(int id, double value) override {
        if (Slidebar* bar = registered<Slidebar>(WidgetKind::slide_bar, id)) bar->on_value(value);
    }
};

class LBListener : public Kiln::ListListener {
public:
    void list_clicked(int id, int line, int clicks) override {
        ListBox* list = registered<ListBox>(WidgetKind::list_box, id);
        if (!list) return;
        // Other click counts, such as 3, are dropped.
        if (clicks == 1) list->on_line_clicked(line);
        else if (clicks == 2) list->on_line_double_clicked(line);
    }
    void list_closed(int) override {}
    void list_hilite_changed(int id, int, int) override {
        // The list box is told only that the highlight changed; the two further numbers are not
        // passed on.
        if (ListBox* list = registered<ListBox>(WidgetKind::list_box, id)) list->on_hilite_changed();
    }
};

RegistryEntry::RegistryEntry(WidgetKind kind, int id, Kiln::Widget* widget) : m_kind(kind), m_id(id) {
    // Replaces whatever pointer was stored when the id was reserved.
    WidgetRegistry::instance(kind).bind(id, widget);
}

RegistryEntry::~RegistryEntry() { WidgetRegistry::instance(m_kind).remove(m_id); }

}  // namespace impl

// Each registry is a local static, built when its kind is first asked for. The list box case
// leaves the switch and shares the final return, so every path returns a registry.
WidgetRegistry& WidgetRegistry::instance(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::edit_box: {
            static WidgetRegistry edit_boxes(WidgetKind::edit_box);
            return edit_boxes;
        }
        case WidgetKind::slide_bar: {
            static WidgetRegistry slide_bars(WidgetKind::slide_bar);
            return slide_bars;
        }
        case WidgetKind::list_box: break;
    }
    static WidgetRegistry list_boxes(WidgetKind::list_box);
    return list_boxes;
}

// The listeners keep no pointer to this object: they find widgets through instance(), and
// therefore in the shared registry of their kind.
WidgetRegistry::WidgetRegistry(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::edit_box: m_edit_listener = std::make_unique<impl::EBListener>(); break;
        case WidgetKind::slide_bar: m_slider_listener = std::make_unique<impl::Listener>(); break;
        case WidgetKind::list_box: m_list_listener = std::make_unique<impl::LBListener>(); break;
    }
}

// Defined here because the header only declares the listener classes, and deleting them needs
// their full types.
WidgetRegistry::~WidgetRegistry() = default;

int WidgetRegistry::add(Kiln::Widget* widget) {
    // Ids are not reused after a removal: after ids 1 and 2, removing 2 still makes the next one
    // 3.
    const int id = ++m_counter;
    m_widgets[id] = widget;
    return id;
}

void WidgetRegistry::bind(int id, Kiln::Widget* widget) { m_widgets[id] = widget; }

// Removing an id that is not in the map does nothing.
void WidgetRegistry::remove(int id) { m_widgets.erase(id); }

Kiln::Widget* WidgetRegistry::find(int id) const {
    const auto it = m_widgets.find(id);
    return it == m_widgets.end() ? nullptr : it->second;
}

}  // namespace tovik::kiln
