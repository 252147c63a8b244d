// The application's message dialogs, kept by id: made, sized, put into the
// widget tree (as modal layers when modal), found, removed and deleted.
#include <algorithm>

#include "framework/app/app_base.h"
#include "framework/app/dialog.h"
#include "framework/app/widget_manager.h"

namespace Kiln {

Dialog* AppBase::new_dialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                            const std::wstring& footer, int button_mode) {
    auto* dialog = new Dialog(nullptr, nullptr, id, modal, header, lines, footer, button_mode);
    dialog->m_dialog_listener = this;
    return dialog;
}

Dialog* AppBase::do_dialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                           const std::wstring& footer, int button_mode) {
    kill_dialog_by_id(id);
    Dialog* dialog = new_dialog(id, modal, header, lines, footer, button_mode);
    add_dialog_with_id(id, dialog);
    return dialog;
}

Dialog* AppBase::get_dialog(int id) {
    const auto it = m_dialogs.find(id);
    return it == m_dialogs.end() ? nullptr : it->second;
}

void AppBase::add_dialog(Dialog* dialog) {
    if (dialog) add_dialog_with_id(dialog->m_id, dialog);
}

void AppBase::add_dialog_with_id(int id, Dialog* dialog) {
    if (!dialog) return;
    // A dialog already kept is not killed as its own predecessor: under the
    // same id nothing changes; under another id it is only unregistered
    // there, so that the map never holds a pointer to a deleted dialog.
    for (const auto& [other_id, other] : m_dialogs) {
        if (other != dialog) continue;
        if (other_id == id) return;
        remove_dialog(other_id, false, false);
        break;
    }
    kill_dialog_by_id(id);

    if (dialog->width == 0) {
        const int w = m_width / 2;
        const int h = dialog->preferred_height(w);
        dialog->resize((m_width - w) / 2, m_height / 5, w, h);
    }
    m_dialogs[id] = dialog;
    m_dialog_list.push_back(dialog);

    WidgetManager* tree = widget_tree();
    if (tree) tree->add_widget(dialog);
    if (dialog->is_modal()) {
        if (tree) tree->add_base_modal_default(dialog);
        modal_dialog_added_hook();
    }
}

bool AppBase::kill_dialog(Dialog* dialog) { return dialog && kill_dialog_by_id(dialog->m_id); }

bool AppBase::kill_dialog_by_id(int id) { return remove_dialog(id, true, true); }

bool AppBase::remove_dialog(int id, bool remove_from_tree, bool delete_it) {
    const auto it = m_dialogs.find(id);
    if (it == m_dialogs.end()) return false;
    Dialog* dialog = it->second;
    const auto listed = std::find(m_dialog_list.begin(), m_dialog_list.end(), dialog);
    if (listed != m_dialog_list.end()) m_dialog_list.erase(listed);
    m_dialogs.erase(it);

    if ((remove_from_tree || delete_it) && dialog->parent()) dialog->parent()->remove_widget(dialog);
    if (dialog->is_modal()) {
        modal_dialog_removed_hook();
        if (WidgetManager* tree = widget_tree()) tree->remove_base_modal(dialog);
    }
    if (delete_it) safe_delete_object(dialog);
    return true;
}

int AppBase::dialog_count() { return int(m_dialogs.size()); }

void AppBase::delete_all_dialogs() {
    std::map<std::int32_t, Dialog*> dialogs;
    dialogs.swap(m_dialogs);
    m_dialog_list.clear();
    for (const auto& [id, dialog] : dialogs) {
        if (dialog->parent()) dialog->parent()->remove_widget(dialog);
        delete dialog;
    }
}

}  // namespace Kiln
