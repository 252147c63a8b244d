#include "tovik/file_stream.h"

#include "tovik/directory.h"
#include "tovik/profiler.h"

namespace tovik::io {

namespace {

// "Failed to open file" with the path as the subject and the file's own
// description of the cause behind it.
void fail_open(Stream& stream, const std::string& path, const ErrorInfo* cause) {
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
    if (!(this->mode() & mode_headerless)) read_header();
}

void IFStream::close() {
    m_file_buffer.close();
    reset_identity();
}

// --- OFStream ----------------------------------------------------------------

OFStream::OFStream() { init(&m_file_buffer); }

OFStream::OFStream(const std::string& path, std::ios_base::openmode mode, std::uint32_t exception_mask)
    : OFStream() {
    open(path, mode, exception_mask);
}

void OFStream::open(const std::string& path, std::ios_base::openmode mode, std::uint32_t exception_mask) {
    if (m_file_buffer.is_open()) m_file_buffer.close();
    restart(exception_mask);
    if (!open_buffer(*this, m_file_buffer, path, mode | std::ios_base::binary | std::ios_base::out)) return;
    if (!(this->mode() & mode_headerless)) write_header();
}

void OFStream::close() {
    const bool was_open = m_file_buffer.is_open();
    const bool closed = m_file_buffer.close() != nullptr;
    reset_identity();
    if (was_open && !closed) {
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
    set_buffer(nullptr, nullptr);
    m_arc_buffer = std::move(buffer);
    set_buffer(m_arc_buffer.get(), m_arc_buffer.get());
    reset_identity();
    clear_state();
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
