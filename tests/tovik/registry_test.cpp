/*
 * Exercises how streams store objects and build them again, and how class names find their
 * factories. Most tests put bytes into a memory buffer, through an output stream or built by hand
 * with Bytes, then read them back through an input stream on the same buffer. The golden byte
 * strings fix two encodings: the default one, and the older one that needs a Registry1 and mode 0
 * on both the writing and the reading side. Failures surface as exceptions, state bits or log
 * text, depending on the stream's exception mask, so many tests set that mask before they read.
 */
#include "tovik/registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tovik/log_capture.h"
#include "tests/tovik/stream_test_types.h"
#include "tovik/allocator.h"
#include "tovik/factory.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using stream_test::Bytes;
using stream_test::contents;
using stream_test::Input;
using stream_test::Leaf;
using stream_test::leaf_name;
using stream_test::Node;
using stream_test::node_name;
using tovik::io::IStream;
using tovik::io::MemBuf;
using tovik::io::OStream;
using tovik::io::Stream;
using tovik_test::CapturedChannel;

// Two nodes sharing one leaf: the first owns it and refers to it again, the
// second only refers to it.
struct Graph {
    // The leaf already exists when this body runs, since its member initializer comes first. Only
    // first.first carries ownership; the other two pointers are plain references to the same leaf,
    // so the leaf is released once.
    Graph() {
        first.first = leaf;
        first.second = leaf;
        first.label = "ab";
        second.second = leaf;
    }
    // The order fixes the tags: the first node gets 2, the leaf inside it 3 and the second node 4.
    // Swapping the calls would change every expected byte string that uses this graph.
    void write(OStream& out) const {
        out.write_object(&first);
        out.write_object(&second);
    }
    Leaf* leaf = new Leaf(7);
    Node first;
    Node second;
};

// Five bytes: one byte of value 1, then the leaf's value 7 in four. The length word in front of it
// in the current encoding is therefore 5.
std::string leaf_data() { return Bytes{}.u8(1).u32(7).data; }

// In the current encoding a new object is its tag, a class id, the length of its data and the
// data. Class id 0 announces a name not seen before, which follows and takes the next id. The
// first node's name becomes id 1 and the leaf's id 2, so the second node is stored as tag 4, id 1
// and a length, with no name. An object seen before is its tag alone, as the second 3 inside the
// first node shows.
TEST(RegistryTest, CurrentEncodingGoldenBytes) {
    const std::string first_data = Bytes{}
                                       .u8(1)
                                       .u32(3).u32(0).str(leaf_name).u32(5).text(leaf_data())  // the leaf, new
                                       .u32(3)                                                 // the leaf again
                                       .str("ab")
                                       .data;
    // The second node's missing first pointer is stored as tag 0, and its second pointer as tag 3,
    // the leaf already stored within the first node.
    const std::string second_data = Bytes{}.u8(1).u32(0).u32(3).str("").data;
    const std::string expected = Bytes{}
                                     .u32(2).u32(0).str(node_name).u32(static_cast<std::uint32_t>(first_data.size()))
                                     .text(first_data)
                                     .u32(4).u32(1).u32(static_cast<std::uint32_t>(second_data.size()))
                                     .text(second_data)
                                     .data;
    Graph graph;
    MemBuf buffer;
    OStream out(&buffer);
    graph.write(out);
    ASSERT_TRUE(out.good());
    EXPECT_EQ(contents(buffer), expected);

    // A new input stream numbers tags from the start again, as the writer did. Reading goes in
    // writing order, because tag 3 in the second node can be resolved only after the first node
    // has brought the leaf in.
    IStream in(&buffer);
    // The caller owns what is read. The first node owns the leaf in turn, so it has to outlive
    // each use of second->second below.
    std::unique_ptr<Node> first(in.read_object_as<Node>());
    std::unique_ptr<Node> second(in.read_object_as<Node>());
    ASSERT_TRUE(in.good());
    ASSERT_TRUE(first && second && first->first);
    EXPECT_EQ(first->first->value, 7);
    EXPECT_EQ(first->second, first->first) << "one object read twice is one object";
    EXPECT_EQ(second->second, first->first);
    EXPECT_EQ(second->first, nullptr);
    EXPECT_EQ(first->label, "ab");
}

