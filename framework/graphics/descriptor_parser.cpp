/*
 * Turns descriptor text into trees of values and hands each command to the subclass. parse_file
 * gathers characters into command_text up to an unquoted semicolon, parse_command_text splits that
 * text into a list, and run_command then uses the resolve and to_* helpers to swap define names
 * for their values. A list owns its elements and the parser owns the values in defines, so a value
 * is cloned before it passes from a define into a list. Failure travels upwards as false,
 * sometimes without a message, and the first failed command ends the file.
 */
#include "framework/graphics/descriptor_parser.h"

#include <algorithm>
#include <cstdint>

#include "framework/foundation/pak_interface.h"
#include "framework/foundation/string_utils.h"

namespace Kiln {

// Copies deeply: both lists delete their elements, so they must never hold the same pointer.
ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(true) {
    elements.reserve(other.elements.size());
    for (const DataElement* element : other.elements) elements.push_back(element->clone());
}

ListDataElement::~ListDataElement() {
    for (DataElement* element : elements) delete element;
}

void ListDataElement::assign(const ListDataElement& other) {
    // Assigning a list to itself must stop here, because the elements would be deleted before they
    // could be cloned. For the same reason `other` must not be nested inside this list.
    if (&other == this) return;
    for (DataElement* element : elements) delete element;
    elements.clear();
    for (const DataElement* element : other.elements) elements.push_back(element->clone());
}

DescParserW::~DescParserW() {
    for (auto& [name, value] : defines) delete value;
}

// Always answers false, so that a failing method can report and return in one statement.
bool DescParserW::on_error(const std::wstring& message) {
    error_text = message;
    return false;
}

// The result still belongs to defines and dies when the name is bound again; clone it to keep it
// longer.
DataElement* DescParserW::lookup_define(const std::wstring& name) {
    auto at = defines.find(wstring_to_upper(name));
    return at == defines.end() ? nullptr : at->second;
}

namespace {

// The file's characters, in the encoding its first two bytes announce.
class DescriptorReader {
public:
    // Without a mark the reader goes back to the start, because the bytes just read are text. This
    // also covers a file shorter than two bytes. With a mark it stays behind the mark.
    explicit DescriptorReader(ArchiveFileHandle* file) : m_file(file) {
        unsigned char bom[2] = {0, 0};
        if (pak_read(bom, 1, 2, file) == 2) {
            if (bom[0] == 0xFF && bom[1] == 0xFE) m_mode = Mode::Utf16Le;
            if (bom[0] == 0xFE && bom[1] == 0xFF) m_mode = Mode::Utf16Be;
        }
        if (m_mode == Mode::Bytes) pak_seek(file, 0, SEEK_SET);
    }

