/*
 * Creates plain text fonts through one file-wide maker pointer that can be replaced; a replacement
 * affects only later requests, not fonts already made.
 */
#include "framework/app/widget_fonts.h"

#include "framework/graphics/resource_host.h"
#include "framework/graphics/sys_font.h"

namespace Kiln {

namespace {

Font* make_sys_font(AppBase*, const std::string& face, int points, int charset, bool bold, bool italic,
                    bool underline) {
    // System fonts reach the application through the resource host it
    // installs.
    return new SysFont(resource_host(), face, points, charset, bold, italic, underline);
}

// Never null, since set_system_font_maker swaps null for make_sys_font, so make_system_font calls
// it unchecked.
SystemFontMaker system_font_maker = make_sys_font;

}  // namespace

void set_system_font_maker(SystemFontMaker maker) { system_font_maker = maker ? maker : make_sys_font; }

Font* make_system_font(AppBase* app, const std::string& face, int points, int charset) {
    return system_font_maker(app, face, points, charset, false, false, false);
}

}  // namespace Kiln
