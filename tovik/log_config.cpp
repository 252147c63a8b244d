/*
 * Turns configuration text into per-channel thresholds. load_log_config reads the whole file into
 * a string and hands it to parse_log_config, which pulls tokens from read_token one at a time and
 * applies each value to the record of the name last seen. A Reader carries the position and the
 * failure flag through the token helpers, and a failure ends the parse. Order in the text matters:
 * a value under "*" overwrites the named records, so exceptions to it have to come later.
 * read_log_config does the load at most once.
 */
#include "tovik/log_config.h"

#include <climits>
#include <vector>

#include "platform/text.h"
#include "tovik/file_open.h"
#include "tovik/log.h"
#include "tovik/log_file.h"
#include "tovik/log_path.h"
#include "tovik/log_records.h"

namespace tovik {

namespace {

// The value "-*": stops every level.
constexpr long long stop_all = LLONG_MIN;

// Reads characters the way a text stream does: taking a character at the end
// leaves the reader failed.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    int get() {
        if (m_pos >= m_text.size()) {
            m_failed = true;
            return -1;
        }
        return static_cast<unsigned char>(m_text[m_pos++]);
    }
    int peek() const { return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : -1; }
    // Callers step back only after a get that gave a character. A get at the end does not move the
    // position, so an unget after it would return to a character already handled.
    void unget() {
        if (m_pos > 0) --m_pos;
    }
    void skip_space() {
        while (m_pos < m_text.size() && platform::is_ascii_space(m_text[m_pos])) ++m_pos;
    }
    void skip_letters() {
        for (;;) {
            const int c = get();
            if (c < 0) return;
            if (!platform::is_ascii_alpha(static_cast<char>(c))) {
                unget();
                return;
            }
        }
    }
    // A last line without a newline still counts as read; only a call made at the very end, with
    // nothing left to take, fails the reader.
    void skip_line() {
        bool any = false;
        for (;;) {
            if (m_pos >= m_text.size()) {
                if (!any) m_failed = true;
                return;
            }
            any = true;
            if (m_text[m_pos++] == '\n') return;
        }
    }
    bool failed() const { return m_failed; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

enum class Token { end, name, keyword_error, keyword_warning, keyword_info, value, comment, directive, none };

struct TokenValue {
    Token kind = Token::none;
    std::string text;
    long long value = 0;
};

int escape(int c) {
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return c;
    }
}

// Text up to `close` (consumed) or "]" (consumed), with escapes.
std::string read_until(Reader& in, int close) {
    std::string text;
    for (;;) {
        int c = in.get();
        if (c < 0 || c == close || c == ']') return text;
        // The escape is resolved before the closing test can see the character, so a backslash
        // before "]" puts the bracket into the name instead of ending it.
        if (c == '\\') {
            c = in.get();
            if (c < 0) return text;
            c = escape(c);
        }
        text.push_back(static_cast<char>(c));
    }
}

// A number after its sign ('+', '-' or 0 for none).
long long read_number(Reader& in, int sign) {
    in.skip_space();
    int c = in.get();
    // Without digits the sign alone decides, with or without the star: '-' stops every level, '+'
    // gives INT_MAX and no sign gives 0.
    if (c == '*') return sign == '-' ? stop_all : sign == '+' ? INT_MAX : 0;
    if (c >= 0 && platform::is_ascii_digit(static_cast<char>(c))) {
        long long v = 0;
        while (c >= 0 && platform::is_ascii_digit(static_cast<char>(c))) {
            // Growth stops once v reaches INT_MAX, so a long run of digits cannot overflow the
            // long long: v stays below 2.2e10 and is then cut to INT_MAX. The remaining digits are
            // still consumed.
            if (v < INT_MAX) v = v * 10 + (c - '0');
            c = in.get();
        }
        // A number cut off by the end of the text leaves the reader failed, and parse_log_config
        // then stops before applying it, so a number needs some character after it, such as a
        // newline.
        if (c >= 0) in.unget();
        if (v > INT_MAX) v = INT_MAX;
        return sign == '-' ? -v : v;
    }
    if (c >= 0) in.unget();
    return sign == '-' ? stop_all : sign == '+' ? INT_MAX : 0;
}

TokenValue read_token(Reader& in, std::string* problems) {
    TokenValue t;
    in.skip_space();
    const int c = in.get();
    switch (c) {
    case -1:
        t.kind = Token::end;
        break;
    case '[': {
        t.kind = Token::name;
        in.skip_space();
        const int first = in.get();
        if (first == '"' || first == '\'') {
            t.text = read_until(in, first);
            in.skip_space();
            in.get();
        } else if (first >= 0 && first != ']') {
            in.unget();
            t.text = read_until(in, ']');
        }
        break;
    }
    // The first letter alone decides the keyword and the letters after it are swallowed, so "e",
    // "err" and "error" are the same token.
    case 'e':
        t.kind = Token::keyword_error;
        in.skip_letters();
        break;
    case 'w':
        t.kind = Token::keyword_warning;
        in.skip_letters();
        break;
    case 'i':
        t.kind = Token::keyword_info;
        in.skip_letters();
        break;
    case '*':
        t.kind = Token::value;
        t.value = INT_MAX;
        break;
    case '+':
    case '-':
        in.skip_space();
        if (in.peek() == '=') {
            // Not supported: reported by the caller and skipped.
            in.get();
            if (problems) *problems += std::string("\"") + static_cast<char>(c) + "=\" NOT IMPLEMENTED\n";
            break;
        }
        if (in.peek() < 0) break;
        t.kind = Token::value;
        t.value = read_number(in, c);
        break;
    case '=': {
        t.kind = Token::value;
        in.skip_space();
        int sign = in.get();
        if (sign != '+' && sign != '-') {
            if (sign >= 0) in.unget();
            sign = 0;
        }
        t.value = read_number(in, sign);
        break;
    }
    case ';':
        t.kind = Token::comment;
        in.skip_line();
        break;
    case '/':
        if (in.peek() == '/') {
            t.kind = Token::comment;
            in.skip_line();
        }
        break;
    case '#':
        t.kind = Token::directive;
        in.skip_letters();
        in.skip_space();
        in.skip_line();
        break;
    default:
        break;
    }
    return t;
}

// Positive values only raise a threshold and negative ones only lower it, to one below the given
// level: with -5 a threshold of 9 becomes 4, while 2 stays. stop_all is tested first because
// negating LLONG_MIN would overflow.
void apply(int& threshold, long long value) {
    if (value == stop_all) threshold = -1;
    else if (value > 0) { if (threshold < value) threshold = static_cast<int>(value); }
    else if (value == 0) threshold = 0;
    else if (threshold > -value - 1) threshold = static_cast<int>(-value - 1);
}

}  // namespace

