/*
 * Turns line-based text into Resource records whose data is laid out big-endian. parse_source cuts
 * the text into lines, tokenize splits each line, and the first word decides what follows:
 * "resource" opens a record through header, "end" completes it, and other words go to
 * ResourceBuilder::field, which appends bytes to the open record. The helpers report bad input by
 * throwing LineError; parse_source catches it for each line, adds the position and carries on with
 * the next line. The builder writes through a pointer to parse_source's current record, so finish
 * must run before that record is moved out.
 */
#include "source_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace rescomp {

namespace {

// The quoting alone decides the kind: 12 is a word and can be a number, while "12" is a string and
// parse_integer refuses it.
enum class Kind { word, string, code };

struct Token {
    Kind kind;
    std::string text;  // the word, or the bytes of a string or code
};

// Carries no position, because the helpers do not know it; parse_source puts file and line in
// front.
struct LineError {
    std::string message;
};

// Gives -1 for a character that is not a hex digit, which callers test with < 0.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits a line into words, "strings" and 'codes'; a '#' outside quotes starts a comment.
std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // The word loop below stops at '#' too, so a comment needs no space before it: "int8
            // 5#x" still gives the value 5.
            break;
        } else if (c == '"' || c == '\'') {
            const char quote = c;
            std::string bytes;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == quote) {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    bytes.push_back(d);
                    continue;
                }
                // A backslash at the very end of the line leaves closed false, so it is reported
                // as an unterminated quote.
                if (i >= line.size()) break;
                char e = line[i++];
                switch (e) {
                    case 'n':
                        bytes.push_back('\n');
                        break;
                    case 'r':
                        bytes.push_back('\r');
                        break;
                    case 't':
                        bytes.push_back('\t');
                        break;
                    // This is a single zero byte, not the start of an octal number: \012 gives a
                    // zero byte and then the characters 1 and 2.
                    case '0':
                        bytes.push_back('\0');
                        break;
                    case '\\':
                    case '"':
                    case '\'':
                        bytes.push_back(e);
                        break;
                    case 'x': {
                        // Exactly two hex digits are taken, each checked against the end of the
                        // line before it is read. So \x4142 gives the byte 0x41 followed by the
                        // characters 4 and 2.
                        int hi = i < line.size() ? hex_digit(line[i]) : -1;
                        int lo = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
                        if (hi < 0 || lo < 0) throw LineError{"bad \\x escape"};
                        bytes.push_back(char(hi * 16 + lo));
                        i += 2;
                        break;
                    }
                    default:
                        throw LineError{std::string("unknown escape \\") + e};
                }
            }
            if (!closed) throw LineError{"unterminated quote"};
            // An empty pair of quotes still yields a token, so later code can tell "" from a
            // missing argument.
            out.push_back(Token{quote == '"' ? Kind::string : Kind::code, bytes});
        } else {
            // A quote ends a word as well, so a word and a string written without a space between
            // them become two tokens.
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#' && line[i] != '"' && line[i] != '\'')
                ++i;
            out.push_back(Token{Kind::word, line.substr(start, i - start)});
        }
    }
    return out;
}

// The whole word must be a number, and both bounds are inclusive.
int64_t parse_integer(const Token& t, int64_t min, int64_t max) {
    if (t.kind != Kind::word || t.text.empty()) throw LineError{"number expected"};
    const char* s = t.text.c_str();
    // Decimal, or hex after "0x": a leading zero does not make a number octal.
    const char* digits = s + (*s == '-' || *s == '+');
    // The sign is skipped only to find the prefix; strtoll gets the full text, so -0x10 gives -16
    // and 010 gives 10.
    const int base = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') ? 16 : 10;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older value would
    // look like a failure.
    errno = 0;
    long long v = std::strtoll(s, &end, base);
    if (errno != 0 || *end != 0 || end == s) throw LineError{"bad number '" + t.text + "'"};
    if (v < min || v > max) throw LineError{"number " + t.text + " out of range"};
    return v;
}

uint32_t parse_code(const Token& t) {
    if (t.kind != Kind::code || t.text.size() != 4)
        throw LineError{"four-character code in single quotes expected"};
    uint32_t v = 0;
    // The first character ends up in the high byte: 'TEXT' becomes 0x54455854. The cast stops a
    // byte above 127 from being sign-extended over the bits already gathered.
    for (char c : t.text) v = (v << 8) | uint8_t(c);
    return v;
}

// Appends the low bytes of v, highest first. Negative values arrive as two's complement, so -2 in
// two bytes becomes FF FE.
void put(std::vector<uint8_t>& d, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) d.push_back(uint8_t(v >> (8 * i)));
}

// Joins the string tokens from `from` on (adjacent strings are one).
std::string strings_from(const std::vector<Token>& t, size_t from) {
    // At least one string token is required, though it may be empty and then adds no bytes.
    if (from >= t.size()) throw LineError{"quoted string expected"};
    std::string s;
    for (size_t i = from; i < t.size(); ++i) {
        if (t[i].kind != Kind::string) throw LineError{"quoted string expected"};
        s += t[i].text;
    }
    return s;
}

