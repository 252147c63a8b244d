// The lowest layer's header: includes nothing of the tree.
#pragma once
#include <string>
