// The renderer tests build renderers without a play field: a renderer keeps
// a reference to its desktop but reaches the level only through its host,
// so the reference is never used.
#pragma once

#include "gui/play_field/game_desktop.h"

namespace gui_test {

// The storage has a desktop's size and alignment: binding a reference to
// less is undefined (and reported by the sanitizers' object-size check).
inline tovik::game::gui::GameDesktop& unused_desktop() {
    using tovik::game::gui::GameDesktop;
    alignas(GameDesktop) static unsigned char storage[sizeof(GameDesktop)];
    return *reinterpret_cast<GameDesktop*>(storage);
}

}  // namespace gui_test