// A count still being gathered. The place is an index and not a pointer, because data may
// reallocate as later fields grow it.
struct Counter {
    size_t at;       // where its 16-bit value goes
    int64_t adjust;  // added to the number of elements
    int64_t count = 0;
};

// Appends fields to a Resource it does not own, which must stay in place while the builder is in
// use. At most one counter is open at a time; it lasts until the next count16 or finish.
class ResourceBuilder {
public:
    explicit ResourceBuilder(Resource* r) : r_(r) {}

    void field(const std::vector<Token>& t) {
        const std::string& k = t[0].text;
        auto& d = r_->data;
        if (k == "int8" || k == "uint8" || k == "int16" || k == "uint16" || k == "int32" ||
            k == "uint32") {
            const int bits = k.back() == '8' ? 8 : k.substr(k.size() - 2) == "16" ? 16 : 32;
            const bool is_signed = k[0] == 'i';
            // The upper limit is the unsigned one for signed types too, so that bit patterns can
            // be written directly: int8 takes -128 to 255, and both -1 and 0xFF give the byte FF.
            const int64_t max = (int64_t(1) << bits) - 1;
            const int64_t min = is_signed ? -(int64_t(1) << (bits - 1)) : 0;
            if (t.size() < 2) throw LineError{k + " needs at least one value"};
            for (size_t i = 1; i < t.size(); ++i)
                put(d, uint64_t(parse_integer(t[i], min, max)), bits / 8);
        } else if (k == "fixed") {
            if (t.size() < 2) throw LineError{"fixed needs at least one value"};
            for (size_t i = 1; i < t.size(); ++i) {
                char* end = nullptr;
                double v = std::strtod(t[i].text.c_str(), &end);
                if (t[i].kind != Kind::word || *end != 0 || t[i].text.empty())
                    throw LineError{"bad fixed value '" + t[i].text + "'"};
                // 16.16 fixed point, rounded to the nearest step: 1.5 becomes 98304, stored as 00
                // 01 80 00.
                double scaled = std::round(v * 65536.0);
                // Written as a negated range test so that NaN, which strtod accepts and which
                // fails every comparison, is refused as well.
                if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
                    throw LineError{"fixed value " + t[i].text + " out of range"};
                put(d, uint64_t(int64_t(scaled)), 4);
            }
        } else if (k == "type") {
            if (t.size() < 2) throw LineError{"type needs a code"};
            for (size_t i = 1; i < t.size(); ++i) put(d, parse_code(t[i]), 4);
        } else if (k == "pstring" || k == "string") {
            std::string s = strings_from(t, 1);
            if (s.size() > 255) throw LineError{"string longer than 255 bytes"};
            d.push_back(uint8_t(s.size()));
            d.insert(d.end(), s.begin(), s.end());
            // A "string" counts as an element of the open count16, while a "pstring" with the same
            // bytes does not.
            if (k == "string") element();
        } else if (k == "cstring" || k == "chars") {
            std::string s = strings_from(t, 1);
            d.insert(d.end(), s.begin(), s.end());
            // Only cstring adds the closing zero; chars gives the bare bytes.
            if (k == "cstring") d.push_back(0);
        } else if (k == "bytes") {
            if (t.size() < 2) throw LineError{"bytes needs hex bytes"};
            for (size_t i = 1; i < t.size(); ++i) {
                const std::string& h = t[i].text;
                // Bytes may be grouped freely, but each word needs an even number of digits:
                // "0AFF" equals "0A FF", and "A" alone is refused.
                if (t[i].kind != Kind::word || h.empty() || h.size() % 2)
                    throw LineError{"bad hex bytes '" + h + "'"};
                for (size_t j = 0; j < h.size(); j += 2) {
                    int hi = hex_digit(h[j]), lo = hex_digit(h[j + 1]);
                    if (hi < 0 || lo < 0) throw LineError{"bad hex bytes '" + h + "'"};
                    d.push_back(uint8_t(hi * 16 + lo));
                }
            }
        } else if (k == "fill") {
            if (t.size() != 4 || t[2].text != "x")
                throw LineError{"fill wants: fill VALUE x COUNT"};
            // The range covers signed and unsigned notation, so -1 and 255 both fill with FF.
            const int64_t v = parse_integer(t[1], -128, 255);
            const int64_t n = parse_integer(t[3], 0, 16 * 1024 * 1024);
            d.insert(d.end(), size_t(n), uint8_t(v));
        } else if (k == "align") {
            if (t.size() != 2) throw LineError{"align wants one value"};
            // Alignment counts from the start of this resource's data: with 6 bytes so far, align
            // 4 adds two zeros, and with 8 it adds none.
            const int64_t n = parse_integer(t[1], 1, 65536);
            while (d.size() % size_t(n)) d.push_back(0);
        } else if (k == "rect" || k == "point") {
            const size_t n = k == "rect" ? 4 : 2;
            if (t.size() != n + 1)
                throw LineError{k + (n == 4 ? " wants top left bottom right" : " wants v h")};
            for (size_t i = 1; i <= n; ++i) put(d, uint64_t(parse_integer(t[i], -32768, 32767)), 2);
        } else if (k == "count16") {
            if (t.size() > 2) throw LineError{"count16 wants at most an adjustment"};
            // The previous count is settled first, since there is room for one open counter;
            // counted lists therefore follow each other and cannot nest.
            close_counter();
            counter_ = Counter{d.size(), t.size() == 2 ? parse_integer(t[1], -65536, 65536) : 0};
            // Reserves the two bytes that close_counter fills in later. With "count16 -1" and
            // three strings after it, 3 - 1 = 2 is stored as 00 02.
            put(d, 0, 2);
        } else if (k == "item") {
            if (t.size() != 1) throw LineError{"item takes nothing"};
            if (!counter_) throw LineError{"item without a count16 before it"};
            element();
        } else {
            throw LineError{"unknown field '" + k + "'"};
        }
    }

