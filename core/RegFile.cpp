/*
 * Reads registry export text into keys with their values and writes such a structure back as text.
 * Parsing first brings the input to 8-bit text, cuts it into numbered lines, checks the header and
 * then hands each value line to a cursor that walks name, "=" and data. Writing picks for each
 * value the quoted, dword or hex form that fits its type and bytes. The form, REGEDIT4 or version
 * 5, decides on both sides how text bytes are encoded and whether the file itself is UTF-16. A
 * malformed input ends the parse with a RegFileError, so no partial result is returned.
 */
#include "core/RegFile.h"

#include "core/Utf16.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace core {

// A line number of 0 stands for an error that belongs to the file as a whole; the message then
// carries no "line N: " prefix.
RegFileError::RegFileError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), m_line(line)
{}

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";
// Hex lists wrap as the registry editor exports them: no line passes 80 columns with its trailing
// backslash, and each takes every "xx," that fits. A line of 77 characters or more after a comma is
// therefore full: one more "xx," and the backslash would pass 80.
constexpr std::size_t kHexLineColumns = 80;
constexpr std::size_t kHexLineFull = kHexLineColumns - 3;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Returns -1 for anything that is no hex digit, including the '\0' that Cursor::peek gives at the
// end, so digit loops stop there without a separate end test.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 0x7F can have.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The physical lines, each with its number; CR LF, LF and a lone CR end a line.
struct Line {
    int number;
    std::string_view text;
};

std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0')
            throw RegFileError(number, "the line holds a NUL character; this is no registry file");
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back({number++, text.substr(start, i - start)});
            // Steps over the LF of a CR LF pair; otherwise it would end a second, empty line and
            // shift the later numbers.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // A last line without a line end still counts, while a text that ends in a line end gets no
    // extra empty line.
    if (start < text.size())
        lines.push_back({number, text.substr(start)});
    return lines;
}

// Reads the rest of one logical line from a position inside it.
class Cursor {
public:
    Cursor(std::string_view text, int line) : m_text(text), m_line(line) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void skip(std::size_t n = 1) { m_pos += n; }
    void skipBlanks()
    {
        while (!atEnd() && isBlank(m_text[m_pos]))
            ++m_pos;
    }
    // The position is clamped because skip does not check the end, and substr throws when it
    // starts past it.
    std::string_view rest() const { return m_text.substr(std::min(m_pos, m_text.size())); }
    [[noreturn]] void fail(const std::string& message) const { throw RegFileError(m_line, message); }

