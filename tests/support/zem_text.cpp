/*
 * Turns a ZEM description into bytes in a single pass, writing output as the text is read. items()
 * takes one keyword at a time; the readers consume its values and the put functions append them to
 * one buffer. A chunk calls items() again for its contents, so nesting in the text follows the
 * call stack. Position, buffer and name table are shared by the whole run, so a define holds from
 * where it stands to the end of the text, even past the brace that closes its chunk. An error
 * throws, and no bytes are returned.
 */
#include "support/zem_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace zem_test {

namespace {

// System tokens under test-local names, written out here independently of
// the program's table.
const std::map<std::string, std::uint32_t, std::less<>> builtin_names = {
    {"FILESECTION", 0x5050},
    {"POVRAYSECTION", 0x5060},
    {"MODELLERSECTION", 0x5070},
    {"GLOBALSECTION", 0x1000},
    {"ENVIRONMENTSECTION", 0x1100},
    {"CAMERASECTION", 0x1200},
    {"MATERIALSECTION", 0x2300},
    {"OBJECTSECTION", 0x3000},
    {"TEXTUREREF", 0x4001},
    {"PIGMENTREF", 0x4002},
    {"NORMALREF", 0x4003},
    {"FINISHREF", 0x4004},
    {"HALOREF", 0x4005},
    {"SIMPLETEXTURE", 0x4010},
    {"LAYEREDTEXTURE", 0x4011},
    {"MATERIAL_MAPTEXTURE", 0x4012},
    {"CHECKERTEXTURE", 0x4013},
    {"BRICKTEXTURE", 0x4014},
    {"HEXAGONTEXTURE", 0x4015},
    {"PATTERNTEXTURE", 0x4016},
    {"SIMPLEPIGMENT", 0x4020},
    {"CHECKERPIGMENT", 0x4021},
    {"BRICKPIGMENT", 0x4022},
    {"HEXAGONPIGMENT", 0x4023},
    {"BITMAPPIGMENT", 0x4024},
    {"PATTERNPIGMENT", 0x4025},
    {"SIMPLENORMAL", 0x4030},
    {"CHECKERNORMAL", 0x4031},
    {"BRICKNORMAL", 0x4032},
    {"HEXAGONNORMAL", 0x4033},
    {"BITMAPNORMAL", 0x4034},
    {"PATTERNNORMAL", 0x4035},
    {"SIMPLEFINISH", 0x4040},
    {"SIMPLEHALO", 0x4050},
    {"PATTERN_MOD", 0x4060},
    {"WAVE_TYPE", 0x4061},
    {"CLASSIC_TURB_WARP", 0x4062},
    {"REPEAT_WARP", 0x4063},
    {"BLACK_HOLE_WARP", 0x4064},
    {"HALO_NO_HALO", 0x4065},
    {"MAPVALUE", 0x4066},
    {"FLAGS", 0x4080},
    {"BLOBCOMPONENT", 0x4100},
    {"BLOBMOD", 0x4110},
    {"BLOBSPHERE", 0x4120},
    {"BLOBCYLINDER", 0x4130},
    {"GROUP", 0x4200},
    {"GROUPMOD", 0x4210},
    {"MESHDATA", 0x4300},
    {"MESHMOD", 0x4310},
};

class Compiler {
public:
    explicit Compiler(std::string_view text) : text_(text) {}

    // Call it once per object: it leaves the position at the end and moves the buffer out. items()
    // also returns at a '}', which only chunk() may consume, so text left over here means a brace
    // too many.
    std::vector<std::uint8_t> run() {
        items();
        skip_space();
        if (pos_ < text_.size()) fail("unexpected '}'");
        return std::move(out_);
    }

private:
    // A view, not a copy: the caller's text must outlive the object, and the words cut from it
    // stay valid while out_ grows.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> out_;
    // A copy, so that a define can add or replace names without touching the shared table.
    // std::less<> lets find() take a string_view without building a string.
    std::map<std::string, std::uint32_t, std::less<>> names_ = builtin_names;

    // The line is counted from the read position only when needed. A word contains no line end, so
    // an error raised just after reading one still names that word's line.
    [[noreturn]] void fail(const std::string& what) const {
        int line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
        throw std::runtime_error("zem description, line " + std::to_string(line) + ": " + what);
    }

