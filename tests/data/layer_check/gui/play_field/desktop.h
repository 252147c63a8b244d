// The highest gui room, including every room below it.
#pragma once
#include "gui/screens/screen.h"
#include <gui/hud/hud.h>
#include "../../pipe/pipe.h"
