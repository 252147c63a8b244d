/*
 * Implements two kinds of std::streambuf: one moves bytes between a file and a single buffer, the
 * other keeps them in a growing heap block. The file side shares its buffer between reading and
 * writing, so once a transfer has fixed the direction, the other is refused until a repositioning
 * seek or a close resets the areas. A short write sets an error mode that blocks transfers until
 * such a reset. The memory side keeps separate get and put positions over one block, and reading
 * catches up with writing when underflow extends the get area.
 */
#include "tovik/stream_buf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

namespace tovik::io {

using traits = std::char_traits<char>;

// --- BasicFileBuf -------------------------------------------------------------

std::size_t BasicFileBuf::default_buffer_size() {
    static const std::size_t size = [] {
        std::size_t page = platform::page_size();
        if (page == 0) page = 4096;
        // Integer division rounds up: a 4096-byte page gives 4096, a 16384-byte page gives 16384.
        return (4096 + page - 1) / page * page;
    }();
    return size;
}

BasicFileBuf::~BasicFileBuf() {
    try {
        close();
    } catch (...) {
    }
    // Only the block that ensure_buffer allocates is owned; a buffer given to setbuf and the
    // one-byte m_one are not.
    if (m_buffer_owned) delete[] m_buffer;
}

void BasicFileBuf::attach_file(AbstractFile* file, std::string name) {
    m_file = file;
    m_name = std::move(name);
    reset_areas();
}

// Drops unread and pending bytes without writing them, so callers flush first. Clearing the modes
// also ends error mode and lets the next transfer go in either direction. The buffer itself is
// kept.
void BasicFileBuf::reset_areas() {
    m_input_mode = m_output_mode = m_error_mode = m_put_back_mode = false;
    m_saved_eback = m_saved_gptr = m_saved_egptr = nullptr;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
}

bool BasicFileBuf::ensure_buffer() {
    // From here on setbuf changes nothing, even after the file is closed and another opened.
    m_started = true;
    if (m_buffer) return true;
    if (m_unbuffered) {
        m_buffer = &m_one;
        m_buffer_size = 1;
        return true;
    }
    m_buffer_size = default_buffer_size();
    m_buffer = new char[m_buffer_size];
    m_buffer_owned = true;
    return true;
}

void BasicFileBuf::leave_put_back() {
    if (!m_put_back_mode) return;
    m_put_back_mode = false;
    setg(m_saved_eback, m_saved_gptr, m_saved_egptr);
}

// Gives the extra file bytes to count for line feeds in text mode, one for each; tell() adds this
// to the buffered length.
std::int64_t BasicFileBuf::line_feeds(const char* begin, const char* end) const {
    if (binary() || !begin || begin >= end) return 0;
    return std::count(begin, end, '\n');
}

BasicFileBuf::int_type BasicFileBuf::underflow() {
    if (m_put_back_mode) {
        leave_put_back();
        // The area set aside by pbackfail may still hold unread bytes, and these come before a new
        // read from the file.
        if (gptr() && gptr() < egptr()) return traits::to_int_type(*gptr());
    }
    if (gptr() && gptr() < egptr()) return traits::to_int_type(*gptr());
    if (!is_open() || !(m_file->mode() & std::ios_base::in) || m_output_mode || m_error_mode) return traits::eof();
    ensure_buffer();
    m_input_mode = true;
    const std::size_t n = m_file->read(m_buffer, m_buffer_size);
    if (n == 0) {
        // The empty get area makes the next read come back here and ask the file again. Input mode
        // stays on, so writing still needs a seek first.
        setg(m_buffer, m_buffer, m_buffer);
        return traits::eof();
    }
    setg(m_buffer, m_buffer, m_buffer + n);
    return traits::to_int_type(*gptr());
}

bool BasicFileBuf::flush_output() {
    if (!m_output_mode || m_error_mode) return !m_error_mode;
    const std::ptrdiff_t pending = pptr() - pbase();
    if (pending > 0) {
        const std::size_t wrote = m_file->write(pbase(), static_cast<std::size_t>(pending));
        if (wrote != static_cast<std::size_t>(pending)) {
            // What did not reach the file is lost; nothing more is taken
            // until the buffer is repositioned or closed.
            m_error_mode = true;
            setp(nullptr, nullptr);
            return false;
        }
    }
    // Rewinds the put area to the whole buffer; output mode stays on.
    setp(m_buffer, m_buffer + m_buffer_size);
    return true;
}

BasicFileBuf::int_type BasicFileBuf::overflow(int_type c) {
    if (!is_open() || !(m_file->mode() & (std::ios_base::out | std::ios_base::app)) || m_input_mode ||
        m_error_mode)
        return traits::eof();
    ensure_buffer();
    // The first put only sets up the area. Later calls arrive with it full and must write it out
    // before there is room for c.
    if (!m_output_mode) {
        m_output_mode = true;
        setp(m_buffer, m_buffer + m_buffer_size);
    } else if (pptr() == epptr() && !flush_output()) {
        return traits::eof();
    }
    if (traits::eq_int_type(c, traits::eof())) return traits::not_eof(c);
    *pptr() = traits::to_char_type(c);
    pbump(1);
    return c;
}

// Steps back inside the get area when it can, changing the buffer but not the file. At the start
// of the area it switches to m_put_back, which is filled from its last byte down: the first byte
// goes to index 7, the eighth to index 0, and a ninth in a row fails.
BasicFileBuf::int_type BasicFileBuf::pbackfail(int_type c) {
    const bool any = traits::eq_int_type(c, traits::eof());
    if (m_output_mode || m_error_mode) return traits::eof();
    if (gptr() && eback() < gptr()) {
        gbump(-1);
        if (!any) *gptr() = traits::to_char_type(c);
        return traits::not_eof(c);
    }
    // With no character given and nothing before the get position, the byte to restore is unknown.
    if (any) return traits::eof();
    if (!m_put_back_mode) {
        m_saved_eback = eback();
        m_saved_gptr = gptr();
        m_saved_egptr = egptr();
        m_put_back_mode = true;
        char* last = m_put_back + sizeof m_put_back - 1;
        *last = traits::to_char_type(c);
        setg(last, last, last + 1);
        return c;
    }
    if (gptr() > m_put_back) {
        char* before = gptr() - 1;
        *before = traits::to_char_type(c);
        setg(before, before, egptr());
        return c;
    }
    return traits::eof();
}

// Only output is acted on; when reading, the bytes already buffered stay in place.
int BasicFileBuf::sync() {
    if (m_output_mode) return flush_output() ? 0 : -1;
    return m_error_mode ? -1 : 0;
}

std::int64_t BasicFileBuf::tell() {
    if (!is_open() || m_error_mode) return -1;
    const std::int64_t position = m_file->seek(0, 1);
    if (position < 0) return -1;
    // The library's files store written line feeds as they are, so pending
    // output counts byte for byte.
    if (m_output_mode) return position + (pptr() - pbase());
    std::int64_t ahead = 0;
    // Both the put-back bytes and the saved area are still unread. In binary mode, with the file
    // at 4096, 2 bytes put back and 10 saved, the result is 4084.
    if (m_put_back_mode) {
        ahead += (egptr() - gptr()) + line_feeds(gptr(), egptr());
        ahead += (m_saved_egptr - m_saved_gptr) + line_feeds(m_saved_gptr, m_saved_egptr);
    } else if (gptr()) {
        ahead += (egptr() - gptr()) + line_feeds(gptr(), egptr());
    }
    return position - ahead;
}

std::int64_t BasicFileBuf::bytes_left() {
    if (!is_open() || m_output_mode) return -1;
    const std::int64_t position = tell();
    const std::int64_t size = m_file->size();
    if (position < 0) return -1;
    return size > position ? size - position : 0;
}

std::streamsize BasicFileBuf::showmanyc() {
    if (!is_open() || m_output_mode || m_error_mode) return -1;
    // in_avail() asks only when the current get area is empty, so what remains is the area saved
    // by pbackfail. A result of 0 means unknown, not end of file.
    if (m_put_back_mode) return m_saved_egptr - m_saved_gptr;
    const std::int64_t size = m_file->size();
    const std::int64_t position = m_file->seek(0, 1);
    if (position >= 0 && size >= position) return size - position;
    return 0;
}

// A caller's buffer must outlive its use here, including the flush on close. A null pointer with
// size 0 selects unbuffered mode; other combinations are ignored. The result is this buffer in all
// cases.
std::streambuf* BasicFileBuf::setbuf(char_type* s, std::streamsize n) {
    if (m_started || m_error_mode) return this;
    if (s && n > 0) {
        if (m_buffer_owned) delete[] m_buffer;
        m_buffer = s;
        m_buffer_size = static_cast<std::size_t>(n);
        m_buffer_owned = false;
        m_unbuffered = false;
    } else if (!s && n == 0) {
        if (m_buffer_owned) delete[] m_buffer;
        m_buffer = nullptr;
        m_buffer_owned = false;
        m_unbuffered = true;
    }
    return this;
}

BasicFileBuf::pos_type BasicFileBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
    // A zero move from the current position is only a query: it neither flushes nor resets the
    // modes, so it does not allow a change between reading and writing.
    if (off == 0 && dir == std::ios_base::cur) return pos_type(off_type(tell()));
    if (!is_open()) return pos_type(off_type(-1));
    if (m_error_mode) {
        // This seek still fails, but it clears the error, so the next one can succeed.
        reset_areas();
        return pos_type(off_type(-1));
    }
    std::int64_t offset = off;
    int origin = dir == std::ios_base::beg ? 0 : dir == std::ios_base::end ? 2 : 1;
    if (origin == 1) {
        // Relative to the position the reader or writer sees, not to the
        // file's own position ahead of (or behind) the buffered bytes.
        const std::int64_t here = tell();
        if (here < 0) return pos_type(off_type(-1));
        // With the file at 4096 and 96 unread binary bytes, here is 4000, and an offset of 10
        // becomes the absolute target 4010.
        offset += here;
        origin = 0;
    }
    // The flush must come before the reset, which would discard the pending bytes.
    const bool flushed = flush_output();
    reset_areas();
    if (!flushed) return pos_type(off_type(-1));
    if (origin == 0 && offset < 0) return pos_type(off_type(-1));
    return pos_type(off_type(m_file->seek(offset, origin)));
}

