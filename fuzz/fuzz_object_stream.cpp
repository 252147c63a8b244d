// Object streams (save files): the input is a selector byte and a stream.
// Selector bit 0 clear: the stream is a file read through IFStream (header,
// or the headerless legacy form); set: a memory buffer read in the legacy
// mode without object lengths. Either way a small object graph of
// registered classes is read: texts, containers, shared holders, boost
// pointers, objects referring to each other (cycles included).
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tovik/factory.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"
#include "tovik/boost_io.h"
#include "tovik/file_stream.h"
#include "tovik/ptr_refs.h"
#include "tovik/registry.h"

namespace fuzz_stream {

using tovik::io::IStream;
using tovik::io::Object;
using tovik::io::OStream;

// An object read from the stream is owned by whoever's read created it; a
// read that finds an object already read (by its tag) only refers to it, as
// the classes of a game do with shared members.
template <class T>
struct Member {
    T* object = nullptr;
    bool owned = false;
    ~Member() {
        if (owned) delete object;
    }
    void read(IStream& in) {
        std::uint32_t tag = 0;
        object = in.read_object_as<T>(nullptr, owned, tag);
    }
};

// Version byte, then a 32-bit value.
struct Leaf : Object {
    Leaf() = default;
    explicit Leaf(int v) : value(v) {}
    void write(OStream& out) const override {
        out.write_byte(std::uint8_t{1});
        out.write_int(value);
    }
    void read(IStream& in) override {
        std::uint8_t version = 0;
        if (!in.read_byte(version)) return;
        in.read_int32(value);
    }
    int value = 0;
};

// Version byte, a leaf, a node (which may be any node read before, this one
// included), a label and a container of numbers.
struct Node : Object {
    void write(OStream& out) const override {
        out.write_byte(std::uint8_t{1});
        out.write_object(leaf_out);
        out.write_object(next_out);
        out.write_string(label);
        tovik::io::write_container(out, numbers, [](OStream& o, std::uint32_t v) { o.write_dword(v); });
    }
    void read(IStream& in) override {
        std::uint8_t version = 0;
        if (!in.read_byte(version)) return;
        leaf.read(in);
        if (!in) return;
        next.read(in);
        if (!in) return;
        in.read_string(label);
        if (!in) return;
        tovik::io::read_container(in, numbers, [](IStream& s, std::uint32_t& v) { return s.read_dword(v); }, 4);
    }
    Member<Leaf> leaf;
    Member<Node> next;
    const Leaf* leaf_out = nullptr;
    const Node* next_out = nullptr;
    std::string label;
    std::vector<std::uint32_t> numbers;
};

}  // namespace fuzz_stream

TOVIK_CLASS_NAME(fuzz_stream::Leaf, "class fuzz_stream::Leaf")
TOVIK_CLASS_NAME(fuzz_stream::Node, "class fuzz_stream::Node")
TOVIK_REGISTER_FACTORY(fuzz_stream::Leaf);
TOVIK_REGISTER_FACTORY(fuzz_stream::Node);

namespace {

using namespace fuzz_stream;

// Holders and boost pointers come first: an object they hold is theirs,
// and the nodes read after them may refer to it.
void write_document(OStream& out) {
    out.write_string("a saved game");
    tovik::RefsPtr<Leaf> held(new Leaf(2));
    tovik::io::write_refs_holder(out, held);
    tovik::io::write_refs_holder(out, held);
    boost::shared_ptr<Leaf> shared(new Leaf(3));
    tovik::io::write_shared(out, shared);
    tovik::io::write_weak(out, boost::weak_ptr<Leaf>(shared));
    Leaf own(1);
    Node first, second;
    first.leaf_out = &own;
    first.next_out = &second;
    first.label = "label-text";
    first.numbers = {4, 5, 6};
    second.leaf_out = held.get();
    second.next_out = &first;
    out.write_object(&first);
    out.write_qword(1.5);
}

void read_document(IStream& in) {
    std::string text;
    in.read_string(text);
    tovik::RefsPtr<Leaf> a, b;
    tovik::io::read_refs_holder(in, a);
    tovik::io::read_refs_holder(in, b);
    boost::shared_ptr<Leaf> shared;
    boost::weak_ptr<Leaf> weak;
    tovik::io::read_shared(in, shared);
    tovik::io::read_weak(in, weak);
    Member<Node> top;
    top.read(in);
    double last = 0;
    in.read_qword(last);
    // Whatever follows: more objects of any registered class, kept while
    // the stream may still refer to them.
    std::vector<std::unique_ptr<Member<Object>>> more;
    for (int i = 0; i < 8 && in.ok() && in.bytes_left() != 0; ++i) {
        more.push_back(std::make_unique<Member<Object>>());
        more.back()->read(in);
    }
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string path = work_dir() + "seed.sav";
    {
        tovik::io::OFStream out(path);
        write_document(out);
        out.close();
    }
    seeds.add("file.sav", '\0' + read_whole(path));
    tovik::io::MemBuf buffer;
    OStream out(&buffer);
    out.set_mode(0);
    write_document(out);
    seeds.add("legacy.sav", '\1' + std::string(buffer.data(), buffer.written()));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        if (data[0] & 1) {
            tovik::io::MemBuf buffer;
            buffer.sputn(reinterpret_cast<const char*>(data) + 1, std::streamsize(size - 1));
            tovik::io::Registry1 registry;
            IStream in(&buffer, &registry);
            in.set_mode(0);
            read_document(in);
        } else {
            tovik::io::IFStream in(kiln_fuzz::put_file("game.sav", data + 1, size - 1));
            read_document(in);
        }
    } catch (const tovik::io::Failure&) {
        // The way a damaged stream ends.
    }
    return 0;
}
