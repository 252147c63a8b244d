/*
 * Turns objects into tags and classes into ids on writing, and resolves them on reading.
 * write_object_ref emits a tag and, for an object not yet written, a class reference through
 * write_factory; read_object_ref mirrors it through read_factory, and remember_object makes the
 * new tag resolvable. A class id is not stored beside its name: writer and reader both number new
 * names in stream order, so their tables must grow in step. Registry1 and Registry2 differ only in
 * how they encode the class reference.
 */
#include "tovik/registry.h"

#include <cstdio>

#include "tovik/factory.h"
#include "tovik/log.h"
#include "tovik/stream.h"

namespace tovik::io {

namespace {

constexpr std::uint32_t untracked_tag = 1;

}  // namespace

BasicRegistry::BasicRegistry()
    : m_objects_by_tag(100), m_objects_written(100), m_class_ids(100), m_tags(100) {}

// Class ids survive this call, so a class named earlier is still written as an id afterwards,
// while tags start again at 2.
void BasicRegistry::clear_objects() {
    m_objects_by_tag.clear();
    m_block_owners.clear();
    m_objects_written.clear();
    m_tags.clear();
    m_next_tag = 2;
}

void BasicRegistry::clear_factories() {
    m_factories_by_id.clear();
    m_class_ids.clear();
}

std::uint32_t BasicRegistry::tag_for(const void* object) {
    // emplace leaves an existing entry alone, so writing A, B, A gives tags 2, 3, 2. The key is
    // the address: an object must stay alive until clear_objects, or another one at its address
    // would inherit its tag.
    auto [it, inserted] = m_tags.emplace(object, m_next_tag);
    if (inserted) {
        // 0 and 1 have their own meanings; a stream of four billion objects
        // would wrap past them.
        if (++m_next_tag < 2) m_next_tag = 2;
    }
    return it->second;
}

bool BasicRegistry::write_object_ref(OStream& out, const void* object, const char* class_name, bool untracked) {
    std::uint32_t tag = 0;
    if (object) tag = untracked ? untracked_tag : tag_for(object);
    out.write_dword(tag);
    if (!out.ok()) return false;
    if (!object) return false;
    if (untracked) return write_factory(out, class_name);
    // A second write of a tracked object ends here with only its tag in the stream. Untracked
    // objects never enter this set, so their class and data go out each time.
    if (m_objects_written.count(object)) return false;
    if (!write_factory(out, class_name)) return false;
    // Marked only once the class reference is out, so that a failed write does not turn the next
    // one into a back-reference.
    m_objects_written.insert(object);
    return true;
}

bool BasicRegistry::read_object_ref(IStream& in, ObjectRef& ref, std::uint32_t& tag) {
    tag = 0;
    std::uint32_t read = 0;
    // A false result has several meanings: tag 0 is a null reference or a failed read, any other
    // tag a back-reference whose object is in ref.
    if (!in.read_dword(read) || read == 0) return false;
    tag = read;
    if (tag != untracked_tag) {
        auto it = m_objects_by_tag.find(tag);
        if (it != m_objects_by_tag.end()) {
            ref.object = it->second.object;
            ref.kind = it->second.kind;
            ref.owner = it->second.owner;
            return false;
        }
    }
    // The class reference is read even when the caller gave a factory, since it is in the stream
    // and a new name must take its id. The caller's factory wins. The result is true even if no
    // factory was found, so ref.factory may be null.
    AbstractFactory* factory = read_factory(in, ref.factory == nullptr);
    if (!ref.factory) ref.factory = factory;
    return true;
}

void BasicRegistry::remember_object(void* object, std::uint32_t tag, RefKind kind, const Object* owner) {
    if (tag == 0) return;
    if (tag == untracked_tag) {
        // An untracked block cannot be referred to again, but its owner
        // still has a block.
        if (kind == RefKind::raw_block && owner) ++m_block_owners[owner];
        return;
    }
    // A reused tag first gives up its old entry, so that the former owner's block count falls too.
    drop_entry(tag);
    m_objects_by_tag[tag] = Entry{object, kind, owner};
    if (kind == RefKind::raw_block && owner) ++m_block_owners[owner];
}

void BasicRegistry::forget_object(std::uint32_t tag) {
    if (tag == untracked_tag) return;
    drop_entry(tag);
}

void BasicRegistry::drop_entry(std::uint32_t tag) {
    auto it = m_objects_by_tag.find(tag);
    if (it == m_objects_by_tag.end()) return;
    if (it->second.kind == RefKind::raw_block && it->second.owner) {
        auto owner = m_block_owners.find(it->second.owner);
        // The counter is erased at 0 because has_block_for tests whether the owner is present, not
        // the value.
        if (owner != m_block_owners.end() && --owner->second == 0) m_block_owners.erase(owner);
    }
    m_objects_by_tag.erase(it);
}

bool BasicRegistry::skip_object_ref(IStream& in) {
    std::uint32_t tag = 0;
    if (!in.read_dword(tag) || tag == 0) return false;
    // The factory is not needed here, but reading it moves past the class reference and lets a new
    // name take its id.
    if (tag == untracked_tag || !m_objects_by_tag.count(tag)) read_factory(in, false);
    return true;
}

std::uint32_t BasicRegistry::class_id(const std::string& name) const {
    auto it = m_class_ids.find(name);
    return it == m_class_ids.end() ? 0 : it->second;
}

// The id is computed before the insertion: with 3 names known, the new one gets 4.
void BasicRegistry::add_class(const std::string& name) { m_class_ids.emplace(name, next_class_id()); }

AbstractFactory* BasicRegistry::read_name(IStream& in, std::uint32_t n, bool report_missing) {
    // Checked before the string is allocated, so a damaged length cannot ask for gigabytes.
    if (n == 0 || n > max_name_length) {
        io_error_channel().begin() << "Invalid factory name length (" << n << ")." << std::endl;
        InvalidFactoryNameLengthError info(n);
        in.setstate(Stream::failbit, &info);
        return nullptr;
    }
    std::string name(n, '\0');
    if (in.read_bytes(name.data(), n) != n) {
        io_error_channel().begin() << "Reading factory name failed." << std::endl;
        return nullptr;
    }
    AbstractFactory* factory = find_factory(name);
    // A null factory is stored as well, because an id is a position in this list. If the second
    // name is unknown it still takes id 2, and the third name remains 3.
    m_factories_by_id.push_back(factory);
    if (!factory && report_missing) io_warning_channel().begin() << '`' << name << "' factory not found." << std::endl;
    return factory;
}

AbstractFactory* BasicRegistry::factory_by_id(IStream& in, std::uint32_t id) {
    const std::size_t count = m_factories_by_id.size();
    // Id 1 is index 0. The result is null, without failing the stream, for a class whose name had
    // no factory.
    if (id >= 1 && id <= count) return m_factories_by_id[id - 1];
    io_error_channel().begin() << "Invalid factory id (" << id << ") while loading object. There are " << count
                               << " factories loaded at the time." << std::endl;
    InvalidFactoryIdError info(id, count);
    in.setstate(Stream::failbit, &info);
    return nullptr;
}

bool BasicRegistry::wrote_id(OStream& out) {
    if (out.ok()) return true;
    io_error_channel().begin() << "Failed to write factory id." << std::endl;
    return false;
}

bool BasicRegistry::wrote_name(OStream& out, const std::string& name) {
    if (!out.ok()) {
        io_error_channel().begin() << "Failed to write factory name." << std::endl;
        return false;
    }
    // Reached only after a complete write, so no id is ever given to a name that failed to go out.
    add_class(name);
    return true;
}

// --- Registry1 ---------------------------------------------------------------

bool Registry1::write_factory(OStream& out, const char* class_name) {
    const std::string name = class_name ? class_name : "";
    if (const std::uint32_t id = class_id(name)) {
        out.write_dword(0u);
        out.write_dword(id);
        return wrote_id(out);
    }
    // An empty name would have length 0, which in this encoding announces an id.
    if (name.empty())
        report_and_throw(SourceLocation{"tovik/Registry1", 43, "tovik::io::Registry1::write_factory"},
                         Failure("Invalid attempt to store empty factory name."));
    out.write_string(name);
    return wrote_name(out, name);
}

AbstractFactory* Registry1::read_factory(IStream& in, bool report_missing) {
    std::uint32_t first = 0;
    if (!in.read_dword(first)) return nullptr;
    // The first word does two jobs: non-zero, it is already the name length. A class "Foo" arrives
    // as 3 and its letters the first time, then as 0, 1 if it was the first class.
    if (first != 0) return read_name(in, first, report_missing);
    std::uint32_t id = 0;
    if (!in.read_dword(id)) {
        io_error_channel().begin() << "Failed to read factory id." << std::endl;
        return nullptr;
    }
    return factory_by_id(in, id);
}

// --- Registry2 ---------------------------------------------------------------

bool Registry2::write_factory(OStream& out, const char* class_name) {
    const std::string name = class_name ? class_name : "";
    if (const std::uint32_t id = class_id(name)) {
        out.write_dword(id);
        return wrote_id(out);
    }
    if (name.empty())
        report_and_throw(SourceLocation{"tovik/Registry2", 45, "tovik::io::Registry2::write_factory"},
                         Exception("Invalid attempt to store empty factory name."));
    out.write_dword(0u);
    out.write_string(name);
    return wrote_name(out, name);
}

AbstractFactory* Registry2::read_factory(IStream& in, bool report_missing) {
    std::uint32_t id = 0;
    if (!in.read_dword(id)) return nullptr;
    // Ids start at 1, so 0 is free to announce a new name: "Foo" arrives as 0, 3 and its letters,
    // later as its id alone.
    if (id != 0) return factory_by_id(in, id);
    std::uint32_t n = 0;
    if (!in.read_dword(n)) {
        io_error_channel().begin() << "Failed to read factory name length." << std::endl;
        return nullptr;
    }
    return read_name(in, n, report_missing);
}

}  // namespace tovik::io
