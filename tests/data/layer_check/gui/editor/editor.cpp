// A room the list does not name yet.
#include "gui/play_field/desktop.h"
