// Object streams: the one binary save format. Values are little-endian in
// fixed widths; texts are a u32 count and the bytes; objects are a tag, a
// class reference, a u32 byte length and their data, each object stored once
// per stream however often it is referred to.
//
// Readers test the stream after each step and stop at the first failure.
// Under the default exception mask (bad, fail, skipped) every failure raises
// tovik::io::Failure at once.
//
// Counts and sizes read from the data are checked against what the buffer
// still holds before anything is allocated, so a damaged or hostile file
// ends in a failure, never in a huge allocation or a read out of range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <typeinfo>

#include "tovik/exception.h"

namespace tovik {
class AbstractFactory;
}

namespace tovik::io {

class IStream;
class OStream;
class Registry;
class StreamBufEx;

namespace stream {
class BoostRegistry;
class KeepAliveSet;
}  // namespace stream

// The base of every class stored polymorphically.
class Object {
public:
    virtual void write(OStream& out) const = 0;
    virtual void read(IStream& in) = 0;
    virtual ~Object() = default;
};

// "Invalid factory name length (<length>)."
class InvalidFactoryNameLengthError : public ErrorInfo {
public:
    explicit InvalidFactoryNameLengthError(std::uint32_t length) : m_length(length) {}
    std::size_t format(char* out, std::size_t size) const override;
    std::uint32_t length() const { return m_length; }

private:
    std::uint32_t m_length;
};

// "Invalid factory id (<id>) while loading object. There are <count>
// factories loaded at this time."
class InvalidFactoryIdError : public ErrorInfo {
public:
    InvalidFactoryIdError(std::uint32_t id, std::size_t count) : m_id(id), m_count(count) {}
    std::size_t format(char* out, std::size_t size) const override;

private:
    std::uint32_t m_id;
    std::size_t m_count;
};

// A count, length or size in the data that cannot be right: "<what> (<n>)."
class InvalidCountError : public ErrorInfo {
public:
    InvalidCountError(const char* what, std::uint64_t value) : m_what(what), m_value(value) {}
    std::size_t format(char* out, std::size_t size) const override;

private:
    const char* m_what;
    std::uint64_t m_value;
};

class Stream {
public:
    // State bits; the exception mask holds the same values.
    static constexpr std::uint32_t badbit = 1;
    static constexpr std::uint32_t eofbit = 2;
    static constexpr std::uint32_t failbit = 4;
    static constexpr std::uint32_t skippedbit = 8;
    static constexpr std::uint32_t default_exceptions = badbit | failbit | skippedbit;
    // Mode bits.
    static constexpr std::uint32_t mode_lengths = 2;     // objects carry their byte length
    static constexpr std::uint32_t mode_headerless = 4;  // file streams neither write nor read the header

    // The signature at the start of every stream file.
    static constexpr std::string_view signature{"tovik::io::Stream"};

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream();

    // The stream's own description (empty for every stream of the system).
    virtual std::string name() const { return std::string(); }

    std::uint32_t rdstate() const { return m_state; }
    // No bit other than skipped.
    bool good() const { return (m_state & ~skippedbit) == 0; }
    // The test a reader makes after each step: fail is clear.
    bool ok() const { return (m_state & failbit) == 0; }
    explicit operator bool() const { return ok(); }
    bool operator!() const { return !ok(); }
    bool fail() const { return (m_state & failbit) != 0; }
    bool bad() const { return (m_state & badbit) != 0; }
    bool eof() const { return (m_state & eofbit) != 0; }
    bool skipped() const { return (m_state & skippedbit) != 0; }

    std::uint32_t exceptions() const { return m_exceptions; }
    // Sets the mask; raises at once when the state already meets it.
    void exceptions(std::uint32_t mask);
    // Adds bits (and bad without a buffer); raises when the state meets the
    // mask, with `info` describing the cause.
    void setstate(std::uint32_t bits, const ErrorInfo* info = nullptr);

    std::uint32_t mode() const { return m_mode; }
    void set_mode(std::uint32_t mode) { m_mode = mode; }

    Registry* registry() const { return m_registry; }
    // Installs `registry` (not owned) after dropping the identity tables and
    // an owned registry. Null leaves the stream to make one on first use.
    void set_registry(Registry* registry);

    stream::BoostRegistry& boost_registry();
    stream::KeepAliveSet& keep_alive_set();

    std::streambuf* rdbuf() const { return m_buffer; }

    // Raises tovik::io::Failure ("i/o error" without an info), naming the
    // buffer's file (or the buffer's type) as the subject.
    [[noreturn]] void throw_failure_(const ErrorInfo* info = nullptr);

