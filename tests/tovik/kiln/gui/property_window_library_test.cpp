#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/tovik/kiln/gui/gui_test_support.h"
#include "framework/app/widget_manager.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/window_messages.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/gui/app.h"
#include "tovik/kiln/gui/app_impl.h"
#include "tovik/kiln/gui/property_window_library.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"

namespace {

using namespace tovik::kiln;

const std::string stub_folder = KILN_PROPERTY_WND_DIR;
// This build has every entry point; the one below lacks inited_property_wnd. Both folders end in a
// slash because the file name is appended directly.
const std::string full_folder = stub_folder + "property_wnd_full/";
const std::string no_inited_folder = stub_folder + "property_wnd_no_inited/";

// The test's own handle on a stand-in library: keeps it loaded after the
// class under test lets go, and reads its log.
class StubLog {
public:
    // Opening a library that is already loaded returns the same copy with its count raised, so the
    // order of opening between this class and PropertyWindowLibrary does not matter. The log is
    // cleared so that a test starts with an empty one.
    explicit StubLog(const std::string& folder)
        : m_handle(::dlopen((folder + PropertyWindowLibrary::file_name).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(m_handle, nullptr) << ::dlerror();
        if (m_handle) reinterpret_cast<void (*)()>(::dlsym(m_handle, "property_wnd_stub_clear"))();
    }
    ~StubLog() {
        if (m_handle) ::dlclose(m_handle);
    }
    std::string take() {
        if (!m_handle) return "<not loaded>";
        // The text is copied into a std::string before the clear below, since the returned pointer
        // refers to the library's own log buffer.
        std::string text = reinterpret_cast<const char* (*)()>(::dlsym(m_handle, "property_wnd_stub_log"))();
        reinterpret_cast<void (*)()>(::dlsym(m_handle, "property_wnd_stub_clear"))();
        return text;
    }

private:
    void* m_handle;
};

TEST(PropertyWindowLibrary, HandsTheManagersOverOnceAndShowsAndHidesTheWindow) {
    StubLog log(full_folder);
    // Declared outside the block so that the managers are still alive when the library is unloaded
    // and told to drop them.
    KilnPropertyManager common, language;
    {
        PropertyWindowLibrary library;
        library.set_folder(full_folder);
        library.set_common_manager(&common);
        library.set_language_manager(&language, "en");
        EXPECT_FALSE(library.loaded());
        library.show();
        EXPECT_TRUE(library.loaded());
        EXPECT_TRUE(library.shown());
        EXPECT_EQ(log.take(), "common manager\nlanguage manager en\ninited\nshow\n");
        library.hide();
        EXPECT_FALSE(library.shown());
        EXPECT_EQ(log.take(), "inited\nhide\n");
        // A change after loading reaches the library neither here nor at the next show: the
        // following log has no manager line.
        library.set_language_manager(nullptr, "ru");
        library.show();
        EXPECT_EQ(log.take(), "inited\nshow\n") << "the managers are handed over at the first load only";
    }
    EXPECT_EQ(log.take(), "common null\nlanguage null \n") << "unloading takes the managers back";
}

TEST(PropertyWindowLibrary, WithoutInitedTheWindowNeverShows) {
    StubLog log(no_inited_folder);
    PropertyWindowLibrary library;
    library.set_folder(no_inited_folder);
    library.show();
    EXPECT_TRUE(library.loaded());
    EXPECT_FALSE(library.shown());
    library.hide();
    // The library object is still alive here, so these two lines come from loading, with no
    // managers set, and not from unloading. The missing entry point stops show before the window
    // call, and hide then has nothing to hide.
    EXPECT_EQ(log.take(), "common null\nlanguage null \n") << "neither show nor hide is called";
}

TEST(PropertyWindowLibrary, IsLookedForOnlyByAbsolutePathInItsFolder) {
    PropertyWindowLibrary program;
    EXPECT_EQ(program.library_path(), platform::program_folder() + "libproperty_wnd.so");
    EXPECT_EQ(program.library_path().front(), '/');

    kiln_test::TempDir empty;
    PropertyWindowLibrary absent;
    absent.set_folder(empty.path());
    absent.show();
    // hide after a failed show must do nothing, as there is no library to call.
    absent.hide();
    EXPECT_FALSE(absent.loaded());
    EXPECT_FALSE(absent.shown());

    // A relative folder would make the name depend on the working folder
    // (and a bare name on the system's search): nothing is loaded, even
    // where the relative path names a library.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The relative path used below would reach a real library from this folder. Without this check
    // the load could fail just because the file was not found.
    ASSERT_EQ(std::string(cwd) + "/", stub_folder) << "tests run in their build folder";
    PropertyWindowLibrary relative;
    relative.set_folder("property_wnd_full/");
    EXPECT_EQ(relative.library_path(), "");
    relative.show();
    EXPECT_FALSE(relative.loaded());
}

// --- F9 in the application ---------------------------------------------------------

class LibraryTestApp : public gui_test::SmallApp {
public:
    LibraryTestApp() : SmallApp("KilnPropertyWndTest") {}
};

// The registry goes to a file in a temporary folder during each test. TearDown resets the path
// before the folder member is destroyed.
class PropertyWindowKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_registry_file(dir.file("registry.dat"));
        Kiln::AppBase::set_process_command_line("game");
    }
    void TearDown() override { platform::set_registry_file(""); }

