// Streams that give one object two owners (found by fuzzing the object
// streams): each owner would delete the object, so reading must fail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/tovik/stream_test_types.h"
#include "tovik/boost_io.h"
#include "tovik/ptr_refs.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using stream_test::Bytes;
using stream_test::Leaf;
using tovik::io::IStream;

void two_holders(IStream& in) {
    tovik::RefsPtr<Leaf> a, b;
    tovik::io::read_refs_holder(in, a);
    // A failed assertion returns from the function, which must therefore be void, and the caller
    // then reports the missing exception too. Passing it shows that the first read gave a sole
    // owner, so the failure is left to the second read.
    ASSERT_EQ(a.use_count(), 1);
    tovik::io::read_refs_holder(in, b);
}

void shared_then_weak(IStream& in) {
    boost::shared_ptr<Leaf> shared;
    boost::weak_ptr<Leaf> weak;
    tovik::io::read_shared(in, shared);
    ASSERT_TRUE(shared);
    // The weak pointer is read from the same object and block tags as a holder or a shared
    // pointer, so it can name a second block as well.
    tovik::io::read_weak(in, weak);
}

void holder_then_shared(IStream& in) {
    tovik::RefsPtr<Leaf> a;
    boost::shared_ptr<Leaf> shared;
    tovik::io::read_refs_holder(in, a);
    ASSERT_EQ(a.use_count(), 1);
    // Both pointers name block 3 here. Two holders may share a block this way, but a boost pointer
    // keeps its own count and would not see the holder's.
    tovik::io::read_shared(in, shared);
}

TEST(StreamForgedHolderTest, AnObjectWithTwoOwnersFails) {
    // Leaf tag 2 ("long", the block type, becomes class 2).
    const std::string leaf = Bytes{}.u32(2).u32(0).str(stream_test::leaf_name).u32(5).u8(1).u32(7).data;
    // Tag 3, a zero because the type name follows in full, the size 4 and a stored count of 0.
    const std::string block3 = Bytes{}.u32(3).u32(0).str("long").u32(4).u32(0).data;
    const std::string untracked_block = Bytes{}.u32(1).u32(0).str("long").u32(4).u32(0).data;
    // The leaf again by reference, with a new block (tag 4, or untracked).
    const std::string again_new_block = Bytes{}.u32(2).u32(4).u32(2).u32(4).u32(0).data;
    // In order: leaf 2 again, an untracked block, class 2 for "long", size 4, count 0.
    const std::string again_untracked = Bytes{}.u32(2).u32(1).u32(2).u32(4).u32(0).data;
    const std::string again_same_block = Bytes{}.u32(2).u32(3).data;
    const char second_block[] = "Object already held through another block";
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(IStream&)> read;
        const char* message;
    } cases[] = {
        {"two holders, two blocks", leaf + block3 + again_new_block, two_holders, second_block},
        {"two holders, two untracked blocks", leaf + untracked_block + again_untracked, two_holders, second_block},
        {"a shared and a weak pointer, two blocks", leaf + block3 + again_new_block, shared_then_weak, second_block},
        {"a holder's block taken by a shared pointer", leaf + block3 + again_same_block, holder_then_shared,
         "Shared pointer over a block other holders use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stream_test::Input input(c.bytes);
        IStream in(&input.buffer);
        try {
            c.read(in);
            ADD_FAILURE() << "no failure";
        } catch (const tovik::io::Failure& e) {
            // Only the start is compared, because the message goes on after this text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
