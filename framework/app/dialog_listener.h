// What a message dialog reports: its two standard buttons, pressed and
// released. The application listens to every dialog it makes.
#pragma once

namespace Kiln {

// Ids of a dialog's buttons: the first (YES, OK or the single button) and
// the second (NO or CANCEL).
enum DialogButtonId : int {
    DIALOG_BUTTON_YES = 1000,
    DIALOG_BUTTON_NO = 1001,
};

class DialogListener {
public:
    virtual ~DialogListener() = default;
    virtual void dialog_button_press(int dialog_id, int button_id) { (void)dialog_id, (void)button_id; }
    virtual void dialog_button_depress(int dialog_id, int button_id) { (void)dialog_id, (void)button_id; }
};

}  // namespace Kiln
