// A damaged or hostile save file must end in tovik::io::Failure: never a
// crash, a huge allocation or a read out of range (this test is also run
// under the address sanitizer).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tovik/stream_test_types.h"
#include "tovik/boost_io.h"
#include "tovik/file_stream.h"
#include "tovik/ptr_refs.h"
#include "tovik/registry.h"

namespace {

using stream_test::Leaf;
using stream_test::Node;
using tovik::io::IFStream;
using tovik::io::IStream;
using tovik::io::OFStream;
using tovik::io::OStream;

// Both texts also serve as landmarks: the tests find count fields by searching the file for them,
// and the search stops at the first match.
const char title[] = "a saved game";
const char label[] = "label-text";

// Everything a save file holds: a text, a container, objects sharing a
// member, shared holders, boost pointers and a last value.
void write_document(OStream& out) {
    out.write_string(title);
    tovik::io::write_container(out, std::vector<std::uint32_t>{4, 5, 6},
                               [](OStream& o, std::uint32_t v) { o.write_dword(v); });
    Node first, second;
    // A node deletes only its `first` member. The leaf is stored there once and elsewhere only as
    // `second`, so it has a single owner although three members point to it.
    first.first = new Leaf(1);
    first.second = first.first;
    first.label = label;
    second.second = first.first;
    out.write_object(&first);
    out.write_object(&second);
    tovik::RefsPtr<Leaf> held(new Leaf(2));
    tovik::io::write_refs_holder(out, held);
    tovik::io::write_refs_holder(out, held);
    boost::shared_ptr<Leaf> shared(new Leaf(3));
    tovik::io::write_shared(out, shared);
    tovik::io::write_weak(out, boost::weak_ptr<Leaf>(shared));
    // Ends the file with eight bytes that must be read, so even a cut of one byte is noticed.
    out.write_qword(1.5);
}

// Must read the same values in the same order as write_document, since a plain value carries no
// mark of its type.
void read_document(IStream& in) {
    std::string text;
    in.read_string(text);
    std::vector<std::uint32_t> values;
    // The 4 is the least number of bytes an element takes, which lets the stream compare the count
    // with the data left before the vector grows.
    tovik::io::read_container(in, values, [](IStream& s, std::uint32_t& v) { return s.read_dword(v); }, 4);
    // Owning pointers, so nodes already read are freed when a later read throws. The second node
    // refers to a leaf of the first but does not delete it.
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
}

class StreamRobustnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        OFStream out(path());
        write_document(out);
        out.close();
        ASSERT_TRUE(out.good());
        // Kept in memory because read() overwrites the same file with each damaged variant.
        original = kiln_test::read_file(path());
    }

    std::string path() const { return dir.file("save.dat"); }

    // "" when the file reads completely, else the failure's message.
    std::string read(const std::string& bytes) {
        kiln_test::write_file(path(), bytes);
        try {
            // Opened inside the try, so a failure raised while opening a damaged file is reported
            // like one raised while reading.
            IFStream in(path());
            read_document(in);
            return in.good() ? "" : "state without failure";
        } catch (const tovik::io::Failure& e) {
            // An empty message would look like success to the callers, so it is replaced.
            return e.what()[0] ? e.what() : "failure";
        }
    }

    // The length word takes the four bytes before its text. With the title's count at offset 21
    // the title starts at 25, and its 12 characters put the next field, found by field_after, at
    // 37. The text must occur in the file, as a failed search is not handled.
    std::size_t field_before(const std::string& text) const { return original.find(text) - 4; }
    std::size_t field_after(const std::string& text) const { return original.find(text) + text.size(); }

    kiln_test::TempDir dir;
    std::string original;
};

TEST_F(StreamRobustnessTest, EveryTruncationFails) {
    // The undamaged file has to read first, otherwise the failures below would prove nothing about
    // the cuts.
    ASSERT_EQ(read(original), "");
    for (std::size_t size = 0; size < original.size(); ++size)
        EXPECT_NE(read(original.substr(0, size)), "") << "cut at " << size;
}

