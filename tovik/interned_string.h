// Interned texts: one stored copy per distinct text in the whole process,
// so values copy as one pointer and compare by pointer.
//
// The table is shared by all threads (the level-loading worker makes values
// too) and guarded by a lock; stored texts are never removed and never move,
// so a value stays valid for the life of the process.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tovik {

template <class Char, class Traits = std::char_traits<Char>>
class BasicStrDup {
public:
    using string_type = std::basic_string<Char, Traits>;
    using view_type = std::basic_string_view<Char, Traits>;

    // The empty text.
    BasicStrDup() : m_text(intern(view_type())) {}
    BasicStrDup(const Char* text, std::size_t length) : m_text(intern(view_type(text, length))) {}
    BasicStrDup(const string_type& text) : m_text(intern(text)) {}
    explicit BasicStrDup(view_type text) : m_text(intern(text)) {}

    string_type str() const { return *m_text; }
    const Char* c_str() const { return m_text->c_str(); }
    std::size_t size() const { return m_text->size(); }
    bool empty() const { return m_text->empty(); }
    view_type view() const { return *m_text; }
    // The stored text itself: the identity of the value.
    const string_type* stored() const { return m_text; }

    friend bool operator==(const BasicStrDup& a, const BasicStrDup& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const BasicStrDup& a, const BasicStrDup& b) { return a.m_text != b.m_text; }
    // Ordered by text, so ordered containers list values the same way in
    // every run (addresses differ from run to run).
    friend bool operator<(const BasicStrDup& a, const BasicStrDup& b) {
        return a.m_text != b.m_text && *a.m_text < *b.m_text;
    }

private:
    struct Table {
        std::mutex lock;
        std::unordered_set<string_type> texts;
    };

    static Table& table() {
        // Never destroyed, so values used by other static destructors keep
        // their texts.
        static Table* instance = new Table;
        return *instance;
    }

    static const string_type* intern(view_type text) {
        string_type key(text);
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto found = t.texts.find(key);
        if (found == t.texts.end()) found = t.texts.insert(std::move(key)).first;
        // Nodes of an unordered_set never move, so the stored text's address
        // is fixed once it is in.
        return &*found;
    }

    const string_type* m_text;
};

using StrDup = BasicStrDup<char>;

}  // namespace tovik

template <class Char, class Traits>
struct std::hash<tovik::BasicStrDup<Char, Traits>> {
    std::size_t operator()(const tovik::BasicStrDup<Char, Traits>& value) const noexcept {
        return std::hash<const void*>()(value.stored());
    }
};
