// The id registries of the framework widgets that the kiln layer wraps (edit
// boxes, slide bars, list boxes). The framework reports a widget's events to
// one listener object together with the widget's id; each kind of wrapped
// widget shares one listener, which looks the id up here and forwards the
// call to the widget. An id that is not (or no longer) registered is
// ignored; a query for it answers false.
//
// A wrapped widget reserves its id before its framework base is built (the
// base takes the id), binds itself once it exists, and leaves the registry
// when it is destroyed: RegistryEntry does the binding and the leaving, so a
// constructor that raises leaves nothing behind. Main thread only.
#pragma once

#include <map>
#include <memory>

namespace Kiln {
class Widget;
class EditListener;
class SliderListener;
class ListListener;
}  // namespace Kiln

namespace tovik::kiln {

enum class WidgetKind { edit_box, slide_bar, list_box };

class WidgetRegistry {
public:
    // The registry of the kind, made at the first call and kept until the
    // program ends.
    static WidgetRegistry& instance(WidgetKind kind);

    explicit WidgetRegistry(WidgetKind kind);
    ~WidgetRegistry();
    WidgetRegistry(const WidgetRegistry&) = delete;
    WidgetRegistry& operator=(const WidgetRegistry&) = delete;

    // The next id (the first is 1), registered to the widget (which may be
    // bound later).
    int add(Kiln::Widget* widget);
    void bind(int id, Kiln::Widget* widget);
    void remove(int id);
    // The widget of the id, or null.
    Kiln::Widget* find(int id) const;
    std::size_t size() const { return m_widgets.size(); }

    // The shared listener of the kind (the others are null).
    Kiln::EditListener* edit_listener() const { return m_edit_listener.get(); }
    Kiln::SliderListener* slider_listener() const { return m_slider_listener.get(); }
    Kiln::ListListener* list_listener() const { return m_list_listener.get(); }

private:
    std::map<int, Kiln::Widget*> m_widgets;
    int m_counter = 0;
    std::unique_ptr<Kiln::EditListener> m_edit_listener;
    std::unique_ptr<Kiln::SliderListener> m_slider_listener;
    std::unique_ptr<Kiln::ListListener> m_list_listener;
};

namespace impl {

// Binds a wrapped widget to its reserved id while it lives.
class RegistryEntry {
public:
    RegistryEntry(WidgetKind kind, int id, Kiln::Widget* widget);
    ~RegistryEntry();
    RegistryEntry(const RegistryEntry&) = delete;
    RegistryEntry& operator=(const RegistryEntry&) = delete;

private:
    WidgetKind m_kind;
    int m_id;
};

}  // namespace impl

}  // namespace tovik::kiln