TEST_F(StreamRobustnessTest, HugeCountsFailBeforeAllocating) {
    struct Field {
        const char* label;
        std::size_t offset;
        const char* message_start;
    } fields[] = {
        {"text count", 21, "Invalid text length"},
        {"container count", field_after(title), "Invalid element count"},
        {"class name length", field_before(stream_test::node_name), "Invalid factory name length"},
        {"object length", field_after(stream_test::node_name), "Invalid object length"},
        {"nested class name length", field_before(stream_test::leaf_name), "Invalid factory name length"},
        {"nested object length", field_after(stream_test::leaf_name), "Invalid object length"},
        {"text count inside an object", field_before(label), "Invalid text length"},
        {"block type name length", field_before("long"), "Invalid factory name length"},
        {"block size", field_after("long"), "Invalid block size"},
    };
    for (const Field& f : fields) {
        std::string bytes = original;
        // The bytes are 0xFFFFFFF0 in little-endian order, huge but below 0xFFFFFFFE and
        // 0xFFFFFFFF, which have meanings of their own as counts. The replacement keeps the file's
        // size, so all other offsets stay valid.
        bytes.replace(f.offset, 4, "\xF0\xFF\xFF\xFF", 4);
        const std::string message = read(bytes);
        EXPECT_EQ(message.rfind(f.message_start, 0), 0u) << f.label << ": " << message;
    }
}

TEST_F(StreamRobustnessTest, AnyWordTurnedHugeReadsOrFails) {
    // Goes byte by byte, not word by word, because texts and single bytes leave later fields
    // unaligned.
    for (std::size_t at = 0; at + 4 <= original.size(); ++at) {
        std::string bytes = original;
        bytes.replace(at, 4, "\xF0\xFF\xFF\xFF", 4);
        // An exception other than Failure is not caught in read() and still fails the test.
        read(bytes);  // either outcome is fine; the sanitizer watches the rest
    }
}

}  // namespace

namespace {

// An object holding another of its kind.
struct Chain : tovik::io::Object {
    ~Chain() override { delete child; }
    void write(tovik::io::OStream& out) const override { out.write_object(child); }
    void read(tovik::io::IStream& in) override { child = in.read_object_as<Chain>(); }
    Chain* child = nullptr;
};

}  // namespace

// The stored name is free text and need not match the C++ scope. The hand-built stream below must
// spell it the same way.
TOVIK_CLASS_NAME(Chain, "class stream_test::Chain")
TOVIK_REGISTER_FACTORY(Chain);

namespace {

TEST(StreamDepthTest, DeepNestingFailsInsteadOfExhaustingTheStack) {
    // A legacy stream (no length words) of objects nested a hundred thousand
    // deep, each the only member of the one before.
    stream_test::Bytes bytes;
    const int levels = 100000;
    for (int i = 0; i < levels; ++i) {
        // Tags count up from 2. The first object gives the class name; the others have a zero
        // where the name's length would be, then class number 1. So the second object is 3, 0, 1.
        bytes.u32(static_cast<std::uint32_t>(i + 2));
        if (i == 0)
            bytes.str("class stream_test::Chain");
        else
            bytes.u32(0).u32(1);
    }
    // A zero tag is a null child and would end the chain, but the limit of 512 stops the reading
    // long before it.
    bytes.u32(0);
    tovik::io::MemBuf buffer;
    buffer.sputn(bytes.data.data(), static_cast<std::streamsize>(bytes.data.size()));
    // Declared before the stream that points to it, so it is destroyed after it.
    tovik::io::Registry1 registry;
    IStream in(&buffer, &registry);
    in.set_mode(0);
    try {
        std::unique_ptr<Chain> chain(in.read_object_as<Chain>());
        ADD_FAILURE() << "no failure";
    } catch (const tovik::io::Failure& e) {
        EXPECT_STREQ(e.what(), "Objects nested too deeply (512). ('tovik::io::MemBuf')");
    }

    // Nesting within the limit reads.
    Chain top;
    Chain* last = &top;
    // Hangs a new object on the last one and moves on to it. `top` is on the stack and its
    // destructor deletes the other hundred, which is why the count below is 101.
    for (int i = 0; i < 100; ++i) last = last->child = new Chain;
    tovik::io::MemBuf round;
    OStream out(&round);
    out.write_object(&top);
    IStream back(&round);
    std::unique_ptr<Chain> read(back.read_object_as<Chain>());
    int depth = 0;
    for (Chain* c = read.get(); c; c = c->child) ++depth;
    EXPECT_EQ(depth, 101);
}

}  // namespace