    // A quoted text after its opening quote, up to and past the closing one.
    std::string quoted(const char* what)
    {
        std::string out;
        while (!atEnd()) {
            char c = m_text[m_pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character has nothing to escape, so this falls through to
            // the missing-quote error.
            if (atEnd())
                break;
            switch (char e = m_text[m_pos++]) {
            case '\\':
            case '"':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            default:
                fail(std::string("\"\\") + e + "\" in " + what +
                     " is no escape (write a backslash as \\\\ and a quote as \\\")");
            }
        }
        fail(std::string(what) + " has no closing quote");
    }

    // Nothing but blanks or a comment may follow a value.
    void expectEnd()
    {
        skipBlanks();
        if (!atEnd() && peek() != ';')
            fail("unexpected text after the value: \"" + std::string(rest()) + "\"");
    }

private:
    std::string_view m_text;
    int m_line;
    // Index of the next unread character; it may equal the size, which is the end.
    std::size_t m_pos = 0;
};

// Takes one or two digits per byte, so "1,0a,ff" gives 01 0A FF. An empty list gives no bytes and
// a comma after the last byte is accepted, but two commas in a row fail because a digit must
// follow the first. A ';' outside a byte ends the list as a comment. `line` is the number used in
// error messages.
std::vector<unsigned char> parseHexList(std::string_view text, int line)
{
    std::vector<unsigned char> bytes;
    Cursor c(text, line);
    c.skipBlanks();
    while (!c.atEnd() && c.peek() != ';') {
        int high = hexDigit(c.peek());
        if (high < 0)
            c.fail("\"" + std::string(c.rest()) + "\" is not a list of hex bytes");
        c.skip();
        int value = high;
        int low = hexDigit(c.peek());
        if (low >= 0) {
            value = high * 16 + low;
            c.skip();
        }
        bytes.push_back(static_cast<unsigned char>(value));
        c.skipBlanks();
        // After a byte only a comma, a comment or the end may come, so "012" fails: "01" is taken
        // as the byte and "2" stands where a comma is due.
        if (c.peek() == ',') {
            c.skip();
            c.skipBlanks();
        } else if (!c.atEnd() && c.peek() != ';') {
            c.fail("hex bytes must be separated by commas");
        }
    }
    return bytes;
}

// Up to eight hex digits at the cursor as a number; `digits` is how many there were (0 or more than 8:
// the caller reports what it expected).
std::uint32_t hexNumber(Cursor& c, int& digits)
{
    std::uint32_t number = 0;
    digits = 0;
    // Digits are consumed past the eighth as well, with the high bits falling out of `number`; the
    // count in `digits` is what lets the caller reject such input.
    for (int d; (d = hexDigit(c.peek())) >= 0; c.skip(), ++digits)
        number = number << 4 | static_cast<std::uint32_t>(d);
    return number;
}

// The value's name ("@" for the default value) and the "=" after it.
void parseValueName(Cursor& c, RegFileValue& value)
{
    if (c.peek() == '@') {
        c.skip();
    } else {
        c.skip(); // the opening quote
        value.name = c.quoted("the value name");
        if (value.name.empty())
            c.fail("a value name is empty (the default value is written @)");
    }
    c.skipBlanks();
    if (c.peek() != '=')
        c.fail("\"=\" expected after the value name");
    c.skip();
    c.skipBlanks();
}

// A quoted text, at the cursor's opening quote: REG_SZ bytes with their terminating zero, in UTF-16
// for a Unicode file and as they stand otherwise.
void parseTextData(Cursor& c, RegFileForm form, RegFileValue& value)
{
    c.skip();
    std::string text = c.quoted("the text");
    c.expectEnd();
    value.type = kRegSz;
    if (form == RegFileForm::version5) {
        std::u16string units;
        if (!utf16FromUtf8(text, units))
            c.fail("the text is not valid UTF-16");
        value.bytes.reserve(units.size() * 2 + 2);
        // Each unit goes out low byte first, followed by a two-byte zero: the text A becomes 41 00
        // 00 00.
        for (char16_t u : units) {
            value.bytes.push_back(static_cast<unsigned char>(u));
            value.bytes.push_back(static_cast<unsigned char>(u >> 8));
        }
        value.bytes.insert(value.bytes.end(), 2, 0);
    } else {
        value.bytes.assign(text.begin(), text.end());
        value.bytes.push_back(0);
    }
}

// "dword:" and one to eight hex digits, at the cursor's "dword:": four bytes, low byte first.
void parseDwordData(Cursor& c, RegFileValue& value)
{
    c.skip(6);
    int digits = 0;
    const std::uint32_t number = hexNumber(c, digits);
    if (digits == 0 || digits > 8)
        c.fail("a dword needs one to eight hex digits");
    c.expectEnd();
    value.type = kRegDword;
    // "dword:00000102" is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        value.bytes.push_back(static_cast<unsigned char>(number >> (8 * i)));
}

// "hex:" (binary) or "hex(N):" (type N) and a list of bytes, at the cursor's "hex". The list may run
// on over continuation lines (a line ending in a backslash); `index` is left on the last line used.
void parseHexData(Cursor& c, const std::vector<Line>& lines, std::size_t& index, RegFileValue& value)
{
    // The number is kept before `index` moves, so errors in a long list name the line where the
    // value starts.
    const int line = lines[index].number;
    c.skip(3);
    value.type = kRegBinary;
    if (c.peek() == '(') {
        c.skip();
        int digits = 0;
        // The type is read as hex too: "hex(b):" means type 11. Without parentheses the type stays
        // binary.
        const std::uint32_t type = hexNumber(c, digits);
        if (digits == 0 || digits > 8 || c.peek() != ')')
            c.fail("hex(N): needs the type as one to eight hex digits");
        c.skip();
        value.type = type;
    }
    if (c.peek() != ':')
        c.fail("\":\" expected after hex");
    c.skip();
    // Gather the list over its continuation lines, appending only: the list of a large
    // value runs over many thousand lines.
    std::string list;
    for (std::string_view piece = c.rest();;) {
        piece = trim(piece);
        // Trimming first lets blanks follow the backslash and drops the indentation of continued
        // lines. An empty continuation line ends the list, since there is no backslash to carry it
        // further.
        if (piece.empty() || piece.back() != '\\') {
            list += piece;
            break;
        }
        list += piece.substr(0, piece.size() - 1);
        // The line after a backslash is consumed here, so parseRegFile does not see it as a line
        // of its own.
        if (++index >= lines.size())
            throw RegFileError(line, "the hex list continues past the end of the file");
        piece = lines[index].text;
    }
    value.bytes = parseHexList(list, line);
}

// A value line: name, "=", data. `lines` and `index` let a hex list run on over
// continuation lines; `index` is left on the last line used.
RegFileValue parseValue(const std::vector<Line>& lines, std::size_t& index, RegFileForm form)
{
    const Line& first = lines[index];
    Cursor c(trim(first.text), first.number);
    RegFileValue value;
    parseValueName(c, value);
    const std::string_view data = c.rest();
    if (c.peek() == '-') {
        c.skip();
        c.expectEnd();
        value.remove = true;
    } else if (c.peek() == '"') {
        parseTextData(c, form, value);
    } else if (startsWithNoCase(data, "dword:")) {
        parseDwordData(c, value);
    } else if (startsWithNoCase(data, "hex")) {
        parseHexData(c, lines, index, value);
    } else {
        c.fail("unknown data \"" + std::string(data) + "\" (a quoted text, dword:, hex: or - expected)");
    }
    return value;
}

// The counterpart of Cursor::quoted. The cases for line ends and NUL matter for value names,
// because plainText turns down texts holding characters below 0x20 before it calls this.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The quoted form of a REG_SZ that reads back identically from it, or nothing.
std::optional<std::string> plainText(const RegFileValue& v, RegFileForm form)
{
    if (v.type != kRegSz)
        return std::nullopt;
    if (form == RegFileForm::regedit4) {
        // Without a final zero the quoted form would not do, as parseTextData adds one on reading
        // and the value would grow by a byte.
        if (v.bytes.empty() || v.bytes.back() != 0)
            return std::nullopt;
        // The loop leaves out the terminator. A zero or another control character before it sends
        // the value to the hex form, which keeps the bytes as they are.
        for (std::size_t i = 0; i + 1 < v.bytes.size(); ++i)
            if (v.bytes[i] < 0x20)
                return std::nullopt;
        return escaped(std::string_view(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size() - 1));
    }
    const std::size_t n = v.bytes.size();
    // Needs whole 16-bit units and a zero unit at the end. The six bytes 41 00 42 00 00 00 give n
    // = 6 and two units, "AB"; the two bytes 00 00 give an empty text.
    if (n < 2 || n % 2 != 0 || v.bytes[n - 1] != 0 || v.bytes[n - 2] != 0)
        return std::nullopt;
    std::u16string units(n / 2 - 1, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(v.bytes[2 * i] | v.bytes[2 * i + 1] << 8);
        if (units[i] < 0x20)
            return std::nullopt;
    }
    return escaped(utf8FromUtf16(units));
}

// Tries the forms from the most readable to the most general: removal, quoted text, dword, then a
// hex list. The hex list takes any type and length, so a text without its terminator or a dword
// that is not four bytes long still gets written with its type and bytes.
void appendValue(std::string& out, const RegFileValue& v, RegFileForm form)
{
    std::string line = v.name.empty() ? "@=" : "\"" + escaped(v.name) + "\"=";
    if (v.remove) {
        out += line + "-\r\n";
        return;
    }
    if (const auto text = plainText(v, form)) {
        out += line;
        out += '"';
        out += *text;
        out += "\"\r\n";
        return;
    }
    char buffer[32];
    if (v.type == kRegDword && v.bytes.size() == 4) {
        // The top byte is widened to unsigned before its shift, since a byte of 0x80 or more would
        // otherwise reach the sign bit of an int. Bytes 01 00 00 80 print as dword:80000001.
        const std::uint32_t n =
            v.bytes[0] | v.bytes[1] << 8 | v.bytes[2] << 16 | std::uint32_t(v.bytes[3]) << 24;
        std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(n));
        out += line + buffer + "\r\n";
        return;
    }
    if (v.type == kRegBinary) {
        line += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(v.type));
        line += buffer;
    }
    for (std::size_t i = 0; i < v.bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", v.bytes[i]);
        line += buffer;
        // The last byte gets no comma and no wrap, so a backslash is written only when more bytes
        // follow.
        if (i + 1 < v.bytes.size()) {
            line += ',';
            // A continuation line starts with two blanks and grows by three characters a byte, so
            // it is full at 2 + 25 * 3 = 77, or 78 with the backslash. The first line holds fewer
            // bytes the longer its name is, yet at least one.
            if (line.size() >= kHexLineFull) {
                out += line + "\\\r\n";
                line = "  ";
            }
        }
    }
    out += line + "\r\n";
}

} // namespace

