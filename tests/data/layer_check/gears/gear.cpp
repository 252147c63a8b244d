// A mini-game including another, an equal on its floor.
#include "gears/gear.h"
#include "pipe/pipe.h"
