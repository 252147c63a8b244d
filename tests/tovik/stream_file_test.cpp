/*
 * Checks streams on files: the header that marks a current file, the fallback to the legacy
 * encoding, and saving without harm to the old file. Opening for input looks at the first bytes
 * and from them picks the registry and mode, so the same reading code serves both kinds. Output
 * goes to a temporary file beside the target, and closing or destroying a stream in good order
 * puts it in the target's place. The tests compare whole files with expected bytes and check that
 * failed saves leave nothing behind.
 */
#include "tovik/file_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/test_support.h"
#include "tests/tovik/stream_test_types.h"
#include "tovik/file.h"
#include "tovik/registry.h"

namespace {

using stream_test::Bytes;
using stream_test::Leaf;
using stream_test::leaf_name;
using stream_test::Node;
using tovik::io::IFStream;
using tovik::io::OFStream;
using tovik::io::Stream;

// The signature's 17 letters and a four-byte flags word, 21 bytes in all. The 2 is the mode a new
// file is written with.
const std::string file_header = Bytes{}.text("tovik::io::Stream").u32(2).data;

// A file without the full signature is read as legacy, with mode 0 and a Registry1. A file that
// ends right after the signature raises instead, as its flags are missing, and so does one that
// holds just the first four letters. Of the flags 3, the lowest bit is dropped and mode 2 remains.
TEST(StreamFileTest, HeaderTable) {
    enum Outcome { current, legacy, raises };
    struct Case {
        const char* label;
        std::string bytes;
        Outcome outcome;
        std::uint32_t mode;
    } cases[] = {
        {"empty file", "", legacy, 0},
        {"fewer than 4 bytes", "abc", legacy, 0},
        {"no signature", "legacy data", legacy, 0},
        {"first four letters, then nothing", "tovi", raises, 0},
        {"part of the signature", "tovik::io", legacy, 0},
        {"signature, then nothing", "tovik::io::Stream", raises, 0},
        {"flags 0", Bytes{}.text("tovik::io::Stream").u32(0).data, current, 0},
        {"flags 2", file_header, current, 2},
        {"bit 1 of the flags is not taken", Bytes{}.text("tovik::io::Stream").u32(3).data, current, 2},
    };
    kiln_test::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("header.bin");
        kiln_test::write_file(path, c.bytes);
        IFStream in;
        if (c.outcome == raises) {
            EXPECT_THROW(in.open(path), tovik::io::Failure) << c.label;
            continue;
        }
        ASSERT_NO_THROW(in.open(path)) << c.label;
        EXPECT_TRUE(in.good()) << c.label;
        EXPECT_EQ(in.mode(), c.mode) << c.label;
        EXPECT_EQ(dynamic_cast<tovik::io::Registry1*>(in.registry()) != nullptr, c.outcome == legacy) << c.label;
        if (c.outcome == legacy) {
            // A legacy stream reads the file from its start.
            std::string start(std::min<std::size_t>(c.bytes.size(), 3), '\0');
            in.exceptions(0);
            in.read_bytes(start.data(), start.size());
            EXPECT_EQ(start, c.bytes.substr(0, start.size())) << c.label;
        }
    }
}

TEST(StreamFileTest, ObjectsRoundTripThroughFilesOfBothKinds) {
    kiln_test::TempDir dir;
    Node node;
    node.first = new Leaf(11);
    node.second = node.first;
    node.label = "saved";
    {
        OFStream out(dir.file("current.bin"));
        out.write_object(&node);
        out.close();
        EXPECT_TRUE(out.good());
    }
    const std::string bytes = kiln_test::read_file(dir.file("current.bin"));
    EXPECT_EQ(bytes.substr(0, 21), file_header);

    // A legacy file: no header, the old class references, no lengths.
    {
        // Built in memory, because a file opened through OFStream would start with the header. The
        // bytes are copied by count, since the number words contain zeros.
        tovik::io::MemBuf buffer;
        tovik::io::Registry1 registry;
        tovik::io::OStream out(&buffer, &registry);
        out.set_mode(0);
        out.write_object(&node);
        kiln_test::write_file(dir.file("legacy.bin"), std::string(buffer.data(), buffer.written()));
    }
    for (const char* name : {"current.bin", "legacy.bin"}) {
        // Nothing here tells the stream which kind it gets; the header decides.
        IFStream in(dir.file(name));
        std::unique_ptr<Node> back(in.read_object_as<Node>());
        ASSERT_TRUE(back && back->first) << name;
        EXPECT_TRUE(in.good()) << name;
        EXPECT_EQ(back->first->value, 11) << name;
        EXPECT_EQ(back->second, back->first) << name;
        EXPECT_EQ(back->label, "saved") << name;
    }
}

