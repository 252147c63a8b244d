// Boost shared and weak pointers in object streams. Every shared pointer to
// one object is stored as one holder block per stream and read back as
// shared pointers of one ownership, so identity survives the round trip.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/owner_less.hpp>
#include <boost/weak_ptr.hpp>
#include <map>
#include <set>
#include <utility>

#include "tovik/ptr_refs.h"
#include "tovik/stream.h"

namespace tovik::io::stream {

// One per stream: the object of each shared pointer seen, with its shared
// pointer and the holder block that stands for it in the data. The blocks
// never own their objects here: boost does; when the registry goes it
// releases the blocks through their weak count alone.
class BoostRegistry {
public:
    struct Holder {
        Object* object = nullptr;
        PtrRefs* refs = nullptr;
    };

    BoostRegistry() = default;
    ~BoostRegistry();
    BoostRegistry(const BoostRegistry&) = delete;
    BoostRegistry& operator=(const BoostRegistry&) = delete;

    // The holder registered for the object (empty when none).
    Holder refs_for(const Object* object) const;
    // The shared pointer registered for it (empty when none).
    boost::shared_ptr<Object> shared_for(const Object* object) const;
    // Registers the pair under the shared pointer's object, replacing an
    // earlier one. The registry takes one count of the block's own.
    void add(const boost::shared_ptr<Object>& shared, Holder holder);

private:
    struct Entry {
        boost::shared_ptr<Object> shared;
        Holder holder;
    };
    static void release(Holder holder);

    std::map<const Object*, Entry> m_entries;
};

// Shared pointers kept alive as long as the stream, so that weak pointers
// read from it have something to observe.
class KeepAliveSet {
public:
    void insert(const boost::shared_ptr<Object>& shared) { m_set.insert(shared); }
    std::size_t size() const { return m_set.size(); }

private:
    std::set<boost::shared_ptr<Object>, boost::owner_less<boost::shared_ptr<Object>>> m_set;
};

}  // namespace tovik::io::stream

namespace tovik::io {

inline void keep_alive_insert(Stream& stream, const boost::shared_ptr<Object>& shared) {
    stream.keep_alive_set().insert(shared);
}

template <class T>
void write_shared(OStream& out, const boost::shared_ptr<T>& pointer) {
    static_assert(std::is_base_of_v<Object, T>, "stored classes derive from tovik::io::Object");
    const Object* object = pointer.get();
    if (!object) {
        write_refs(out, nullptr, nullptr);
        return;
    }
    stream::BoostRegistry& registry = out.boost_registry();
    stream::BoostRegistry::Holder holder = registry.refs_for(object);
    if (!holder.refs) {
        auto* refs = new PtrRefsImpl<T*, CheckedDeleter<T>>(pointer.get());
        holder = {const_cast<Object*>(object), refs};
        registry.add(boost::static_pointer_cast<Object>(boost::const_pointer_cast<std::remove_const_t<T>>(pointer)),
                     holder);
    }
    write_refs(out, holder.object, holder.refs);
}

template <class T>
void write_weak(OStream& out, const boost::weak_ptr<T>& pointer) {
    write_shared(out, pointer.lock());
}

// Reads a shared pointer; all shared pointers read for one object share one
// ownership. When the stream fails, `pointer` is left as it was.
template <class T>
void read_shared(IStream& in, boost::shared_ptr<T>& pointer) {
    RefsPtr<T> holder;
    read_refs_holder(in, holder);
    if (!in.ok()) return;
    if (!holder) {
        pointer.reset();
        return;
    }
    stream::BoostRegistry& registry = in.boost_registry();
    boost::shared_ptr<Object> shared = registry.shared_for(holder.get());
    if (!shared && holder.use_count() != 1) {
        // The block already serves holders outside the shared pointers:
        // both would delete the object. Only a forged stream does that.
        in.fail_shared_block();
        return;
    }
    if (!shared) {
        shared = boost::shared_ptr<Object>(static_cast<Object*>(holder.get()));
        registry.add(shared, {holder.get(), holder.refs()});
    }
    pointer = boost::dynamic_pointer_cast<T>(shared);
}

// Reads a weak pointer: its object is kept alive as long as the stream.
template <class T>
void read_weak(IStream& in, boost::weak_ptr<T>& pointer) {
    boost::shared_ptr<T> shared;
    read_shared(in, shared);
    if (!in.ok()) return;
    if (shared) keep_alive_insert(in, shared);
    pointer = shared;
}

}  // namespace tovik::io
