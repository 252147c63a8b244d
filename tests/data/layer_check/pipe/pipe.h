// The other mini-game's header.
#pragma once
#include <tovik/config.h>
