// The error box: the text of a failure followed by the last lines of the log
// file, shown topmost with an error icon. The program's entry routine shows
// it once for an exception that reached the top; the assertion dialog
// (assertion.h) shows its questions through it.
#pragma once

#include <exception>
#include <string>

namespace t {

// Button sets of report_error.
enum : int {
    error_box_ok = 0,                   // any value but the two below
    error_box_retry_cancel = 3,
    error_box_abort_retry_ignore = 7,  // Retry is the default button
};

// Answers of report_error.
enum : int {
    error_box_answer_ok = 0,
    error_box_answer_abort_or_cancel = 1,
    error_box_answer_retry = 2,
    error_box_answer_ignore = 4,
};

// Shows `text` (may be null), a blank line, the recent log entries and
// `extra` (may be null) in a box titled `caption`, owned by `owner` (may be
// null). Never throws: a failure inside is logged and answers 1.
int report_error(const char* text, const char* caption, int buttons, void* owner, const char* extra);

}  // namespace t

namespace tovik {

// report_error with the exception's message as text and its run-time type
// name as caption.
int report_error_for_exception(const std::exception& e, int buttons = t::error_box_ok, void* owner = nullptr,
                               const char* extra = nullptr);

// The text report_error shows. The section of recent log entries is there
// once the unnamed info channel has obtained its log stream (with its first
// message that passed).
std::string error_box_text(const char* text, const char* extra);

// The last lines of a log file as the box shows them: of the file's last 9
// lines, those that are not empty, each cut to 258 bytes and followed by a
// line feed. The log's UTF-8 becomes narrow text as the system's paths do
// (platform::narrow_path), so the box shows it as the log did. Nothing when
// the file cannot be read.
std::string recent_log_lines(const std::string& path);

}  // namespace tovik
