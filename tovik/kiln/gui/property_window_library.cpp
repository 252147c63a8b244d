/*
 * Opens an optional shared library on first use and forwards show and hide to it. The managers
 * must be set before the first load, because the setters only store them and load alone hands them
 * over. A missing file or entry point turns the matching calls into no-ops.
 */
#include "tovik/kiln/gui/property_window_library.h"

#include <dlfcn.h>

#include "platform/paths.h"

namespace tovik::kiln {

namespace {

template <class F>
F entry_point(void* module, const char* name) {
    return reinterpret_cast<F>(::dlsym(module, name));
}

}  // namespace

PropertyWindowLibrary::PropertyWindowLibrary() = default;

PropertyWindowLibrary::~PropertyWindowLibrary() { unload(); }

std::string PropertyWindowLibrary::library_path() const {
    const std::string folder = m_folder.empty() ? platform::program_folder() : m_folder;
    // Without a folder of its own the library is not looked for at all: a
    // bare name would send the loader through the system's search paths.
    if (folder.empty() || folder.front() != '/') return {};
    // The folder must end in "/": "/opt/game" would give "/opt/gamelibproperty_wnd.so".
    return folder + file_name;
}

void PropertyWindowLibrary::load() {
    if (m_load_tried) return;
    // Set before the attempt, so a failure is not retried; unload leaves it set, so the library is
    // not opened a second time.
    m_load_tried = true;
    const std::string path = library_path();
    if (path.empty() || !platform::path_exists(path)) return;
    m_module = ::dlopen(platform::os_path(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) return;
    m_set_common = entry_point<SetCommon>(m_module, "set_common_property_manager");
    if (m_set_common) m_set_common(m_common);
    m_set_language = entry_point<SetLanguage>(m_module, "set_language_property_manager");
    if (m_set_language) m_set_language(m_language, m_language_name.c_str());
    m_show = entry_point<Action>(m_module, "show_property_wnd");
    m_hide = entry_point<Action>(m_module, "hide_property_wnd");
    m_inited = entry_point<Inited>(m_module, "inited_property_wnd");
}

bool PropertyWindowLibrary::ready(Action action) const { return action && m_inited && m_inited(); }

void PropertyWindowLibrary::show() {
    load();
    if (!ready(m_show)) return;
    m_shown = true;
    m_show();
}

void PropertyWindowLibrary::hide() {
    load();
    if (!ready(m_hide)) return;
    m_shown = false;
    m_hide();
}

void PropertyWindowLibrary::unload() {
    if (!m_module) return;
    // The library has to let go of the managers while its code is still mapped; the entry points
    // are cleared because they dangle after dlclose.
    if (m_set_common) m_set_common(nullptr);
    if (m_set_language) m_set_language(nullptr, "");
    ::dlclose(m_module);
    m_module = nullptr;
    m_set_common = nullptr;
    m_set_language = nullptr;
    m_show = m_hide = nullptr;
    m_inited = nullptr;
    m_shown = false;
}

}  // namespace tovik::kiln