// Opening the second file finishes the first, which is complete although it was never closed
// explicitly. The leaf is written in full again in the second file, because a bare tag there would
// point to nothing. The same holds for reading: a tag 2 kept from the first file would give the
// leaf where the node is due.
TEST(StreamFileTest, OpeningAgainStartsTagsAndClassIdsAfresh) {
    kiln_test::TempDir dir;
    Leaf leaf(1);
    Node node;
    OFStream out(dir.file("a.bin"));
    out.write_object(&leaf);
    out.open(dir.file("b.bin"));
    out.write_object(&node);
    out.write_object(&leaf);
    out.close();
    EXPECT_EQ(kiln_test::read_file(dir.file("a.bin")),
              file_header + Bytes{}.u32(2).u32(0).str(leaf_name).u32(5).u8(1).u32(1).data);

    // Class id 1 is the leaf in the first file and the node in the second.
    IFStream in(dir.file("a.bin"));
    std::unique_ptr<Leaf> first(in.read_object_as<Leaf>());
    in.open(dir.file("b.bin"));
    std::unique_ptr<Node> second(in.read_object_as<Node>());
    std::unique_ptr<Leaf> third(in.read_object_as<Leaf>());
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(first && second && third);
    EXPECT_NE(first.get(), third.get()) << "tag 2 of the first file is not tag 2 of the second";
}

TEST(StreamFileTest, MissingFoldersAndFiles) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("saves/slot/profile.dat");
    {
        OFStream out;
        try {
            out.open(path);
            ADD_FAILURE() << "no failure";
        } catch (const tovik::io::Failure& e) {
            // The message names the path the caller gave, not that of the temporary file.
            EXPECT_EQ(std::string(e.what()), "No such file or directory ('" + path + "')");
        }
        EXPECT_FALSE(out.is_open());
    }
    {
        OFStream out;
        tovik::io::open_creating_directories(out, path);
        ASSERT_TRUE(out.is_open());
        out.write_int(5);
        out.close();
        EXPECT_EQ(kiln_test::read_file(path), file_header + Bytes{}.u32(5).data);
    }
    {
        IFStream in;
        // The mask passed to open leaves out failbit, so a missing file sets the state and doesn't
        // throw.
        in.open(dir.file("none.dat"), std::ios_base::in, Stream::badbit);
        EXPECT_TRUE(in.fail());
        EXPECT_FALSE(in.is_open());
    }
    {
        // An archive stream is bad until an open succeeds, and a failed open leaves it bad but
        // usable for another try. The last open reads the file saved two blocks above.
        tovik::io::IArcStream arc;
        EXPECT_TRUE(arc.bad());
        EXPECT_THROW(arc.open(dir.file("none.dat")), tovik::io::Failure);
        EXPECT_TRUE(arc.bad());
        arc.open(path);
        std::int32_t value = 0;
        EXPECT_TRUE(arc.read_int32(value));
        EXPECT_EQ(value, 5);
    }
}

// Its writing is cut short by an exception.
struct Throwing : tovik::io::Object {
    void write(tovik::io::OStream&) const override { throw std::runtime_error("cut short"); }
    void read(tovik::io::IStream&) override {}
};

// Each case starts from the old file, writes 1 and then ends the save in its own way. The inner
// scope makes the destructor run before the file is checked: a good stream is completed there, a
// failed one discarded. The temporary file must be gone either way.
TEST(StreamFileTest, ASaveReplacesTheOldFileOnlyWhenComplete) {
    kiln_test::TempDir dir;
    const std::string path = dir.file("profile.dat");
    const std::string old_file = "old contents";
    const std::string new_file = file_header + Bytes{}.u32(1).u32(2).data;
    struct Case {
        const char* label;
        void (*save)(OFStream& out);
        const std::string& expected;
    } cases[] = {
        {"closed", [](OFStream& out) { out.write_int(2); out.close(); }, new_file},
        {"left to the destructor", [](OFStream& out) { out.write_int(2); }, new_file},
        {"failed", [](OFStream& out) { out.write_int(2); out.exceptions(0); out.setstate(Stream::failbit); },
         old_file},
        {"abandoned by an exception",
         [](OFStream& out) {
             Throwing t;
             // The exception is caught here, so none is in flight when the stream is destroyed
             // later. The stream itself has to remember that a write was broken off.
             EXPECT_THROW(out.write_object(&t, "class Throwing"), std::runtime_error);
         },
         old_file},
    };
    for (const Case& c : cases) {
        kiln_test::write_file(path, old_file);
        {
            OFStream out(path);
            out.write_int(1);
            EXPECT_EQ(kiln_test::read_file(path), old_file) << c.label << ": nothing replaced while writing";
            c.save(out);
        }
        EXPECT_EQ(kiln_test::read_file(path), c.expected) << c.label;
        EXPECT_FALSE(tovik::File::exists((path + ".tmp").c_str())) << c.label;
    }
}

TEST(StreamFileTest, SaveWhoseLastBytesCannotBeWrittenFails) {
    OFStream out;
    // The mask of 0 lets a system without the device reach the skip below instead of throwing. The
    // default mask is set afterwards, since close reports its failure through it.
    out.open("/dev/full", std::ios_base::out | std::ios_base::app, 0);
    if (!out.is_open()) GTEST_SKIP() << "no /dev/full here";
    out.exceptions(Stream::default_exceptions);
    out.write_int(1);  // still in the buffer
    EXPECT_THROW(out.close(), tovik::io::Failure);
}

}  // namespace
