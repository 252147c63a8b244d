/*
 * Ties object streams to the files beneath them and decides when a saved file becomes visible
 * under its real name. Opening closes what was open, restarts the stream state, opens the buffer
 * and then handles the header unless the stream is headerless. A truncating OFStream writes to a
 * temporary file, and its open, close and destructor all go through finish, which renames or
 * removes that file according to the stream's state. IArcStream instead owns a buffer that it gets
 * from ArcFormatsManager.
 */
#include "tovik/file_stream.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/save_fault.h"
#include "tovik/directory.h"
#include "tovik/file.h"
#include "tovik/log.h"
#include "tovik/profiler.h"

namespace tovik::io {

namespace {

// "Failed to open file" with the path as the subject and the file's own
// description of the cause behind it.
void fail_open(Stream& stream, const std::string& path, const ErrorInfo* cause) {
    // Stands in when the buffer recorded no cause, so the report has a description either way.
    const TextualErrorInfo fallback("Failed to open file");
    const ErrorInfo info(path.c_str(), cause ? cause : &fallback);
    stream.setstate(Stream::failbit, &info);
}

// Opens the file buffer of a file stream; a failure fails the stream.
bool open_buffer(Stream& stream, FileBuf& buffer, const std::string& path, std::ios_base::openmode mode) {
    if (buffer.open(path, mode)) return true;
    fail_open(stream, path, buffer.error_info());
    return false;
}

}  // namespace

// --- IFStream ----------------------------------------------------------------

IFStream::IFStream() { init(&m_file_buffer); }

IFStream::IFStream(const std::string& path, std::ios_base::openmode mode, std::uint32_t exception_mask)
    : IFStream() {
    open(path, mode, exception_mask);
}

void IFStream::open(const std::string& path, std::ios_base::openmode mode, std::uint32_t exception_mask) {
    if (m_file_buffer.is_open()) m_file_buffer.close();
    restart(exception_mask);
    if (!open_buffer(*this, m_file_buffer, path, mode | std::ios_base::binary | std::ios_base::in)) return;
    // The parameter hides the member function of the same name, hence this->.
    if (!(this->mode() & mode_headerless)) read_header();
}

void IFStream::close() {
    m_file_buffer.close();
    reset_identity();
}

// --- OFStream ----------------------------------------------------------------

namespace {

// Shared by open and finish so that both name the same file. A suffix keeps it in the target's
// folder, and so on one file system, which rename needs.
std::string temporary_path(const std::string& path) { return path + ".tmp"; }

}  // namespace

OFStream::OFStream() { init(&m_file_buffer); }

// The delegated constructor has completed by the time open runs, so an exception leaving open
// still runs the destructor, which finishes a file left open.
OFStream::OFStream(const std::string& path, std::ios_base::openmode mode, std::uint32_t exception_mask)
    : OFStream() {
    open(path, mode, exception_mask);
}

// No exception may leave a destructor, so a failure here does not reach the caller; close reports
// it through the stream state. A stream that is not good has its temporary file dropped.
OFStream::~OFStream() {
    try {
        if (m_file_buffer.is_open()) finish(good());
    } catch (...) {
    }
}

// With an empty m_target the file was written in place and `keep` has no effect. Dropping a file
// on request is not a failure: finish(false) still gives true when the buffer closed properly.
bool OFStream::finish(bool keep) {
    // Closing comes first because it writes out pending data; its result decides whether the new
    // file is complete enough to replace the old one.
    bool ok = m_file_buffer.close() != nullptr;
    if (!m_target.empty()) {
        const std::string temporary = temporary_path(m_target);
        if (ok && keep) {
            // rename is called directly, so both names are resolved here first. It replaces an
            // existing target in one step, so the old file stays until the new one takes its name.
            const std::string from = platform::resolve_path(temporary);
            const std::string to = platform::resolve_path(m_target);
            platform::save_fault_point(from, to);
            if (::rename(from.c_str(), to.c_str()) != 0) {
                const SystemErrorInfo cause(0);
                io_error_channel().begin() << "'" << m_target << "' could not be replaced: " << cause << std::endl;
                ok = false;
            }
        }
        if (!ok || !keep) File::remove(temporary.c_str());
        m_target.clear();
    }
    return ok;
}

void OFStream::open(const std::string& path, std::ios_base::openmode mode, std::uint32_t exception_mask) {
    // good() is read before restart, so the earlier file is kept or dropped by its own state.
    if (m_file_buffer.is_open()) finish(good());
    restart(exception_mask);
    mode |= std::ios_base::binary | std::ios_base::out;
    // Output alone truncates, as the platform's stream library has it.
    const bool replacing = !(mode & (std::ios_base::in | std::ios_base::app));
    // Plain out becomes out|trunc and goes through the temporary file; in|out|trunc and out|app
    // open the target directly.
    if (replacing) mode |= std::ios_base::trunc;
    if (!replacing) {
        if (!open_buffer(*this, m_file_buffer, path, mode)) return;
    } else {
        if (!m_file_buffer.open(temporary_path(path), mode, path)) {
            // The error names the path the caller asked for, not the temporary one.
            fail_open(*this, path, m_file_buffer.error_info());
            return;
        }
        // Set once the temporary file is open, so a failed open leaves finish nothing to replace.
        // It precedes the header, so a failure while writing that can still drop the file.
        m_target = path;
    }
    if (!(this->mode() & mode_headerless)) write_header();
}

void OFStream::close() {
    // Taken before finish closes the buffer: closing a stream that was not open is no error.
    const bool was_open = m_file_buffer.is_open();
    const bool complete = finish(good());
    reset_identity();
    if (was_open && !complete) {
        const TextualErrorInfo info("Failed to write the end of the file");
        setstate(eofbit | failbit, &info);
    }
}

void open_creating_directories(OFStream& out, const std::string& path, std::ios_base::openmode mode,
                               std::uint32_t exception_mask) {
    if (!create_directories_for_file(path)) return;
    out.open(path, mode, exception_mask);
}

// --- archive streams ---------------------------------------------------------

ArcFormatsManager& ArcFormatsManager::instance() {
    static ArcFormatsManager manager;
    return manager;
}

std::unique_ptr<StreamBufEx> ArcFormatsManager::open(const std::string& path) {
    ProfileScope scope("ArcFormatsManager::open", false, true);
    auto buffer = std::make_unique<FileBuf>();
    if (!buffer->open(path, std::ios_base::in | std::ios_base::binary)) return nullptr;
    return buffer;
}

IArcStream::IArcStream() { init(nullptr); }

void IArcStream::open(const std::string& path, std::ios_base::openmode, std::uint32_t exception_mask) {
    std::unique_ptr<StreamBufEx> buffer = ArcFormatsManager::instance().open(path);
    // The stream lets go of the old buffer before the assignment below destroys it; otherwise it
    // would point to a dead object.
    set_buffer(nullptr, nullptr);
    m_arc_buffer = std::move(buffer);
    set_buffer(m_arc_buffer.get(), m_arc_buffer.get());
    reset_identity();
    clear_state();
    // This tests the mask from before this call; the new one is set further down. The setstate
    // call adds no bits and passes the path along with those already set.
    if (rdstate() & exceptions()) {
        const TextualErrorInfo info("i/o error", path.c_str());
        setstate(0, &info);
    }
    exceptions(exception_mask);
    auto* file = dynamic_cast<BasicFileBuf*>(m_arc_buffer.get());
    if (file && !file->is_open()) {
        fail_open(*this, path, file->error_info());
        return;
    }
    if (!(mode() & mode_headerless)) read_header();
}

}  // namespace tovik::io
