// The renderer tests build renderers without a play field: a renderer keeps
// a reference to its desktop but reaches the level only through its host,
// so the reference is never used.
#pragma once

#include <cstddef>

#include "gui/play_field/game_desktop.h"

namespace gui_test {

inline tovik::game::gui::GameDesktop& unused_desktop() {
    alignas(std::max_align_t) static unsigned char storage[sizeof(void*)];
    return *reinterpret_cast<tovik::game::gui::GameDesktop*>(storage);
}

}  // namespace gui_test