    // How many bytes the buffer still holds for reading, -1 when unknown.
    std::int64_t bytes_left() const;

protected:
    Stream();

    // Puts the stream over a buffer: state bad without one, else empty;
    // exception mask 13; mode 2; empty identity tables.
    void attach(std::streambuf* buffer, StreamBufEx* extended, Registry* registry);
    // Changes the buffer alone.
    void set_buffer(std::streambuf* buffer, StreamBufEx* extended);
    // State empty (bad stays without a buffer); raises nothing.
    void clear_state();
    // Adds bits without raising (the cause is an exception on its way).
    void add_state_quietly(std::uint32_t bits) { m_state |= bits; }
    void set_state_quietly(std::uint32_t state) { m_state = state; }
    void set_exceptions_quietly(std::uint32_t mask) { m_exceptions = mask; }
    // The registry, made (a Registry2 owned by the stream) when missing.
    Registry& ensure_registry();
    // Forgets every tag and class id: drops the boost registry and the
    // keep-alive set and clears the registry's tables.
    void reset_identity();
    void drop_boost_tables();
    // For opening another file: identity reset, state cleared, the mask set
    // (raising at once when the state meets it).
    void restart(std::uint32_t exception_mask) {
        reset_identity();
        clear_state();
        exceptions(exception_mask);
    }

private:
    std::streambuf* m_buffer = nullptr;
    StreamBufEx* m_extended = nullptr;
    Registry* m_registry = nullptr;
    bool m_registry_owned = false;
    std::uint32_t m_state = badbit;
    std::uint32_t m_exceptions = default_exceptions;
    std::uint32_t m_mode = mode_lengths;
    std::unique_ptr<stream::BoostRegistry> m_boost_registry;
    std::unique_ptr<stream::KeepAliveSet> m_keep_alive;
};

class OStream : public virtual Stream {
public:
    explicit OStream(std::streambuf* buffer, Registry* registry = nullptr);
    // Over one of the system's extended buffers (a file buffer).
    void init(StreamBufEx* buffer, Registry* registry = nullptr);

    void write_byte(std::uint8_t value) { write_bytes(&value, 1); }
    void write_byte(char value) { write_bytes(&value, 1); }
    void write_bool(bool value) { write_byte(static_cast<std::uint8_t>(value ? 1 : 0)); }
    void write_dword(std::uint32_t value);
    void write_dword(float value);
    void write_dword(std::int32_t value) { write_dword(static_cast<std::uint32_t>(value)); }
    void write_int(std::int32_t value) { write_dword(static_cast<std::uint32_t>(value)); }
    void write_qword(double value);
    void write_qword(std::uint64_t value);
    // A pair of 32-bit values (a point, vector or size): first, then second.
    void write_8(std::uint32_t first, std::uint32_t second);
    void write_8(std::int32_t first, std::int32_t second);
    void write_8(float first, float second);

    // Gives whether all n bytes were taken.
    bool write_bytes(const void* data, std::size_t n);
    void write_bytes_checked(const void* data, std::size_t n) { write_bytes(data, n); }

    // u32 count, then the bytes.
    void write_string(const char* data, std::size_t n);
    void write_string(std::string_view text) { write_string(text.data(), text.size()); }
    // A container's element count.
    void write_count(std::size_t count);

    // Tag, class reference (first occurrence only), length word and data.
    // The class name is the stored name of the object's class; the second
    // form looks it up by the object's dynamic type.
    void write_object(const Object* object, const char* class_name, bool untracked = false);
    void write_object(const Object* object, bool untracked = false);
    // Tag, type reference and u32 size (first occurrence only), then the
    // bytes; identified by `data`'s address.
    void write_raw_object(const void* data, std::uint32_t size, const char* type_name, bool untracked = false);

    // The 21-byte file header.
    void write_header();

    std::int64_t tellp();
    bool seekp(std::int64_t position);

protected:
    OStream();
};

class IStream : public virtual Stream {
public:
    // Deepest nesting of objects inside objects that is read.
    static constexpr int max_object_depth = 512;

    explicit IStream(std::streambuf* buffer, Registry* registry = nullptr);
    ~IStream() override;
    void init(StreamBufEx* buffer, Registry* registry = nullptr);

    bool read_byte(std::uint8_t& value) { return read_bytes(&value, 1) == 1; }
    bool read_byte(std::int8_t& value) { return read_bytes(&value, 1) == 1; }
    bool read_byte(char& value) { return read_bytes(&value, 1) == 1; }
    // Any nonzero byte is true.
    bool read_bool(bool& value);
    bool read_dword(std::uint32_t& value);
    bool read_dword(float& value);
    bool read_int32(std::int32_t& value);
    bool read_qword(double& value);
    bool read_qword(std::uint64_t& value);
    bool read_8(std::uint32_t& first, std::uint32_t& second);
    bool read_8(std::int32_t& first, std::int32_t& second);
    bool read_8(float& first, float& second);