RegFile parseRegFile(std::string_view text)
{
    RegFile file;
    // Declared ahead of `lines` because a Unicode file's lines are views into this string, which
    // must live until the parse is done.
    std::string decoded;
    if (text.size() >= 2 &&
        (static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE)) {
        if (text.size() % 2 != 0)
            throw RegFileError(0, "this Unicode registry file ends in half a character");
        // The byte order mark takes one unit: six bytes of input leave 6 / 2 - 1 = 2 units, and
        // the first starts at byte 2.
        std::u16string units(text.size() / 2 - 1, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i + 2]) |
                                             static_cast<unsigned char>(text[2 * i + 3]) << 8);
        decoded = utf8FromUtf16(units);
        text = decoded;
        file.form = RegFileForm::version5;
    } else if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }

    const std::vector<Line> lines = splitLines(text);
    std::size_t i = 0;
    while (i < lines.size() && trim(lines[i].text).empty())
        ++i;
    if (i == lines.size())
        throw RegFileError(0, "not a registry file: it is empty");
    const std::string_view header = trim(lines[i].text);
    // The encoding and the header must agree: the version 5 header belongs to UTF-16 input and
    // REGEDIT4 to 8-bit input. The comparison is exact in case, and only blank lines may come
    // before the header.
    if (file.form == RegFileForm::version5) {
        if (header != kUnicodeHeader)
            throw RegFileError(0, "not a registry file: the first line of this Unicode file is not \"" +
                                      std::string(kUnicodeHeader) + "\"");
    } else if (header == kUnicodeHeader) {
        throw RegFileError(lines[i].number, "this is a version 5 registry file saved as 8-bit text; that "
                                            "form is read only as UTF-16 (Unicode), as editors save it");
    } else if (header != kHeader) {
        throw RegFileError(0, "not a registry file: its first line is not REGEDIT4");
    }
    for (++i; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i].text);
        const int number = lines[i].number;
        if (t.empty() || t.front() == ';')
            continue;
        if (t.front() == '[') {
            // This also rejects a lone "[", whose last character is the bracket itself, so the
            // subtraction of 2 below cannot wrap around. Only the final bracket is tested; others
            // may occur inside the path.
            if (t.back() != ']')
                throw RegFileError(number, "a key line must end with \"]\"");
            RegFileKey key;
            std::string_view path = t.substr(1, t.size() - 2);
            if (!path.empty() && path.front() == '-') {
                key.remove = true;
                path.remove_prefix(1);
            }
            // Trimming serves this test alone; the path is stored with its blanks as written.
            if (trim(path).empty())
                throw RegFileError(number, "a key line names no key");
            key.path = std::string(path);
            file.keys.push_back(std::move(key));
            continue;
        }
        if (t.front() == '"' || t.front() == '@') {
            if (file.keys.empty())
                throw RegFileError(number, "a value before the first key line");
            // parseValue may move `i` over continuation lines, and the loop's own step then goes
            // on to the line after them. `number` was taken before that and still names the first
            // line.
            RegFileValue value = parseValue(lines, i, file.form);
            if (file.keys.back().remove)
                throw RegFileError(number, "a value under a key that is being removed");
            file.keys.back().values.push_back(std::move(value));
            continue;
        }
        throw RegFileError(number, "\"" + std::string(t) + "\" is neither a key, a value nor a comment");
    }
    return file;
}

