// Declared configuration values. Code declares the settings it needs as
// global objects with a key and a default; each registers with its store
// during static initialisation, and the application's start (bind_all of
// each store) adds missing keys with their defaults and fills the caches.
//
//   static tovik::kiln::ConfigValueReadOnly<int> screen_width("screen/@lx", 1024);
//   ... int w = screen_width;
//
// A cached value reads zero, false or the empty text until the first
// refresh. A copy copies key, default and cached value and is not
// registered.
#pragma once

#include <ostream>
#include <string>

#include "tovik/config_store.h"

namespace tovik::kiln {

namespace detail {

// The caching kinds: read-only values of either store.
template <class T>
class CachedConfigValue : public BasicConfigValue {
public:
    const T& value() const { return m_value; }
    operator const T&() const { return m_value; }
    const std::string& key() const { return m_key; }
    const T& default_value() const { return m_default; }

protected:
    CachedConfigValue(ConfigStore& store, std::string key, T default_value)
        : m_store(&store), m_default(std::move(default_value)), m_value(), m_key(std::move(key)) {
        store.register_value(this);
    }

    // Adds the default when the key is missing and caches the stored value;
    // true when the key was missing.
    bool refresh_cache() {
        const bool missing = !m_store->exists(m_key);
        if (missing) m_store->set(m_key, m_default);
        m_value = m_store->get<T>(m_key, T());
        return missing;
    }

private:
    ConfigStore* m_store;
    T m_default;
    T m_value;
    std::string m_key;
};

}  // namespace detail

// A value of the application store. refresh gives true when it added the
// default, which makes the application rewrite its file.
template <class T>
class ConfigValueReadOnly : public detail::CachedConfigValue<T> {
public:
    ConfigValueReadOnly(std::string key, T default_value)
        : ConfigValueReadOnly(app_config(), std::move(key), std::move(default_value)) {}
    // With another store (tests, tools).
    ConfigValueReadOnly(ConfigStore& store, std::string key, T default_value)
        : detail::CachedConfigValue<T>(store, std::move(key), std::move(default_value)) {}

    bool refresh() override { return this->refresh_cache(); }
};

// A cached value of the user store; refresh always gives true.
template <class T>
class UserConfigValueReadOnly : public detail::CachedConfigValue<T> {
public:
    UserConfigValueReadOnly(std::string key, T default_value)
        : UserConfigValueReadOnly(user_config(), std::move(key), std::move(default_value)) {}
    UserConfigValueReadOnly(ConfigStore& store, std::string key, T default_value)
        : detail::CachedConfigValue<T>(store, std::move(key), std::move(default_value)) {}

    bool refresh() override {
        this->refresh_cache();
        return true;
    }
};

// A user setting that is changed while the program runs: nothing is cached,
// every read looks the key up (get), every write goes to the store (set).
template <class T>
class UserConfigValue : public BasicConfigValue {
public:
    UserConfigValue(std::string key, T default_value)
        : UserConfigValue(user_config(), std::move(key), std::move(default_value)) {}
    UserConfigValue(ConfigStore& store, std::string key, T default_value)
        : m_store(&store), m_default(std::move(default_value)), m_key(std::move(key)) {
        store.register_value(this);
    }

    bool refresh() override {
        if (!m_store->exists(m_key)) m_store->set(m_key, m_default);
        return true;
    }

    T get() const { return m_store->get<T>(m_key, T()); }
    void set(const T& value) const { m_store->set(m_key, value); }

    const std::string& key() const { return m_key; }
    const T& default_value() const { return m_default; }

private:
    ConfigStore* m_store;
    T m_default;
    std::string m_key;
};

// A value object written to a store or a text stream stands for its cached
// value.
template <class T>
const T& config_plain_value(const detail::CachedConfigValue<T>& value) {
    return value.value();
}

template <class T>
std::ostream& operator<<(std::ostream& out, const detail::CachedConfigValue<T>& value) {
    return out << value.value();
}

}  // namespace tovik::kiln