// The legacy encoding has no length words and turns the class reference round: a new name comes
// straight after the tag, and a zero in the place of the name's length says that an id follows.
// The second node is thus 4, 0, 1: tag 4, no name, class id 1. Tags and references to known
// objects look the same as in the current encoding.
TEST(RegistryTest, LegacyEncodingGoldenBytes) {
    const std::string expected = Bytes{}
                                     .u32(2).str(node_name)
                                     .u8(1)
                                     .u32(3).str(leaf_name).text(leaf_data())
                                     .u32(3)
                                     .str("ab")
                                     .u32(4).u32(0).u32(1)
                                     .u8(1).u32(0).u32(3).str("")
                                     .data;
    Graph graph;
    MemBuf buffer;
    tovik::io::Registry1 registry;
    OStream out(&buffer, &registry);
    out.set_mode(0);
    graph.write(out);
    ASSERT_TRUE(out.good());
    EXPECT_EQ(contents(buffer), expected);

    // Reading needs a registry of its own. The one used for writing already holds the tags and
    // class ids of the graph.
    tovik::io::Registry1 reading;
    IStream in(&buffer, &reading);
    in.set_mode(0);
    std::unique_ptr<Node> first(in.read_object_as<Node>());
    std::unique_ptr<Node> second(in.read_object_as<Node>());
    ASSERT_TRUE(in.good());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->second, first->first);
}

// With true as second argument an object gets tag 1 and can't be referred to later. Both copies
// carry their full data, but the class name is still shared: the first copy stores id 0 and the
// name, the second just id 1. Reading makes two separate leaves, each owned by its own pointer.
TEST(RegistryTest, UntrackedObjectsAreStoredInFullEachTime) {
    Leaf leaf(9);
    MemBuf buffer;
    OStream out(&buffer);
    out.write_object(&leaf, true);
    out.write_object(&leaf, true);
    EXPECT_EQ(contents(buffer), Bytes{}
                                    .u32(1).u32(0).str(leaf_name).u32(5).text(Bytes{}.u8(1).u32(9).data)
                                    .u32(1).u32(1).u32(5).text(Bytes{}.u8(1).u32(9).data)
                                    .data);
    IStream in(&buffer);
    std::unique_ptr<Leaf> a(in.read_object_as<Leaf>());
    std::unique_ptr<Leaf> b(in.read_object_as<Leaf>());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b->value, 9);
}

// The buffer holds an object of unknown class as tag 2, a bare reference to tag 2, and a leaf.
// Under the default mask the skip itself raises Failure. With skippedbit left out of the mask the
// reader returns null and goes on behind the object, which the stored length makes possible.
TEST(RegistryTest, UnregisteredClassIsSkippedUnderEitherMask) {
    stream_test::Unregistered unknown;
    Leaf leaf(5);
    MemBuf buffer;
    OStream out(&buffer);
    out.write_object(&unknown, stream_test::unregistered_name);
    out.write_object(&unknown, stream_test::unregistered_name);
    out.write_object(&leaf);

    {
        CapturedChannel warnings(tovik::io_warning_channel());
        IStream in(&buffer);
        EXPECT_THROW(in.read_object(), tovik::io::Failure);
        EXPECT_EQ(in.rdstate(), Stream::skippedbit);
        EXPECT_EQ(warnings.text(),
                  "`class stream_test::Unregistered' factory not found.\nObject skipped.\n");
    }
    {
        // The first stream has moved the buffer's read position, so the second pass must go back
        // to the start.
        buffer.pubseekpos(0, std::ios_base::in);
        CapturedChannel warnings(tovik::io_warning_channel());
        IStream in(&buffer);
        in.exceptions(Stream::badbit | Stream::failbit);
        EXPECT_EQ(in.read_object(), nullptr);
        EXPECT_EQ(in.read_object(), nullptr) << "a back-reference to a skipped object";
        std::unique_ptr<Leaf> after(in.read_object_as<Leaf>());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value, 5);
        // The skipped bit stays set after the leaf was read without trouble, yet ok() holds: a
        // skipped object doesn't count as a broken stream.
        EXPECT_EQ(in.rdstate(), Stream::skippedbit);
        EXPECT_TRUE(in.ok());
        EXPECT_EQ(warnings.text(),
                  "`class stream_test::Unregistered' factory not found.\nObject skipped.\n");
    }
}

// The first object brings in an unknown name, which takes class id 1 all the same, and has four
// bytes of data to pass over. The second object refers to id 1 and is skipped as well. If unknown
// names took no id, that reference would fail as invalid, and ids given later would shift. The
// missing factory is reported once, the skip for each object.
TEST(RegistryTest, UnregisteredNameKeepsItsIdAndWarnsOnce) {
    Input input(Bytes{}
                    .u32(2).u32(0).str("class nowhere::Thing").u32(4).u32(0xAA)
                    .u32(3).u32(1).u32(0)
                    .data);
    CapturedChannel warnings(tovik::io_warning_channel());
    IStream in(&input.buffer);
    in.exceptions(Stream::badbit | Stream::failbit);
    EXPECT_EQ(in.read_object(), nullptr);
    EXPECT_EQ(in.read_object(), nullptr);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(warnings.text(), "`class nowhere::Thing' factory not found.\nObject skipped.\nObject skipped.\n");
}