    // Gives the number of bytes read; fewer than n set eof and fail.
    std::size_t read_bytes(void* data, std::size_t n);

    // Empties `text`, then reads a count and the bytes. A count of
    // 0xFFFFFFFF gives an empty text; a count beyond the data fails.
    bool read_string(std::string& text);

    // A container's element count, with the 0xFFFFFFFE escape (the real
    // count follows). A count whose elements, at `min_element_size` bytes
    // each, cannot be in the remaining data fails the stream.
    bool read_count(std::uint32_t& count, std::size_t min_element_size = 1);
    // How many elements may be reserved for a count read by read_count.
    std::size_t reserve_hint(std::uint32_t count) const;

    // The object, or null (no object, an unregistered class, a failure).
    // With a hint, the hint creates the object whatever class the data names.
    Object* read_object(AbstractFactory* hint = nullptr);
    // The same, checked to be a T: an object of another class fails the
    // stream (and is deleted when this read created it).
    template <class T>
    T* read_object_as(AbstractFactory* hint = nullptr) {
        bool created = false;
        std::uint32_t tag = 0;
        return read_object_as<T>(hint, created, tag);
    }
    // The same, telling whether this read created the object and its tag.
    template <class T>
    T* read_object_as(AbstractFactory* hint, bool& created, std::uint32_t& tag);
    // Deletes an object this stream just created and forgets its tag.
    void discard_object(Object* object, std::uint32_t tag);
    // Fails the stream for a holder stored with only one of its two parts.
    void fail_holder(std::uint32_t tag);
    // Fails the stream for a shared pointer whose block other holders use.
    void fail_shared_block();
    // The block, or null. Without a hint its memory comes from the library's
    // allocator; with one, the hint makes it and fixes its size.
    void* read_raw_object(AbstractFactory* hint = nullptr);

    // Reads the file header, or falls back to a headerless legacy stream.
    void read_header();

    std::int64_t tellg();
    bool seekg(std::int64_t position);

protected:
    IStream();

private:
    Object* read_object_impl(AbstractFactory* hint, bool& created, std::uint32_t& tag);
    void reject_object(Object* object, bool created, std::uint32_t tag, const std::type_info& expected);
    bool skip_object_data();
    // Reads n bytes into `into`; unless the buffer vouched for n, in pieces,
    // so that memory grows only with the bytes that really came.
    bool read_growing(std::string& into, std::size_t n, bool vouched);

    std::unique_ptr<Registry> m_legacy_registry;
    int m_depth = 0;
};

template <class T>
T* IStream::read_object_as(AbstractFactory* hint, bool& created, std::uint32_t& tag) {
    Object* object = read_object_impl(hint, created, tag);
    if (!object) return nullptr;
    if (T* typed = dynamic_cast<T*>(object)) return typed;
    reject_object(object, created, tag, typeid(T));
    created = false;
    return nullptr;
}

// The free forms of two reads.
inline bool read_int32(IStream& in, std::int32_t& value) { return in.read_int32(value); }

// Reads a text and, when the stream is ok, makes the interned text refer to
// it. `Interned` is built from a std::string.
template <class Interned>
bool read_string_id(IStream& in, Interned& interned) {
    std::string text;
    if (!in.read_string(text)) return false;
    interned = Interned(text);
    return true;
}

// Writes a container: count, then each element, stopping at the first failure.
template <class Container, class WriteElement>
void write_container(OStream& out, const Container& container, WriteElement write_element) {
    out.write_count(container.size());
    for (const auto& element : container) {
        if (!out.good()) break;
        write_element(out, element);
    }
}

// Reads a container written by write_container: empties it, reads the count
// and then elements one after another until all are in or the stream fails;
// an element whose reading failed is not added. `read_element(in, element)`
// gives whether it worked.
template <class Container, class ReadElement>
bool read_container(IStream& in, Container& container, ReadElement read_element, std::size_t min_element_size = 1) {
    container.clear();
    std::uint32_t count = 0;
    if (!in.read_count(count, min_element_size)) return false;
    if constexpr (requires { container.reserve(std::size_t{}); }) container.reserve(in.reserve_hint(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        typename Container::value_type element{};
        if (!read_element(in, element) || !in.ok()) return false;
        container.insert(container.end(), std::move(element));
    }
    return true;
}

}  // namespace tovik::io