    void finish() { close_counter(); }

private:
    void element() {
        // Without an open counter this does nothing, so "string" may also be used outside a
        // counted list.
        if (counter_) ++counter_->count;
    }
    void close_counter() {
        if (!counter_) return;
        const int64_t v = counter_->count + counter_->adjust;
        // Accepts what fits 16 bits either signed or unsigned; an empty list with adjustment -1 is
        // stored as FF FF.
        if (v < -32768 || v > 65535) throw LineError{"count16 value out of range"};
        r_->data[counter_->at] = uint8_t(uint64_t(v) >> 8);
        r_->data[counter_->at + 1] = uint8_t(v);
        // Clearing the counter makes a further call do nothing, so finish is harmless when no
        // count is open.
        counter_.reset();
    }

    Resource* r_;
    std::optional<Counter> counter_;
};

void header(const std::vector<Token>& t, Resource* r) {
    if (t.size() < 3) throw LineError{"resource wants: resource 'TYPE' ID [\"name\"] [attributes]"};
    r->type = parse_code(t[1]);
    r->id = int16_t(parse_integer(t[2], -32768, 32767));
    size_t i = 3;
    // A name is recognised only directly after the ID; a string further on is refused as an
    // attribute.
    if (i < t.size() && t[i].kind == Kind::string) {
        if (t[i].text.size() > 255) throw LineError{"name longer than 255 bytes"};
        // An empty name "" counts as no name, so the resource is added unnamed.
        r->named = !t[i].text.empty();
        r->name = t[i].text;
        ++i;
    }
    // Attributes may come in any order, and repeating one changes nothing because the bits are
    // OR-ed in.
    for (; i < t.size(); ++i) {
        const std::string& a = t[i].text;
        if (t[i].kind != Kind::word) throw LineError{"attribute expected"};
        if (a == "sysheap")
            r->attrs |= 64;
        else if (a == "purgeable")
            r->attrs |= 32;
        else if (a == "locked")
            r->attrs |= 16;
        else if (a == "protected")
            r->attrs |= 8;
        else if (a == "preload")
            r->attrs |= 4;
        else
            throw LineError{"unknown attribute '" + a + "'"};
    }
}

}  // namespace

bool parse_source(const std::string& file_name, const std::string& text, std::vector<Resource>* out,
                  std::vector<std::string>* errors) {
    // The list may already hold errors from other sources, so success is judged by whether it
    // grew.
    const size_t errors_before = errors->size();
    std::optional<Resource> current;
    std::optional<ResourceBuilder> builder;
    size_t line_no = 0;
    size_t pos = 0;
    // With <=, a last line without a newline is read like the others. Text that ends in a newline
    // yields one more, empty line, which is skipped.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        const std::string where = file_name + ":" + std::to_string(line_no);
        try {
            std::vector<Token> t = tokenize(line);
            if (t.empty()) continue;
            if (t[0].kind != Kind::word) throw LineError{"a line begins with a keyword"};
            if (t[0].text == "resource") {
                if (current) throw LineError{"resource inside a resource (missing end)"};
                current.emplace();
                current->where = where;
                header(t, &*current);
                builder.emplace(&*current);
            } else if (t[0].text == "end") {
                if (!current) throw LineError{"end without resource"};
                if (t.size() != 1) throw LineError{"end takes nothing"};
                // Fills in the last open count while the record is still here; after the move the
                // builder's pointer would refer to an emptied record.
                builder->finish();
                out->push_back(std::move(*current));
                current.reset();
                builder.reset();
            } else {
                if (!current) throw LineError{"field outside a resource"};
                builder->field(t);
            }
        } catch (const LineError& e) {
            errors->push_back(where + ": " + e.message);
        }
    }
    // Reported at the header's line, not at the end of the text, and the unfinished resource is
    // not appended.
    if (current) errors->push_back(current->where + ": resource without end");
    return errors->size() == errors_before;
}

}  // namespace rescomp
