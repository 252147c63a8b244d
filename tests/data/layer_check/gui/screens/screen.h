// A relative include running down: allowed.
#pragma once
#include "../hud/hud.h"
