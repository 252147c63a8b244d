// Path texts: a fixed-capacity path string, splitting and joining, the
// system's folders, code-page conversions and lower-casing.
//
// Paths are narrow Windows-1251 texts; "\" and "/" are both separators. The
// library joins with "/".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovik {

// A narrow text of at most 260 characters, kept without the heap. An append
// that would not fit is refused as a whole (the text stays as it was) and
// marks the string as overflowed, so a cut path is never used by mistake.
template <class Char>
class BasicPathString {
public:
    static constexpr std::size_t capacity = 260;
    static constexpr std::size_t npos = std::size_t(-1);

    BasicPathString() { m_data[0] = Char(); }
    BasicPathString(std::basic_string_view<Char> text) : BasicPathString() { append(text); }
    BasicPathString(const Char* text) : BasicPathString() { append(text); }

    bool append(std::basic_string_view<Char> text) {
        if (text.size() > capacity - m_size) {
            m_overflow = true;
            return false;
        }
        for (Char c : text) m_data[m_size++] = c;
        m_data[m_size] = Char();
        return true;
    }
    bool append(const Char* text) { return append(text ? std::basic_string_view<Char>(text) : std::basic_string_view<Char>()); }
    bool append(const Char* first, const Char* last) { return append(std::basic_string_view<Char>(first, std::size_t(last - first))); }
    bool append(const BasicPathString& other) { return append(other.view()); }
    bool append(std::size_t count, Char c) {
        if (count > capacity - m_size) {
            m_overflow = true;
            return false;
        }
        while (count--) m_data[m_size++] = c;
        m_data[m_size] = Char();
        return true;
    }
    bool push_back(Char c) { return append(1, c); }
    // Grows with `fill` or cuts to `size` (at most the capacity).
    void resize(std::size_t size, Char fill = Char()) {
        if (size > capacity) {
            m_overflow = true;
            size = capacity;
        }
        for (std::size_t i = m_size; i < size; ++i) m_data[i] = fill;
        m_size = size;
        m_data[m_size] = Char();
    }
    void erase(std::size_t pos, std::size_t count = npos) {
        if (pos >= m_size) return;
        if (count > m_size - pos) count = m_size - pos;
        for (std::size_t i = pos + count; i <= m_size; ++i) m_data[i - count] = m_data[i];
        m_size -= count;
    }
    void clear() {
        m_size = 0;
        m_data[0] = Char();
        m_overflow = false;
    }
    // The last position holding one of `set`, or npos.
    std::size_t find_last_of(std::basic_string_view<Char> set) const { return view().find_last_of(set); }

    const Char* c_str() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool overflowed() const { return m_overflow; }
    Char back() const { return m_size ? m_data[m_size - 1] : Char(); }
    std::basic_string_view<Char> view() const { return {m_data, m_size}; }
    std::basic_string<Char> str() const { return std::basic_string<Char>(m_data, m_size); }
    operator std::basic_string_view<Char>() const { return view(); }

private:
    Char m_data[capacity + 1];
    std::size_t m_size = 0;
    bool m_overflow = false;
};

using PathString = BasicPathString<char>;
using WPathString = BasicPathString<wchar_t>;

inline bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// Folder (without its last separator), name and extension (with its ".") of
// a path, as ranges of it.
struct PathParts {
    std::string_view folder;
    std::string_view name;
    std::string_view extension;
};
PathParts split_path(std::string_view path);

// folder, a "/" when the folder is not empty and ends in no separator, name,
// extension.
PathString join_path(std::string_view folder, std::string_view name, std::string_view extension = {});

// The system's folders; each gives the length, 0 on failure (out empty).
std::size_t current_directory(PathString& out);  // no trailing separator
std::size_t temp_directory(PathString& out);     // ends in a separator
std::size_t module_file_name(PathString& out);   // the executable's full path

// Special folders by the shell's folder ids (no trailing separator; empty on
// failure). The per-user application-data folder is $XDG_DATA_HOME.
enum SpecialFolder : int {
    special_folder_personal = 0x05,
    special_folder_appdata = 0x1a,
    special_folder_local_appdata = 0x1c,
};
std::size_t special_folder(int folder_id, PathString& out);
std::size_t appdata_folder(PathString& out);
// A wide path in the form that survives the ANSI code page, narrowed.
PathString short_path_name(std::wstring_view wide_path);

// Code pages: 0 or 1251 is the program's ANSI code page, 65001 UTF-8.
enum : unsigned { code_page_ansi = 0, code_page_1251 = 1251, code_page_utf8 = 65001 };
// Gives the number of characters made, or -1 (out unchanged) when the
// conversion fails or gives nothing.
int to_narrow(const wchar_t* wide, std::size_t length, std::string& out, unsigned code_page = code_page_ansi);
int to_narrow(const wchar_t* wide, std::string& out, unsigned code_page = code_page_ansi);
int to_wide(const char* narrow, std::size_t length, std::wstring& out);

// Lower-cases ASCII letters (the "C" classification).
void to_lower(std::string& text);
void to_lower(char* first, char* last);

}  // namespace tovik
