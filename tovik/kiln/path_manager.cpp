/*
 * Works out the program, user and product folders once and keeps them in one shared record. A
 * non-empty program folder marks the record as computed, so the folder getters and user_data_path
 * can call init_paths each time at little cost. Changing the postfix clears that mark, which makes
 * the next init_paths rebuild all three folders.
 */
#include "tovik/kiln/path_manager.h"

#include "platform/paths.h"
#include "tovik/directory.h"
#include "tovik/log.h"
#include "tovik/log_path.h"

namespace tovik::kiln {

namespace {

LogChannel g_log("KilnWrapper.PathManager", log_info);

struct Folders {
    std::string postfix;
    std::string program;
    std::string user;
    std::string product;
};

Folders& folders() {
    // Never deleted, so the references the getters hand out stay valid until the process ends,
    // though their text changes when the folders are computed again.
    static Folders* state = new Folders;
    return *state;
}

}  // namespace

void PathManager::init_paths() {
    Folders& f = folders();
    if (!f.program.empty()) return;
    f.program = platform::program_folder();
    f.user = platform::user_app_data_folder();
    if (f.user.empty() || f.user.back() != '/') f.user += '/';
    f.product.clear();
    if (!f.postfix.empty()) {
        f.product = f.user + f.postfix;
        // With user folder "/u/" and postfix "Company/Product" this gives "/u/Company/Product/";
        // user_data_path relies on the closing separator, as it appends the relative path
        // directly.
        if (f.product.back() != '/' && f.product.back() != '\\') f.product += '/';
        create_directories_for_file(f.product);
    }
    end_line(g_log.begin() << "Postfix: " << logged_path(f.postfix));
    end_line(g_log.begin() << "Process path: " << logged_path(f.program));
    end_line(g_log.begin() << "System's user path: " << logged_path(f.user));
    end_line(g_log.begin() << "System's product path: " << logged_path(f.product));
}

void PathManager::set_postfix(const std::string& postfix) {
    Folders& f = folders();
    if (postfix != f.postfix) {
        f.postfix = postfix;
        f.program.clear();  // computed again with the new postfix
    }
    init_paths();
}

const std::string& PathManager::postfix() { return folders().postfix; }

std::string PathManager::user_data_path(const std::string& relative) {
    init_paths();
    const Folders& f = folders();
    return (f.product.empty() ? f.program : f.product) + relative;
}

const std::string& PathManager::program_folder() {
    init_paths();
    return folders().program;
}

const std::string& PathManager::user_folder() {
    init_paths();
    return folders().user;
}

const std::string& PathManager::product_folder() {
    init_paths();
    return folders().product;
}

void PathManager::reset() { folders() = Folders{}; }

}  // namespace tovik::kiln
