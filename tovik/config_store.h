// The configuration stores: two-level tables of texts (section, then
// attribute) loaded from and saved to small Windows-1251 XML files, and the
// declared values that register with them (config_value.h).
//
// Keys have the form "section/@attribute", such as "screen/@lx". The file
// holds one element per section below "<root>", one attribute per line:
//
//   <?xml version="1.0" encoding="windows-1251"?>
//   <root>
//     <screen
//       lx="1024"
//       ly="768"/>
//   </root>
//
// Lines end in CR LF. The stores are used from the main thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tovik/config_attribute.h"

namespace Kiln {
class XMLParser;
}

namespace tovik::kiln {

class XmlTextCodec;

// A declared configuration value. Registered with its store at
// construction; never unregistered (values and stores live until exit).
class BasicConfigValue {
public:
    virtual ~BasicConfigValue() = default;
    // Makes sure the key exists in the store (adding the default when it
    // does not) and, for the caching kinds, reads the value again. True when
    // the store was changed or, for user values, always.
    virtual bool refresh() = 0;

protected:
    BasicConfigValue() = default;
    BasicConfigValue(const BasicConfigValue&) = default;
    BasicConfigValue& operator=(const BasicConfigValue&) = default;
};

// The section and attribute of a key: the attribute is the text after the
// last "@", the section the text before it without its last character (the
// "/" of "section/@attribute"). A key without "@" is both.
struct ConfigKey {
    std::string section;
    std::string attribute;
};
ConfigKey split_config_key(std::string_view key);

// Text forms for set<T>: plain values stand for themselves; the value
// classes add their own overload (their cached value).
inline bool config_plain_value(bool value) { return value; }
inline int config_plain_value(int value) { return value; }
inline unsigned int config_plain_value(unsigned int value) { return value; }
inline float config_plain_value(float value) { return value; }
inline const std::string& config_plain_value(const std::string& value) { return value; }
inline std::string config_plain_value(const char* value) { return value ? value : ""; }

class ConfigStore {
public:
    struct Entry {
        std::string name;
        ConfigAttribute value;
    };
    // Entries in insertion order; a name may occur twice, lookups take the
    // first.
    using Section = std::vector<Entry>;
    // Ordered by unsigned byte-wise comparison of the names.
    using Sections = std::map<std::string, Section>;

    ConfigStore() = default;
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    void register_value(BasicConfigValue* value) { m_values.push_back(value); }
    const std::vector<BasicConfigValue*>& values() const { return m_values; }
    const Sections& sections() const { return m_sections; }

    // The first entry of the key, or null.
    ConfigAttribute* find_value(std::string_view key);
    const ConfigAttribute* find_value(std::string_view key) const;
    bool exists(std::string_view key) const { return find_value(key) != nullptr; }

    // The entry's text converted to T (text, bool, int, unsigned int,
    // float), or `default_value` when the key is absent. A text that does
    // not convert throws (see ConfigAttribute).
    template <class T>
    T get(std::string_view key, const T& default_value) const {
        const ConfigAttribute* found = find_value(key);
        return found ? found->as<T>() : default_value;
    }
    std::string get(std::string_view key, const char* default_value) const {
        return get<std::string>(key, default_value ? default_value : "");
    }
    std::string get_string(std::string_view key, const std::string& default_value = std::string()) const {
        return get<std::string>(key, default_value);
    }

    // Overwrites the first entry of the key with the value's text ("1" / "0"
    // for bools), or, when the key is absent, appends a new entry at the end
    // of its section ("true" / "false" for bools).
    template <class T>
    void set(std::string_view key, const T& value) {
        set_plain(key, config_plain_value(value));
    }
    void set_string(std::string_view key, const std::string& text) { set_plain(key, text); }

    // Appends an entry at the end of the key's section (made when missing)
    // without looking for an existing one.
    void set_value(std::string_view key, const std::string& text);

    // Refreshes every registered value in registration order; true when any
    // of them gave true.
    bool bind_all();

    // Empties the store and reads the file. False when it cannot be opened;
    // a syntax error part-way keeps what was read before it and, when asked,
    // sets `malformed`.
    bool load(const std::string& file_name, bool* malformed = nullptr);
    // Appends the attributes of every start tag the parser delivers; false
    // when the parser stopped on an error.
    bool parse(Kiln::XMLParser& parser, const XmlTextCodec& codec);

    // The file's bytes, and writing them over `file_name` through a
    // temporary file. A failed save keeps the old file, is logged on the
    // error channel and gives false.
    std::string to_file_text() const;
    bool save(const std::string& file_name) const;

    void clear() { m_sections.clear(); }

private:
    template <class T>
    void set_plain(std::string_view key, const T& value) {
        if (ConfigAttribute* found = find_value(key)) {
            *found = ConfigAttribute(format_config_value(value));
            return;
        }
        ConfigAttribute added;
        added = value;
        set_value(key, added.text());
    }

    std::vector<BasicConfigValue*> m_values;
    Sections m_sections;
};

// The application store (config\config.cfg.xml beside the program) and the
// user store (config_user.cfg.xml in the user data folder). Made on first
// use, so values may register from any static initialiser, and kept for the
// whole life of the process.
ConfigStore& app_config();
ConfigStore& user_config();

// Application start, the configuration part. Loads the application file
// ("Cannot load application configuration file" on the unnamed info channel
// when it cannot be read, then an empty store), binds every value and, when
// a default had to be added, creates the file's folders and writes it back.
// True when the file was written.
bool start_application_config(const std::string& app_file, ConfigStore& store = app_config());
// Loads the user file, else the fallback file beside the program ("Cannot
// load user configuration file" when neither reads), binds every value,
// creates the user file's folders and saves the store to the user file.
// A user file that is there but does not read whole is first kept as its
// name + ".bad" (and the fallback is read instead), so that the rewrite never
// loses the user's settings silently.
void start_user_config(const std::string& user_file, const std::string& fallback_file,
                       ConfigStore& store = user_config());

}  // namespace tovik::kiln