BasicFileBuf::pos_type BasicFileBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

BasicFileBuf* BasicFileBuf::close() {
    if (!is_open()) {
        reset_areas();
        return nullptr;
    }
    bool ok = flush_output();
    // The file's close() stands first in the expression so that it runs even when the flush
    // failed.
    ok = m_file->close() && ok;
    reset_areas();
    return ok ? this : nullptr;
}

// --- FileBuf -----------------------------------------------------------------

FileBuf::FileBuf() { attach_file(&m_file, std::string()); }

FileBuf::FileBuf(const std::string& path, std::ios_base::openmode mode) : FileBuf() { open(path, mode); }

FileBuf::FileBuf(int handle, std::ios_base::openmode mode) : FileBuf() { m_file.attach(handle, mode); }

FileBuf::~FileBuf() {
    // The file goes before the base's destructor runs: close here.
    try {
        close();
    } catch (...) {
    }
    // The base destructor calls close() again; with a null file it only resets the areas and never
    // touches the destroyed m_file.
    attach_file(nullptr, std::string());
}

FileBuf* FileBuf::open(const std::string& path, std::ios_base::openmode mode) { return open(path, mode, path); }

FileBuf* FileBuf::open(const std::string& path, std::ios_base::openmode mode, const std::string& name) {
    if (is_open()) return nullptr;
    const bool opened = m_file.open(path, mode);
    // The name is set even when opening failed, so name() then gives the file that was tried.
    attach_file(&m_file, name);
    return opened ? this : nullptr;
}