    void skip_space() {
        while (pos_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                ++pos_;
            } else if (text_[pos_] == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    // A number or a name may start with a sign, a digit, a letter or a point;
    // the item keywords are words too, so values end where a keyword starts.
    bool at_value_word() {
        skip_space();
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        // A leading point or sign is enough to enter the value loop, so "byte 1 .5" fails as a bad
        // number and not as an unknown item.
        if (c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) return true;
        const std::string_view rest = text_.substr(pos_);
        for (std::string_view word : {"nan", "inf", "NAN", "INF"})
            if (rest.substr(0, word.size()) == word) return true;
        return false;
    }

    // Braces and '#' end a word as blanks do, so "5}" and "5#note" both give 5. An empty result
    // would leave a caller without progress, hence the error.
    std::string_view word() {
        skip_space();
        const std::size_t begin = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) && text_[pos_] != '{' &&
               text_[pos_] != '}' && text_[pos_] != '#')
            ++pos_;
        if (begin == pos_) fail("expected a word");
        return text_.substr(begin, pos_ - begin);
    }

    std::uint64_t integer(std::uint64_t max, bool allow_negative) {
        const std::string_view w = word();
        auto named = names_.find(w);
        if (named != names_.end()) return named->second;
        const std::string s(w);
        errno = 0;
        char* end = nullptr;
        const bool negative = s[0] == '-';
        // The sign is taken off here because strtoull accepts a minus itself and wraps the result,
        // which would defeat the range check. Without 0x the base is 10, so 010 is ten, not octal
        // eight.
        const char* digits = negative ? s.c_str() + 1 : s.c_str();
        const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
        const unsigned long long magnitude = std::strtoull(digits, &end, hex ? 16 : 10);
        if (errno != 0 || *end != '\0' || end == digits) fail("not a number or a known name: " + s);
        if (negative) {
            // Negative numbers reach down to half the range: for a Word, max + 1 is 65536, so
            // -32768 becomes 0x8000 and -32769 is refused. The final mask matters for -0, where
            // 65536 must come out as 0.
            if (!allow_negative || magnitude > (max + 1) / 2) fail("number out of range: " + s);
            return (max + 1 - magnitude) & max;
        }
        if (magnitude > max) fail("number out of range: " + s);
        return magnitude;
    }

    // Range errors from strtod are not treated as failures, so 1e999 gives infinity. Names are not
    // looked up here, unlike in integer().
    double real() {
        const std::string s(word());
        char* end = nullptr;
        const double value = std::strtod(s.c_str(), &end);
        if (*end != '\0' || end == s.c_str()) fail("not a number: " + s);
        // strtod gives "-nan" a clear sign bit on some libraries: set it here.
        if (std::isnan(value) && s[0] == '-') return -std::fabs(value);
        return value;
    }

    // Lowest byte first, whatever the host's byte order: 0x5060 in two bytes is 60 50.
    void put_le(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    void put_double(double value) {
        std::uint64_t bits;
        // Copies the bit pattern, where a cast would convert the value. NaN signs and payloads
        // pass through unchanged.
        std::memcpy(&bits, &value, sizeof bits);
        put_le(bits, 8);
    }

    // For items with a fixed number of values: each is read without looking ahead, so a missing
    // one makes the next keyword fail as "not a number".
    void put_doubles(int count) {
        for (int i = 0; i < count; ++i) put_double(real());
    }

    // Reads characters directly and not through word(), so blanks, '#' and braces inside the
    // quotes are plain text. The result may contain zero bytes; its size(), not a terminator,
    // gives its length.
    std::string quoted() {
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != '"') fail("expected a quoted string");
        ++pos_;
        std::string s;
        while (true) {
            if (pos_ >= text_.size()) fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                s += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("unterminated string");
            c = text_[pos_++];
            switch (c) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case '0': s += '\0'; break;
            case '\\': s += '\\'; break;
            case '"': s += '"'; break;
            case 'x': {
                if (pos_ + 2 > text_.size()) fail("bad \\x escape");
                const std::string hex(text_.substr(pos_, 2));
                char* end = nullptr;
                const long value = std::strtol(hex.c_str(), &end, 16);
                if (*end != '\0') fail("bad \\x escape");
                s += static_cast<char>(value);
                pos_ += 2;
                break;
            }
            default: fail(std::string("unknown escape \\") + c);
            }
        }
        return s;
    }

