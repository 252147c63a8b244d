/*
 * Gets a file open by working through folders and names until one succeeds.
 * open_file_with_fallbacks splits the path and hands one candidate folder after another to a step
 * function; the first step that returns true ends the search. With open_rotating_file the step is
 * keep_previous_file, which moves an old file aside and turns to the numbered names of
 * create_unique_file before its folder is given up.
 */
#include "tovik/file_open.h"

#include <string>

#include "platform/paths.h"
#include "tovik/directory.h"
#include "tovik/path.h"

namespace tovik {

namespace {

// An empty folder stays empty, so a name joined to it stays relative instead of starting at the
// root.
std::string with_separator(std::string_view folder) {
    std::string out(folder);
    if (!out.empty() && !is_path_separator(out.back())) out += '\\';
    return out;
}

// Digits come out lowest first, so each goes in at the front: 37 gives "1", then 37 / 36 = 1 makes
// it "11". Testing at the end lets 0 yield "0".
std::string base36(unsigned number) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out.insert(out.begin(), digits[number % 36]);
        number /= 36;
    } while (number);
    return out;
}

}  // namespace

bool create_unique_file(File& file, std::string_view folder, std::string_view prefix, std::string_view middle,
                        bool zero_pad, unsigned first, std::string_view extension, std::ios_base::openmode mode) {
    std::string base = with_separator(folder);
    base.append(prefix);
    base.append(middle);
    for (unsigned attempt = 0; attempt < 101; ++attempt) {
        if (attempt > 0) unnamed_info_channel().begin() << "can't create unique file, trying again" << std::endl;
        // An unsigned can need seven base 36 digits; the cut to six keeps 6 - number.size() below
        // from wrapping around. With padding, 36 becomes "10" and then "000010".
        std::string number = base36(first + attempt).substr(0, 6);
        if (zero_pad) number.insert(0, 6 - number.size(), '0');
        const std::string path = base + number + std::string(extension);
        if (file.open(path, mode)) break;
    }
    return file.is_open();
}

bool keep_previous_file(File& file, std::string_view folder, std::string_view name, std::string_view extension,
                        std::ios_base::openmode mode) {
    const std::string dir = with_separator(folder);
    const std::string full = dir + std::string(name) + std::string(extension);
    bool kept = true;
    if ((mode & (std::ios_base::out | std::ios_base::trunc)) && File::exists(full.c_str())) {
        const std::string previous = dir + std::string(name) + ".prev" + std::string(extension);
        // Clears the name for the move, so one earlier generation is kept. The move has to precede
        // the open, which may empty the file.
        File::remove(previous.c_str());
        kept = File::move(full.c_str(), previous.c_str());
    }
    // An existing file that could not be kept as ".prev" (held open by
    // another writer, or its ".prev" is) is not emptied: a numbered name
    // takes its place.
    if (kept && file.open(full, mode)) return true;
    if (mode & std::ios_base::in) return false;
    // Numbers start at 1 without padding: "run" with ".txt" gives run_1.txt first and run_a.txt as
    // the tenth try.
    return create_unique_file(file, folder, std::string(name) + "_", "", false, 1, extension, mode);
}

bool open_file_with_fallbacks(File& file, std::string_view path, std::ios_base::openmode mode, OpeningStep step) {
    if (file.is_open()) return false;
    const PathParts parts = split_path(path);
    const bool reading = (mode & std::ios_base::in) != 0;

    if (!parts.folder.empty()) {
        if (step(file, parts.folder, parts.name, parts.extension, mode)) return true;
        // A read whose path names a folder ends here; a read with a bare name goes on to the
        // executable's folder.
        if (reading) return false;
    }

    PathString module;
    if (module_file_name(module)) {
        const std::size_t sep = module.find_last_of("\\/");
        const std::string_view folder = sep == PathString::npos ? std::string_view() : module.view().substr(0, sep + 1);
        if (step(file, folder, parts.name, parts.extension, mode)) return true;
        if (reading) return false;
    }

    PathString appdata;
    if (appdata_folder(appdata)) {
        // The file gets a folder of its own name: name "run" with ".txt" ends up as run\run.txt
        // under the application data folder.
        const std::string folder = with_separator(appdata.view()) + std::string(parts.name);
        // The folder is used whether it was made now or already there: the
        // program's folder is often read-only, so this is the usual place.
        if ((create_directories_for_file(folder + "\\") || platform::is_directory(folder)) &&
            step(file, folder, parts.name, parts.extension, mode))
            return true;
    }

    PathString temp;
    if (temp_directory(temp) && step(file, temp.view(), parts.name, parts.extension, mode)) return true;

    return step(file, ".\\", parts.name, parts.extension, mode);
}

bool open_rotating_file(File& file, std::string_view path, std::ios_base::openmode mode) {
    return open_file_with_fallbacks(file, path, mode, &keep_previous_file);
}

}  // namespace tovik
