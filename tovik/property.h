// Properties: named text values that live objects read and that can be
// edited while the program runs.
//
// A PropertyManager holds named sets (Properties) of named values
// (Property). A PropertyHolder binds one object to one set: it reads values
// through it, creating a missing one with the object's default, and may leave
// an updater that is called again whenever that value changes, so an edit
// made from outside moves or recolours the object at once.
//
// Names and values are narrow bytes, stored and compared as they are. The
// base manager keeps its sets in a binary file; the XML managers of the GUI
// layer override load and save.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::properties {

class Properties;
class PropertyHolder;
class PropertyManager;
class Property;

// Reacts to a changed value. The base reacts to nothing; the typed updaters
// parse the text and call a callback with the value.
class PropertyValueUpdaterBase {
public:
    virtual ~PropertyValueUpdaterBase() = default;
    virtual void update(const std::string& value);
};
using PropertyValueUpdaterPtr = std::shared_ptr<PropertyValueUpdaterBase>;

// For tools that are handed a manager (a live property editor).
class PropertyManagerListener {
public:
    virtual ~PropertyManagerListener() = default;
    // Never called by the manager; kept for tools that attach themselves.
    virtual void attached(PropertyManager& manager);
    virtual void set_added(Properties& set);
    virtual void property_changed(Property& property);
    virtual void holder_added(PropertyHolder& holder);
    virtual void holder_removed(PropertyHolder& holder);
};

class Property {
public:
    Property(PropertyManager* manager, std::string name, std::string value);

    const std::string& name() const { return m_name; }
    const std::string& value() const { return m_value; }
    // The set holding the property, null once it was taken out.
    Properties* owner() const { return m_owner; }
    PropertyManager* manager() const { return m_manager; }

    // A text equal to the value changes nothing. Otherwise the value
    // changes, the owning set's updaters for this name are called with it,
    // the manager is marked modified and its listeners are told.
    void set_value(const std::string& text);

private:
    friend class Properties;
    friend class PropertyManager;

    PropertyManager* m_manager;
    std::string m_name;
    std::string m_value;
    Properties* m_owner = nullptr;
};
using PropertyPtr = std::shared_ptr<Property>;

class Properties {
public:
    Properties(PropertyManager* manager, std::string name);
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    const std::string& name() const { return m_name; }
    PropertyManager* manager() const { return m_manager; }

    Property* find_property(std::string_view name) const;
    // In the order they were added: the order files list them in.
    const std::vector<Property*>& property_list() const { return m_order; }
    bool empty() const { return m_order.empty(); }

    // Takes the property in (a property of the same name is taken out first,
    // so a name occurs once) and marks the manager modified.
    void add_property(const PropertyPtr& property);
    // Takes the property out with every updater registered for its name and
    // marks the manager modified; nothing when absent.
    void remove_property(std::string_view name);

    // Calls the updaters registered for the property's name with its value:
    // holder after holder, each holder's in registration order.
    void notify_updaters(Property& property);

    void add_updater(const std::string& name, PropertyHolder* holder, const PropertyValueUpdaterPtr& updater);
    // Drops every updater the holder registered here.
    void remove_holder_updaters(PropertyHolder* holder);
    // How many updaters are registered for a name (all holders).
    std::size_t updater_count(std::string_view name) const;

private:
    using HolderUpdaters = std::map<PropertyHolder*, std::vector<PropertyValueUpdaterPtr>>;

    PropertyManager* m_manager;
    std::string m_name;
    std::map<std::string, PropertyPtr, std::less<>> m_by_name;
    std::vector<Property*> m_order;
    std::map<std::string, HolderUpdaters, std::less<>> m_updaters;
};
using PropertiesPtr = std::shared_ptr<Properties>;

class PropertyManager {
public:
    using Sets = std::map<std::string, PropertiesPtr, std::less<>>;

    PropertyManager();
    // Saves in the binary form when modified and named; a failure there is
    // logged, never thrown. Holders still registered are unbound.
    virtual ~PropertyManager();
    PropertyManager(const PropertyManager&) = delete;
    PropertyManager& operator=(const PropertyManager&) = delete;

    // Opening the file failing (a missing file too) raises the stream's
    // error. A file that breaks off after opening leaves the manager without
    // sets, logs the failure and keeps the file as it is; the modified flag
    // then stays as it was before the load, so that a damaged file is not
    // overwritten at the end of the run unless something new was set.
    virtual void load(const std::string& file_name);
    // Writes every set. Gives whether the file was written; a failure keeps
    // the previous file. Creating the file failing raises the stream's error.
    virtual bool save(const std::string& file_name);

    Properties* find_set(std::string_view name) const;
    // A new empty set under the name (replacing one of that name); tells the
    // listeners.
    Properties* create_set(const std::string& name);
    // Unbinds the holders bound to the set, then removes it.
    void remove_set(std::string_view name);
    const Sets& sets() const { return m_sets; }

    void register_holder(PropertyHolder* holder);
    void unregister_holder(PropertyHolder* holder);
    const std::set<PropertyHolder*>& holders() const { return m_holders; }

    void add_listener(PropertyManagerListener* listener);
    void remove_listener(PropertyManagerListener* listener);

    // Takes the file name, removes every set (unbinding any holder still
    // bound) and loads the file. The modified flag is left as loading makes
    // it: a file with any value leaves the manager modified.
    void reload(const std::string& file_name);
    // Saves to the file name when modified and named; the flag is cleared
    // only when the file was written.
    void save_if_modified();

    bool modified() const { return m_modified; }
    void set_modified(bool modified = true) { m_modified = modified; }
    const std::string& file_name() const { return m_file_name; }

    // The listeners' notifications (used by the sets and properties).
    void notify_property_changed(Property& property);

private:
    friend class PropertyHolder;
    PropertiesPtr make_set(const std::string& name, bool announce);
    void remove_all_sets();
    void unbind_holders_of(const Properties* set);
    template <class Call>
    void tell_listeners(Call call);

    Sets m_sets;
    bool m_modified = false;
    std::string m_file_name;
    std::set<PropertyManagerListener*> m_listeners;
    std::set<PropertyHolder*> m_holders;
};

class PropertyHolder {
public:
    // Binds to the set of that name, creating it when missing. A null manager
    // gives an unbound holder, which answers every read with its default.
    PropertyHolder(PropertyManager* manager, const std::string& set_name);
    virtual ~PropertyHolder();
    PropertyHolder(const PropertyHolder&) = delete;
    PropertyHolder& operator=(const PropertyHolder&) = delete;

    // The value of `name` in the bound set, created with `default_text` when
    // missing. A given updater is registered for the name and called at once
    // with the value. Unbound: the default, nothing created or registered.
    virtual std::string value(const std::string& name, const std::string& default_text,
                              const PropertyValueUpdaterPtr& updater = nullptr);
    // The same for a number: the default goes in as text with six
    // significant digits, the answer comes back as a number (0 for text
    // that is not one).
    float number_value(const std::string& name, float default_value, const PropertyValueUpdaterPtr& updater = nullptr);

    // The bound set's name, empty when unbound.
    std::string set_name() const;
    Properties* bound_set() const { return m_set.get(); }
    bool bound() const { return m_set != nullptr; }
    PropertyManager* manager() const { return m_manager; }

private:
    friend class PropertyManager;
    // The manager is going or removed the set: forget it.
    void unbind();
    void detach_manager();

    PropertyManager* m_manager;
    // Shared, so that the set outlives anything still bound to it.
    PropertiesPtr m_set;
};

}  // namespace tovik::properties
