// The optional external property window: a shared library
// "libproperty_wnd.so" beside the program that edits the common and the
// language property managers while the game runs (F9 shows and hides it).
// The library is looked for only in the program's own folder, by absolute
// path, never through the system's library search. Every entry point is
// optional:
//   extern "C" void set_common_property_manager(tovik::kiln::KilnPropertyManager*);
//   extern "C" void set_language_property_manager(tovik::kiln::KilnPropertyManager*, const char* language);
//   extern "C" void show_property_wnd();
//   extern "C" void hide_property_wnd();
//   extern "C" bool inited_property_wnd();
// The managers are handed over at the first load only; unload hands over
// null before the library is closed. Main thread only.
#pragma once

#include <string>

namespace tovik::kiln {

class KilnPropertyManager;

class PropertyWindowLibrary {
public:
    static constexpr const char* file_name = "libproperty_wnd.so";

    PropertyWindowLibrary();
    // Unloads.
    ~PropertyWindowLibrary();
    PropertyWindowLibrary(const PropertyWindowLibrary&) = delete;
    PropertyWindowLibrary& operator=(const PropertyWindowLibrary&) = delete;

    // The folder the library is looked for in (the program's folder unless
    // set before the first load; ends in "/").
    void set_folder(const std::string& folder) { m_folder = folder; }
    std::string library_path() const;

    // Loads the library at the first call; later calls do nothing.
    void load();
    // Shows the window when the library has show_property_wnd and
    // inited_property_wnd and the latter answers true.
    void show();
    // Hides it likewise.
    void hide();
    void unload();
    void set_common_manager(KilnPropertyManager* manager) { m_common = manager; }
    void set_language_manager(KilnPropertyManager* manager, const std::string& language) {
        m_language = manager;
        m_language_name = language;
    }

    bool shown() const { return m_shown; }
    bool loaded() const { return m_module != nullptr; }

private:
    using SetCommon = void (*)(KilnPropertyManager*);
    using SetLanguage = void (*)(KilnPropertyManager*, const char*);
    using Action = void (*)();
    using Inited = bool (*)();

    // The window is ready and the action exists.
    bool ready(Action action) const;

    std::string m_folder;
    void* m_module = nullptr;
    bool m_load_tried = false;
    SetCommon m_set_common = nullptr;
    SetLanguage m_set_language = nullptr;
    Action m_show = nullptr;
    Action m_hide = nullptr;
    Inited m_inited = nullptr;
    bool m_shown = false;
    KilnPropertyManager* m_common = nullptr;
    KilnPropertyManager* m_language = nullptr;
    std::string m_language_name;
};

}  // namespace tovik::kiln
