/*
 * Counts the holders of cached images and removes unheld entries in a separate pass.
 * SharedImageCache::get returns a handle that adds one to the entry's count, and each copy adds
 * another. Releasing takes one off and, at zero, only asks the graphics host for a clean-up, which
 * cleanup carries out later. Handles keep raw pointers into the cache's map, so the cache must
 * outlive them.
 */
#include "framework/graphics/shared_image.h"

#include "framework/graphics/display_image.h"
#include "framework/graphics/graphics_host.h"
#include "platform/text.h"

namespace Kiln {

SharedImageHandle::SharedImageHandle(SharedImageEntry* shared) : entry(shared) {
    if (entry) ++entry->ref_count;
}

SharedImageHandle::SharedImageHandle(const SharedImageHandle& other)
    : entry(other.entry), unshared(other.unshared), owns_unshared(false) {
    if (entry) ++entry->ref_count;
}

SharedImageHandle& SharedImageHandle::operator=(const SharedImageHandle& other) {
    if (this == &other) return *this;
    // Take the other's entry before letting go of ours, in case they are the
    // same entry and ours is its last count.
    SharedImageEntry* shared = other.entry;
    MemoryImage* borrowed = other.unshared;
    if (shared) ++shared->ref_count;
    release();
    entry = shared;
    // release has already cleared owns_unshared, so this image is only borrowed.
    unshared = borrowed;
    return *this;
}

SharedImageHandle& SharedImageHandle::operator=(SharedImageEntry* shared) {
    if (shared) ++shared->ref_count;
    release();
    entry = shared;
    return *this;
}

SharedImageHandle& SharedImageHandle::operator=(MemoryImage* image) {
    if (image != nullptr && image == unshared) {
        // Already held: deleting it first would leave the handle dangling.
        release_entry();
        return *this;
    }
    release();
    unshared = image;
    return *this;
}

SharedImageHandle::~SharedImageHandle() { release(); }

void SharedImageHandle::adopt(MemoryImage* image) {
    // Adopting an image the handle already owns must not release it, as that would delete it. If
    // it was merely borrowed, release deletes nothing and ownership starts here.
    if (image != unshared || !owns_unshared) release();
    unshared = image;
    owns_unshared = image != nullptr;
}

void SharedImageHandle::release() {
    if (owns_unshared) delete unshared;
    unshared = nullptr;
    owns_unshared = false;
    release_entry();
}

void SharedImageHandle::release_entry() {
    if (!entry) return;
    if (--entry->ref_count <= 0) {
        if (GraphicsHost* host = graphics_host()) host->request_shared_image_cleanup();
    }
    entry = nullptr;
}

SharedImageCache::SharedImageCache(Loader load, Maker make_empty)
    : m_load(std::move(load)), m_make_empty(std::move(make_empty)) {}

SharedImageHandle SharedImageCache::get(const std::string& path, const std::string& variant, bool* created) {
    auto key = std::make_pair(platform::ascii_upper_copy(path), platform::ascii_upper_copy(variant));
    // Keys ignore ASCII case, so "img/a.png" and "IMG/A.PNG" share one entry. An entry whose load
    // gave null also stays, and later calls do not retry it until cleanup erases it.
    auto [at, added] = m_entries.try_emplace(std::move(key));
    if (created) *created = added;
    if (added) {
        SharedImageEntry& entry = at->second;
        if (!path.empty() && path[0] == '!')
            entry.image = m_make_empty ? m_make_empty() : make_display_image();
        else if (m_load)
            entry.image = m_load(path);
    }
    return SharedImageHandle(&at->second);
}

void SharedImageCache::cleanup() {
    if (!m_cleanup_requested) return;
    for (auto at = m_entries.begin(); at != m_entries.end();) {
        // An entry taken up again since the request has a positive count and survives.
        if (at->second.ref_count <= 0)
            at = m_entries.erase(at);
        else
            ++at;
    }
    m_cleanup_requested = false;
}

}  // namespace Kiln
