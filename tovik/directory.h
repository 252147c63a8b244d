// Folders: creating the folders of a path, removing a folder tree, and
// listing the entries of a folder that match a pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// Creates every missing folder of the folder part of `path` (the last
// component is the file's name). A file in the current folder needs nothing.
bool create_directories_for_file(std::string_view path);
// Deletes the folder with everything in it (read-only files included).
bool remove_directory_tree(std::string_view folder);

// One entry of a listing. Attributes: archive 1, hidden 2, read-only 4,
// directory 8, system 16.
struct DirectoryEntry {
    enum : std::uint32_t { archive = 1, hidden = 2, read_only = 4, directory = 8, system = 16 };
    std::uint32_t attributes = 0;
    std::string folder;
    std::string name;
    // folder and name joined with "/" (no separator after an empty folder).
    std::string path() const;
};

// The entries matching a pattern such as "data/levels/*.xml" ("*" and "?",
// without regard to ASCII case; "*.*" matches every name). Filter bit 1
// passes folders, bit 2 everything else. "." and ".." are listed like any
// folder. The listing is taken at construction.
class Directory {
public:
    enum : unsigned { directories = 1, files = 2, all = 3 };

    Directory(std::string_view pattern, unsigned filter = all);

    class iterator {
    public:
        iterator() = default;
        const DirectoryEntry& operator*() const { return (*m_entries)[m_index]; }
        const DirectoryEntry* operator->() const { return &(*m_entries)[m_index]; }
        iterator& operator++() {
            if (m_entries && ++m_index >= m_entries->size()) m_entries = nullptr;
            return *this;
        }
        // Positions compare by whether they are valid only.
        bool operator==(const iterator& other) const { return (m_entries != nullptr) == (other.m_entries != nullptr); }
        bool operator!=(const iterator& other) const { return !(*this == other); }

    private:
        friend class Directory;
        const std::vector<DirectoryEntry>* m_entries = nullptr;
        std::size_t m_index = 0;
    };

    iterator begin() const;
    iterator end() const { return iterator(); }

    const std::string& pattern() const { return m_pattern; }
    unsigned filter() const { return m_filter; }

private:
    std::string m_pattern;
    unsigned m_filter;
    std::vector<DirectoryEntry> m_entries;
};

}  // namespace tovik
