/*
 * Connects the image and resource code to the application. Live images stand in one set and shared
 * ones in a cache; both are reached under the lock that lock() picks, and the application's own
 * image methods mostly forward to them. Files are read outside that lock and only the result is
 * stored under it. The resource host passes image and sound requests on, and answers sound
 * requests with a failure value when there is no sound manager.
 */
#include "framework/app/app_images.h"

#include "framework/app/app_base.h"
#include "framework/app/display_port_dd.h"
#include "framework/graphics/display_image.h"
#include "framework/graphics/graphics.h"
#include "framework/app/widget_manager.h"

namespace Kiln {

// --- The image set ---

AppImageSet::AppImageSet(AppBase& app)
    : m_app(app), m_shared(nullptr, []() -> std::unique_ptr<MemoryImage> { return nullptr; }) {}

AppImageSet::~AppImageSet() {
    // Dropping the cache below makes its images call remove_memory_image, which takes this lock
    // again on the same thread, so the lock has to be re-entrant.
    CriticalSectionGuard guard(lock());
    // The shared images go first (they unregister themselves), then the
    // images still alive forget the host, so that their destructors do not
    // reach it later.
    m_shared = SharedImageCache(nullptr, []() -> std::unique_ptr<MemoryImage> { return nullptr; });
    for (MemoryImage* image : m_images) image->app = nullptr;
    m_images.clear();
}

CriticalSection& AppImageSet::lock() const {
    // Chosen anew at each call: the display's lock when there is one, so that image changes and
    // display work exclude each other; m_own_lock serves when there is no display or it has no
    // lock.
    if (DisplayPort* display = m_app.display()) {
        if (CriticalSection* section = display->display_lock()) return *section;
    }
    return m_own_lock;
}

void AppImageSet::add_memory_image(MemoryImage* image) {
    CriticalSectionGuard guard(lock());
    m_images.insert(image);
}

void AppImageSet::remove_memory_image(MemoryImage* image) {
    {
        // Out of the set first, so that no walk can meet the image any more; the lock is let go
        // before the display is asked to forget the textures.
        CriticalSectionGuard guard(lock());
        m_images.erase(image);
    }
    release_image_texture(image);
}

void AppImageSet::release_image_texture(MemoryImage* image) {
    if (DisplayPort* display = m_app.display()) display->forget_image_textures(image);
}

bool AppImageSet::is_3d_enabled() const {
    DisplayPort* display = m_app.display();
    return display && display->is_3d();
}

PixelFormat AppImageSet::display_pixel_format() const {
    if (auto* port = dynamic_cast<DDDisplayPort*>(m_app.display())) {
        // A bit depth of 0 counts as no format known and gets the same fallback as a missing
        // display or another kind of port.
        if (port->display().bits_per_pixel != 0) return port->display().pixel_format();
    }
    return xrgb8888_format;
}

bool AppImageSet::is_accelerated_drawing_target(const Image* image) const {
    DisplayPort* display = m_app.display();
    return image && display && display->is_3d() && display->screen_image() == image;
}

void AppImageSet::request_shared_image_cleanup() {
    CriticalSectionGuard guard(lock());
    // Only hands the request to the cache. The cleanup call itself comes through purge_shared,
    // which update_all reaches once per update.
    m_shared.request_cleanup();
}

SharedImageHandle AppImageSet::get_shared(const std::string& path, const std::string& variant, bool* is_new) {
    bool created = false;
    SharedImageHandle handle;
    {
        // The cache only makes the entry here (it loads nothing): the file
        // is read outside the lock.
        CriticalSectionGuard guard(lock());
        handle = m_shared.get(path, variant, &created);
    }
    if (is_new) *is_new = created;
    if (created) {
        // A name that starts with "!" names an image made in memory.
        std::unique_ptr<MemoryImage> image;
        if (!path.empty() && path[0] == '!')
            image = make_display_image();
        else
            image.reset(m_app.load_image(path, 0));
        CriticalSectionGuard guard(lock());
        // Whatever the loader gave is stored, null included, and is_new is true either way; the
        // entry's image, not is_new, tells whether there is a picture.
        handle.entry->image = std::move(image);
    }
    return handle;
}

void AppImageSet::purge_shared() {
    CriticalSectionGuard guard(lock());
    m_shared.cleanup();
}

std::size_t AppImageSet::image_count() {
    CriticalSectionGuard guard(lock());
    return m_images.size();
}

std::size_t AppImageSet::shared_count() {
    CriticalSectionGuard guard(lock());
    return m_shared.size();
}

// --- The application as the resource code's host ---

SharedImageHandle AppResourceHost::get_shared_image(const std::string& path, const std::string& variant,
                                                    bool* created) {
    return m_app.get_shared_image(path, variant, created);
}

std::unique_ptr<MemoryImage> AppResourceHost::get_image(const std::string& path, bool scan_alpha) {
    // Loads a fresh image past the shared cache, with the caller's choice of alpha scan;
    // AppBase::load_image asks for the scan in every case.
    return load_image_file(path, scan_alpha);
}

std::unique_ptr<MemoryImage> AppResourceHost::copy_image(MemoryImage& image) {
    return std::unique_ptr<MemoryImage>(m_app.copy_image(&image));
}

void AppResourceHost::show_error_box(const std::string& text) { m_app.show_error(text); }

// The sound slots are the sound manager's (ids 0 to 255); without one no
// sound loads.
int AppResourceHost::get_free_sound_id() {
    SoundManager* sounds = m_app.sound_front().sound_manager();
    return sounds ? sounds->get_free_sound_id() : -1;
}

bool AppResourceHost::load_sound(int id, const std::string& file_name) {
    SoundManager* sounds = m_app.sound_front().sound_manager();
    // The range is tested before the cast: the -1 that get_free_sound_id gives without a sound
    // manager would otherwise turn into a huge unsigned id.
    return sounds && id >= 0 && id <= 255 && sounds->load_sound(static_cast<unsigned>(id), file_name);
}

void AppResourceHost::release_sound(int id) {
    SoundManager* sounds = m_app.sound_front().sound_manager();
    if (sounds && id >= 0 && id <= 255) sounds->release_sound(static_cast<unsigned>(id));
}

bool AppResourceHost::set_sound_base_volume(int id, double volume) {
    SoundManager* sounds = m_app.sound_front().sound_manager();
    return sounds && id >= 0 && id <= 255 && sounds->set_base_volume(static_cast<unsigned>(id), volume);
}

bool AppResourceHost::set_sound_base_pan(int id, int pan) {
    SoundManager* sounds = m_app.sound_front().sound_manager();
    return sounds && id >= 0 && id <= 255 && sounds->set_base_pan(static_cast<unsigned>(id), pan);
}

}  // namespace Kiln

