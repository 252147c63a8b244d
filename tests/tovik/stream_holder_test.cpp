/*
 * Checks how reference-counted holders and boost pointers pass through an object stream without
 * losing track of who owns what. The holder tests compare written bytes with hand-built ones, or
 * read hand-built bytes, valid and damaged, and look at the resulting counts. The boost tests
 * write and read back through one memory buffer, with each stream in its own scope, because a
 * stream keeps the pointers it has handled alive until it is destroyed. In the hand-built bytes
 * the first object has tag 2 and its count block tag 3, so a later holder of the same object is
 * just the pair 2, 3.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/tovik/stream_test_types.h"
#include "tovik/boost_io.h"
#include "tovik/ptr_refs.h"
#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

using stream_test::Bytes;
using stream_test::contents;
using stream_test::Input;
using stream_test::Leaf;
using stream_test::leaf_name;
using tovik::RefsPtr;
using tovik::io::IStream;
using tovik::io::MemBuf;
using tovik::io::OStream;

// The zero after the tag says that the class name follows in full. The length 5 covers the version
// byte and the four bytes of the value.
std::string leaf_object(std::uint32_t tag, int value) {
    return Bytes{}.u32(tag).u32(0).str(leaf_name).u32(5).u8(1).u32(static_cast<std::uint32_t>(value)).data;
}

TEST(StreamHolderTest, CopiesCountInBothCountsAndTheLastOneDeletes) {
    // Any complete class can be held, a memory buffer for instance.
    RefsPtr<MemBuf> first(new MemBuf);
    first->sputc('x');
    // A borrowed pointer: the block lives only while some holder does, so it is read only inside
    // the scope of `second` below.
    tovik::PtrRefs* block = first.refs();
    {
        RefsPtr<MemBuf> second = first;
        EXPECT_EQ(block->use_count, 2);
        // Each holder adds one to both counts, so two holders give 2 and 2.
        EXPECT_EQ(block->weak_count, 2);
        first.reset();
        EXPECT_EQ(block->use_count, 1);
        EXPECT_EQ(second->sgetc(), 'x');
    }  // the buffer and its block go here (the sanitizer checks)
    EXPECT_FALSE(first);
    EXPECT_EQ(first.use_count(), 0);
}

TEST(StreamHolderTest, HoldersOfOneObjectShareOneBlockAgain) {
    RefsPtr<Leaf> a(new Leaf(4));
    RefsPtr<Leaf> b = a, c = a;
    ASSERT_EQ(a.use_count(), 3);

    MemBuf buffer;
    OStream out(&buffer);
    for (const auto* h : {&a, &b, &c}) tovik::io::write_refs_holder(out, *h);
    EXPECT_EQ(a.use_count(), 3) << "the live count is put back";
    // The first holder stores the leaf and its block in full, the other two only the references 2
    // and 3. The block's stored count is 0 although three holders are alive, which is why the live
    // count is checked separately above.
    EXPECT_EQ(contents(buffer), leaf_object(2, 4) + Bytes{}
                                                        .u32(3).u32(0).str("long").u32(4).u32(0)
                                                        .u32(2).u32(3)
                                                        .u32(2).u32(3)
                                                        .data);

    IStream in(&buffer);
    RefsPtr<Leaf> x, y, z;
    for (auto* h : {&x, &y, &z}) tovik::io::read_refs_holder(in, *h);
    ASSERT_TRUE(in.good());
    ASSERT_TRUE(x);
    EXPECT_EQ(x.get(), y.get());
    EXPECT_EQ(x.get(), z.get());
    // Equal object pointers are not enough: with separate blocks each holder would count alone and
    // the leaf would be deleted more than once.
    EXPECT_EQ(x.refs(), z.refs());
    EXPECT_EQ(x.use_count(), 3);
    EXPECT_EQ(x->value, 4);
}

TEST(StreamHolderTest, EmptyHolderIsTwoZeroTags) {
    MemBuf buffer;
    OStream out(&buffer);
    tovik::io::write_refs_holder(out, RefsPtr<Leaf>());
    EXPECT_EQ(contents(buffer), Bytes{}.u32(0).u32(0).data);

    IStream in(&buffer);
    // Starts out full, so the test also shows that reading an empty holder clears the old content.
    RefsPtr<Leaf> holder(new Leaf(1));
    tovik::io::read_refs_holder(in, holder);
    EXPECT_TRUE(in.good());
    EXPECT_FALSE(holder);
}

TEST(StreamHolderTest, StoredUseCountIsNotTrusted) {
    // Whatever use count a file claims, only the holders read count, so the
    // object lives exactly as long as they do.
    for (std::uint32_t stored : {0u, 5u, 0xFFFFFFFDu}) {
        Input input(leaf_object(2, 8) + Bytes{}.u32(3).u32(0).str("long").u32(4).u32(stored).u32(2).u32(3).data);
        IStream in(&input.buffer);
        RefsPtr<Leaf> a, b;
        tovik::io::read_refs_holder(in, a);
        tovik::io::read_refs_holder(in, b);
        ASSERT_TRUE(in.good()) << stored;
        EXPECT_EQ(a.use_count(), 2) << stored;
        a.reset();
        // The leaf must still be there after one of its two holders has gone; a count that started
        // too low would have deleted it.
        EXPECT_EQ(b->value, 8) << stored;
    }
}

TEST(StreamHolderTest, DamagedHoldersFailWithoutLeaksOrOverruns) {
    const std::string block = Bytes{}.u32(3).u32(0).str("long").u32(4).u32(0).data;
    struct Case {
        const char* label;
        std::string bytes;
        // The whole message is compared. Its number is the rejected value: the block size, the
        // block's tag, or, when one half of the holder is missing, the object's tag (2 with an
        // object, 0 without).
        const char* failure;
    } cases[] = {
        {"block of 8 bytes", leaf_object(2, 1) + Bytes{}.u32(3).u32(0).str("long").u32(8).u32(0).u32(0).data,
         "Invalid block size (8). ('tovik::io::MemBuf')"},
        {"block of 0 bytes", leaf_object(2, 1) + Bytes{}.u32(3).u32(0).str("long").u32(0).data,
         "Invalid block size (0). ('tovik::io::MemBuf')"},
        {"block of another object", leaf_object(2, 1) + block + leaf_object(4, 2) + Bytes{}.u32(3).data,
         "Block reference names another object (3). ('tovik::io::MemBuf')"},
        {"object without a block", leaf_object(2, 1) + Bytes{}.u32(0).data,
         "Holder stored without its object or its block (2). ('tovik::io::MemBuf')"},
        {"block without an object", Bytes{}.u32(0).data + block,
         "Holder stored without its object or its block (0). ('tovik::io::MemBuf')"},
        {"block cut short", leaf_object(2, 1) + Bytes{}.u32(3).u32(0).str("long").u32(4).u8(0).data,
         "Invalid block size (4). ('tovik::io::MemBuf')"},
    };
    for (const Case& c : cases) {
        Input input(c.bytes);
        IStream in(&input.buffer);
        // Only the "block of another object" case gets as far as `second`: leaf 2 and block 3 read
        // well, then leaf 4 claims block 3. The other cases already fail on `first`. Both are
        // declared outside the try so that they can be examined after the failure.
        RefsPtr<Leaf> first, second;
        try {
            tovik::io::read_refs_holder(in, first);
            tovik::io::read_refs_holder(in, second);
            ADD_FAILURE() << c.label << ": no failure";
        } catch (const tovik::io::Failure& e) {
            EXPECT_STREQ(e.what(), c.failure) << c.label;
        }
        EXPECT_FALSE(second) << c.label;
    }
}

TEST(StreamHolderTest, BlockFactoryCannotCopy) {
    Leaf leaf;
    // The factory is given a leaf on the stack, which stays owned by the test.
    tovik::RefsIoFactory<Leaf> factory(&leaf);
    try {
        factory.uninitialized_copy(nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const tovik::FactoryExc& e) {
        EXPECT_STREQ(e.what(),
                     "Factory<t::Factory::uninitialized_copy(): The factory does not support this method.> not found");
    }
}

TEST(StreamBoostTest, SharedAndWeakPointersKeepTheirIdentity) {
    boost::shared_ptr<Leaf> original(new Leaf(3));
    boost::weak_ptr<Leaf> watcher = original;
    MemBuf buffer;
    {
        OStream out(&buffer);
        tovik::io::write_shared(out, original);
        // A separate pointer with the same ownership, so on reading it must join the first one and
        // not make a second leaf.
        tovik::io::write_shared(out, boost::shared_ptr<Leaf>(original));
        tovik::io::write_weak(out, watcher);
        tovik::io::write_shared(out, boost::shared_ptr<Leaf>());
        ASSERT_TRUE(out.good());
    }
    EXPECT_EQ(original.use_count(), 1) << "the stream let go of what it held";

    // `none` starts with a leaf of its own to show that reading an empty pointer clears it.
    boost::shared_ptr<Leaf> a, b, none(new Leaf);
    boost::weak_ptr<Leaf> weak;
    {
        IStream in(&buffer);
        tovik::io::read_shared(in, a);
        tovik::io::read_shared(in, b);
        tovik::io::read_weak(in, weak);
        tovik::io::read_shared(in, none);
        ASSERT_TRUE(in.good());
        ASSERT_TRUE(a);
        EXPECT_NE(a.get(), original.get());
        EXPECT_EQ(a, b);
        EXPECT_EQ(weak.lock(), a);
        EXPECT_FALSE(none);
        EXPECT_EQ(a->value, 3);
    }
    // The count is taken after the input stream has gone, since the stream holds a share of its
    // own while it lives. The weak pointer adds nothing to it.
    EXPECT_EQ(a.use_count(), 2) << "one ownership, held by the two pointers read";
    a.reset();
    b.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(StreamBoostTest, WeakPointerAloneLivesAsLongAsTheStream) {
    boost::shared_ptr<Leaf> original(new Leaf(6));
    MemBuf buffer;
    {
        OStream out(&buffer);
        tovik::io::write_weak(out, boost::weak_ptr<Leaf>(original));
    }
    boost::weak_ptr<Leaf> weak;
    {
        // No shared pointer is read here, so the stream's own share is all that keeps the new leaf
        // alive, and the weak pointer expires with the stream.
        IStream in(&buffer);
        tovik::io::read_weak(in, weak);
        ASSERT_FALSE(weak.expired());
        EXPECT_EQ(weak.lock()->value, 6);
    }
    EXPECT_TRUE(weak.expired());
}

}  // namespace
