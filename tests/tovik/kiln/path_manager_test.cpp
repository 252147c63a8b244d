/*
 * Checks where user data paths lead with and without a postfix, and what the log says about the
 * folders. The postfix is static state of the path manager, so each test resets it first and last
 * and does not depend on the order of the tests.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/paths.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/log.h"

namespace {

using tovik::kiln::PathManager;

TEST(PathManager, UserDataGoesToTheProductFolderOrBesideTheProgram) {
    PathManager::reset();
    EXPECT_EQ(PathManager::user_data_path("config/config_user.cfg.xml"),
              platform::program_folder() + "config/config_user.cfg.xml");
    // Without a postfix there is no product folder, and the paths start at the program folder
    // instead.
    EXPECT_EQ(PathManager::product_folder(), "");

    PathManager::set_postfix("X/Y/Z");
    const std::string user = platform::user_app_data_folder();
    EXPECT_EQ(PathManager::user_data_path("config/config_user.cfg.xml"), user + "X/Y/Z/config/config_user.cfg.xml");
    EXPECT_TRUE(platform::is_directory(user + "X/Y/Z")) << "the product folder is made";

    PathManager::set_postfix("X/Y/Z/");
    EXPECT_EQ(PathManager::product_folder(), user + "X/Y/Z/") << "no doubled separator";
    PathManager::reset();
}

// The folder lines at the top of the log show one kind of separator, even
// for a postfix made with the other; the folders themselves are unchanged.
TEST(PathManager, TheLoggedFoldersUseOneKindOfSeparator) {
    PathManager::reset();
    tovik::LogStream& log = *tovik::default_log_stream();
    std::stringbuf captured;
    // The buffer is swapped before set_postfix, which writes the folder lines, and put back before
    // the local buffer goes out of scope.
    std::streambuf* const previous = log.rdbuf(&captured);
    PathManager::set_postfix("X\\Y\\W");
    log.rdbuf(previous);
    const std::string user = platform::user_app_data_folder();
    EXPECT_EQ(PathManager::product_folder(), user + "X\\Y\\W/");
    const std::string text = captured.str();
    EXPECT_NE(text.find("Postfix: X/Y/W\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Process path: " + platform::program_folder() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("System's product path: " + user + "X/Y/W/\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    PathManager::reset();
}

}  // namespace
