// Snapshots of a document with undo: the order of save, undo and redo, the
// limit, and changes made without a snapshot.
#include "tovik/doc_with_undo.h"

#include <gtest/gtest.h>

#include <vector>

#include "tovik/stream.h"
#include "tovik/stream_buf.h"

namespace {

// A document of numbers; every edit appends one.
class Numbers : public tovik::DocWithUndo {
public:
    void save(tovik::io::OStream& out) const override {
        out.write_byte(std::uint8_t(0));
        out.write_count(values.size());
        for (std::int32_t v : values) out.write_int(v);
    }
    void load(tovik::io::IStream& in) override {
        std::uint8_t version = 0;
        in.read_byte(version);
        values.clear();
        std::uint32_t count = 0;
        if (!in.read_count(count, 4)) return;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int32_t v = 0;
            if (!in.read_int32(v)) return;
            values.push_back(v);
        }
    }
    // An edit that takes its snapshot first.
    void edit(std::int32_t v) {
        save_state();
        values.push_back(v);
    }
    std::string bytes() const {
        tovik::io::MemBuf buffer;
        tovik::io::OStream out(&buffer);
        save(out);
        return std::string(buffer.data(), buffer.written());
    }

    std::vector<std::int32_t> values;
};

std::string bytes_of(std::vector<std::int32_t> values) {
    Numbers n;
    n.values = std::move(values);
    return n.bytes();
}

TEST(DocWithUndo, NewDocumentHasNothingToUndoOrRedo) {
    Numbers doc;
    EXPECT_FALSE(doc.can_undo());
    EXPECT_FALSE(doc.can_redo());
    EXPECT_EQ(doc.state_count(), 0u);
}

TEST(DocWithUndo, EditsUndoUndoRedoThenANewEditKeepTheExactSnapshots) {
    Numbers doc;
    doc.edit(1);  // A: s0 = {}
    doc.edit(2);  // B: s1 = {1}
    ASSERT_EQ(doc.state_count(), 2u);
    EXPECT_EQ(doc.state_bytes(0), bytes_of({}));
    EXPECT_EQ(doc.state_bytes(1), bytes_of({1}));
    EXPECT_EQ(doc.cursor_index(), 2u);

    // The first undo appends the document (s2) and loads s1.
    ASSERT_TRUE(doc.can_undo());
    doc.undo_state();
    ASSERT_EQ(doc.state_count(), 3u);
    EXPECT_EQ(doc.state_bytes(2), bytes_of({1, 2}));
    EXPECT_EQ(doc.cursor_index(), 1u);
    EXPECT_EQ(doc.values, (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(doc.can_redo());

    doc.undo_state();
    EXPECT_EQ(doc.cursor_index(), 0u);
    EXPECT_TRUE(doc.values.empty());
    EXPECT_FALSE(doc.can_undo());

    ASSERT_TRUE(doc.can_redo());
    doc.redo_state();
    EXPECT_EQ(doc.cursor_index(), 1u);
    EXPECT_EQ(doc.values, (std::vector<std::int32_t>{1}));

    // C: s2 goes, s1 (the document before C) stays the last snapshot.
    doc.edit(3);
    ASSERT_EQ(doc.state_count(), 2u);
    EXPECT_EQ(doc.state_bytes(0), bytes_of({}));
    EXPECT_EQ(doc.state_bytes(1), bytes_of({1}));
    EXPECT_EQ(doc.cursor_index(), 2u);
    EXPECT_FALSE(doc.can_redo());
    EXPECT_EQ(doc.values, (std::vector<std::int32_t>{1, 3}));

    // Undo then redo gives the document as it was before the undo.
    doc.undo_state();
    doc.redo_state();
    EXPECT_EQ(doc.values, (std::vector<std::int32_t>{1, 3}));
}

TEST(DocWithUndo, ThousandAndOneEditsKeepTheNewestThousand) {
    Numbers doc;
    for (int i = 0; i < 1001; ++i) doc.edit(i);
    EXPECT_EQ(doc.state_count(), 1000u);
    // The snapshot before the first edit is gone: the oldest is {0}.
    EXPECT_EQ(doc.state_bytes(0), bytes_of({0}));
    // The first undo saves the document as the 1001st snapshot, which
    // drops {0} as well.
    while (doc.can_undo()) doc.undo_state();
    EXPECT_EQ(doc.values, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(doc.state_count(), 1000u);
}

TEST(DocWithUndo, AChangeWithoutASnapshotAfterAnUndoSurvivesTheNextEdit) {
    Numbers doc;
    doc.edit(1);
    doc.edit(2);
    doc.undo_state();  // {1}
    // A change that takes no snapshot of its own.
    doc.values.push_back(7);
    doc.mark_changed();
    EXPECT_FALSE(doc.can_redo());
    doc.edit(8);  // snapshots {1, 7}
    doc.undo_state();
    EXPECT_EQ(doc.values, (std::vector<std::int32_t>{1, 7}));
    doc.undo_state();
    EXPECT_EQ(doc.values, (std::vector<std::int32_t>{1}));
}

TEST(DocWithUndo, ClearStatesForgetsEverySnapshot) {
    Numbers doc;
    doc.edit(1);
    doc.edit(2);
    doc.undo_state();
    doc.clear_states();
    EXPECT_EQ(doc.state_count(), 0u);
    EXPECT_FALSE(doc.can_undo());
    EXPECT_FALSE(doc.can_redo());
    doc.edit(3);
    EXPECT_EQ(doc.state_bytes(0), bytes_of({1}));
}

}  // namespace
