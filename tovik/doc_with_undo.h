// A document with undo: it writes itself to an object stream and reads
// itself back, and keeps whole snapshots of itself in memory buffers, oldest
// first, at most max_states of them.
//
// The cursor is either past the last snapshot (the document is newer than
// every snapshot) or on a snapshot (after an undo or a redo the document
// equals that snapshot). A change made without a snapshot must say so
// (mark_changed), or the next save_state would take the document for the
// snapshot at the cursor and the change would be in no snapshot.
#pragma once

#include <cstddef>
#include <list>
#include <string>

#include "tovik/ptr_refs.h"
#include "tovik/stream_buf.h"

namespace tovik {

namespace io {
class IStream;
class OStream;
}  // namespace io

class DocWithUndo {
public:
    static constexpr std::size_t max_states = 1000;

    DocWithUndo();
    virtual ~DocWithUndo();
    DocWithUndo(const DocWithUndo&) = delete;
    DocWithUndo& operator=(const DocWithUndo&) = delete;

    // Writes the document; reads it back.
    virtual void save(io::OStream& out) const = 0;
    virtual void load(io::IStream& in) = 0;

    // Before a change: after an undo drops the snapshots past the cursor
    // (the one at the cursor is the document), else appends a snapshot of
    // the document; the oldest goes beyond max_states.
    void save_state();
    // Back one snapshot (a document newer than every snapshot is saved
    // first, so that it can be redone). Callers check can_undo.
    void undo_state();
    // Forward one snapshot. Callers check can_redo.
    void redo_state();
    bool can_undo() const;
    bool can_redo() const;

    // The document changed without a snapshot: the snapshots past the cursor
    // go and the cursor moves past the last one, so the next save_state
    // keeps the change.
    void mark_changed();
    // Forgets every snapshot.
    void clear_states();

    std::size_t state_count() const { return m_states.size(); }
    // The bytes of snapshot `index` (oldest 0); empty past the last.
    std::string state_bytes(std::size_t index) const;
    // The index of the snapshot at the cursor; state_count() past the last.
    std::size_t cursor_index() const;
    // Whether the cursor is on a snapshot (the document equals it).
    bool on_state() const { return m_cursor != m_states.end(); }

private:
    using State = RefsPtr<io::MemBuf>;

    void drop_after_cursor();
    void load_cursor();

    std::list<State> m_states;
    std::list<State>::iterator m_cursor;
};

}  // namespace tovik