// --- The application's image operations ---

namespace Kiln {

void AppBase::add_memory_image(MemoryImage* image) { m_image_set->add_memory_image(image); }
void AppBase::remove_memory_image(MemoryImage* image) { m_image_set->remove_memory_image(image); }
void AppBase::forget_image_textures(MemoryImage* image) { m_image_set->release_image_texture(image); }

// Each image keeps its picture in memory and lets its surface go before the
// display is made again, and makes what it still wants after. Both walks
// hold the lock: the loading thread adds images meanwhile.
void AppBase::restore_all_images() {
    m_image_set->for_each_image([](MemoryImage* image) { image->commit_pixels(); });
}

void AppBase::release_all_surfaces() {
    m_image_set->for_each_image([](MemoryImage* image) { image->drop_native_pixels(); });
}

void AppBase::images_to_memory() {
    m_image_set->for_each_image([](MemoryImage* image) { image->drop_native_pixels(); });
}

MemoryImage* AppBase::load_image(const std::string& path, int flags) {
    (void)flags;  // the image scans its pixels for transparency itself
    // Ownership passes to the caller as a raw pointer; get_shared puts it straight back into a
    // unique_ptr.
    return load_image_file(path, true).release();
}

SharedImageHandle AppBase::get_shared_image(const std::string& path, const std::string& variant, bool* is_new) {
    return m_image_set->get_shared(path, variant, is_new);
}

void AppBase::purge_shared_images() { m_image_set->purge_shared(); }

MemoryImage* AppBase::copy_image_rect(MemoryImage* source, const Rect& rect) {
    std::unique_ptr<MemoryImage> copy = make_display_image();
    copy->allocate(rect.width, rect.height);
    if (source) {
        Graphics g(copy.get());
        // Shifted so that the corner of rect lands at 0,0: for a rect at 10,20 of size 30 by 40,
        // source pixel 10,20 becomes pixel 0,0 of a 30 by 40 copy. With a null source the copy is
        // allocated but nothing is drawn.
        g.draw_image(source, -rect.x, -rect.y);
        copy->copy_cell_layout(*source);
    }
    return copy.release();
}

MemoryImage* AppBase::copy_image(MemoryImage* image) {
    // A null image gives a copy of size 0 by 0, not a null pointer.
    return copy_image_rect(image, Rect(0, 0, image ? image->width : 0, image ? image->height : 0));
}

void AppBase::set_video_drawing(bool video) {
    if (video == m_video_drawing) return;
    m_video_drawing = video;
    if (auto* port = dynamic_cast<DDDisplayPort*>(m_display.get())) port->display().set_draw_target_video(video);
    // Asked for after the port has switched its target, so that the widgets get the screen image
    // now in use; marking all dirty then has it fully repainted.
    if (WidgetManager* tree = widget_tree()) tree->set_screen_image(m_display ? m_display->screen_image() : nullptr);
    if (m_widget_manager) m_widget_manager->mark_all_dirty();
}

bool AppBase::is_3d_enabled() const { return m_image_set->is_3d_enabled(); }

bool AppBase::is_3d_test_passed() {
    auto* port = dynamic_cast<DDDisplayPort*>(m_display.get());
    // Passes only with a DD port whose tester exists and gives no reason for failure; a missing
    // display or tester counts as not passed.
    return port && port->display().tester && port->display().tester->failure_reason().empty();
}
std::size_t AppBase::live_image_count() const { return m_image_set->image_count(); }
std::size_t AppBase::shared_image_count() const { return m_image_set->shared_count(); }

}  // namespace Kiln
