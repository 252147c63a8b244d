// Small stored classes for the object-stream tests, and a byte builder for
// expected stream contents.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tovik/factory.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace stream_test {

// Version byte, then a 32-bit value.
struct Leaf : tovik::io::Object {
    Leaf() = default;
    explicit Leaf(int v) : value(v) {}
    void write(tovik::io::OStream& out) const override {
        out.write_byte(std::uint8_t{1});
        out.write_int(value);
    }
    void read(tovik::io::IStream& in) override {
        std::uint8_t version = 0;
        if (!in.read_byte(version)) return;
        tovik::io::read_int32(in, value);
    }
    int value = 0;
};

// Version byte, an owned leaf, a referred leaf, a label.
struct Node : tovik::io::Object {
    ~Node() override { delete first; }
    void write(tovik::io::OStream& out) const override {
        out.write_byte(std::uint8_t{1});
        out.write_object(first);
        out.write_object(second);
        out.write_string(label);
    }
    void read(tovik::io::IStream& in) override {
        std::uint8_t version = 0;
        if (!in.read_byte(version)) return;
        first = in.read_object_as<Leaf>();
        if (!in) return;
        second = in.read_object_as<Leaf>();
        if (!in) return;
        in.read_string(label);
    }
    Leaf* first = nullptr;
    Leaf* second = nullptr;
    std::string label;
};

// Writes two values and reads back only one.
struct ShortReader : tovik::io::Object {
    void write(tovik::io::OStream& out) const override {
        out.write_int(1);
        out.write_int(2);
    }
    void read(tovik::io::IStream& in) override {
        std::int32_t v;
        in.read_int32(v);
    }
};

// Stored under a name that no factory is registered for.
struct Unregistered : tovik::io::Object {
    void write(tovik::io::OStream& out) const override { out.write_int(0x55); }
    void read(tovik::io::IStream&) override {}
};

inline constexpr char leaf_name[] = "class stream_test::Leaf";
inline constexpr char node_name[] = "class stream_test::Node";
inline constexpr char unregistered_name[] = "class stream_test::Unregistered";

// Little-endian bytes, built value by value.
struct Bytes {
    std::string data;
    Bytes& u8(std::uint8_t v) {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Bytes& text(std::string_view t) {
        data.append(t);
        return *this;
    }
    // u32 length, then the bytes.
    Bytes& str(std::string_view t) { return u32(static_cast<std::uint32_t>(t.size())).text(t); }
};

// Everything written into a memory buffer.
inline std::string contents(const tovik::io::MemBuf& buffer) { return std::string(buffer.data(), buffer.written()); }

// A memory buffer holding `bytes`, to read from.
struct Input {
    explicit Input(const std::string& bytes) { buffer.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())); }
    tovik::io::MemBuf buffer;
};

}  // namespace stream_test

TOVIK_CLASS_NAME(stream_test::Leaf, stream_test::leaf_name)
TOVIK_CLASS_NAME(stream_test::Node, stream_test::node_name)
TOVIK_CLASS_NAME(stream_test::ShortReader, "class stream_test::ShortReader")
