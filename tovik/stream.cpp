/*
 * Turns values and object graphs into little-endian bytes in a streambuf and back. The fixed-width
 * forms go through write_bytes and read_bytes, which record trouble as state bits; setstate raises
 * once the state meets the exception mask. Objects pass through the registry, which decides
 * whether data follows a reference, and the reader remembers a new object under its tag before
 * filling it. Lengths and counts from the data are compared with bytes_left where the buffer can
 * tell it. read_header has to come before the objects, because it replaces the registry and
 * settles whether lengths are present.
 */
#include "tovik/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tovik/allocator.h"
#include "tovik/boost_io.h"
#include "tovik/factory.h"
#include "tovik/log.h"
#include "tovik/log_path.h"
#include "tovik/registry.h"
#include "tovik/stream_buf.h"

namespace tovik::io {

namespace {

// As a text count this value reads as an empty text. As an object's length it is the placeholder
// written before the data, and skip_object_data refuses it when it was left in place.
constexpr std::uint32_t no_length = 0xFFFFFFFFu;
// In a count it announces that the real count is in the next dword. write_count refuses this value
// and the one above it, so a plain count cannot be mistaken for the escape.
constexpr std::uint32_t count_escape = 0xFFFFFFFEu;
// Texts whose length the buffer cannot vouch for are read in pieces of this
// size, so a false length costs no more memory than the data that came.
constexpr std::size_t text_chunk = 64 * 1024;

// Puts the class's own text first and the ErrorInfo text behind it in the space that remains. The
// qualified call bypasses virtual dispatch, which would lead back into the derived format and
// recurse without end. A text too long is cut: with size 8, ten characters keep seven and the
// terminator.
std::size_t format_text(const ErrorInfo& info, const std::string& own, char* out, std::size_t size) {
    if (!out || size == 0) return 0;
    std::size_t n = std::min(own.size(), size - 1);
    std::memcpy(out, own.data(), n);
    out[n] = '\0';
    return n + info.ErrorInfo::format(out + n, size - n);
}

std::uint32_t float_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Shifts rather than copies, so the result does not depend on the machine's byte order: 0x01020304
// at width 4 becomes 04 03 02 01.
void put_le(unsigned char* out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get_le(const unsigned char* in, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

}  // namespace

std::size_t InvalidFactoryNameLengthError::format(char* out, std::size_t size) const {
    return format_text(*this, "Invalid factory name length (" + std::to_string(m_length) + ").", out, size);
}

std::size_t InvalidFactoryIdError::format(char* out, std::size_t size) const {
    return format_text(*this,
                       "Invalid factory id (" + std::to_string(m_id) + ") while loading object. There are " +
                           std::to_string(m_count) + " factories loaded at this time.",
                       out, size);
}

std::size_t InvalidCountError::format(char* out, std::size_t size) const {
    return format_text(*this, std::string(m_what) + " (" + std::to_string(m_value) + ").", out, size);
}

// --- Stream ------------------------------------------------------------------

Stream::Stream() = default;

Stream::~Stream() {
    drop_boost_tables();
    if (m_registry_owned) delete m_registry;
}

void Stream::attach(std::streambuf* buffer, StreamBufEx* extended, Registry* registry) {
    set_buffer(buffer, extended);
    m_state = buffer ? 0 : badbit;
    m_exceptions = default_exceptions;
    m_mode = mode_lengths;
    set_registry(registry);
}

void Stream::set_buffer(std::streambuf* buffer, StreamBufEx* extended) {
    m_buffer = buffer;
    m_extended = extended;
}

void Stream::clear_state() { m_state = m_buffer ? 0 : badbit; }

void Stream::exceptions(std::uint32_t mask) {
    m_exceptions = mask;
    if (!m_buffer) m_state |= badbit;
    if (m_state & m_exceptions) throw_failure_();
}

void Stream::setstate(std::uint32_t bits, const ErrorInfo* info) {
    if (!m_buffer) bits |= badbit;
    m_state |= bits;
    if (m_state & m_exceptions) throw_failure_(info);
}

void Stream::set_registry(Registry* registry) {
    // Handing the stream the registry it already owns must end here, or the code below would
    // delete it and keep the pointer.
    if (registry == m_registry) return;
    drop_boost_tables();
    if (m_registry_owned) delete m_registry;
    m_registry = registry;
    m_registry_owned = false;
}

Registry& Stream::ensure_registry() {
    if (!m_registry) {
        m_registry = new Registry2;
        m_registry_owned = true;
    }
    return *m_registry;
}

void Stream::drop_boost_tables() {
    m_boost_registry.reset();
    m_keep_alive.reset();
}

void Stream::reset_identity() {
    drop_boost_tables();
    if (m_registry) m_registry->clear();
}

stream::BoostRegistry& Stream::boost_registry() {
    if (!m_boost_registry) m_boost_registry = std::make_unique<stream::BoostRegistry>();
    return *m_boost_registry;
}

stream::KeepAliveSet& Stream::keep_alive_set() {
    if (!m_keep_alive) m_keep_alive = std::make_unique<stream::KeepAliveSet>();
    return *m_keep_alive;
}

std::int64_t Stream::bytes_left() const { return m_buffer ? io::bytes_left(m_buffer) : -1; }

void Stream::throw_failure_(const ErrorInfo* info) {
    const TextualErrorInfo fallback("i/o error");
    const ErrorInfo* cause = info ? info : &fallback;
    std::string subject;
    // A cause with its own subject keeps it, and the wrapper then gets none. Otherwise the subject
    // is the file name, the buffer's type or the stream's name, in that order.
    if (!cause->subject() || !*cause->subject()) {
        // A file's name is shown (in the log and in boxes) with one kind of
        // separator.
        if (m_extended && !m_extended->name().empty())
            subject = logged_path(m_extended->name());
        else if (m_buffer)
            subject = type_name_of(typeid(*m_buffer));
        else
            subject = name();
    }
    const ErrorInfo wrapper(subject.empty() ? nullptr : subject.c_str(), cause);
    report_and_throw(SourceLocation{"tovik/stream", 75, "tovik::io::Stream::throw_failure_"}, Failure(wrapper));
}

// --- OStream -----------------------------------------------------------------

OStream::OStream() = default;

// A plain buffer that is one of the extended ones still names itself in
// failures.
OStream::OStream(std::streambuf* buffer, Registry* registry) {
    attach(buffer, dynamic_cast<StreamBufEx*>(buffer), registry);
}

void OStream::init(StreamBufEx* buffer, Registry* registry) { attach(buffer, buffer, registry); }

bool OStream::write_bytes(const void* data, std::size_t n) {
    if (!good()) return false;
    std::streambuf* buffer = rdbuf();
    if (!buffer) {
        setstate(badbit | failbit);
        return false;
    }
    if (n == 0) return true;
    std::streamsize wrote = 0;
    try {
        wrote = buffer->sputn(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    } catch (...) {
        // Added quietly, because setstate could raise a Failure here in place of the exception
        // already on its way.
        add_state_quietly(badbit | failbit);
        throw;
    }
    if (wrote != static_cast<std::streamsize>(n)) {
        setstate(eofbit | failbit);
        return false;
    }
    return true;
}

void OStream::write_dword(std::uint32_t value) {
    unsigned char bytes[4];
    put_le(bytes, value, 4);
    write_bytes(bytes, 4);
}

void OStream::write_dword(float value) { write_dword(float_bits(value)); }

void OStream::write_qword(std::uint64_t value) {
    unsigned char bytes[8];
    put_le(bytes, value, 8);
    write_bytes(bytes, 8);
}

void OStream::write_qword(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    write_qword(bits);
}

void OStream::write_8(std::uint32_t first, std::uint32_t second) {
    unsigned char bytes[8];
    put_le(bytes, first, 4);
    put_le(bytes + 4, second, 4);
    write_bytes(bytes, 8);
}

void OStream::write_8(std::int32_t first, std::int32_t second) {
    write_8(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second));
}

void OStream::write_8(float first, float second) { write_8(float_bits(first), float_bits(second)); }

void OStream::write_string(const char* data, std::size_t n) {
    if (n >= no_length) {
        // Not expressible in the format: refuse rather than store a wrong count.
        InvalidCountError info("Text too long to store", n);
        setstate(failbit, &info);
        return;
    }
    write_dword(static_cast<std::uint32_t>(n));
    if (good()) write_bytes(data, n);
}

void OStream::write_count(std::size_t count) {
    if (count >= count_escape) {
        InvalidCountError info("Container too large to store", count);
        setstate(failbit, &info);
        return;
    }
    write_dword(static_cast<std::uint32_t>(count));
}

std::int64_t OStream::tellp() {
    if (!rdbuf()) return -1;
    return static_cast<std::int64_t>(rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::out));
}

bool OStream::seekp(std::int64_t position) {
    if (!rdbuf() || position < 0) return false;
    return rdbuf()->pubseekpos(position, std::ios_base::out) != std::streampos(-1);
}

void OStream::write_object(const Object* object, bool untracked) {
    // typeid on a dereferenced null pointer raises std::bad_typeid, so null gets an empty class
    // name.
    write_object(object, object ? stored_class_name(typeid(*object)) : "", untracked);
}

void OStream::write_object(const Object* object, const char* class_name, bool untracked) {
    Registry& registry = ensure_registry();
    // True asks for the object's data; after false the reference stands alone, as for an object
    // stored before. Null has to give false as well, since the code below dereferences the object.
    if (!registry.write_object_ref(*this, object, class_name, untracked)) return;
    try {
        if (mode() & mode_lengths) {
            const std::int64_t start = tellp();
            // The length is unknown until the object has written itself, so a placeholder holds
            // its place. With start at 100 and 20 bytes of data, end is 124 and the word becomes
            // 124 - 100 - 4 = 20.
            write_dword(no_length);
            if (ok()) object->write(*this);
            const std::int64_t end = tellp();
            if (!seekp(start)) {
                setstate(skippedbit);
            } else {
                write_dword(static_cast<std::uint32_t>(end - start - 4));
                // Left at the length word, the next write would overwrite the object's data, so a
                // failed return fails the stream.
                if (!seekp(end)) setstate(failbit);
            }
        } else {
            object->write(*this);
        }
    } catch (...) {
        add_state_quietly(badbit | failbit);
        throw;
    }
}

void OStream::write_raw_object(const void* data, std::uint32_t size, const char* type_name, bool untracked) {
    Registry& registry = ensure_registry();
    if (!registry.write_object_ref(*this, data, type_name, untracked)) return;
    write_dword(size);
    if (good()) write_bytes(data, size);
}

void OStream::write_header() {
    // Lengths need seeking back, so they are switched off before the mode goes into the header,
    // from which read_header takes it. The header is 17 bytes of signature and 4 of mode.
    if (!good() || tellp() < 0) set_mode(mode() & ~mode_lengths);
    write_bytes(signature.data(), signature.size());
    write_dword(mode());
}

// --- IStream -----------------------------------------------------------------

IStream::IStream() = default;

IStream::IStream(std::streambuf* buffer, Registry* registry) {
    attach(buffer, dynamic_cast<StreamBufEx*>(buffer), registry);
}

IStream::~IStream() {
    // The legacy registry is a member and dies before the virtual base Stream, which would be left
    // with a dangling pointer. Detaching it here also drops the identity tables while the registry
    // still exists.
    if (m_legacy_registry && registry() == m_legacy_registry.get()) set_registry(nullptr);
}

void IStream::init(StreamBufEx* buffer, Registry* registry) { attach(buffer, buffer, registry); }

std::size_t IStream::read_bytes(void* data, std::size_t n) {
    if (!good()) {
        // A stream with only eof or bad set still passes ok(); adding fail here makes readers that
        // test ok() alone stop.
        setstate(failbit);
        return 0;
    }
    std::streambuf* buffer = rdbuf();
    if (!buffer) {
        setstate(badbit | failbit);
        return 0;
    }
    if (n == 0) return 0;
    std::streamsize got = 0;
    try {
        got = buffer->sgetn(static_cast<char*>(data), static_cast<std::streamsize>(n));
    } catch (...) {
        add_state_quietly(badbit | failbit);
        throw;
    }
    if (got < 0) got = 0;
    if (static_cast<std::size_t>(got) < n) setstate(eofbit | failbit);
    return static_cast<std::size_t>(got);
}

// Like read_dword and read_qword, leaves the caller's value untouched when the read fails.
bool IStream::read_bool(bool& value) {
    std::uint8_t byte = 0;
    if (!read_byte(byte)) return false;
    value = byte != 0;
    return true;
}

bool IStream::read_dword(std::uint32_t& value) {
    unsigned char bytes[4];
    if (read_bytes(bytes, 4) != 4) return false;
    value = static_cast<std::uint32_t>(get_le(bytes, 4));
    return true;
}

bool IStream::read_dword(float& value) {
    std::uint32_t bits;
    if (!read_dword(bits)) return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool IStream::read_int32(std::int32_t& value) {
    std::uint32_t bits;
    if (!read_dword(bits)) return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool IStream::read_qword(std::uint64_t& value) {
    unsigned char bytes[8];
    if (read_bytes(bytes, 8) != 8) return false;
    value = get_le(bytes, 8);
    return true;
}

bool IStream::read_qword(double& value) {
    std::uint64_t bits;
    if (!read_qword(bits)) return false;
    std::memcpy(&value, &bits, 8);
    return true;
}

bool IStream::read_8(std::uint32_t& first, std::uint32_t& second) {
    unsigned char bytes[8];
    if (read_bytes(bytes, 8) != 8) return false;
    first = static_cast<std::uint32_t>(get_le(bytes, 4));
    second = static_cast<std::uint32_t>(get_le(bytes + 4, 4));
    return true;
}

bool IStream::read_8(std::int32_t& first, std::int32_t& second) {
    std::uint32_t a, b;
    if (!read_8(a, b)) return false;
    first = static_cast<std::int32_t>(a);
    second = static_cast<std::int32_t>(b);
    return true;
}

bool IStream::read_8(float& first, float& second) {
    std::uint32_t a, b;
    if (!read_8(a, b)) return false;
    std::memcpy(&first, &a, 4);
    std::memcpy(&second, &b, 4);
    return true;
}

bool IStream::read_string(std::string& text) {
    text.clear();
    std::uint32_t n = 0;
    if (!read_dword(n)) return false;
    if (n == no_length || n == 0) return true;
    const std::int64_t left = bytes_left();
    // With a known remainder, a count of 1000 with 40 bytes left fails before memory is taken,
    // while a count equal to the remainder passes. An unknown one (-1) skips the test, and the
    // pieces of read_growing limit the memory instead.
    if (left >= 0 && n > static_cast<std::uint64_t>(left)) {
        io_error_channel().begin() << "Invalid text length (" << n << ")." << std::endl;
        InvalidCountError info("Invalid text length", n);
        setstate(failbit, &info);
        return false;
    }
    return read_growing(text, n, left >= 0);
}

bool IStream::read_growing(std::string& into, std::size_t n, bool vouched) {
    std::size_t done = 0;
    while (done < n) {
        // A count of 150000 that the buffer could not vouch for is read as 65536, 65536 and 18928
        // bytes.
        const std::size_t step = vouched ? n - done : std::min<std::size_t>(n - done, text_chunk);
        into.resize(done + step);
        const std::size_t got = read_bytes(into.data() + done, step);
        done += got;
        if (got < step) {
            into.resize(done);
            return false;
        }
    }
    return true;
}

bool IStream::read_count(std::uint32_t& count, std::size_t min_element_size) {
    count = 0;
    std::uint32_t value = 0;
    if (!read_dword(value)) return false;
    if (value == count_escape && !read_dword(value)) return false;
    const std::int64_t left = bytes_left();
    // The product is taken in 64 bits, and a minimum size of zero counts as one. Ten elements of
    // at least 4 bytes need 40, so 39 bytes left fail the stream and count stays zero.
    if (left >= 0 && static_cast<std::uint64_t>(value) * std::max<std::size_t>(min_element_size, 1) >
                         static_cast<std::uint64_t>(left)) {
        io_error_channel().begin() << "Invalid element count (" << value << ")." << std::endl;
        InvalidCountError info("Invalid element count", value);
        setstate(failbit, &info);
        return false;
    }
    count = value;
    return true;
}

std::size_t IStream::reserve_hint(std::uint32_t count) const {
    // read_count vouched for counts the buffer can measure; others are
    // reserved only in part and grow as elements really arrive.
    return bytes_left() >= 0 ? count : std::min<std::uint32_t>(count, 4096);
}

std::int64_t IStream::tellg() {
    if (!rdbuf()) return -1;
    return static_cast<std::int64_t>(rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

bool IStream::seekg(std::int64_t position) {
    if (!rdbuf() || position < 0) return false;
    return rdbuf()->pubseekpos(position, std::ios_base::in) != std::streampos(-1);
}

bool IStream::skip_object_data() {
    std::uint32_t length = 0;
    // Without stored lengths the end of an unknown object cannot be found, so what follows it is
    // out of reach and the stream fails.
    if (!(mode() & mode_lengths)) {
        io_error_channel().begin() << "Failed to skip object." << std::endl;
        setstate(failbit);
        return false;
    }
    if (!read_dword(length)) return false;
    if (length == no_length) {
        io_error_channel().begin() << "Data length is not available for skipping." << std::endl;
        setstate(failbit);
        return false;
    }
    const std::int64_t left = bytes_left();
    // A file buffer can seek past its end without complaint, so a known remainder is compared
    // first; when it is unknown, the seek alone decides.
    const bool fits = left < 0 || length <= static_cast<std::uint64_t>(left);
    if (!fits || rdbuf()->pubseekoff(length, std::ios_base::cur, std::ios_base::in) == std::streampos(-1)) {
        io_error_channel().begin() << "Seek failed while skipping data." << std::endl;
        setstate(failbit);
        return false;
    }
    return true;
}

Object* IStream::read_object(AbstractFactory* hint) {
    bool created = false;
    std::uint32_t tag = 0;
    return read_object_impl(hint, created, tag);
}

// Resolves the reference, reads the length, creates the object, registers it, lets it read itself
// and compares where it ended with the length. created becomes true only at the end, for an object
// made by this call; one found by its tag leaves it false, so callers know which objects they may
// discard.
Object* IStream::read_object_impl(AbstractFactory* hint, bool& created, std::uint32_t& tag) {
    created = false;
    Registry& registry = ensure_registry();
    ObjectRef ref;
    ref.factory = hint;
    if (!registry.read_object_ref(*this, ref, tag)) {
        // A tag may name a raw block read earlier. Its bytes are no Object, so the cast below
        // would be invalid for it.
        if (ref.object && ref.kind != RefKind::object) {
            io_error_channel().begin() << "Object reference names a data block (" << tag << ")." << std::endl;
            InvalidCountError info("Object reference names a data block", tag);
            setstate(failbit, &info);
            return nullptr;
        }
        return static_cast<Object*>(ref.object);
    }
    AbstractFactory* factory = ref.factory;
    if (!factory) {
        if (!skip_object_data()) return nullptr;
        // The tag is remembered with null before setstate can raise, so later references to it
        // find an entry. If the mask lets skipped pass, good() still holds and reading goes on.
        registry.remember_object(nullptr, tag);
        io_warning_channel().begin() << "Object skipped." << std::endl;
        setstate(skippedbit);
        return nullptr;
    }
    if (!ok()) return nullptr;
    // Nested objects recurse through Object::read, so the limit keeps deep nesting in the data
    // from exhausting the call stack.
    if (m_depth >= max_object_depth) {
        io_error_channel().begin() << "Objects nested too deeply." << std::endl;
        InvalidCountError info("Objects nested too deeply", static_cast<std::uint64_t>(m_depth));
        setstate(failbit, &info);
        return nullptr;
    }

    const bool lengths = (mode() & mode_lengths) != 0;
    std::uint32_t length = 0;
    std::int64_t start = -1;
    if (lengths) {
        if (!read_dword(length)) return nullptr;
        start = tellg();
        const std::int64_t left = bytes_left();
        if (left >= 0 && length > static_cast<std::uint64_t>(left)) {
            io_error_channel().begin() << "Invalid object length (" << length << ")." << std::endl;
            InvalidCountError info("Invalid object length", length);
            setstate(failbit, &info);
            return nullptr;
        }
    }

    Object* object = static_cast<Object*>(factory->create_obj());
    // Remembered before its data is read, so a reference back to it from inside, directly or
    // through a nested object, resolves to this same pointer.
    registry.remember_object(object, tag);
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    };
    try {
        {
            DepthGuard guard(m_depth);
            object->read(*this);
        }
        if (lengths && start >= 0) {
            const std::int64_t end = tellg();
            const std::int64_t expected = start + static_cast<std::int64_t>(length);
            // With start 104 and length 20 the end has to be 124: at 126 the object took bytes of
            // its successor, at 120 it left some behind. Either way the next read would begin in
            // the wrong place.
            if (end >= 0 && end != expected) {
                unnamed_error_channel().begin() << "Object: " << factory->name() << " - "
                                                << (end > expected ? "loaded more than must" : "loaded less than must")
                                                << std::endl;
                setstate(badbit | failbit);
            }
        }
    } catch (...) {
        // Objects read inside the deleted one may still be remembered under
        // their tags: the stream must not go on resolving references.
        add_state_quietly(badbit | failbit);
        // The factory that made it deletes it, and its tag goes too, or a later reference would
        // yield a dangling pointer.
        factory->delete_obj(object);
        registry.forget_object(tag);
        throw;
    }
    created = true;
    return object;
}

void IStream::discard_object(Object* object, std::uint32_t tag) {
    if (registry()) registry()->forget_object(tag);
    delete object;
}

void IStream::fail_holder(std::uint32_t tag) {
    io_error_channel().begin() << "Holder stored without its object or its block (" << tag << ")." << std::endl;
    InvalidCountError info("Holder stored without its object or its block", tag);
    setstate(failbit, &info);
}

void IStream::fail_shared_block() {
    io_error_channel().begin() << "Shared pointer over a block other holders use." << std::endl;
    const TextualErrorInfo info("Shared pointer over a block other holders use");
    setstate(failbit, &info);
}

void IStream::reject_object(Object* object, bool created, std::uint32_t tag, const std::type_info& expected) {
    // An object found by its tag belongs to whoever read it first, so it is left alone; deleting
    // it would leave that holder a dangling pointer.
    if (created) discard_object(object, tag);
    const std::string expected_name = type_name_of(expected);
    io_error_channel().begin() << "Object of an unexpected class where " << expected_name << " belongs." << std::endl;
    const TextualErrorInfo info("Object of an unexpected class", expected_name.c_str());
    setstate(failbit, &info);
}

void* IStream::read_raw_object(AbstractFactory* hint) {
    Registry& registry = ensure_registry();
    ObjectRef ref;
    ref.factory = hint;
    std::uint32_t tag = 0;
    if (!registry.read_object_ref(*this, ref, tag)) {
        if (!ref.object) return nullptr;
        const bool wrong_kind = ref.kind != RefKind::raw_block;
        const bool wrong_owner = hint && hint->raw_owner() && ref.owner != hint->raw_owner();
        if (wrong_kind || wrong_owner) {
            io_error_channel().begin() << "Block reference names another object (" << tag << ")." << std::endl;
            InvalidCountError info("Block reference names another object", tag);
            setstate(failbit, &info);
            return nullptr;
        }
        return ref.object;
    }
    std::uint32_t size = 0;
    if (!read_dword(size)) return nullptr;
    const std::int64_t left = bytes_left();
    // The block's memory comes from the hint, so a size other than the hint's would overrun it or
    // leave its tail unfilled. A raw_size of zero switches this test off.
    const bool wrong_size = hint && hint->raw_size() && size != hint->raw_size();
    if (wrong_size || (left >= 0 && size > static_cast<std::uint64_t>(left))) {
        io_error_channel().begin() << "Invalid block size (" << size << ")." << std::endl;
        InvalidCountError info("Invalid block size", size);
        setstate(failbit, &info);
        return nullptr;
    }
    if (hint && hint->raw_owner() && registry.has_block_for(hint->raw_owner())) {
        // One object, two blocks: each would delete it. Only a damaged or
        // forged stream gives an object a second block.
        io_error_channel().begin() << "Object already held through another block (" << tag << ")." << std::endl;
        InvalidCountError info("Object already held through another block", tag);
        setstate(failbit, &info);
        return nullptr;
    }
    std::string staged;
    // For example, 100000 bytes from a buffer of unknown length go through staged when there is no
    // hint; sizes up to 65536 are read straight into the block.
    if (!hint && left < 0 && size > text_chunk) {
        // A size the buffer cannot vouch for: the bytes must arrive before
        // memory of that size is taken.
        if (!read_growing(staged, size, false)) return nullptr;
    }
    void* block = hint ? hint->create_obj() : Allocator::allocate(size);
    auto give_back = [&] {
        if (hint)
            hint->delete_obj(block);
        else
            Allocator::free(block);
    };
    bool complete = false;
    try {
        if (staged.size() == size && size > 0) {
            std::memcpy(block, staged.data(), size);
            complete = true;
        } else {
            // ok() matters for size zero, where read_bytes gives 0 on success and on failure
            // alike.
            complete = read_bytes(block, size) == size && ok();
        }
    } catch (...) {
        give_back();
        throw;
    }
    if (!complete) {
        give_back();
        return nullptr;
    }
    // Registered only once complete, unlike an object: the bytes are copied and not interpreted,
    // so nothing in them can refer back to the block, and a failed read leaves no tag behind.
    registry.remember_object(block, tag, RefKind::raw_block, hint ? hint->raw_owner() : nullptr);
    return block;
}

// Tries the signature in two reads, 4 bytes and then 13. On a full match the registry stays empty,
// so ensure_registry makes a Registry2 on first use; otherwise the stream goes back to its start
// and is read with a Registry1.
void IStream::read_header() {
    std::streambuf* buffer = rdbuf();
    const std::int64_t start = tellg();
    if (start < 0) set_mode(mode() & ~mode_lengths);
    // The legacy registry has to be detached before reset destroys it; set_registry drops the
    // identity tables along with it.
    if (m_legacy_registry && registry() == m_legacy_registry.get()) set_registry(nullptr);
    m_legacy_registry.reset();
    set_registry(nullptr);

    char head[17] = {};
    std::size_t got = 0;
    {
        // Only a missing buffer may raise here: a file shorter than four
        // bytes is simply a legacy stream.
        const std::uint32_t saved_state = rdstate();
        const std::uint32_t saved_mask = exceptions();
        set_exceptions_quietly(badbit);
        try {
            got = read_bytes(head, 4);
        } catch (...) {
            set_exceptions_quietly(saved_mask);
            throw;
        }
        set_state_quietly(saved_state);
        set_exceptions_quietly(saved_mask);
    }

    if (got == 4 && std::memcmp(head, signature.data(), 4) == 0) {
        std::streamsize more = 0;
        if (good() && buffer) {
            try {
                more = buffer->sgetn(head + 4, 13);
            } catch (...) {
                add_state_quietly(badbit | failbit);
                throw;
            }
        }
        if (more <= 0) {
            setstate(eofbit | failbit);
        } else if (more == 13 && std::memcmp(head, signature.data(), 17) == 0) {
            std::uint32_t flags = 0;
            if (read_dword(flags)) {
                // The header decides about lengths, other mode bits of the caller stay, and bit 0
                // of the flags is dropped: mode 2 with flags 3 gives 2, with flags 0 gives 0.
                set_mode((mode() & ~mode_lengths) | (flags & ~1u));
                return;
            }
        }
    }

    // A legacy stream: no header, the legacy class references, no lengths.
    clear_state();
    m_legacy_registry = std::make_unique<Registry1>();
    set_registry(m_legacy_registry.get());
    set_mode(mode() & ~mode_lengths);
    // The bytes tried as a header belong to the data, so the position returns to the start; a
    // buffer that cannot seek ends in a failure.
    if (start < 0 || !seekg(start)) {
        const TextualErrorInfo info("Failed to open legacy stream.");
        setstate(failbit, &info);
    }
}

}  // namespace tovik::io