    kiln_test::TempDir dir;
};

constexpr std::uint32_t VK_F9 = 0x78;

TEST_F(PropertyWindowKeyTest, F9ShowsTheWindowAndHidingSavesTheChangedManagers) {
    StubLog log(full_folder);
    LibraryTestApp app;
    App_Impl_& impl = app.impl();
    impl.m_property_window.set_folder(full_folder);
    // The managers are pointed at files in the fresh temporary folder, so finding those files
    // later shows that hiding the window saved them.
    impl.m_common_properties.reload(dir.file("properties.xml"));
    impl.m_language_properties.reload(dir.file("properties_en.xml"));
    // The skin language is global state, so it is kept here and put back at the end for the tests
    // that follow.
    const std::string language = skin_language();
    set_skin_language("en");

    app.send(platform::WM_KEYDOWN, VK_F9, 1);
    EXPECT_TRUE(impl.m_property_window.shown());
    EXPECT_EQ(log.take(), "common manager\nlanguage manager en\ninited\nshow\n");

    // Edits made in the window while it shows.
    skin_test::put_property(impl.m_common_properties, "menu/ok", "position", "1; 2");
    skin_test::put_property(impl.m_language_properties, "menu/ok", "text", "OK");
    // The same key now hides the window. Saving clears the modified flags, which the edits above
    // had set.
    app.send(platform::WM_KEYDOWN, VK_F9, 1);
    EXPECT_FALSE(impl.m_property_window.shown());
    EXPECT_EQ(log.take(), "inited\nhide\n");
    EXPECT_TRUE(platform::path_exists(dir.file("properties.xml")));
    EXPECT_TRUE(platform::path_exists(dir.file("properties_en.xml")));
    EXPECT_FALSE(impl.m_common_properties.modified());
    EXPECT_FALSE(impl.m_language_properties.modified());
    set_skin_language(language);
}

TEST_F(PropertyWindowKeyTest, WithoutTheLibraryBesideTheProgramF9DoesNothing) {
    // A library beside the test program would be loaded by F9, and the expectations below would no
    // longer apply.
    ASSERT_FALSE(platform::path_exists(platform::program_folder() + "libproperty_wnd.so"));
    LibraryTestApp app;
    // Pressed twice so that a second press after a failed load is covered as well.
    app.send(platform::WM_KEYDOWN, VK_F9, 1);
    app.send(platform::WM_KEYDOWN, VK_F9, 1);
    EXPECT_FALSE(app.impl().m_property_window.loaded());
    EXPECT_FALSE(app.impl().m_property_window.shown());
}

}  // namespace
