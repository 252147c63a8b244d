// A stream that gives one object a second holder block (found by fuzzing the
// object streams): each block would delete the object, so reading it must
// fail instead.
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

TEST(StreamForgedHolderTest, ASecondBlockForOneObjectFails) {
    // Leaf tag 2 with its block tag 3 ("long" is class 2), then the same leaf
    // by reference with a new block, tag 4.
    const std::string bytes = Bytes{}
                                  .u32(2).u32(0).str(stream_test::leaf_name).u32(5).u8(1).u32(7)
                                  .u32(3).u32(0).str("long").u32(4).u32(0)
                                  .u32(2).u32(4).u32(2).u32(4).u32(0)
                                  .data;
    struct Case {
        const char* name;
        std::function<void(IStream&)> read;
    } cases[] = {
        {"two holders",
         [](IStream& in) {
             tovik::RefsPtr<Leaf> a, b;
             tovik::io::read_refs_holder(in, a);
             ASSERT_EQ(a.use_count(), 1);
             tovik::io::read_refs_holder(in, b);
         }},
        {"a shared and a weak pointer",
         [](IStream& in) {
             boost::shared_ptr<Leaf> shared;
             boost::weak_ptr<Leaf> weak;
             tovik::io::read_shared(in, shared);
             ASSERT_TRUE(shared);
             tovik::io::read_weak(in, weak);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stream_test::Input input(bytes);
        IStream in(&input.buffer);
        try {
            c.read(in);
            ADD_FAILURE() << "no failure";
        } catch (const tovik::io::Failure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Object already held through another block", 0), 0u) << e.what();
        }
    }
}

}  // namespace
