/*
 * Reads how fouls are punished from the common skin; the type comes first, since it decides
 * whether new parameters are made before loading.
 */
#include "Core/foul.h"

#include "Core/campaign_base.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::core {

void FoulCursorHideParams::load() { hide_seconds = kiln::common_skin().real(fouls_skin_path, "value"); }

void Foul::reload() {
    m_type = fouls_type_from_str(kiln::common_skin().string(fouls_skin_path, "type"));
    if (m_type == fouls_cursor_hide) m_params = std::make_unique<FoulCursorHideParams>();
    if (m_params) m_params->load();
}

}  // namespace tovik::game::core
