// A quoted include running up: platform includes tovik.
#include "platform/text.h"
#include "tovik/config.h"
