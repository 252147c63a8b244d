#include "tovik/property.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "tovik/directory.h"
#include "tovik/file_stream.h"
#include "tovik/geometry.h"
#include "tovik/log.h"

namespace tovik::properties {

void PropertyValueUpdaterBase::update(const std::string&) {}

void PropertyManagerListener::attached(PropertyManager&) {}
void PropertyManagerListener::set_added(Properties&) {}
void PropertyManagerListener::property_changed(Property&) {}
void PropertyManagerListener::holder_added(PropertyHolder&) {}
void PropertyManagerListener::holder_removed(PropertyHolder&) {}

// ---------------------------------------------------------------------------
// Property

Property::Property(PropertyManager* manager, std::string name, std::string value)
    : m_manager(manager), m_name(std::move(name)), m_value(std::move(value)) {}

void Property::set_value(const std::string& text) {
    if (text == m_value) return;
    m_value = text;
    // A property taken out of its set has no updaters left to call; the
    // change still counts for its manager.
    if (m_owner) m_owner->notify_updaters(*this);
    if (m_manager) {
        m_manager->set_modified();
        m_manager->notify_property_changed(*this);
    }
}

// ---------------------------------------------------------------------------
// Properties

Properties::Properties(PropertyManager* manager, std::string name) : m_manager(manager), m_name(std::move(name)) {}

Properties::~Properties() {
    for (Property* property : m_order) property->m_owner = nullptr;
}

Property* Properties::find_property(std::string_view name) const {
    auto found = m_by_name.find(name);
    return found == m_by_name.end() ? nullptr : found->second.get();
}

void Properties::add_property(const PropertyPtr& property) {
    if (!property) return;
    auto found = m_by_name.find(property->name());
    if (found != m_by_name.end()) {
        // One property per name: the one added last is the one found.
        Property* old = found->second.get();
        if (old == property.get()) return;
        old->m_owner = nullptr;
        m_order.erase(std::find(m_order.begin(), m_order.end(), old));
        m_by_name.erase(found);
    }
    property->m_owner = this;
    m_by_name.emplace(property->name(), property);
    m_order.push_back(property.get());
    if (m_manager) m_manager->set_modified();
}

void Properties::remove_property(std::string_view name) {
    auto found = m_by_name.find(name);
    if (found == m_by_name.end()) return;
    PropertyPtr keep = found->second;  // alive until the lists no longer name it
    m_order.erase(std::find(m_order.begin(), m_order.end(), keep.get()));
    m_by_name.erase(found);
    keep->m_owner = nullptr;
    auto updaters = m_updaters.find(name);
    if (updaters != m_updaters.end()) m_updaters.erase(updaters);
    if (m_manager) m_manager->set_modified();
}

void Properties::notify_updaters(Property& property) {
    auto found = m_updaters.find(property.name());
    if (found == m_updaters.end()) return;
    // A copy: an updater may read values (registering more updaters) or
    // destroy a holder while the calls run.
    std::vector<PropertyValueUpdaterPtr> calls;
    for (const auto& [holder, list] : found->second) calls.insert(calls.end(), list.begin(), list.end());
    const std::string value = property.value();
    for (const PropertyValueUpdaterPtr& updater : calls) updater->update(value);
}

void Properties::add_updater(const std::string& name, PropertyHolder* holder, const PropertyValueUpdaterPtr& updater) {
    m_updaters[name][holder].push_back(updater);
}

void Properties::remove_holder_updaters(PropertyHolder* holder) {
    for (auto it = m_updaters.begin(); it != m_updaters.end();) {
        it->second.erase(holder);
        it = it->second.empty() ? m_updaters.erase(it) : std::next(it);
    }
}

std::size_t Properties::updater_count(std::string_view name) const {
    auto found = m_updaters.find(name);
    if (found == m_updaters.end()) return 0;
    std::size_t count = 0;
    for (const auto& [holder, list] : found->second) count += list.size();
    return count;
}

// ---------------------------------------------------------------------------
// PropertyManager

PropertyManager::PropertyManager() = default;

PropertyManager::~PropertyManager() {
    try {
        // A derived manager has saved in its own form already (and cleared
        // the flag); this is the base's own binary file.
        if (m_modified && !m_file_name.empty()) PropertyManager::save(m_file_name);
    } catch (const std::exception& e) {
        end_line(unnamed_error_channel().begin()
                 << "Cannot save property file \"" << m_file_name << "\": " << e.what());
    } catch (...) {
    }
    for (PropertyHolder* holder : std::set<PropertyHolder*>(m_holders)) holder->detach_manager();
}

template <class Call>
void PropertyManager::tell_listeners(Call call) {
    // A copy: a listener may remove itself while it is told.
    for (PropertyManagerListener* listener : std::set<PropertyManagerListener*>(m_listeners)) call(*listener);
}

Properties* PropertyManager::find_set(std::string_view name) const {
    auto found = m_sets.find(name);
    return found == m_sets.end() ? nullptr : found->second.get();
}

Properties* PropertyManager::create_set(const std::string& name) { return make_set(name, true).get(); }

PropertiesPtr PropertyManager::make_set(const std::string& name, bool announce) {
    auto set = std::make_shared<Properties>(this, name);
    auto found = m_sets.find(name);
    if (found != m_sets.end()) {
        unbind_holders_of(found->second.get());
        found->second = set;
    } else {
        m_sets.emplace(name, set);
    }
    m_modified = true;
    if (announce) tell_listeners([&](PropertyManagerListener& l) { l.set_added(*set); });
    return set;
}

void PropertyManager::unbind_holders_of(const Properties* set) {
    for (PropertyHolder* holder : std::set<PropertyHolder*>(m_holders))
        if (holder->bound_set() == set) holder->unbind();
}

void PropertyManager::remove_set(std::string_view name) {
    auto found = m_sets.find(name);
    if (found == m_sets.end()) return;
    unbind_holders_of(found->second.get());
    m_sets.erase(found);
    m_modified = true;
}

void PropertyManager::remove_all_sets() {
    for (PropertyHolder* holder : std::set<PropertyHolder*>(m_holders)) holder->unbind();
    m_sets.clear();
}

void PropertyManager::register_holder(PropertyHolder* holder) {
    m_holders.insert(holder);
    tell_listeners([&](PropertyManagerListener& l) { l.holder_added(*holder); });
}

void PropertyManager::unregister_holder(PropertyHolder* holder) {
    m_holders.erase(holder);
    tell_listeners([&](PropertyManagerListener& l) { l.holder_removed(*holder); });
}

void PropertyManager::add_listener(PropertyManagerListener* listener) {
    if (listener) m_listeners.insert(listener);
}

void PropertyManager::remove_listener(PropertyManagerListener* listener) { m_listeners.erase(listener); }

void PropertyManager::notify_property_changed(Property& property) {
    tell_listeners([&](PropertyManagerListener& l) { l.property_changed(property); });
}

void PropertyManager::reload(const std::string& file_name) {
    m_file_name = file_name;
    // Holders bound to the old sets would read values that no file keeps
    // any more; they fall back to their defaults, as after remove_set.
    remove_all_sets();
    load(file_name);
}

void PropertyManager::save_if_modified() {
    if (!m_modified || m_file_name.empty()) return;
    if (save(m_file_name)) m_modified = false;
}

// The binary file: the object stream header, version 0, the set count, then
// per set its name, its property count and each property's name and value
// (texts as a u32 length and the bytes).
bool PropertyManager::save(const std::string& file_name) {
    create_directories_for_file(file_name);
    // Opening raises to the caller when the file cannot be created. The
    // stream writes a new file beside the old one and puts it in place only
    // when complete, so a failure below keeps the previous file.
    io::OFStream out(file_name);
    try {
        out.write_dword(std::uint32_t{0});
        out.write_dword(static_cast<std::uint32_t>(m_sets.size()));
        for (const auto& [name, set] : m_sets) {
            out.write_string(name);
            out.write_dword(static_cast<std::uint32_t>(set->property_list().size()));
            for (const Property* property : set->property_list()) {
                out.write_string(property->name());
                out.write_string(property->value());
            }
        }
        out.close();
        return true;
    } catch (const std::exception& e) {
        end_line(unnamed_error_channel().begin()
                 << "Cannot save property file \"" << file_name << "\": " << e.what());
        return false;
    }
}

void PropertyManager::load(const std::string& file_name) {
    // Opening (and the header) raises to the caller.
    io::IFStream in(file_name);
    const bool was_modified = m_modified;
    try {
        std::uint32_t version = 0;
        in.read_dword(version);
        std::int32_t set_count = 0;
        in.read_int32(set_count);
        for (std::int32_t s = 0; s < set_count; ++s) {
            std::string set_name;
            in.read_string(set_name);
            // Sets made by loading are not announced to the listeners.
            PropertiesPtr set = make_set(set_name, false);
            std::int32_t property_count = 0;
            in.read_int32(property_count);
            for (std::int32_t p = 0; p < property_count; ++p) {
                std::string name;
                std::string value;
                in.read_string(name);
                in.read_string(value);
                set->add_property(std::make_shared<Property>(this, std::move(name), std::move(value)));
            }
        }
    } catch (const std::exception& e) {
        // A damaged file: nothing of it is trusted, and the file stays for
        // whoever wants to look at it or mend it.
        end_line(unnamed_error_channel().begin()
                 << "Cannot read property file \"" << file_name << "\": " << e.what());
        remove_all_sets();
        m_modified = was_modified;
    }
}

// ---------------------------------------------------------------------------
// PropertyHolder

PropertyHolder::PropertyHolder(PropertyManager* manager, const std::string& set_name) : m_manager(manager) {
    if (!m_manager) return;
    auto found = m_manager->m_sets.find(set_name);
    m_set = found != m_manager->m_sets.end() ? found->second : m_manager->make_set(set_name, true);
    m_manager->register_holder(this);
}

PropertyHolder::~PropertyHolder() {
    if (m_set) m_set->remove_holder_updaters(this);
    if (m_manager) m_manager->unregister_holder(this);
}

void PropertyHolder::unbind() {
    if (m_set) m_set->remove_holder_updaters(this);
    m_set.reset();
}

void PropertyHolder::detach_manager() {
    unbind();
    m_manager = nullptr;
}

std::string PropertyHolder::set_name() const { return m_set ? m_set->name() : std::string(); }

std::string PropertyHolder::value(const std::string& name, const std::string& default_text,
                                  const PropertyValueUpdaterPtr& updater) {
    if (!m_set) return default_text;
    // Held for the call: an updater may unbind this holder.
    PropertiesPtr set = m_set;
    Property* property = set->find_property(name);
    if (!property) {
        auto created = std::make_shared<Property>(m_manager, name, default_text);
        set->add_property(created);
        property = created.get();
    }
    std::string current = property->value();
    if (updater) {
        set->add_updater(name, this, updater);
        updater->update(current);
        // The updater may have changed or removed the value.
        if (Property* now = set->find_property(name)) current = now->value();
    }
    return current;
}

float PropertyHolder::number_value(const std::string& name, float default_value,
                                   const PropertyValueUpdaterPtr& updater) {
    if (!m_set) return default_value;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << default_value;
    return static_cast<float>(math::read_double_prefix(value(name, text.str(), updater)));
}

}  // namespace tovik::properties
