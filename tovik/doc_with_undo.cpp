/*
 * Undo and redo move a cursor along a list of serialized snapshots and rebuild the document from
 * the one it lands on. save_state appends through the derived class's save, and load_cursor feeds
 * the bytes back to its load. The list and the cursor are the shared state, so code that removes
 * snapshots must keep the cursor valid.
 */
#include "tovik/doc_with_undo.h"

#include <iterator>

#include "tovik/log.h"
#include "tovik/stream.h"

namespace tovik {

namespace {

LogChannel& undo_channel() {
    static LogChannel channel("UndoBug", log_info);
    return channel;
}

void log_undo(const char* text) { undo_channel().begin() << text << std::endl; }

}  // namespace

DocWithUndo::DocWithUndo() : m_cursor(m_states.end()) {}

DocWithUndo::~DocWithUndo() = default;

void DocWithUndo::drop_after_cursor() {
    if (m_cursor == m_states.end()) return;
    m_states.erase(std::next(m_cursor), m_states.end());
    m_cursor = m_states.end();
}

void DocWithUndo::save_state() {
    log_undo("DocWithUndo::save_state()");
    if (m_cursor != m_states.end()) {
        drop_after_cursor();
    } else {
        State state(new io::MemBuf);
        io::OStream out(state.get());
        save(out);
        m_states.push_back(std::move(state));
    }
    // Both branches leave the cursor at the end, so dropping the oldest snapshot cannot invalidate
    // it.
    if (m_states.size() > max_states) m_states.pop_front();
}

void DocWithUndo::load_cursor() {
    io::MemBuf& buffer = **m_cursor;
    // A buffer may be loaded many times as the cursor passes back and forth, so reading restarts
    // at byte 0.
    buffer.pubseekpos(0, std::ios_base::in);
    io::IStream in(&buffer);
    load(in);
}

void DocWithUndo::undo_state() {
    log_undo("DocWithUndo::undo_state()");
    if (m_cursor == m_states.end()) {
        // With snapshots A, B and a newer document C, C is appended, the cursor goes onto it and
        // then back to B, and a redo finds C again.
        save_state();
        m_cursor = std::prev(m_states.end());
    }
    if (m_cursor == m_states.begin()) return;
    --m_cursor;
    load_cursor();
}

void DocWithUndo::redo_state() {
    if (!can_redo()) return;
    ++m_cursor;
    load_cursor();
}

bool DocWithUndo::can_undo() const { return !m_states.empty() && m_cursor != m_states.begin(); }

bool DocWithUndo::can_redo() const { return m_cursor != m_states.end() && std::next(m_cursor) != m_states.end(); }

void DocWithUndo::mark_changed() { drop_after_cursor(); }

std::string DocWithUndo::state_bytes(std::size_t index) const {
    if (index >= m_states.size()) return {};
    const io::MemBuf& buffer = **std::next(m_states.begin(), static_cast<std::ptrdiff_t>(index));
    return std::string(buffer.data(), buffer.written());
}

std::size_t DocWithUndo::cursor_index() const {
    return static_cast<std::size_t>(std::distance(m_states.begin(), std::list<State>::const_iterator(m_cursor)));
}

void DocWithUndo::clear_states() {
    m_states.clear();
    m_cursor = m_states.end();
}

}  // namespace tovik