void parse_log_config(std::string_view text, std::string* problems) {
    Reader in(text);
    std::string name;
    Token previous = Token::none;
    for (;;) {
        TokenValue t = read_token(in, problems);
        if (t.kind == Token::end || in.failed()) break;
        if (t.kind == Token::name) {
            name = t.text;
            if (name != "!" && name != "*") log_level_record(name);
        } else if (t.kind == Token::value) {
            LogLevelRecord& record = log_level_record(name);
            for (int kind = 0; kind < 3; ++kind) {
                // A keyword counts only for the value right after it. In "info -1 +3" the -1
                // touches info alone, and the +3, whose previous token is a value, touches all
                // three kinds.
                const bool selected = (previous == Token::keyword_error && kind == log_error) ||
                                      (previous == Token::keyword_warning && kind == log_warning) ||
                                      (previous == Token::keyword_info && kind == log_info) ||
                                      (previous != Token::keyword_error && previous != Token::keyword_warning &&
                                       previous != Token::keyword_info);
                if (selected) apply(record.threshold[kind], t.value);
            }
            if (name == "*") detail::overwrite_log_records_with_default();
        }
        // Comments leave the previous token in place, so a remark between a keyword and its value
        // does not widen the value to all kinds.
        if (t.kind != Token::comment) previous = t.kind;
    }
}

bool load_log_config(const std::string& path) {
    std::string problems;
    bool opened = false;
    try {
        // Nothing this thread logs while reading reaches the log (the file's
        // own messages); other threads go on logging meanwhile.
        LogSelfSilence silence;
        File file;
        if (open_rotating_file(file, path, std::ios_base::in | std::ios_base::binary)) {
            opened = true;
            std::string text;
            std::vector<char> chunk(4096);
            while (std::size_t n = file.read(chunk.data(), chunk.size())) text.append(chunk.data(), n);
            // Parsing starts only after the whole file is read, so a read that throws leaves the
            // thresholds unchanged.
            parse_log_config(text, &problems);
        }
    } catch (...) {
    }
    // Reported once logging runs again; a configuration problem never stops
    // the program (the first message may come during static initialisation).
    std::size_t start = 0;
    while (start < problems.size()) {
        const std::size_t end = problems.find('\n', start);
        unnamed_error_channel().begin() << "log configuration '" << logged_path(path) << "': "
                                        << problems.substr(start, end - start) << ", ignored" << std::endl;
        // Each problem ends in a newline, and the loop depends on it: npos + 1 wraps to 0 and
        // would start the list again.
        start = end + 1;
    }
    return opened;
}

void reset_log_levels() { detail::reset_log_records(); }

void read_log_config() {
    // The pending mark is taken before the file is opened, so a call that comes in during the load
    // returns at once.
    if (!detail::take_log_config_pending()) return;
    load_log_config(log_ini_path());
}

}  // namespace tovik
