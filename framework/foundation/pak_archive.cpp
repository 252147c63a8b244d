/*
 * Packs a folder into one archive file. The folder's files are first read whole into memory, then
 * laid out as a header followed by their data and scrambled, and the result is written beside the
 * target and renamed over it. The collecting and building steps fill their output argument only on
 * success, so a failure leaves the caller's value as it was.
 */
#include "framework/foundation/pak_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

// Shifts the bytes out one by one, so the order is the same on any host: 0x01020304 is stored as
// 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The message is optional: with a null pointer the caller learns of the failure from the return
// value alone.
void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

void pak_scramble(std::string& bytes) {
    for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ kPakScrambleByte);
}

bool build_pak_archive(const std::vector<PakArchiveFile>& files, std::string& archive, std::string* error) {
    std::string out;
    put_u32(out, kPakSignature);
    put_u32(out, kPakVersion);
    std::uint64_t total = 0;
    for (const PakArchiveFile& f : files) {
        // The length is stored in one byte, which sets the upper limit.
        if (f.name.empty() || f.name.size() > 255) {
            set_error(error, "Archive name must be 1 to 255 bytes long: " + f.name);
            return false;
        }
        if (f.data.size() > 0xFFFFFFFFull) {
            set_error(error, "File too large for an archive: " + f.name);
            return false;
        }
        total += f.data.size();
        out.push_back(0);
        out.push_back(static_cast<char>(f.name.size()));
        out += f.name;
        put_u32(out, static_cast<std::uint32_t>(f.data.size()));
        put_u32(out, f.file_time.dwLowDateTime);
        put_u32(out, f.file_time.dwHighDateTime);
    }
    out.push_back(static_cast<char>(kPakEndOfRecords));
    // The header is complete here, so this sum is the final file size. Testing it before the data
    // is appended avoids copying gigabytes just to fail.
    if (out.size() + total > 0xFFFFFFFFull) {
        set_error(error, "Archive would exceed 4 GiB");
        return false;
    }
    out.reserve(out.size() + static_cast<std::size_t>(total));
    // The records hold sizes but no offsets; a reader finds each file by adding up the sizes
    // before it. The data must therefore follow in record order.
    for (const PakArchiveFile& f : files) out += f.data;
    pak_scramble(out);
    archive = std::move(out);
    return true;
}

bool collect_pak_files(const std::string& folder, std::vector<PakArchiveFile>& files, std::string* error,
                       const std::string& skip) {
    std::error_code ec;
    const fs::path root(folder);
    if (!fs::is_directory(root, ec)) {
        set_error(error, "Not a folder: " + folder);
        return false;
    }
    // The archive may not exist yet; weakly_canonical accepts a path whose last steps are missing.
    // Comparing canonical forms makes different spellings of the same path match.
    const fs::path skip_path = skip.empty() ? fs::path() : fs::weakly_canonical(skip, ec);
    std::vector<PakArchiveFile> found;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
        if (!skip_path.empty() && fs::weakly_canonical(e.path(), ec) == skip_path) continue;
        std::string name = platform::narrow_path(fs::relative(e.path(), root, ec).generic_string());
        // A file at images/a.png below the root is named images\a.png, the separator that lookup
        // keys use.
        std::replace(name.begin(), name.end(), '/', '\\');
        std::ifstream in(e.path(), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A stream that could not be opened has its fail bit set, and is reported here instead of
        // being packed as an empty file.
        if (!in.good() && !in.eof()) {
            set_error(error, "Cannot read " + e.path().string());
            return false;
        }
        struct stat st;
        platform::FILETIME time;
        if (::stat(e.path().c_str(), &st) == 0) time = platform::filetime_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        found.push_back(PakArchiveFile{std::move(name), std::move(data), time});
    }
    if (ec) {
        set_error(error, "Cannot list " + folder + ": " + ec.message());
        return false;
    }
    // Directory iteration has no fixed order. Sorting makes the record order depend on the names
    // alone.
    std::sort(found.begin(), found.end(),
              [](const PakArchiveFile& a, const PakArchiveFile& b) { return a.name < b.name; });
    files = std::move(found);
    return true;
}

bool write_pak_archive_from_folder(const std::string& folder, const std::string& archive_path, std::string* error) {
    std::vector<PakArchiveFile> files;
    std::string archive;
    // The target is passed as the path to skip, so an older archive inside the folder is not
    // packed into the new one.
    if (!collect_pak_files(folder, files, error, archive_path) || !build_pak_archive(files, archive, error))
        return false;
    std::error_code ec;
    const fs::path parent = fs::path(archive_path).parent_path();
    // The error code is not looked at: if the folder is missing, the fopen below fails and reports
    // it.
    if (!parent.empty()) fs::create_directories(parent, ec);
    // Being in the same folder, the temporary file is on the same file system as the target, which
    // rename needs to replace it in one step.
    const std::string temp = archive_path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        set_error(error, "Cannot create " + temp);
        return false;
    }
    // The data is forced to disk before the rename, so that the final name does not come to stand
    // for a file whose contents were still unwritten. The close is a separate statement so that it
    // runs after a failed write too.
    const bool written = std::fwrite(archive.data(), 1, archive.size(), f) == archive.size() &&
                         std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), archive_path.c_str()) != 0) {
        std::remove(temp.c_str());
        set_error(error, "Cannot write " + archive_path);
        return false;
    }
    return true;
}