std::string formatRegFile(const RegFile& file)
{
    const bool unicode = file.form == RegFileForm::version5;
    std::string out(unicode ? kUnicodeHeader : kHeader);
    out += "\r\n";
    for (const RegFileKey& key : file.keys) {
        // Paths are written without escapes, so a line end inside one would split the key line in
        // two. Value names need no such check because `escaped` rewrites their line ends.
        if (key.path.find_first_of("\r\n") != std::string::npos)
            throw RegFileError(0, "the key name \"" + key.path +
                                      "\" holds a line end, which no registry file can hold");
        out += "\r\n[";
        if (key.remove)
            out += '-';
        out += key.path + "]\r\n";
        for (const RegFileValue& v : key.values)
            appendValue(out, v, file.form);
    }
    if (!unicode)
        return out;
    // The whole text is built as UTF-8 and converted once at the end, so a name that is not valid
    // UTF-8 makes the call throw rather than return part of a file.
    std::u16string units;
    if (!utf16FromUtf8(out, units))
        throw RegFileError(0, "a key or value name is not valid UTF-8; it cannot be written as Unicode");
    std::string bytes;
    bytes.reserve(2 + units.size() * 2);
    // The mark FF FE is what parseRegFile looks for to recognise the Unicode form; the units
    // follow low byte first to match it.
    bytes += "\xFF\xFE";
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

} // namespace core
