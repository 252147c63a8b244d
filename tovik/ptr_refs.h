// Shared holders with an intrusive reference block, and how they are stored
// in object streams: the object as an object reference, then the block's
// counts as a 4-byte raw block of type "long", so that every holder of one
// object shares one block again after reading.
//
// The counts are plain integers: a holder and its copies stay on one thread.
#pragma once

#include <type_traits>
#include <utility>

#include "tovik/factory.h"
#include "tovik/stream.h"

namespace tovik {

struct PtrRefsData {
    int use_count = 0;
    int weak_count = 0;
};

class PtrRefs : public PtrRefsData {
public:
    // Deletes the held object and forgets it.
    virtual void dispose() = 0;
    // Deletes the block itself.
    virtual void destroy() { delete this; }
    virtual ~PtrRefs() = default;
    // The held object as a stored object (null for other classes).
    virtual const io::Object* held_object() const = 0;
};

template <class T>
struct CheckedDeleter {
    void operator()(T* object) const noexcept {
        static_assert(sizeof(T) > 0, "the held class must be complete where it is deleted");
        delete object;
    }
};

template <class P, class D>
class PtrRefsImpl;

template <class T, class D>
class PtrRefsImpl<T*, D> final : public PtrRefs {
public:
    explicit PtrRefsImpl(T* object) : m_object(object) {}
    void dispose() override {
        T* object = m_object;
        m_object = nullptr;
        D()(object);
    }
    const io::Object* held_object() const override {
        if constexpr (std::is_base_of_v<io::Object, T>)
            return m_object;
        else
            return nullptr;
    }
    T* get() const { return m_object; }

private:
    T* m_object;
};

// Adds a holder to a block: both counts rise by one.
inline void refs_copy(PtrRefs* refs) {
    if (refs) {
        ++refs->use_count;
        ++refs->weak_count;
    }
}

// Takes a holder from a block: the use count falls (the object goes at 0),
// then the weak count (the block goes when it was 1 or less).
inline void refs_release(PtrRefs* refs) {
    if (!refs) return;
    if (--refs->use_count <= 0) refs->dispose();
    if (refs->weak_count-- <= 1) refs->destroy();
}

// A holder: {object, block}. A strong holder counts once in both counts.
template <class T>
class RefsPtr {
public:
    RefsPtr() = default;
    // Takes ownership of a new object.
    explicit RefsPtr(T* object) {
        if (object) {
            m_object = object;
            m_refs = new PtrRefsImpl<T*, CheckedDeleter<T>>(object);
            refs_copy(m_refs);
        }
    }
    RefsPtr(const RefsPtr& other) : m_object(other.m_object), m_refs(other.m_refs) { refs_copy(m_refs); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefsPtr(const RefsPtr<U>& other) : m_object(other.get()), m_refs(other.refs()) {
        refs_copy(m_refs);
    }
    RefsPtr(RefsPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_refs(std::exchange(other.m_refs, nullptr)) {}
    RefsPtr& operator=(RefsPtr other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_refs, other.m_refs);
        return *this;
    }
    ~RefsPtr() { refs_release(m_refs); }

    // Holds `object` through `refs` (both counts rise), releasing the old.
    void assign(T* object, PtrRefs* refs) {
        refs_copy(refs);
        PtrRefs* old = m_refs;
        m_object = refs ? object : nullptr;
        m_refs = refs;
        refs_release(old);
    }
    void reset() {
        PtrRefs* old = std::exchange(m_refs, nullptr);
        m_object = nullptr;
        refs_release(old);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    PtrRefs* refs() const { return m_refs; }
    int use_count() const { return m_refs ? m_refs->use_count : 0; }

private:
    T* m_object = nullptr;
    PtrRefs* m_refs = nullptr;
};

// The factory of reference blocks while one holder is read: it makes a block
// for the object it was built with. Its empty name keeps it out of the
// factory table.
template <class T>
class RefsIoFactory final : public AbstractFactory {
public:
    using Block = PtrRefsImpl<T*, CheckedDeleter<T>>;

    explicit RefsIoFactory(T* object) : AbstractFactory(std::string()), m_object(object) {}

    void* allocate() override { return ::operator new(sizeof(Block)); }
    // A block whose reading did not complete: the block goes, the object stays.
    void delete_obj(void* counts) override {
        if (!counts) return;
        PtrRefs* block = static_cast<PtrRefs*>(static_cast<PtrRefsData*>(counts));
        if (block == m_created) m_created = nullptr;
        delete block;
    }
    // A new block for the object, both counts 0; gives the counts' address.
    void* create_obj() override {
        m_created = new Block(m_object);
        return static_cast<PtrRefsData*>(m_created);
    }
    void uninitialized_copy(void*, const void*) override {
        throw_factory_exception("t::Factory::uninitialized_copy(): The factory does not support this method.");
    }
    std::size_t raw_size() const override { return sizeof(std::int32_t); }
    const io::Object* raw_owner() const override { return m_object; }

    // The block made by this factory, if any.
    Block* created() const { return m_created; }

private:
    T* m_object;
    Block* m_created = nullptr;
};

namespace io {

// Writes a holder given as its two words.
void write_refs(OStream& out, const Object* object, PtrRefs* refs);

template <class T>
void write_refs_holder(OStream& out, const RefsPtr<T>& holder) {
    write_refs(out, holder.get(), holder.refs());
}

// Reads a holder written by write_refs_holder. The object must be a T; a
// stored block shared by several holders is shared again. When the stream
// fails, the holder is left as it was.
template <class T>
void read_refs_holder(IStream& in, RefsPtr<T>& holder) {
    static_assert(std::is_base_of_v<Object, T>, "held classes derive from tovik::io::Object");
    // Only a block can own a newly read object: when no block comes with
    // it, the object goes again (the stream has failed by then and resolves
    // no further references to it).
    bool created = false;
    std::uint32_t tag = 0;
    T* object = in.read_object_as<T>(nullptr, created, tag);
    if (!in.ok()) return;
    RefsIoFactory<T> factory(object);
    void* counts = nullptr;
    try {
        counts = in.read_raw_object(&factory);
    } catch (...) {
        if (created) in.discard_object(object, tag);
        throw;
    }
    if (!in.ok()) {
        if (created) in.discard_object(object, tag);
        return;
    }
    if (!object && !counts) {
        holder.reset();
        return;
    }
    if (!object || !counts) {
        if (created) in.discard_object(object, tag);
        if (counts && factory.created()) factory.delete_obj(counts);
        in.fail_holder(tag);
        return;
    }
    PtrRefs* block = static_cast<PtrRefs*>(static_cast<PtrRefsData*>(counts));
    // A new block's stored use count is always 0; whatever the file says,
    // only the holders read count.
    if (block == factory.created()) block->use_count = 0;
    holder.assign(object, block);
}

}  // namespace io
}  // namespace tovik
