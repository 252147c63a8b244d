// A test with a common skin made from a body the test gives, over fresh
// property managers; the skin goes again at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"

namespace core_test {

class CommonSkinTest : public ::testing::Test {
protected:
    void TearDown() override {
        tovik::kiln::reset_common_skin();
        tovik::kiln::set_common_skin_file("");
    }

    // Makes the common skin of `body` (the elements below the root <menu>).
    void make_common_skin(const std::string& body) {
        kiln_test::write_file(dir.file("common_skin.xml"), skin_test::xml_file("<menu>" + body + "</menu>"));
        tovik::kiln::set_common_skin_file(dir.file("common_skin.xml"));
        tovik::kiln::create_common_skin(resources);
    }

    kiln_test::TempDir dir;
    skin_test::ScopedPropertyManagers managers;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};
};

}  // namespace core_test
