// Includes of its own and lower layers, and outside headers: all allowed.
#pragma once
#include "platform/text.h"
#include <platform/text.h>
#include "config.h"
#include "gtest/gtest.h"
#include <SDL2/SDL.h>
#include <vector>
