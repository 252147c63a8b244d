// An angle-bracket include running up: the HUD includes a screen.
#include "hud.h"
#include <gui/screens/screen.h>
