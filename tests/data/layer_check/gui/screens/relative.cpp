// A relative include running up: a screen includes the play field.
#include "screen.h"
#include "../play_field/desktop.h"
