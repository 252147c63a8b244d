// Where the program's own files and the user's files live: the program's
// folder, the user's application-data folder, and the product folder inside
// it (application-data folder + the game's postfix), where the user
// configuration and the saves are written.
//
// The folders are computed once, at the first use; the game sets its postfix
// before any configuration is read. Main thread only.
#pragma once

#include <string>

namespace tovik::kiln {

class PathManager {
public:
    // Stores the postfix (such as "Company/Product") and computes the
    // folders; the product folder and its parents are created.
    static void set_postfix(const std::string& postfix);
    static const std::string& postfix();

    // The product folder + `relative`, or the program's folder + `relative`
    // while no postfix is set.
    static std::string user_data_path(const std::string& relative);

    // Each ends in "/"; the product folder is empty without a postfix.
    static const std::string& program_folder();
    static const std::string& user_folder();
    static const std::string& product_folder();

    // Forgets the postfix and the folders (tests start afresh with it).
    static void reset();

private:
    static void init_paths();
};

}  // namespace tovik::kiln