// --- MemBuf ------------------------------------------------------------------

MemBuf::~MemBuf() { std::free(m_block); }

// m_high is brought up to date only in grow and seekpos, so bytes put since then show up only in
// the put pointer.
std::size_t MemBuf::written() const {
    const std::size_t put = pptr() ? static_cast<std::size_t>(pptr() - m_block) : 0;
    return std::max(m_high, put);
}

std::int64_t MemBuf::readable() const {
    if (!m_block) return 0;
    const char* get = gptr() ? gptr() : m_block;
    const char* end = std::max(egptr() ? egptr() : m_block, pptr() ? pptr() : m_block);
    return end > get ? end - get : 0;
}

void MemBuf::set_put(std::size_t position) {
    setp(m_block, m_block + m_size);
    // pbump takes an int: move in steps for very large blocks.
    while (position > 0) {
        const int step = static_cast<int>(std::min<std::size_t>(position, 1u << 30));
        pbump(step);
        position -= static_cast<std::size_t>(step);
    }
}

bool MemBuf::grow(std::size_t needed) {
    // Positions are taken as offsets before realloc, because the block may move and leave the old
    // pointers invalid.
    m_high = written();
    const std::size_t get = gptr() ? static_cast<std::size_t>(gptr() - m_block) : 0;
    const std::size_t get_end = egptr() ? static_cast<std::size_t>(egptr() - m_block) : 0;
    const std::size_t put = pptr() ? static_cast<std::size_t>(pptr() - m_block) : 0;
    // Capacity at least doubles, starting at 4096: 0, 4096, 8192 and so on.
    std::size_t size = std::max<std::size_t>(m_size * 2, 4096);
    while (size < needed) size *= 2;
    char* block = static_cast<char*>(std::realloc(m_block, size));
    if (!block) {
        // A failed realloc leaves the old block allocated. It is freed here and the buffer returns
        // to its empty state, losing its contents.
        std::free(m_block);
        m_block = nullptr;
        m_size = m_high = 0;
        setg(nullptr, nullptr, nullptr);
        setp(nullptr, nullptr);
        return false;
    }
    m_block = block;
    m_size = size;
    set_put(put);
    setg(m_block, m_block + get, m_block + std::max(get, get_end));
    return true;
}