// The stored length is checked against what the object really consumed. Under the default mask the
// mismatch throws; with a mask of 0 the object is still handed to the caller, who owns it, and the
// trouble shows in the state bits alone. One capture spans both passes, hence the message appears
// twice.
TEST(RegistryTest, ObjectThatReadsLessThanItsLengthFailsTheStream) {
    stream_test::ShortReader object;
    MemBuf buffer;
    OStream out(&buffer);
    out.write_object(&object);

    CapturedChannel errors(tovik::unnamed_error_channel());
    {
        IStream in(&buffer);
        EXPECT_THROW(in.read_object(), tovik::io::Failure);  // the object is deleted on the way
        EXPECT_EQ(in.rdstate(), Stream::badbit | Stream::failbit);
    }
    buffer.pubseekpos(0, std::ios_base::in);
    {
        IStream in(&buffer);
        in.exceptions(0);
        std::unique_ptr<tovik::io::Object> read(in.read_object());
        EXPECT_NE(read, nullptr);
        EXPECT_EQ(in.rdstate(), Stream::badbit | Stream::failbit);
    }
    EXPECT_EQ(errors.text(), "Object: class stream_test::ShortReader - loaded less than must\n"
                             "Object: class stream_test::ShortReader - loaded less than must\n");
}

// All five bytes are present in the input, so the reads themselves succeed and the length check is
// what fails.
TEST(RegistryTest, ObjectThatReadsMoreThanItsLengthFailsTheStream) {
    // A leaf reads five bytes; its length word says four.
    Input input(Bytes{}.u32(2).u32(0).str(leaf_name).u32(4).u8(1).u32(7).data);
    CapturedChannel errors(tovik::unnamed_error_channel());
    IStream in(&input.buffer);
    EXPECT_THROW(in.read_object(), tovik::io::Failure);
    EXPECT_EQ(errors.text(), "Object: class stream_test::Leaf - loaded more than must\n");
}

// Each input starts with tag 2 and then holds a faulty or borderline class reference. Name lengths
// from 1 to 4096 pass: the 4096 case gets as far as the factory lookup, finds none and is skipped
// with a null result. Id 5 fails because no class has been loaded yet. The mask leaves out
// skippedbit, so an exception means a real failure.
TEST(RegistryTest, ClassReferenceFailures) {
    const std::string name_4096(4096, 'n');
    const std::string name_4097(4097, 'n');
    struct Case {
        const char* label;
        std::string bytes;
        const char* failure;  // null: no failure, the object is skipped
    } cases[] = {
        {"name length 0", Bytes{}.u32(2).u32(0).u32(0).data,
         "Invalid factory name length (0). ('tovik::io::MemBuf')"},
        {"name length 4096", Bytes{}.u32(2).u32(0).str(name_4096).u32(0).data, nullptr},
        {"name length 4097", Bytes{}.u32(2).u32(0).str(name_4097).u32(0).data,
         "Invalid factory name length (4097). ('tovik::io::MemBuf')"},
        {"id never given", Bytes{}.u32(2).u32(5).data,
         "Invalid factory id (5) while loading object. There are 0 factories loaded at this time. "
         "('tovik::io::MemBuf')"},
    };
    for (const Case& c : cases) {
        Input input(c.bytes);
        IStream in(&input.buffer);
        in.exceptions(Stream::badbit | Stream::failbit);
        try {
            EXPECT_EQ(in.read_object(), nullptr) << c.label;
            // Reached only when nothing was thrown, so a case that expects a message fails here.
            EXPECT_EQ(c.failure, nullptr) << c.label << ": no failure";
        } catch (const tovik::io::Failure& e) {
            EXPECT_STREQ(e.what(), c.failure ? c.failure : "(none)") << c.label;
        }
    }
}

// Blocks and objects draw on one sequence of tags. The block of class name long takes tag 2, and
// the final word 2 then refers to it where an object is wanted. Handing out that memory as an
// object would be wrong, so the reader raises Failure. The block stays the caller's and is freed
// at the end.
TEST(RegistryTest, ObjectReferenceToABlockFails) {
    Input input(Bytes{}.u32(2).u32(0).str("long").u32(4).u32(0).u32(2).data);
    IStream in(&input.buffer);
    in.exceptions(Stream::badbit | Stream::failbit);
    CapturedChannel warnings(tovik::io_warning_channel());
    void* block = in.read_raw_object();  // from the library's allocator: the reader's
    ASSERT_NE(block, nullptr);
    try {
        in.read_object();
        ADD_FAILURE() << "no failure";
    } catch (const tovik::io::Failure& e) {
        EXPECT_STREQ(e.what(), "Object reference names a data block (2). ('tovik::io::MemBuf')");
    }
    tovik::Allocator::free(block);
}