    // The next character, or -1 at the end of the file.
    long next() {
        if (m_mode == Mode::Bytes) {
            const int c = pak_get_char(m_file);
            return c < 0 ? -1 : long(c & 0xFF);
        }
        std::uint16_t unit = pak_get_wide_char(m_file);
        // The unit 0xFFFF stands for the end of the file, so it cannot occur as a character. It
        // reads the same in both byte orders, which lets the test come before the swap.
        if (unit == 0xFFFF) return -1;
        // The bytes 00 41 arrive as 0x4100 and become 0x0041.
        if (m_mode == Mode::Utf16Be) unit = std::uint16_t((unit >> 8) | (unit << 8));
        return unit;
    }

private:
    enum class Mode { Bytes, Utf16Le, Utf16Be };
    ArchiveFileHandle* m_file;
    Mode m_mode = Mode::Bytes;
};

// A carriage return is not listed because parse_file drops it; in text given straight to
// parse_command_text it counts as an ordinary character.
bool is_separator(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L','; }

}  // namespace

bool DescParserW::parse_file(const std::string& path) {
    error_text.clear();
    command_line = 0;
    int line = 0;
    ArchiveFileHandle* file = pak_open_file(path, "rb");
    // A file that cannot be opened gives false with error_text left empty, which tells it apart
    // from a failed command that stored a message.
    if (!file) return false;
    DescriptorReader reader(file);

    bool ok = true;
    bool at_end = false;
    // Each pass gathers and runs one command. The quote and comment states start afresh, so
    // nothing carries over a semicolon.
    while (!at_end) {
        bool line_start = true;
        bool single_quotes = false;
        bool double_quotes = false;
        bool backslash_held = false;
        bool comment = false;
        auto append = [&](wchar_t c) {
            // `line` counts the newlines read so far, so the first character of a command lies on
            // line + 1. Error messages use this number even when the command runs over several
            // lines.
            if (command_text.empty()) command_line = line + 1;
            command_text += c;
        };
        for (;;) {
            const long read = reader.next();
            if (read < 0) {
                at_end = true;
                break;
            }
            const wchar_t c = wchar_t(read);
            if (c == L'\r') continue;
            if (c == L'\n') ++line;
            if (line_start) {
                // Indentation and blank lines are skipped before the quote state is looked at, so
                // they also vanish from quoted text that spans lines.
                if (c == L' ' || c == L'\t' || c == L'\n') continue;
                line_start = false;
                if (c == L'#') comment = true;
            }
            if (c == L'\n') {
                line_start = true;
                // The newline of a comment line goes with the comment. Any other newline is kept,
                // because it separates arguments when the command is split.
                if (comment)
                    comment = false;
                else
                    append(c);
                continue;
            }
            if (comment) continue;
            if (backslash_held) {
                backslash_held = false;
                append(L'\\');
                append(c);
                continue;
            }
            const bool quoted = single_quotes || double_quotes;
            // The character after a backslash inside quotes must not close the quotes or end the
            // command. Both characters are passed on, since split_nested does the unescaping.
            // Outside quotes a backslash does not shield a semicolon.
            if (c == L'\\' && quoted) {
                backslash_held = true;
                continue;
            }
            if (c == L'\'' && !double_quotes) {
                single_quotes = !single_quotes;
            } else if (c == L'"' && !single_quotes) {
                double_quotes = !double_quotes;
            } else if (c == L';' && !quoted) {
                break;
            }
            append(c);
        }
        // Text left at the end of the file runs as a command even without its semicolon, while an
        // empty command, as in ";;", is skipped.
        if (!command_text.empty()) {
            if (!parse_command_text(command_text)) {
                ok = false;
                break;
            }
            command_text.clear();
        }
        if (!at_end && pak_at_end(file)) at_end = true;
    }
    // command_text and command_line stay set while a command runs so that on_error can quote them.
    // They are cleared on failure too, or a later error would be blamed on this command.
    command_text.clear();
    command_line = 0;
    pak_close_file(file);
    return ok;
}

bool DescParserW::parse_command_text(const std::wstring& text) {
    ListDataElement command;
    if (!split_into_list(text, command, false)) return false;
    // Text made up of separators alone yields no elements and counts as success.
    if (command.elements.empty()) return true;
    if (command.elements[0]->is_list) return on_error(L"Missing Command");
    return run_command(command);
}

bool DescParserW::split_into_list(const std::wstring& text, ListDataElement& list, bool in_parentheses,
                                  std::size_t* position) {
    std::size_t start = 0;
    std::size_t& at = position ? *position : start;
    return split_nested(text, list, in_parentheses, at, 0);
}

// All levels advance the same `position`: a nested call returns with it just past its ")", and the
// caller goes on from there. "Define A (1, 2)" becomes the values Define and A followed by a list
// of 1 and 2.
bool DescParserW::split_nested(const std::wstring& text, ListDataElement& list, bool in_parentheses,
                               std::size_t& position, int depth) {
    bool single_quotes = false;
    bool double_quotes = false;
    bool escape = false;
    SingleDataElementW* current = nullptr;
    auto add = [&](wchar_t c) {
        // An element is made with its first character, so a run of separators such as ", ,"
        // creates no empty values.
        if (!current) {
            current = new SingleDataElementW;
            list.append(current);
        }
        current->text += c;
    };
    while (position < text.size()) {
        const wchar_t c = text[position++];
        if (escape) {
            escape = false;
            // An escaped character loses its special meaning and its backslash, whether or not it
            // is quoted.
            add(c);
        } else if (c == L'\\') {
            escape = true;
        } else if (c == L'\'' && !double_quotes) {
            single_quotes = !single_quotes;
            add(c);
        } else if (c == L'"' && !single_quotes) {
            double_quotes = !double_quotes;
            add(c);
        } else if (single_quotes || double_quotes) {
            add(c);
        } else if (c == L')') {
            if (in_parentheses) return true;
            return on_error(L"Unexpected List End");
        } else if (c == L'(') {
            // A list must be set apart from the text before it: "a (1)" is accepted and "a(1)" is
            // refused.
            if (current) return on_error(L"Unexpected List Start");
            // The command itself is depth 0, so 64 open lists are accepted and the 65th is refused
            // before the recursion goes deeper.
            if (depth >= max_list_depth) return on_error(L"List Nesting Too Deep");
            auto* nested = new ListDataElement;
            // The list is attached before it is filled, so a failure further down leaves it with
            // an owner that deletes it.
            list.append(nested);
            if (!split_nested(text, *nested, true, position, depth + 1)) return false;
            current = nullptr;
        } else if (is_separator(c)) {
            current = nullptr;
        } else {
            add(c);
        }
    }
    if (single_quotes) return on_error(L"Unterminated Single Quotes");
    if (double_quotes) return on_error(L"Unterminated Double Quotes");
    if (in_parentheses) return on_error(L"Unterminated List");
    return true;
}

std::wstring DescParserW::strip_quotes(const std::wstring& text) {
    // Only the kind of quote that opens the text is removed: 'it''s' and "it's" both give it's.
    if (text.empty() || (text[0] != L'\'' && text[0] != L'"')) return text;
    const wchar_t quote = text[0];
    std::wstring result;
    wchar_t previous = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c != quote || (i > 0 && previous == quote)) result += c;
        // In a run of quotes only the first is dropped: each later one sees a
        // quote before it.
        previous = c;
    }
    return result;
}

