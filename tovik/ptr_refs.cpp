/*
 * Writes a shared holder as its object followed by its count block, and keeps a table from each
 * object to its boost pointer and block. Entries in the table hold counts on their blocks: add
 * takes them, and release gives back the weak one when an entry is replaced or the registry goes.
 */
#include "tovik/ptr_refs.h"

#include "tovik/boost_io.h"

namespace tovik::io {

void write_refs(OStream& out, const Object* object, PtrRefs* refs) {
    out.write_object(object);
    if (!refs) {
        out.write_raw_object(nullptr, sizeof(std::int32_t), class_names::long_type);
        return;
    }
    // The stored use count is always 0: only the holders read count.
    struct Restore {
        PtrRefs* refs;
        int use_count;
        ~Restore() { refs->use_count = use_count; }
    } restore{refs, refs->use_count};
    // The zero goes into the block itself, not a copy, because the address written must be the
    // same for every holder of the block. Restore puts the real count back on return and on a
    // throw.
    refs->use_count = 0;
    out.write_raw_object(&refs->use_count, sizeof(std::int32_t), class_names::long_type);
}

namespace stream {

BoostRegistry::~BoostRegistry() {
    for (auto& [object, entry] : m_entries) release(entry.holder);
}

// Lowers the weak count only. The use count raised by add stays up, so the last RefsPtr to go
// brings it to 1, not 0, and does not dispose the object.
void BoostRegistry::release(Holder holder) {
    if (holder.refs && holder.refs->weak_count-- <= 1) holder.refs->destroy();
}

BoostRegistry::Holder BoostRegistry::refs_for(const Object* object) const {
    auto it = m_entries.find(object);
    return it == m_entries.end() ? Holder{} : it->second.holder;
}

boost::shared_ptr<Object> BoostRegistry::shared_for(const Object* object) const {
    auto it = m_entries.find(object);
    return it == m_entries.end() ? boost::shared_ptr<Object>() : it->second.shared;
}

void BoostRegistry::add(const boost::shared_ptr<Object>& shared, Holder holder) {
    // Counted before the old entry is released, so adding the same block again cannot destroy it
    // in between.
    refs_copy(holder.refs);
    auto [it, inserted] = m_entries.try_emplace(shared.get(), Entry{shared, holder});
    if (!inserted) {
        release(it->second.holder);
        it->second = Entry{shared, holder};
    }
}

}  // namespace stream
}  // namespace tovik::io
