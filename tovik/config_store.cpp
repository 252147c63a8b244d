#include "tovik/config_store.h"


#include "framework/foundation/xml_parser.h"
#include "tovik/directory.h"
#include "tovik/file.h"
#include "tovik/log.h"
#include "tovik/log_path.h"
#include "tovik/replace_file.h"
#include "tovik/xml_text.h"

namespace tovik::kiln {

ConfigKey split_config_key(std::string_view key) {
    const std::size_t at = key.rfind('@');
    if (at == std::string_view::npos) return {std::string(key), std::string(key)};
    std::string_view section = key.substr(0, at);
    if (!section.empty()) section.remove_suffix(1);
    return {std::string(section), std::string(key.substr(at + 1))};
}

ConfigAttribute* ConfigStore::find_value(std::string_view key) {
    return const_cast<ConfigAttribute*>(static_cast<const ConfigStore*>(this)->find_value(key));
}

const ConfigAttribute* ConfigStore::find_value(std::string_view key) const {
    const ConfigKey parts = split_config_key(key);
    auto section = m_sections.find(parts.section);
    if (section == m_sections.end()) return nullptr;
    for (const Entry& entry : section->second)
        if (entry.name == parts.attribute) return &entry.value;
    return nullptr;
}

void ConfigStore::set_value(std::string_view key, const std::string& text) {
    ConfigKey parts = split_config_key(key);
    m_sections[parts.section].push_back(Entry{std::move(parts.attribute), ConfigAttribute(text)});
}

bool ConfigStore::bind_all() {
    bool any = false;
    for (BasicConfigValue* value : m_values)
        if (value->refresh()) any = true;
    return any;
}

bool ConfigStore::load(const std::string& file_name, bool* malformed) {
    m_sections.clear();
    if (malformed) *malformed = false;
    Kiln::XMLParser parser;
    XmlTextCodec codec;
    if (!open_xml_file(parser, file_name, codec)) return false;
    const bool whole = parse(parser, codec);
    if (malformed) *malformed = !whole;
    return true;
}

bool ConfigStore::parse(Kiln::XMLParser& parser, const XmlTextCodec& codec) {
    Kiln::XmlElementRecord record;
    while (parser.read_next_element(record)) {
        if (record.type != Kiln::XmlElementType::Start || record.attributes.empty()) continue;
        // The path below the top-level element: "root/a/b" gives "a/b"; an
        // element at the top level ("" + "/" + name) gives its own name.
        std::string path = codec.narrow(record.section) + "/" + codec.narrow(record.value);
        Section& section = m_sections[path.substr(path.find('/') + 1)];
        for (const auto& [name, value] : record.attributes)
            section.push_back(Entry{codec.narrow(name), ConfigAttribute(codec.narrow(value))});
    }
    return !parser.has_error;
}

namespace {

void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::string ConfigStore::to_file_text() const {
    // Values are written with entities for "&", "<" and the double quote, so
    // every saved file reads back to the same texts. The reader decodes the
    // value of the last attribute of a self-closing tag a second time, so
    // that one value is escaped twice.
    //
    // An attribute name given twice in one tag keeps only its last value
    // when read, so a section whose list repeats a name is written as
    // several elements: the n-th occurrence of a name goes into the n-th
    // element, and reading appends the elements in turn, which keeps the
    // first occurrence the one that is read.
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n";
    for (const auto& [section_name, entries] : m_sections) {
        std::vector<std::vector<const Entry*>> elements;
        std::map<std::string_view, std::size_t> seen;
        for (const Entry& entry : entries) {
            std::size_t index = seen[entry.name]++;
            if (index == elements.size()) elements.emplace_back();
            elements[index].push_back(&entry);
        }
        for (const auto& element : elements) {
            out += "  <";
            out += section_name;
            out += "\r\n";
            for (std::size_t i = 0; i < element.size(); ++i) {
                const bool last = i + 1 == element.size();
                out += "    ";
                out += element[i]->name;
                out += "=\"";
                if (last) {
                    std::string once;
                    append_escaped(once, element[i]->value.text());
                    append_escaped(out, once);
                    out += "\"/>\r\n";
                } else {
                    append_escaped(out, element[i]->value.text());
                    out += "\"\r\n";
                }
            }
        }
    }
    out += "</root>\r\n";
    return out;
}

bool ConfigStore::save(const std::string& file_name) const {
    std::string error;
    if (write_file_replacing(file_name, to_file_text(), &error)) return true;
    end_line(unnamed_error_channel().begin() << "Cannot save configuration file \"" << logged_path(file_name) << "\": " << error);
    return false;
}

ConfigStore& app_config() {
    // Never destroyed: values read in other static destructors stay valid.
    static ConfigStore* store = new ConfigStore;
    return *store;
}

ConfigStore& user_config() {
    static ConfigStore* store = new ConfigStore;
    return *store;
}

bool start_application_config(const std::string& app_file, ConfigStore& store) {
    if (!store.load(app_file)) end_line(unnamed_info_channel().begin() << "Cannot load application configuration file");
    if (!store.bind_all()) return false;
    create_directories_for_file(app_file);
    return store.save(app_file);
}

void start_user_config(const std::string& user_file, const std::string& fallback_file, ConfigStore& store) {
    bool malformed = false;
    bool loaded = store.load(user_file, &malformed);
    if (!loaded && File::exists(user_file.c_str())) malformed = true;  // there, but unreadable
    if (malformed) {
        const std::string kept = user_file + ".bad";
        if (File::copy(user_file.c_str(), kept.c_str(), 1))
            end_line(unnamed_error_channel().begin() << "Damaged user configuration file kept as \"" << kept << "\"");
        else
            end_line(unnamed_error_channel().begin() << "Cannot keep damaged user configuration file as \"" << kept
                                                     << "\"");
        loaded = false;
    }
    if (!loaded && !store.load(fallback_file))
        end_line(unnamed_info_channel().begin() << "Cannot load user configuration file");
    store.bind_all();
    create_directories_for_file(user_file);
    store.save(user_file);
}

}  // namespace tovik::kiln
