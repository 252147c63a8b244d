// The bit buffer (demo files): the input is a selector byte, a list of
// reads and a demo's bytes. The reads are applied to a buffer holding the
// bytes; then the values read are written to a fresh buffer and read back,
// which must give them again (its encoding is a file format).
#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/bit_buffer.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Value {
    int op = 0;
    int count = 0;
    std::uint32_t bits = 0;
    std::string bytes;
};

// One read of kind `op`; the value goes into `value`.
void read_one(Kiln::Buffer& buffer, int op, int count, Value& value) {
    value.op = op;
    value.count = count;
    switch (op) {
    case 0: value.bits = buffer.read_byte(); break;
    case 1: value.bits = buffer.read_bits(count, false); break;
    case 2: value.bits = buffer.read_bits(count, true); break;
    case 3: value.bits = buffer.read_boolean(); break;
    case 4: value.bits = std::uint32_t(buffer.read_int32()); break;
    case 5:
        value.bytes.assign(std::size_t(count), '\0');
        buffer.read_bytes(value.bytes.data(), count);
        break;
    default: value.bytes = buffer.read_string(); break;
    }
}

void write_one(Kiln::Buffer& buffer, const Value& value) {
    switch (value.op) {
    case 0: buffer.write_byte(std::uint8_t(value.bits)); break;
    case 1:
    case 2: buffer.write_bits(value.bits, value.count); break;
    case 3: buffer.write_boolean(value.bits != 0); break;
    case 4: buffer.write_int32(std::int32_t(value.bits)); break;
    case 5: buffer.write_bytes(value.bytes.data(), int(value.bytes.size())); break;
    default: buffer.write_string(value.bytes); break;
    }
}

bool same(const Value& a, const Value& b) {
    if (a.op >= 5) return a.bytes == b.bytes;
    if (a.op == 1 || a.op == 2) {
        // Only the bits asked for are kept (a sign extension fills the rest).
        const int n = a.count <= 0 ? 0 : a.count > 32 ? 32 : a.count;
        const std::uint32_t mask = n == 32 ? ~0u : (1u << n) - 1;
        return (a.bits & mask) == (b.bits & mask);
    }
    if (a.op == 3) return (a.bits != 0) == (b.bits != 0);
    return a.bits == b.bits;
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    // A recorded demo: a frame count, input bits, a player name.
    Kiln::Buffer demo;
    demo.write_int32(3);
    for (int i = 0; i < 3; ++i) {
        demo.write_bits(std::uint32_t(i * 5), 5);
        demo.write_boolean(i & 1);
        demo.write_bits(std::uint32_t(-i), 12);
    }
    demo.write_string("player");
    demo.write_byte(0xEE);
    std::string reads;
    reads.push_back(char(4 << 5));
    for (int i = 0; i < 3; ++i) {
        reads.push_back(char(1 << 5 | 5));
        reads.push_back(char(3 << 5));
        reads.push_back(char(2 << 5 | 12));
    }
    reads.push_back(char(6 << 5));
    reads.push_back(char(0));
    const std::string bytes(reinterpret_cast<const char*>(demo.data()), std::size_t(demo.byte_size()));
    seeds.add("demo.bin", char(reads.size()) + reads + bytes);
    seeds.add("raw_reads.bin", std::string("\x03\xA7\xA4\xBF", 4) + std::string(40, '\x5A'));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiln_fuzz::Choices in(data, size);
    // Up to 63 reads, each one byte: kind in the top 3 bits, a count in the low 5
    // (counts 0 and 31 stand for "none" and "more than a word" for bits, the
    // count itself for raw bytes).
    const int read_count = in.byte() & 63;
    std::vector<std::uint8_t> reads;
    for (int i = 0; i < read_count; ++i) reads.push_back(in.byte());
    const std::string bytes = in.rest();

    Kiln::Buffer buffer;
    buffer.set_data(bytes.data(), int(bytes.size()));
    std::vector<Value> values(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const int op = reads[i] >> 5;
        int count = reads[i] & 31;
        if ((op == 1 || op == 2) && count == 31) count = 40;
        read_one(buffer, op, count, values[i]);
        buffer.at_end();
    }

    Kiln::Buffer round;
    for (const Value& v : values) write_one(round, v);
    for (const Value& v : values) {
        Value back;
        read_one(round, v.op, v.count, back);
        if (!same(v, back)) __builtin_trap();
    }
    return 0;
}
