// Images shared by file path and variant. The application keeps one cache of
// entries; every holder of a shared image holds a handle that counts on the
// entry. Entries nobody holds are deleted at the cache's next clean-up pass,
// never while a handle is being released.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "framework/graphics/memory_image.h"

namespace Kiln {

struct SharedImageEntry {
    // The display's surface-backed image when there is a display (see
    // display_image.h); a plain memory image without one.
    std::unique_ptr<MemoryImage> image;
    int ref_count = 0;
};

class SharedImageHandle {
public:
    SharedImageEntry* entry = nullptr;
    // An image held without sharing, owned or merely borrowed.
    MemoryImage* unshared = nullptr;
    bool owns_unshared = false;

    SharedImageHandle() = default;
    explicit SharedImageHandle(SharedImageEntry* shared);
    // Shares the entry and borrows the unshared image: a copy never owns.
    SharedImageHandle(const SharedImageHandle& other);
    SharedImageHandle& operator=(const SharedImageHandle& other);
    SharedImageHandle& operator=(SharedImageEntry* shared);
    // Borrows the image: the handle will not delete it.
    SharedImageHandle& operator=(MemoryImage* image);
    ~SharedImageHandle();

    // Holds the image and deletes it on release.
    void adopt(MemoryImage* image);
    // Drops what the handle holds: deletes an owned unshared image and counts
    // the entry down, asking the application for a clean-up when the count
    // reaches 0.
    void release();

    MemoryImage* entry_image() const { return entry ? entry->image.get() : nullptr; }
    MemoryImage* image() const { return unshared ? unshared : entry_image(); }
    explicit operator bool() const { return image() != nullptr; }

private:
    void release_entry();
};

// The application's map of shared images, keyed by upper-cased path and
// variant. The application calls it under its display lock.
class SharedImageCache {
public:
    // Loads the image of a file path; null when the file does not load.
    using Loader = std::function<std::unique_ptr<MemoryImage>(const std::string& path)>;
    // Makes the empty image of a path beginning with "!".
    using Maker = std::function<std::unique_ptr<MemoryImage>()>;

    explicit SharedImageCache(Loader load = nullptr, Maker make_empty = nullptr);

    // The entry of (path, variant), made and loaded when missing; `created`
    // (when given) tells whether this call made it.
    SharedImageHandle get(const std::string& path, const std::string& variant, bool* created = nullptr);

    void request_cleanup() { m_cleanup_requested = true; }
    bool cleanup_requested() const { return m_cleanup_requested; }
    // When asked for, deletes every entry nobody holds (with its image).
    void cleanup();

    std::size_t size() const { return m_entries.size(); }

private:
    Loader m_load;
    Maker m_make_empty;
    std::map<std::pair<std::string, std::string>, SharedImageEntry> m_entries;
    bool m_cleanup_requested = false;
};

}  // namespace Kiln
