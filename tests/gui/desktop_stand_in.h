// The renderer tests build renderers without a play field: the renderers
// keep a reference to their desktop but reach the level only through their
// hosts, so an empty stand-in is all the tests need.
#pragma once

namespace tovik::game::gui {
class GameDesktop {};
}  // namespace tovik::game::gui
