#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tovik/kiln/path_manager.h"

namespace {

using tovik::kiln::PathManager;

TEST(PathManager, UserDataGoesToTheProductFolderOrBesideTheProgram) {
    PathManager::reset();
    EXPECT_EQ(PathManager::user_data_path("config/config_user.cfg.xml"),
              platform::program_folder() + "config/config_user.cfg.xml");
    EXPECT_EQ(PathManager::product_folder(), "");

    PathManager::set_postfix("X/Y/Z");
    const std::string user = platform::user_app_data_folder();
    EXPECT_EQ(PathManager::user_data_path("config/config_user.cfg.xml"), user + "X/Y/Z/config/config_user.cfg.xml");
    EXPECT_TRUE(platform::is_directory(user + "X/Y/Z")) << "the product folder is made";

    PathManager::set_postfix("X/Y/Z/");
    EXPECT_EQ(PathManager::product_folder(), user + "X/Y/Z/") << "no doubled separator";
    PathManager::reset();
}

}  // namespace
