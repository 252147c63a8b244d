// Path, folder and process-folder helpers of the framework.
//
// Both "/" and "\" separate folders; the last separator of a path is
// whichever of the two comes last. Paths are narrow program paths; files and
// folders are reached through the platform's path resolver.
#pragma once

#include <string>
#include <string_view>

// The part after the last separator (the whole path when there is none);
// without_extension also drops the text from the last dot of that part on.
std::string file_name_of_path(std::string_view path, bool without_extension = false);
// The text before the last separator (with it when keep_separator is set);
// empty when there is no separator.
std::string directory_of_path(std::string_view path, bool keep_separator = false);
// Drops one trailing "/" or "\".
std::string remove_trailing_slash(std::string_view path);
// Appends "\" (backslash true) or "/" unless the path is empty or already
// ends in a separator.
std::string with_trailing_separator(std::string_view path, bool backslash);

// Creates every folder along the path, one level after the other. Errors (a
// folder that exists, a drive prefix) are ignored.
void make_directories(std::string_view path);

// The path of `relative` seen from the folder `base`: leading "." and ".."
// steps are applied to the base up to the first ordinary folder name, a
// leading separator goes back to the root (of the base's drive, if any), and
// a path with a drive ("C:...") is returned as it is. The result uses one
// kind of separator: "\" when either argument holds one, else "/".
std::string resolve_relative_path(std::string_view relative, std::string_view base);

// Deletes the folder with everything in it; true when all of it, the folder
// included, is gone. A symbolic link inside is removed as a link: the walk
// never leaves the tree. Paths shorter than two characters are refused.
bool delete_folder_tree(std::string_view folder);

// The folder in which the application writes files for all users (demos,
// screenshots, the decoded-sound cache), stored with a trailing separator;
// empty means the working folder.
void set_data_folder(std::string_view path);
std::string data_folder();

// The user data folder is the user's application-data folder followed
// directly by the sub-folder (which brings its own leading separator, e.g.
// "\Company\Product"). It is found once the application exists and the
// sub-folder is set; until then user_data_folder() is empty and tries again
// at the next call.
void set_user_data_folder(std::string_view sub_folder);
std::string user_data_folder();
// Forgets the folder user_data_folder() found: the next call finds it again
// (after the environment that names the user's folders changed).
void forget_user_data_folder();
