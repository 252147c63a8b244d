// A mini-game's header, including below its floor: allowed.
#pragma once
#include "tovik/config.h"