namespace {
std::wstring dereference_message(const std::wstring& name) { return L"Unable to Dereference \"" + name + L"\""; }
}  // namespace

namespace {
// How deeply lists nest in the value (0 for a single value).
int nesting_of(const DataElement& value) {
    // The list (1, (2, 3)) has a nesting of 2, and an empty list has 1.
    if (!value.is_list) return 0;
    int deepest = 0;
    for (const DataElement* element : static_cast<const ListDataElement&>(value).elements)
        deepest = std::max(deepest, nesting_of(*element));
    return deepest + 1;
}
}  // namespace

bool DescParserW::resolve_list(const ListDataElement& source, ListDataElement& out) {
    // `out` is itself the first level, hence the starting depth of 1.
    return resolve_nested(source, out, 1);
}

bool DescParserW::resolve_nested(const ListDataElement& source, ListDataElement& out, int depth) {
    for (const DataElement* element : source.elements) {
        if (element->is_list) {
            auto* nested = new ListDataElement;
            out.append(nested);
            if (!resolve_nested(static_cast<const ListDataElement&>(*element), *nested, depth + 1)) return false;
            continue;
        }
        const std::wstring& text = static_cast<const SingleDataElementW*>(element)->text;
        if (text.empty()) continue;
        if (text[0] == L'\'' || text[0] == L'"') {
            out.append(new SingleDataElementW(strip_quotes(text)));
        } else if (is_literal_text(text)) {
            out.append(new SingleDataElementW(text));
        } else {
            auto at = defines.find(wstring_to_upper(text));
            if (at == defines.end()) return on_error(dereference_message(text));
            // Defines built from defines could otherwise nest one level more
            // with every command.
            if (depth + nesting_of(*at->second) > max_list_depth) return on_error(L"List Nesting Too Deep");
            // The copy stays valid when the define is later replaced.
            out.append(at->second->clone());
        }
    }
    return true;
}

