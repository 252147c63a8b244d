/*
 * Gives the fuzz targets their scratch files and startup. The startup hook runs before fuzzing
 * begins: it makes the work folder, points the home, config and data variables into it, then looks
 * for a seed request. The folder's path is kept in one global that the file helpers extend with a
 * name, so the first call of work_dir fixes the place for the rest of the process. Setup and write
 * errors abort, so they can't pass for a result of the input.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kiln_fuzz {

namespace fs = std::filesystem;

namespace {

std::string g_work_dir;

void remove_work_dir() {
    std::error_code ec;
    if (!g_work_dir.empty()) fs::remove_all(g_work_dir, ec);
}

}  // namespace

const std::string& work_dir() {
    if (g_work_dir.empty()) {
        // mkdtemp writes the final name over the X's, so it needs this mutable copy.
        std::string templ = (fs::temp_directory_path() / "kiln-fuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Callers append a bare name, hence the trailing slash. A non-empty value also marks the
        // folder as made, so the exit handler is registered once.
        g_work_dir = templ + "/";
        std::atexit(remove_work_dir);
    }
    return g_work_dir;
}

std::string put_file(std::string_view name, const std::uint8_t* data, std::size_t size) {
    const std::string path = work_dir() + std::string(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    // With no bytes fwrite is skipped, so a null pointer with size 0 still gives an empty file.
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

std::string put_file(std::string_view name, std::string_view bytes) {
    return put_file(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string utf16le(std::wstring_view text, bool bom) {
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (wchar_t c : text) out += le16(std::uint32_t(c) & 0xFFFF);
    return out;
}

}  // namespace kiln_fuzz

// Every target starts here: a private home, so nothing is written to the
// user's, then either fuzzing or the seeds written and a stop. The working
// folder is left alone (libFuzzer reads its corpus paths after this); the
// script starts the targets in a scratch folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = kiln_fuzz::work_dir();
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    if (const char* out = std::getenv("KILN_FUZZ_SEEDS")) {
        kiln_fuzz::Seeds seeds;
        kiln_fuzz::make_seeds(seeds);
        std::filesystem::create_directories(out);
        for (const auto& [name, bytes] : seeds.files) {
            std::ofstream file(std::filesystem::path(out) / name, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), std::streamsize(bytes.size()));
        }
        std::printf("%zu seeds written to %s\n", seeds.files.size(), out);
        // exit, unlike abort, runs the handler that removes the work folder.
        std::exit(0);
    }
    return 0;
}
