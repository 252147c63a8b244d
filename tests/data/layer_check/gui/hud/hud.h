// A room's header.
#pragma once
#include "gears/gear.h"
