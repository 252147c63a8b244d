/*
 * Maps stored class names to the factories that create their objects, and run-time types to their
 * stored names. Constructing a named factory enters it in the name table or chains it behind the
 * holder of that name, and destroying it takes it out again. find_factory gives the head of a
 * chain and tries a shortened spelling when the exact one is missing.
 */
#include "tovik/factory.h"

#include <typeindex>
#include <unordered_map>

namespace tovik {

namespace {

// Both tables are filled by static factories during start-up and emptied as
// they are destroyed at exit; a table is built by the first factory, so it
// outlives every factory.
std::unordered_map<std::string, AbstractFactory*>& factory_table() {
    static std::unordered_map<std::string, AbstractFactory*> table(100);
    return table;
}

std::unordered_map<std::type_index, const char*>& class_name_table() {
    static std::unordered_map<std::type_index, const char*> table(100);
    return table;
}

bool replace_all(std::string& text, std::string_view from, std::string_view to) {
    bool replaced = false;
    // The search resumes behind the inserted text, so a replacement is not itself searched again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        replaced = true;
    }
    return replaced;
}

}  // namespace

AbstractFactory::AbstractFactory(std::string name) : m_name(std::move(name)) {
    if (m_name.empty()) return;
    auto& table = factory_table();
    auto [it, inserted] = table.emplace(m_name, this);
    // The newcomer goes directly behind the head: A, B and C registered in that order under one
    // name give the chain A, C, B.
    if (!inserted) {
        m_next = it->second->m_next;
        it->second->m_next = this;
    }
}

AbstractFactory::~AbstractFactory() {
    if (m_name.empty()) return;
    auto& table = factory_table();
    auto it = table.find(m_name);
    if (it == table.end()) return;
    // When the head leaves, the next factory in the chain takes over the name; the entry goes only
    // with the last one.
    if (it->second == this) {
        if (m_next)
            it->second = m_next;
        else
            table.erase(it);
        return;
    }
    // A later factory of the name: unlink it from the chain.
    for (AbstractFactory* f = it->second; f; f = f->m_next) {
        if (f->m_next == this) {
            f->m_next = m_next;
            break;
        }
    }
}

AbstractFactory* find_factory(std::string_view name) {
    auto& table = factory_table();
    std::string key(name);
    if (auto it = table.find(key); it != table.end()) return it->second;
    static constexpr std::string_view replacements[][2] = {
        {"windows::", "win::"},     {"graphics::", "g::"},   {"mathematics::", "math::"},
        {"scene_graph::", "sg::"}, {"direct3d::", "d3d::"},
    };
    bool replaced = false;
    // replace_all stands left of || so that each pair is applied even after an earlier one
    // matched. "tovik::graphics::Mesh" becomes "tovik::g::Mesh".
    for (const auto& r : replacements) replaced = replace_all(key, r[0], r[1]) || replaced;
    if (!replaced) return nullptr;
    auto it = table.find(key);
    return it == table.end() ? nullptr : it->second;
}

const char* stored_class_name(const std::type_info& type) {
    auto& table = class_name_table();
    auto it = table.find(std::type_index(type));
    return it == table.end() ? "" : it->second;
}

void register_class_name(const std::type_info& type, const char* name) {
    // emplace keeps the first name given for a type. The table holds only the pointer, so the text
    // must live as long as lookups may return it.
    class_name_table().emplace(std::type_index(type), name);
}

void throw_factory_exception(const std::string& text) {
    report_and_throw(SourceLocation{"tovik/AbstractFactory", 291, "tovik::throw_factory_exception"},
                     FactoryExc(text, 0));
}

}  // namespace tovik
