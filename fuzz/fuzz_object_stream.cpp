// Object streams (save files): the input is a selector byte and a stream.
// Selector bit 0 clear: the stream is a file read through IFStream (header,
// or the headerless legacy form); set: a memory buffer read in the legacy
// mode without object lengths. Either way a small object graph of
// registered classes is read: texts, a container, objects sharing members,
// shared holders, boost pointers, raw blocks.
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/tovik/stream_test_types.h"
#include "tovik/boost_io.h"
#include "tovik/file_stream.h"
#include "tovik/ptr_refs.h"
#include "tovik/registry.h"

namespace {

using stream_test::Leaf;
using stream_test::Node;
using tovik::io::IStream;
using tovik::io::OStream;

void write_document(OStream& out) {
    out.write_string("a saved game");
    tovik::io::write_container(out, std::vector<std::uint32_t>{4, 5, 6},
                               [](OStream& o, std::uint32_t v) { o.write_dword(v); });
    Node first, second;
    first.first = new Leaf(1);
    first.second = first.first;
    first.label = "label-text";
    second.second = first.first;
    out.write_object(&first);
    out.write_object(&second);
    tovik::RefsPtr<Leaf> held(new Leaf(2));
    tovik::io::write_refs_holder(out, held);
    tovik::io::write_refs_holder(out, held);
    boost::shared_ptr<Leaf> shared(new Leaf(3));
    tovik::io::write_shared(out, shared);
    tovik::io::write_weak(out, boost::weak_ptr<Leaf>(shared));
    out.write_qword(1.5);
}

void read_document(IStream& in) {
    std::string text;
    in.read_string(text);
    std::vector<std::uint32_t> values;
    tovik::io::read_container(in, values, [](IStream& s, std::uint32_t& v) { return s.read_dword(v); }, 4);
    std::unique_ptr<Node> first(in.read_object_as<Node>());
    std::unique_ptr<Node> second(in.read_object_as<Node>());
    tovik::RefsPtr<Leaf> a, b;
    tovik::io::read_refs_holder(in, a);
    tovik::io::read_refs_holder(in, b);
    boost::shared_ptr<Leaf> shared;
    boost::weak_ptr<Leaf> weak;
    tovik::io::read_shared(in, shared);
    tovik::io::read_weak(in, weak);
    double last = 0;
    in.read_qword(last);
    // Whatever follows: more objects of any registered class.
    for (int i = 0; i < 8 && in.ok() && in.bytes_left() != 0; ++i) delete in.read_object();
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
    seeds.add("legacy.sav", '\1' + stream_test::contents(buffer));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    try {
        if (data[0] & 1) {
            stream_test::Input input(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
            tovik::io::Registry1 registry;
            IStream in(&input.buffer, &registry);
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