    void chunk() {
        const std::uint64_t identifier = integer(0xFFFF, false);
        std::optional<std::uint64_t> len;
        skip_space();
        if (text_.substr(pos_, 4) == "len=") {
            pos_ += 4;
            len = integer(0xFFFFFFFF, false);
        }
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != '{') fail("expected '{' after the chunk's identifier");
        ++pos_;
        // An index, not a pointer: items() grows the buffer and may move it. The four zero bytes
        // hold the length's place until the contents are known.
        const std::size_t start = out_.size();
        put_le(identifier, 2);
        put_le(0, 4);
        items();
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != '}') fail("expected '}'");
        ++pos_;
        // The six header bytes count: "chunk 0x5060 { word 1 }" gives 6 + 2 = 8, stored as 08 00
        // 00 00. A given len= changes only this field; the contents are still written in full.
        const std::uint64_t length = len ? *len : out_.size() - start;
        for (int i = 0; i < 4; ++i) out_[start + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }

    void items() {
        for (;;) {
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] == '}') return;
            const std::string_view kind = word();
            if (kind == "chunk") {
                chunk();
            } else if (kind == "define") {
                const std::string name(word());
                // The value is read before the name is entered, so a define may use earlier names,
                // including the old value of the name it replaces.
                names_[name] = integer(0xFFFFFFFF, false);
            } else if (kind == "byte" || kind == "word" || kind == "dword") {
                const int bytes = kind == "byte" ? 1 : kind == "word" ? 2 : 4;
                // The one is 64 bits wide because a dword shifts it by 32. The limits are 255,
                // 65535 and 4294967295.
                const std::uint64_t max = (std::uint64_t{1} << (8 * bytes)) - 1;
                int count = 0;
                // The list ends at the first word that is neither number-like nor a known name,
                // normally the next keyword or a '}'.
                while (at_value_word() || at_name()) {
                    put_le(integer(max, true), bytes);
                    ++count;
                }
                if (count == 0) fail(std::string(kind) + " needs a value");
            } else if (kind == "double") {
                int count = 0;
                while (at_value_word()) {
                    put_double(real());
                    ++count;
                }
                if (count == 0) fail("double needs a value");
            } else if (kind == "dvector") {
                put_doubles(3);
            } else if (kind == "uv") {
                put_doubles(2);
            } else if (kind == "colour") {
                put_doubles(5);
            } else if (kind == "matrix") {
                put_doubles(12);
            } else if (kind == "string") {
                const std::string s = quoted();
                if (s.size() > 255) fail("a String holds at most 255 characters");
                out_.push_back(static_cast<std::uint8_t>(s.size()));
                out_.insert(out_.end(), s.begin(), s.end());
                // Length byte, text and pad always make an even total: "N" takes 1 + 1 bytes and
                // no pad, "ab" takes 1 + 2 and one pad, and an empty string is two zero bytes.
                if (s.size() % 2 == 0) out_.push_back(0);  // the pad byte
            } else if (kind == "bytes") {
                while (at_value_word() || at_hex_pair()) put_le(hex_byte(), 1);
            } else {
                fail("unknown item '" + std::string(kind) + "'");
            }
        }
    }

    // Looks ahead and puts the position back, so integer() reads the word again. The letter test
    // comes first because word() would throw at a '}'.
    bool at_name() {
        skip_space();
        const std::size_t save = pos_;
        if (pos_ >= text_.size() || !std::isalpha(static_cast<unsigned char>(text_[pos_]))) return false;
        const std::string_view w = word();
        pos_ = save;
        return names_.count(w) != 0;
    }

    // The third character decides: "define" starts with the hexadecimal digits "de", but the "f"
    // after them shows that it is a keyword and ends the list.
    bool at_hex_pair() {
        skip_space();
        return pos_ + 1 < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_])) &&
               std::isxdigit(static_cast<unsigned char>(text_[pos_ + 1])) &&
               (pos_ + 2 == text_.size() || !std::isalnum(static_cast<unsigned char>(text_[pos_ + 2])));
    }

    std::uint64_t hex_byte() {
        const std::string s(word());
        char* end = nullptr;
        const unsigned long value = std::strtoul(s.c_str(), &end, 16);
        if (*end != '\0' || s.size() != 2 || value > 0xFF) fail("bytes takes two hexadecimal digits a byte: " + s);
        return value;
    }
};

}  // namespace

// Each call starts with a fresh name table, so defines do not carry over from one description to
// the next.
std::vector<std::uint8_t> zem_bytes(std::string_view description) { return Compiler(description).run(); }

}  // namespace zem_test
