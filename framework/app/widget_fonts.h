// Where the widgets get the platform's text fonts for labels they draw with
// a font of their own choosing. By default these are system fonts; tests and
// ports may install a maker of their own.
#pragma once

#include <string>

namespace Kiln {

class AppBase;
class Font;

// A new system font (owned by the caller), or null when it cannot be made.
using SystemFontMaker = Font* (*)(AppBase* app, const std::string& face, int points, int charset, bool bold,
                                  bool italic, bool underline);

// Null brings back the system fonts.
void set_system_font_maker(SystemFontMaker maker);
// Null when the font could not be made.
Font* make_system_font(AppBase* app, const std::string& face, int points, int charset);

}  // namespace Kiln