bool DescParserW::resolve_list_or_define(const DataElement& value, ListDataElement& out) {
    if (value.is_list) return resolve_list(static_cast<const ListDataElement&>(value), out);
    const DataElement* bound = lookup_define(static_cast<const SingleDataElementW&>(value).text);
    // No message is stored here; the false answer leaves the reporting to the caller.
    if (!bound || !bound->is_list) return false;
    out.assign(static_cast<const ListDataElement&>(*bound));
    return true;
}

// A name without a define is no error here: it is taken as its own text, so a plain word works
// unquoted. to_text_list, by contrast, refuses an unknown name.
bool DescParserW::to_text(const DataElement& value, std::wstring& out) {
    out.clear();
    if (value.is_list) return false;
    const std::wstring& text = static_cast<const SingleDataElementW&>(value).text;
    const DataElement* bound = lookup_define(text);
    if (bound) {
        if (bound->is_list) return false;
        // A single value may be bound with its quotes still on, so they are removed at this point.
        out = strip_quotes(static_cast<const SingleDataElementW*>(bound)->text);
    } else {
        out = strip_quotes(text);
    }
    return true;
}

bool DescParserW::to_text_list(const DataElement& value, std::vector<std::wstring>& out) {
    out.clear();
    ListDataElement resolved;
    // Points at the local copy or straight at the define's list, which saves copying the latter.
    const ListDataElement* items = &resolved;
    if (value.is_list) {
        if (!resolve_list(static_cast<const ListDataElement&>(value), resolved)) return false;
    } else {
        const std::wstring& text = static_cast<const SingleDataElementW&>(value).text;
        const DataElement* bound = lookup_define(text);
        if (!bound) return on_error(dereference_message(text));
        if (!bound->is_list) return false;
        items = static_cast<const ListDataElement*>(bound);
    }
    for (const DataElement* item : items->elements) {
        // The result must be flat; one nested list empties `out` and fails the whole call.
        if (item->is_list) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<const SingleDataElementW*>(item)->text);
    }
    return true;
}

namespace {
// Converts every text of the list in order; false at the first that is not
// a number.
template <typename Number, typename Convert>
bool convert_texts(const std::vector<std::wstring>& texts, std::vector<Number>& out, Convert convert) {
    for (const std::wstring& text : texts) {
        Number number{};
        // Numbers converted before the bad one stay in `out`, so callers must test the result
        // before using them.
        if (!convert(text, number)) return false;
        out.push_back(number);
    }
    return true;
}
}  // namespace

bool DescParserW::to_int_list(const DataElement& value, std::vector<int>& out) {
    out.clear();
    std::vector<std::wstring> texts;
    return to_text_list(value, texts) &&
           convert_texts(texts, out, [](const std::wstring& t, int& n) { return wstring_to_int(t, n); });
}

bool DescParserW::to_double_list(const DataElement& value, std::vector<double>& out) {
    out.clear();
    std::vector<std::wstring> texts;
    return to_text_list(value, texts) &&
           convert_texts(texts, out, [](const std::wstring& t, double& n) { return wstring_to_double(t, n); });
}

// Texts are written as stored, without adding quotes: a list of 1 and (2, 3) gives "(1, (2, 3))".
std::wstring DescParserW::value_to_text(const DataElement& value) {
    if (!value.is_list) return static_cast<const SingleDataElementW&>(value).text;
    std::wstring text = L"(";
    const auto& elements = static_cast<const ListDataElement&>(value).elements;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) text += L", ";
        text += value_to_text(*elements[i]);
    }
    return text + L")";
}

bool DescParserW::is_literal_text(const std::wstring& text) {
    if (text.empty()) return false;
    const wchar_t c = text[0];
    // The first character alone decides, so "1abc" is literal too and fails only if a number is
    // asked for.
    return (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'\'' || c == L'"';
}

}  // namespace Kiln
