#include "framework/app/widget_fonts.h"

namespace Kiln {

namespace {
SystemFontMaker system_font_maker = nullptr;
}  // namespace

void set_system_font_maker(SystemFontMaker maker) { system_font_maker = maker; }

Font* make_system_font(AppBase* app, const std::string& face, int points, int charset) {
    return system_font_maker ? system_font_maker(app, face, points, charset, false, false, false) : nullptr;
}

}  // namespace Kiln
