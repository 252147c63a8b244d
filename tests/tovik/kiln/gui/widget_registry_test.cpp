/*
 * Checks the table that turns a number into a living widget, and the listeners that rely on it.
 * The widgets of one kind share a listener: a call carries an id, the listener looks it up in the
 * registry and passes the call to that widget, or drops it when the id is unknown. Widgets get
 * their id when built and lose it when destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/app/edit_widget.h"
#include "framework/app/list_widget.h"
#include "framework/app/slider.h"
#include "framework/app/widget.h"
#include "tests/tovik/kiln/gui/skinned_widget_test_support.h"
#include "tovik/kiln/gui/edit_box.h"
#include "tovik/kiln/gui/list_box.h"
#include "tovik/kiln/gui/slidebar.h"
#include "tovik/kiln/gui/widget_registry.h"

namespace {

using namespace tovik::kiln;

TEST(WidgetRegistry, IdsCountFromOneAndAnUnknownIdFindsNothing) {
    WidgetRegistry registry(WidgetKind::edit_box);
    Kiln::Widget a, b;
    EXPECT_EQ(registry.add(&a), 1);
    EXPECT_EQ(registry.add(&b), 2);
    registry.remove(1);
    EXPECT_EQ(registry.find(1), nullptr);
    EXPECT_EQ(registry.find(2), &b);
    // Id 1 is free and the same widget had it before, yet a late call meant for an old id must not
    // reach a newly added widget.
    EXPECT_EQ(registry.add(&a), 3) << "ids are never given twice";
    EXPECT_NE(registry.edit_listener(), nullptr);
    EXPECT_EQ(registry.slider_listener(), nullptr);
}

struct CountingBox : EditBox {
    using EditBox::EditBox;
    int keys = 0;
    bool allow_key(int) override {
        ++keys;
        return false;
    }
};

TEST(WidgetRegistry, TheSharedListenersReachOnlyLivingWidgets) {
    gui_test::ScopedWidgetSkin skin("<menu><bar/><list/></menu>", {{"menu/bar/thumb", 10, 10}}, {"menu/list/font"});
    Kiln::Widget parent;
    WidgetRegistry& boxes = WidgetRegistry::instance(WidgetKind::edit_box);
    Kiln::EditListener* edit = boxes.edit_listener();

    auto first = std::make_unique<CountingBox>(parent, "menu/edit");
    CountingBox second(parent, "menu/edit");
    // Read while the box still exists. The registry is shared and may have given out ids already,
    // so the second id is compared with the first and not with 2.
    const int first_id = first->m_id;
    EXPECT_EQ(second.m_id, first_id + 1);
    EXPECT_EQ(first->m_listener, edit);
    EXPECT_EQ(second.m_listener, edit) << "one listener for every edit box";

    EXPECT_FALSE(edit->allow_key(second.m_id, 65));
    EXPECT_EQ(second.keys, 1);
    EXPECT_TRUE(edit->allow_char(second.m_id, L'a'));
    first.reset();
    EXPECT_EQ(boxes.find(first_id), nullptr);
    EXPECT_FALSE(edit->allow_key(first_id, 65)) << "a destroyed box answers nothing";
    EXPECT_FALSE(edit->allow_char(first_id, L'a'));
    edit->text_entered(first_id, L"x");

    Slidebar bar(parent, "menu/bar");
    int reported = -1;
    bar.set_on_value([&](int percent) { reported = percent; });
    Kiln::SliderListener* sliders = WidgetRegistry::instance(WidgetKind::slide_bar).slider_listener();
    // 53.7 percent is cut to 53, not rounded to 54.
    sliders->slider_value(bar.m_id, 0.537);
    EXPECT_EQ(reported, 53);
    sliders->slider_value(bar.m_id + 1000, 0.9);
    EXPECT_EQ(reported, 53);

    ListBox list(parent, "menu/list");
    list.add_line(L"one");
    list.add_line(L"two");
    int double_clicked = -1;
    list.set_on_double_click([&](int line) { double_clicked = line; });
    Kiln::ListListener* lists = WidgetRegistry::instance(WidgetKind::list_box).list_listener();
    EXPECT_EQ(list.m_listener, lists);
    // The arguments are the id, the line and the number of clicks: one click selects, two report
    // the line, three do neither.
    lists->list_clicked(list.m_id, 1, 1);
    EXPECT_EQ(list.selected_index(), 1);
    EXPECT_EQ(double_clicked, -1);
    lists->list_clicked(list.m_id, 0, 2);
    EXPECT_EQ(double_clicked, 0);
    EXPECT_EQ(list.selected_index(), 1) << "a double click does not select";
    lists->list_clicked(list.m_id, 0, 3);
    EXPECT_EQ(list.selected_index(), 1);
    lists->list_clicked(list.m_id + 1000, 0, 1);
    lists->list_hilite_changed(list.m_id, -1, 0);
    lists->list_closed(list.m_id);
}

}  // namespace
