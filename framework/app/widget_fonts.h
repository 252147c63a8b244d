// Where the widgets get the platform's text fonts for labels they draw with
// a font of their own choosing. The platform's font renderer installs its
// maker here; until one is installed, such labels are not drawn.
#pragma once

#include <string>

namespace Kiln {

class AppBase;
class Font;

// A new system font (owned by the caller), or null when it cannot be made.
using SystemFontMaker = Font* (*)(AppBase* app, const std::string& face, int points, int charset, bool bold,
                                  bool italic, bool underline);

void set_system_font_maker(SystemFontMaker maker);
// Null when no maker is installed or the font could not be made.
Font* make_system_font(AppBase* app, const std::string& face, int points, int charset);

}  // namespace Kiln
