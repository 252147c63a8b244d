// Objects are not drawn yet: no object renderer, no hit shape.
#include <boost/shared_ptr.hpp>

#include "gui/game_desktop.h"

namespace tovik::game::gui {

RendererPtr create_obj_renderer(GameDesktop&, const boost::shared_ptr<logic::MaterialObj>&) { return {}; }

boost::shared_ptr<logic::Shape> shape_of_renderer(const RendererPtr&) { return {}; }

}  // namespace tovik::game::gui
