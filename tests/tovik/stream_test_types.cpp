/*
 * Registers the factories through which object streams create the test classes.
 */
#include "tests/tovik/stream_test_types.h"

TOVIK_REGISTER_FACTORY(stream_test::Leaf);
TOVIK_REGISTER_FACTORY(stream_test::Node);
TOVIK_REGISTER_FACTORY(stream_test::ShortReader);