MemBuf::int_type MemBuf::overflow(int_type c) {
    if (traits::eq_int_type(c, traits::eof())) return traits::not_eof(c);
    if (pptr() == epptr() && !grow(m_size + 1)) return traits::eof();
    *pptr() = traits::to_char_type(c);
    pbump(1);
    return c;
}

// Moves the end of the get area up to the put position, without copying. End of file is therefore
// not final: bytes put later are found by the next call.
MemBuf::int_type MemBuf::underflow() {
    if (!m_block) return traits::eof();
    char* get = gptr() ? gptr() : m_block;
    char* end = std::max(get, pptr() ? pptr() : m_block);
    if (egptr() && egptr() > end) end = egptr();
    setg(m_block, get, end);
    return get < end ? traits::to_int_type(*get) : traits::eof();
}

MemBuf::pos_type MemBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    const off_type target = off_type(pos);
    // Must be recorded before set_put moves the put position back: after 100 bytes and a seek to
    // 20, written() still gives 100.
    m_high = written();
    // Only positions inside what was written are reachable.
    if (target < 0 || static_cast<std::size_t>(target) > m_high) return pos_type(off_type(-1));
    const std::size_t at = static_cast<std::size_t>(target);
    if (which & std::ios_base::out) set_put(at);
    if (which & std::ios_base::in) {
        const std::size_t put = pptr() ? static_cast<std::size_t>(pptr() - m_block) : 0;
        const std::size_t get_end = egptr() ? static_cast<std::size_t>(egptr() - m_block) : 0;
        setg(m_block, m_block + at, m_block + std::max({at, put, get_end}));
    }
    return pos_type(target);
}

MemBuf::pos_type MemBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        // When both directions are asked for, the get position is the base, and seekpos then moves
        // both positions to the target.
        if (which & std::ios_base::in)
            base = gptr() ? gptr() - m_block : 0;
        else
            base = pptr() ? pptr() - m_block : 0;
    } else if (dir == std::ios_base::end) {
        // The end is the furthest byte written, not the capacity: with 100 written, an offset of
        // -10 leads to 90.
        base = static_cast<off_type>(written());
    }
    return seekpos(pos_type(base + off), which);
}

// A null buffer fails both casts and gives -1, like a buffer of another type.
std::int64_t bytes_left(std::streambuf* buffer) {
    if (auto* extended = dynamic_cast<StreamBufEx*>(buffer)) return extended->bytes_left();
    if (auto* memory = dynamic_cast<MemBuf*>(buffer)) return memory->readable();
    return -1;
}

}  // namespace tovik::io
