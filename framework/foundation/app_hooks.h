// The foundation's view of the application object.
//
// The application shell lives in a higher layer; the foundation only needs to
// know whether the application exists yet (the user data folder is only
// found once it does). The shell derives from AppHooks and installs itself
// with set_app_hooks when it is constructed, and removes itself (null) when
// it goes; until then app_hooks() is null and the foundation behaves as it
// does before start-up. Tests install a fake.
#pragma once

namespace Kiln {

class AppHooks {
public:
    virtual ~AppHooks() = default;
};

// The one application of the process, or null before it exists.
AppHooks* app_hooks();
// Installs the application (null: none) and returns the previous one.
AppHooks* set_app_hooks(AppHooks* app);

}  // namespace Kiln
