// The top layer: includes anything below it, but not what stands above.
#include "gui/play_field/desktop.h"
#include "tests/support/driver.h"