// Behind tag 2, the first zero says that an id follows instead of a name, and the second is that
// id. Ids start at 1, so 0 is refused.
TEST(RegistryTest, LegacyIdZeroIsInvalid) {
    Input input(Bytes{}.u32(2).u32(0).u32(0).data);
    tovik::io::Registry1 registry;
    IStream in(&input.buffer, &registry);
    in.set_mode(0);
    try {
        in.read_object();
        ADD_FAILURE() << "no failure";
    } catch (const tovik::io::Failure& e) {
        EXPECT_STREQ(e.what(),
                     "Invalid factory id (0) while loading object. There are 0 factories loaded at this time. "
                     "('tovik::io::MemBuf')");
    }
}

// The message names the class that was asked for, not the one found in the stream.
TEST(RegistryTest, ObjectOfAnotherClassThanExpectedFails) {
    Node node;
    node.first = new Leaf(1);
    MemBuf buffer;
    OStream out(&buffer);
    out.write_object(&node);

    IStream in(&buffer);
    try {
        in.read_object_as<Leaf>();  // the node made for it is deleted again
        ADD_FAILURE() << "no failure";
    } catch (const tovik::io::Failure& e) {
        EXPECT_STREQ(e.what(), "Object of an unexpected class ('stream_test::Leaf')");
    }
}

// Writing without an explicit name takes the name bound to the object's type, and here there is
// none. The current registry raises a plain Exception, Registry1 a stream Failure. The handler for
// Failure stands first so that the two can't be mistaken for each other.
TEST(RegistryTest, EmptyClassNameCannotBeStored) {
    stream_test::Unregistered nameless;  // no stored name bound to its type
    {
        MemBuf buffer;
        OStream out(&buffer);
        try {
            out.write_object(&nameless);
            ADD_FAILURE() << "no exception";
        } catch (const tovik::io::Failure&) {
            ADD_FAILURE() << "the current registry raises a plain exception";
        } catch (const tovik::Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid attempt to store empty factory name.");
        }
    }
    {
        MemBuf buffer;
        tovik::io::Registry1 registry;
        OStream out(&buffer, &registry);
        EXPECT_THROW(out.write_object(&nameless), tovik::io::Failure);
    }
}

// A factory enters the table when constructed and leaves it when destroyed. A lookup treats the
// name parts graphics and mathematics as g and math, each on its own, so a mixed name is found
// too. Case matters, and an additional part such as windows is not dropped.
TEST(FactoryTableTest, LookupRegistrationAndAliases) {
    EXPECT_EQ(tovik::find_factory(leaf_name)->name(), leaf_name);
    EXPECT_EQ(tovik::find_factory("class stream_test::Missing"), nullptr);
    EXPECT_STREQ(tovik::stored_class_name(typeid(Leaf)), leaf_name);

    auto first = std::make_unique<tovik::Factory<Leaf, 3>>("class alias::g::math::Leaf");
    auto second = std::make_unique<tovik::Factory<Leaf, 3>>("class alias::g::math::Leaf");
    struct Case {
        const char* stored;
        bool found;
    } cases[] = {
        {"class alias::g::math::Leaf", true},
        {"class alias::graphics::mathematics::Leaf", true},
        {"class alias::graphics::math::Leaf", true},
        {"class alias::windows::g::math::Leaf", false},
        {"class alias::G::math::Leaf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tovik::find_factory(c.stored), c.found ? first.get() : nullptr) << c.stored;

    // Factories of the same name form a chain in order of registration, and the oldest answers.
    // Destroying it has to leave the rest of the chain in place, so the second then takes over.
    EXPECT_EQ(first->next(), second.get());
    first.reset();
    EXPECT_EQ(tovik::find_factory("class alias::g::math::Leaf"), second.get());
    second.reset();
    EXPECT_EQ(tovik::find_factory("class alias::g::math::Leaf"), nullptr);
}

TEST(RegistryTest, ClassIdsFollowFirstUse) {
    Leaf a(1), b(2);
    Node n;
    MemBuf buffer;
    OStream out(&buffer);
    out.write_object(&a);
    out.write_object(&n);
    out.write_object(&b);
    // Leaf got id 1, Node id 2: the second leaf refers to id 1.
    const std::string bytes = contents(buffer);
    // The last leaf is tag 4, class id 1, length 5 and its data with value 2. Comparing just the
    // end of the buffer leaves the bytes of the node out of the check; the size test below keeps
    // the subtraction from wrapping round.
    const std::string tail = Bytes{}.u32(4).u32(1).u32(5).text(Bytes{}.u8(1).u32(2).data).data;
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

}  // namespace
