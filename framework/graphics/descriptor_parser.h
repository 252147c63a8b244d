// The reader of descriptor files: text files of commands separated by ";",
// each a name followed by arguments, where an argument is a single value or a
// parenthesised list of values, lists nest, and names bound by a define stand
// for values. A subclass supplies run_command (the meaning of the commands)
// and may override on_error (how errors reach the user).
//
// Files are read through the archive layer; one starting with FF FE or FE FF
// is UTF-16 (little or big endian), any other is read byte by byte with the
// byte value as the character code.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kiln {

class DataElement {
public:
    explicit DataElement(bool list) : is_list(list) {}
    virtual ~DataElement() = default;
    virtual DataElement* clone() const = 0;

    bool is_list;
};

class SingleDataElementW : public DataElement {
public:
    SingleDataElementW() : DataElement(false) {}
    explicit SingleDataElementW(std::wstring value) : DataElement(false), text(std::move(value)) {}
    SingleDataElementW(const SingleDataElementW& other) = default;
    DataElement* clone() const override { return new SingleDataElementW(*this); }

    // As written in the command, quote characters included.
    std::wstring text;
};

class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}
    ListDataElement(const ListDataElement& other);
    ListDataElement& operator=(const ListDataElement&) = delete;
    ~ListDataElement() override;
    DataElement* clone() const override { return new ListDataElement(*this); }

    // Deletes this list's elements, then appends clones of the other's.
    void assign(const ListDataElement& other);
    void append(DataElement* element) { elements.push_back(element); }

    // Owned.
    std::vector<DataElement*> elements;
};

class DescParserW {
public:
    // Lists nested deeper than this, written out or built from defines, are
    // refused ("List Nesting Too Deep"), so that a hostile file cannot
    // exhaust the stack.
    static constexpr int max_list_depth = 64;

    DescParserW() = default;
    DescParserW(const DescParserW&) = delete;
    DescParserW& operator=(const DescParserW&) = delete;
    virtual ~DescParserW();

    // Reports an error: stores the message and returns false.
    virtual bool on_error(const std::wstring& message);
    // The value bound to the name (compared without case), or null.
    virtual DataElement* lookup_define(const std::wstring& name);
    // Handles one command: element 0 is its name. False stops the file.
    virtual bool run_command(ListDataElement& command) = 0;

    // True when the file was opened and every command succeeded.
    bool parse_file(const std::string& path);
    // Splits one command and runs it.
    bool parse_command_text(const std::wstring& text);
    // Splits `text` from `*position` (0 when none is given) into `list`.
    bool split_into_list(const std::wstring& text, ListDataElement& list, bool in_parentheses,
                         std::size_t* position = nullptr);

    static std::wstring strip_quotes(const std::wstring& text);
    // Copies the source with literals as written, quoted values unquoted and
    // define names replaced by copies of their values.
    bool resolve_list(const ListDataElement& source, ListDataElement& out);
    // A list is resolved; a single value must name a define holding a list.
    bool resolve_list_or_define(const DataElement& value, ListDataElement& out);
    bool to_text(const DataElement& value, std::wstring& out);
    bool to_text_list(const DataElement& value, std::vector<std::wstring>& out);
    bool to_int_list(const DataElement& value, std::vector<int>& out);
    bool to_double_list(const DataElement& value, std::vector<double>& out);
    static std::wstring value_to_text(const DataElement& value);
    // First character a digit, "+", "-" or a quote: never a define name.
    static bool is_literal_text(const std::wstring& text);

    std::wstring error_text;
    int command_line = 0;
    std::wstring command_text;
    // Upper-cased name -> owned value.
    std::map<std::wstring, DataElement*> defines;

private:
    bool resolve_nested(const ListDataElement& source, ListDataElement& out, int depth);
    bool split_nested(const std::wstring& text, ListDataElement& list, bool in_parentheses, std::size_t& position,
                      int depth);
};

}  // namespace Kiln
