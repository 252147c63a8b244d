// Per-stream tables that turn objects into tags and classes into class
// references on writing, and back on reading. Registry2 is the current
// encoding (a new class: 0, name length, name; a known one: its id);
// Registry1 the legacy one of headerless files (a new class: name length,
// name; a known one: 0, its id).
//
// Tags are given by a per-stream counter: 2, 3, 4 ... in order of first
// writing (0 stands for no object, 1 for an untracked one).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovik {
class AbstractFactory;
}

namespace tovik::io {

class IStream;
class OStream;
class Object;

// What a tag stands for on reading.
enum class RefKind : std::uint8_t { object, raw_block };

// In/out of a reference read: the object (back-reference) and the factory
// (in: a hint, out: the one to create with), with what a known tag stands for.
struct ObjectRef {
    void* object = nullptr;
    AbstractFactory* factory = nullptr;
    RefKind kind = RefKind::object;
    const Object* owner = nullptr;  // raw blocks: the object the block belongs to
};

class Registry {
public:
    // The byte width of a tag.
    std::uint32_t tag_size = 4;

    virtual ~Registry() = default;

    virtual void clear() {
        clear_objects();
        clear_factories();
    }
    virtual void clear_objects() = 0;
    virtual void clear_factories() = 0;

    // Writes the tag and, when due, the class reference; gives whether the
    // object's data must follow.
    virtual bool write_object_ref(OStream& out, const void* object, const char* class_name, bool untracked) = 0;
    // Reads the tag and, when due, the class reference; gives whether a new
    // object's data follows. A known tag gives its object in `ref`.
    virtual bool read_object_ref(IStream& in, ObjectRef& ref, std::uint32_t& tag) = 0;
    // The tag now stands for `object` (never for tag 1).
    virtual void remember_object(void* object, std::uint32_t tag, RefKind kind = RefKind::object,
                                 const Object* owner = nullptr) = 0;
    virtual void forget_object(std::uint32_t tag) = 0;
    // Reads a reference without creating anything; gives whether there was one.
    virtual bool skip_object_ref(IStream& in) = 0;
    // Whether a holder block read so far belongs to `owner` (a registry
    // without tables knows of none).
    virtual bool has_block_for(const Object*) const { return false; }
};

class BasicRegistry : public Registry {
public:
    BasicRegistry();

    void clear_objects() override;
    void clear_factories() override;
    bool write_object_ref(OStream& out, const void* object, const char* class_name, bool untracked) override;
    bool read_object_ref(IStream& in, ObjectRef& ref, std::uint32_t& tag) override;
    void remember_object(void* object, std::uint32_t tag, RefKind kind, const Object* owner) override;
    void forget_object(std::uint32_t tag) override;
    bool skip_object_ref(IStream& in) override;
    bool has_block_for(const Object* owner) const override { return m_block_owners.count(owner) != 0; }

    virtual bool write_factory(OStream& out, const char* class_name) = 0;
    virtual AbstractFactory* read_factory(IStream& in, bool report_missing) = 0;

    // Longest class name accepted on reading.
    static constexpr std::uint32_t max_name_length = 4096;

protected:
    // The id a name has (0 when it has none yet), and the next new one.
    std::uint32_t class_id(const std::string& name) const;
    std::uint32_t next_class_id() const { return static_cast<std::uint32_t>(m_class_ids.size() + 1); }
    void add_class(const std::string& name);
    // The end of writing a class id or a new name: a failure is logged; a
    // name written in full gets the next id.
    bool wrote_id(OStream& out);
    bool wrote_name(OStream& out, const std::string& name);
    // Reads a name of length n, looks its factory up and gives it its id.
    AbstractFactory* read_name(IStream& in, std::uint32_t n, bool report_missing);
    // The factory of a class id read from the data (ids from 1); an invalid
    // id fails the stream.
    AbstractFactory* factory_by_id(IStream& in, std::uint32_t id);

private:
    struct Entry {
        void* object;
        RefKind kind;
        const Object* owner;
    };

    std::uint32_t tag_for(const void* object);

    void drop_entry(std::uint32_t tag);

    std::unordered_map<std::uint32_t, Entry> m_objects_by_tag;
    // How many remembered blocks each owner has.
    std::unordered_map<const Object*, std::uint32_t> m_block_owners;
    std::vector<AbstractFactory*> m_factories_by_id;
    std::unordered_set<const void*> m_objects_written;
    std::unordered_map<std::string, std::uint32_t> m_class_ids;
    std::unordered_map<const void*, std::uint32_t> m_tags;
    std::uint32_t m_next_tag = 2;
};

class Registry1 final : public BasicRegistry {
public:
    bool write_factory(OStream& out, const char* class_name) override;
    AbstractFactory* read_factory(IStream& in, bool report_missing) override;
};

class Registry2 final : public BasicRegistry {
public:
    bool write_factory(OStream& out, const char* class_name) override;
    AbstractFactory* read_factory(IStream& in, bool report_missing) override;
};

}  // namespace tovik::io
