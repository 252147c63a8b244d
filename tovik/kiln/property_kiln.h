// The GUI layer's property managers and holders.
//
// KilnPropertyManager keeps its sets in an XML property file: every set is
// an element found by the slash path of its name, every property one of its
// attributes. The application makes two: the common manager (values that do
// not depend on the language) and the language manager. A KilnPropertyHolder
// picks one of them by its common flag and keeps each value it reads in that
// manager only, moving it over from the other one when it lies there.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/graphics/color.h"
#include "tovik/geometry.h"
#include "tovik/property.h"

namespace Kiln {
class Widget;
class WidgetContainer;
}  // namespace Kiln

namespace tovik::kiln {

class KilnPropertyManager : public properties::PropertyManager {
public:
    KilnPropertyManager();
    // Saves when modified. The flag is cleared whatever the outcome, so the
    // base never writes its binary form over the XML file.
    ~KilnPropertyManager() override;

    // Loads the elements of the file as sets; a missing file loads nothing
    // and a file that breaks off loads what came before the break.
    void load(const std::string& file_name) override;
    // Writes the sets that hold a value. The previous file is kept as its
    // name followed by ".bak"; the new file replaces the old one only once
    // it is complete, so a failed save keeps the old file. Gives whether the
    // file was written; a failure is logged, never thrown.
    bool save(const std::string& file_name) override;

    // The file's text as save writes it.
    std::string file_text() const;
};

// Writes a whole file in place of an old one; the default is the library's
// temporary-file-and-rename save. Tests put a failing one in.
using PropertyFileWriter = bool (*)(std::string_view path, std::string_view bytes, std::string* error);
PropertyFileWriter set_property_file_writer(PropertyFileWriter writer);

// The two managers the application registers (null when none is).
KilnPropertyManager* common_property_manager();
KilnPropertyManager* language_property_manager();
void set_common_property_manager(KilnPropertyManager* manager);
void set_language_property_manager(KilnPropertyManager* manager);
KilnPropertyManager* property_manager_for(bool common);

// Moves the property from the other manager's set into the set of the same
// name in the manager `common` selects (created when missing), unless that
// one holds the name already; the other set goes when it is left empty.
void move_property_to_manager(const std::string& set_name, const std::string& property_name, bool common);

class KilnPropertyHolder : public properties::PropertyHolder {
public:
    KilnPropertyHolder(const std::string& node_path, bool common);

    std::string value(const std::string& name, const std::string& default_text,
                      const properties::PropertyValueUpdaterPtr& updater = nullptr) override;
    using properties::PropertyHolder::number_value;

    // Pairs in the form "x; y"; a text without exactly two numbers reads as
    // (0, 0). Unbound: the default.
    math::Point2<int> point_value(const std::string& name, const math::Point2<int>& default_value,
                                  const properties::PropertyValueUpdaterPtr& updater = nullptr);
    math::Dimensions2<int> point_value(const std::string& name, const math::Dimensions2<int>& default_value,
                                       const properties::PropertyValueUpdaterPtr& updater = nullptr);
    // Colours in the form "r; g; b; a"; a text with fewer than three numbers
    // reads as opaque black. Unbound: the default.
    Kiln::Color color_value(const std::string& name, const Kiln::Color& default_value,
                            const properties::PropertyValueUpdaterPtr& updater = nullptr);

    bool common() const { return m_common; }

private:
    bool m_common;
};

// A holder of a rectangle's "position" and "dimensions", as the overlay of
// rectangles shows and moves it.
class RectanglePropertyHolderBase : public KilnPropertyHolder {
public:
    using KilnPropertyHolder::KilnPropertyHolder;

    virtual math::Point2<int> position() = 0;
    virtual math::Dimensions2<int> dimensions() = 0;
    virtual void set_position(const math::Point2<int>& position) = 0;
    virtual void set_dimensions(const math::Dimensions2<int>& dimensions) = 0;
    // Where the rectangle is on the screen.
    virtual math::Point2<int> absolute_position() = 0;
    // Whether the overlay draws it.
    virtual bool shown() = 0;
};

// The overlay of rectangle holders: holders join it while they exist. Shown,
// it is a widget over the whole window that outlines the holder under the
// cursor and lets the mouse drag it; a drag writes the holder's new
// "position" (a control bound to the property follows at once). The widget
// is visual_holders_overlay.cpp's.
class KilnVisualHoldersManager {
public:
    class Impl;

    KilnVisualHoldersManager();
    // Takes the widget out of the tree when it is still there.
    virtual ~KilnVisualHoldersManager();
    KilnVisualHoldersManager(const KilnVisualHoldersManager&) = delete;
    KilnVisualHoldersManager& operator=(const KilnVisualHoldersManager&) = delete;

    // Takes the holder out when listed, then appends it.
    void add_holder(RectanglePropertyHolderBase* holder);
    // Also forgets it as the hovered or dragged holder.
    void remove_holder(RectanglePropertyHolderBase* holder);
    const std::vector<RectanglePropertyHolderBase*>& holders() const { return m_holders; }

    // Covers the running application's window with the widget (nothing
    // when shown already or when no application runs).
    void show();
    // The same in the given widget tree, sized width x height.
    void show(Kiln::WidgetContainer& tree, int width, int height);
    void hide();
    bool shown() const;

    // The shown holder under the point, the last registered first; null
    // when none.
    RectanglePropertyHolderBase* holder_at(int x, int y) const;
    // The overlay's widget.
    Kiln::Widget& widget() const;

private:
    std::vector<RectanglePropertyHolderBase*> m_holders;
    std::unique_ptr<Impl> m_impl;
};

// The installed overlay, or null.
KilnVisualHoldersManager* visual_holders_manager();
void set_visual_holders_manager(KilnVisualHoldersManager* manager);

class RectanglePropertyHolder : public RectanglePropertyHolderBase {
public:
    static constexpr math::Point2<int> default_position{0, 0};
    static constexpr math::Dimensions2<int> default_dimensions{50, 50};

    // Joins the overlay when one is installed, and makes sure the set holds
    // "position" and "dimensions" (0; 0 and 50; 50 when missing).
    RectanglePropertyHolder(const std::string& node_path, bool common);
    ~RectanglePropertyHolder() override;

    // An unbound holder (its set went away) answers the defaults and ignores
    // the setters.
    math::Point2<int> position() override;
    math::Dimensions2<int> dimensions() override;
    void set_position(const math::Point2<int>& position) override;
    void set_dimensions(const math::Dimensions2<int>& dimensions) override;
    math::Point2<int> absolute_position() override { return position(); }
    bool shown() override { return true; }
};

}  // namespace tovik::kiln
