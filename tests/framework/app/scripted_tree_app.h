// An application with a real widget tree on a game area of its own size,
// whose message steps run a script of actions, one a step; the loop ends
// when the script runs out. For code that waits through nested steps.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "framework/app/app_base.h"
#include "framework/app/widget_manager.h"
#include "tests/framework/app/widget_test_support.h"

namespace kiln_test {

struct ScriptedTreeApp : Kiln::AppBase {
    Kiln::WidgetManager* tree;
    std::deque<std::function<void()>> script;
    MouseScript mouse;

    ScriptedTreeApp(int w, int h) : tree(make_tree(w, h)), mouse{*tree} {}

    bool message_step(bool*) override {
        if (script.empty()) return false;
        ++m_step_depth;
        auto action = std::move(script.front());
        script.pop_front();
        action();
        flush_deferred_deletes();
        --m_step_depth;
        return true;
    }

private:
    Kiln::WidgetManager* make_tree(int w, int h) {
        m_width = w;
        m_height = h;
        auto m = std::make_unique<Kiln::WidgetManager>(this);
        Kiln::WidgetManager* made = m.get();
        set_widget_manager(std::move(m));
        made->set_areas(0, 0, w, h);
        return made;
    }
};

}  // namespace kiln_test
