#include "tovik/kiln/gui/tooltip.h"

#include "framework/app/widget_manager.h"

namespace tovik::kiln {

Tooltip::Tooltip(const std::string& key) : m_key(key) {
    // What lies beneath is redrawn when the tooltip changes.
    widget()->m_transparent = true;
}

Tooltip::~Tooltip() {
    if (Kiln::WidgetManager* manager = widget()->manager())
        if (manager->m_popup_command_widget == widget()) manager->drop_popup_command_widget();
}

}  // namespace tovik::kiln
