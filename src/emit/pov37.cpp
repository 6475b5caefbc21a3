#include "emit/pov37.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emit/kinds.h"
#include "emit/scene_records.h"
#include "emit/scene_text.h"
#include "format/tokens.h"
#include "output/numbers.h"

namespace zem {

namespace {

// ---------------------------------------------------------------------------
// Words
//
// The format's keywords come from the token table; these are 3.7's own.

constexpr std::string_view word(Token keyword) { return keyword_name(keyword); }

constexpr std::string_view media_attenuation_word = "media_attenuation";
constexpr std::string_view media_interaction_word = "media_interaction";
constexpr std::string_view ln_word = "ln";
constexpr std::string_view media_word = "media";
constexpr std::string_view density_word = "density";
constexpr std::string_view poly_wave_word = "poly_wave";
constexpr std::string_view emission_word = "emission";
constexpr std::string_view absorption_word = "absorption";
constexpr std::string_view scattering_word = "scattering";
constexpr std::string_view no_such_word = " // POV-Ray 3.7 has no ";

constexpr std::string_view not_in_37 = "// not in POV-Ray 3.7: ";
constexpr std::string_view unnamed = "_unnamed";
// What 3.7 assumes for a scene that does not say, and what the format's era
// did: no gamma correction.
constexpr std::string_view assumed_gamma_line = "assumed_gamma 1.000000 \n";
constexpr std::string_view global_settings_head = "global_settings \n";
constexpr std::string_view charset_line = "charset utf8 \n";
constexpr std::string_view empty_texture = "texture \n{\n}\n";
constexpr std::string_view fog_type_line = "fog_type 1 \n";
constexpr std::string_view white = "color rgb <1.000, 1.000, 1.000>";

// A token that is no keyword: the parent of what stands at the top level.
constexpr Token top_level = 0xFFFF;

// The kind of declaration that a name stands for in a block of a kind: a
// reference block names one of its own kind, a map entry one of its map's.
struct ReferenceSite {
    Token block;
    Token kind;
};
constexpr ReferenceSite reference_sites[] = {
    {kw_pigment, kw_pigment},     {kw_normal, kw_normal},         {kw_finish, kw_finish},
    {kw_texture, kw_texture},     {kw_pigment_map, kw_pigment},   {kw_normal_map, kw_normal},
    {kw_texture_map, kw_texture},
};
constexpr Token reference_kind(Token block) {
    for (const ReferenceSite& site : reference_sites)
        if (site.block == block) return site.kind;
    return top_level;
}

// What stands in for a declaration that the scene lacks, of each kind that a
// reference can need: plainly visible, so that the picture shows what is
// missing (a magenta pigment, strong bumps, a flat glow).
struct PlaceholderBody {
    Token kind;
    std::string_view text;
};
constexpr PlaceholderBody placeholder_bodies[] = {
    {kw_pigment, "pigment \n{\ncolor rgb <1.000, 0.000, 1.000>\n}\n"},
    {kw_texture, "texture \n{\npigment \n{\ncolor rgb <1.000, 0.000, 1.000>\n}\n}\n"},
    {kw_normal, "normal \n{\nbumps \nbump_size 1.000000 \nscale 0.100000 \n}\n"},
    {kw_finish, "finish \n{\nemission 1.000000 \ndiffuse 0.000000 \n}\n"},
};
constexpr std::string_view placeholder_body(Token kind) {
    for (const PlaceholderBody& body : placeholder_bodies)
        if (body.kind == kind) return body.text;
    return {};
}
static_assert(std::all_of(std::begin(reference_sites), std::end(reference_sites),
                          [](const ReferenceSite& site) { return !placeholder_body(site.kind).empty(); }),
              "every kind that a reference needs has a placeholder");
constexpr std::string_view not_declared_in_file = "// not declared in this file: ";
constexpr std::string_view not_declared_before_use = "// not declared before this use: ";

constexpr Token material_kinds[] = {kw_pigment, kw_normal, kw_finish, kw_halo, kw_texture};
constexpr Token tiling_patterns[] = {kw_checker, kw_hexagon, kw_brick};

template <class Table>
bool is_one_of(Token token, const Table& table) {
    return std::find(std::begin(table), std::end(table), token) != std::end(table);
}

// Patterns and camera types that 3.7 no longer has, and what stands in.
struct Replacement {
    Token old_word;
    Token new_word;
};
constexpr Replacement replaced_patterns[] = {
    {kw_bumpy1, kw_bumps}, {kw_bumpy2, kw_bumps}, {kw_bumpy3, kw_bumps},
    {kw_pattern1, kw_bozo}, {kw_pattern2, kw_bozo}, {kw_pattern3, kw_bozo},
};
constexpr Replacement replaced_cameras[] = {
    {kw_test_camera_1, kw_perspective}, {kw_test_camera_2, kw_perspective},
    {kw_test_camera_3, kw_perspective}, {kw_test_camera_4, kw_perspective},
};

// Lines that 3.7 has no equivalent for, in the blocks they stand in.
struct RetiredLine {
    Token parent;
    Token keyword;
};
constexpr RetiredLine retired_lines[] = {
    {kw_radiosity, kw_distance_maximum}, {kw_global_settings, kw_max_intersections},
    {kw_global_settings, kw_hf_gray_16}, {kw_light_source, kw_track},
    {kw_finish, kw_fade_distance},       {kw_finish, kw_fade_power},
};

// Keywords that 3.7 spells otherwise, in the blocks they stand in.
struct RenamedKeyword {
    Token parent;
    Token keyword;
    std::string_view new_word;
};
constexpr RenamedKeyword renamed_keywords[] = {
    {kw_light_source, kw_atmospheric_attenuation, media_attenuation_word},
    {kw_light_source, kw_atmosphere, media_interaction_word},
    {kw_julia_fractal, kw_log, ln_word},
};

// A pigment's image map takes only interpolation 2 (bilinear), 3 or 4
// (normalized distance) in 3.7; without the line it does none, which is
// what the format's 0 asks for.
bool is_pigment_interpolation(double value) { return value == 2 || value == 3 || value == 4; }

// What a halo's kind becomes in a media: which of emission, absorption and
// scattering it holds.
struct HaloKind {
    Token halo;
    bool emission, absorption, scattering;
};
constexpr HaloKind halo_kinds[] = {
    {kw_emitting, true, false, false},
    {kw_glowing, true, true, false},
    {kw_attenuating, false, true, false},
    {kw_dust, false, false, true},
};
struct HaloMapping {
    Token halo;
    std::string_view density_pattern;
};
constexpr HaloMapping halo_mappings[] = {
    {kw_spherical_mapping, "spherical"},
    {kw_box_mapping, "boxed"},
    {kw_cylindrical_mapping, "cylindrical"},
    {kw_planar_mapping, "planar"},
};
// Henyey-Greenstein scattering, the one dust type whose eccentricity counts.
constexpr double eccentric_dust_type = 5;
// The halo lines that go into its media's density.
constexpr Token density_modifiers[] = {kw_turbulence, kw_octaves, kw_omega, kw_lambda, kw_frequency, kw_phase};

// ---------------------------------------------------------------------------
// Strings
//
// A String's bytes above 0x7F are taken as Windows-1252. The modeller ran on
// Windows: its text objects name TrueType fonts, which DOS never had, and a
// Windows program keeps what is typed into it in the system's ANSI code
// page, Windows-1252 in Western Europe and the Americas (a Latin-1 String
// reads the same, but for 0x80 to 0x9F, Latin-1's control codes). The 3.7
// text is UTF-8 throughout, comments included: a scene with a text object
// says "charset utf8" in its global settings, the one setting under which
// 3.7 shows such a character in a text object (measured: without it, or
// with ascii, each becomes a blank with a warning; sys is an error; and
// UTF-8 that is not well formed is decoded wrongly without a word). The
// five bytes that Windows-1252 leaves undefined become blanks, as control
// bytes do.

// The characters of 0x80 to 0x9F; 0 where none is defined. From 0xA0 up
// Windows-1252 is Latin-1, whose characters are their bytes.
constexpr char16_t windows_1252_80_to_9f[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool is_above_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// The character of a byte above 0x7F; 0 for none.
char16_t windows_1252_character(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0xA0 ? windows_1252_80_to_9f[byte - 0x80] : byte;
}

// How many bytes a byte above 0x7F takes in UTF-8 (a blank for none).
std::size_t utf8_size(char c) {
    const char16_t character = windows_1252_character(c);
    return character == 0 ? 1 : character < 0x800 ? 2 : 3;
}

void add_utf8(TextCursor& line, char c) {
    const char16_t character = windows_1252_character(c);
    if (character == 0) {
        line.add_char(' ');
    } else if (character < 0x800) {
        line.add_char(static_cast<char>(0xC0 | character >> 6));
        line.add_char(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        line.add_char(static_cast<char>(0xE0 | character >> 12));
        line.add_char(static_cast<char>(0x80 | (character >> 6 & 0x3F)));
        line.add_char(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

// A safe form of a String (a comment, a quoted text as the format writes
// it), made by `add`, with its bytes above 0x7F in UTF-8.
template <class Add>
void add_in_utf8(TextCursor& line, std::string_view text, const Add& add) {
    if (std::none_of(text.begin(), text.end(), is_above_ascii)) {
        add(line, text);
        return;
    }
    LineBuffer form;
    add(form, text);
    for (const char c : form.view()) {
        if (is_above_ascii(c)) {
            add_utf8(line, c);
        } else {
            line.add_char(c);
        }
    }
}

// 3.7 reads escapes in a text object's string: "\n" is a line break, "\q"
// and "\0" are errors ("Illegal escape sequence"). So every backslash of the
// string is written "\\", which 3.7 shows as one, and a quote "\"". 3.7
// holds at most 255 bytes of a string as written, a "\"" counting as one.
constexpr std::size_t longest_pov37_string = 255;

// A text object's string, control bytes as blanks: true if it was written
// whole, false if cut after the last character that fits.
bool add_text_string(TextCursor& line, std::string_view text) {
    line.add_char('"');
    std::size_t held = 0;
    for (const char c : text) {
        const std::size_t size = c == '\\' ? 2 : is_above_ascii(c) ? utf8_size(c) : 1;
        if (held + size > longest_pov37_string) {
            line.add_char('"');
            return false;
        }
        held += size;
        if (c == '\\') {
            line.add("\\\\");
        } else if (c == '"') {
            line.add("\\\"");
        } else if (is_above_ascii(c)) {
            add_utf8(line, c);
        } else {
            line.add_char(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
        }
    }
    line.add_char('"');
    return true;
}

// An image's, a height field's or a font's file name as 3.7 can open it.
// A drive or a folder of the modeller's machine (C:\MAPS\WOOD.GIF,
// ..\a.gif) exists on none of today's, and would let a file make the
// renderer read outside the scene's folders: the name is its last
// component, after the last '\', '/' or ':', which 3.7 looks for beside the
// scene and in its library path. 3.7 makes every character above 0x7F in a
// file name a blank, whatever the charset (measured: "u\xC3\xA9.png" is
// looked for as "u .png"), so that no such file can be opened: each such
// byte is written '_'. 3.7 reads a file name as it stands, but for a "\""
// that is a quote. True if the name was written as the format writes it.
bool add_file_name(TextCursor& line, std::string_view name) {
    const std::size_t separator = name.find_last_of("\\/:");
    const std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
    bool as_it_stands = last.size() == name.size();
    line.add_char('"');
    for (const char c : last) {
        if (c == '"') {
            line.add("\\\"");
        } else if (is_above_ascii(c)) {
            line.add_char('_');
            as_it_stands = false;
        } else {
            line.add_char(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
        }
    }
    line.add_char('"');
    return as_it_stands;
}

// ---------------------------------------------------------------------------
// Numbers
//
// 3.7 reads no "nan" or "inf", nor numbers of 256 characters or more, which
// fixed notation reaches near 1e248; from 1e15 up they are written with an
// exponent.
struct Pov37Numbers {
    void operator()(TextCursor& line, double value, int decimals) const {
        if (std::isnan(value)) {
            line.add("0.000000");
        } else if (std::isinf(value)) {
            line.add(value > 0 ? "1e30" : "-1e30");
        } else if (std::fabs(value) < 1e14) {
            line.add_fixed(value, decimals);
        } else {
            // The number as it is written decides: one just below 1e15 may
            // round up to it.
            char text[max_fixed_chars(scene_decimals) + 8];
            char* end = format_fixed(text, value, decimals);
            double written = 0;
            std::from_chars(text, end, written);
            if (std::fabs(written) >= 1e15) {
                line.at = format_exponent(line.at, written, scene_decimals);
            } else {
                line.add(std::string_view(text, static_cast<std::size_t>(end - text)));
            }
        }
    }
};

// ---------------------------------------------------------------------------
// The scene as lines and blocks
//
// One node for each line and each block, in the order the translation made
// them, each block followed by its body: the nodes of a block's body lie
// between it and its `end`. A node's own records are its line, or a block's
// head line.

enum class NodeKind : std::uint8_t {
    line,
    block,             // its head line, "{", its body, "}" if closed
    declaration_head,  // "#declare NAME = "
    declaration_end,   // no text: the body of the declaration before it has ended
};

struct Node {
    std::uint32_t first = 0;  // offset of its first record
    std::uint32_t last = 0;   // offset past its line's last record
    std::uint32_t end = 0;    // index past its body
    NodeKind kind = NodeKind::line;
    bool closed : 1 = false;    // a block whose "}" was recorded
    bool has_rows : 1 = false;  // a matrix line, with the rows after it
    Token keyword = top_level;  // its line's first keyword, a block's kind
};
static_assert(sizeof(Node) == 16);

// At most how many nodes the records make: one for each record that can
// end a line or open a block, and one for the end of the records; counted
// first, so that the index is made in memory of its size at once.
std::size_t most_nodes(std::string_view records) {
    std::size_t count = 1;
    SceneRecord record;
    for (std::size_t at = 0; at < records.size();) {
        at = read_record(records, at, record);
        switch (record.kind) {
        case RecordKind::markup:
        case RecordKind::comment:
        case RecordKind::section:
        case RecordKind::statement:
        case RecordKind::declaration:
        case RecordKind::declaration_end: ++count; break;
        default: break;
        }
    }
    return count;
}

std::vector<Node> index_records(std::string_view records) {
    std::vector<Node> nodes;
    nodes.reserve(most_nodes(records));
    std::vector<std::uint32_t> open;              // blocks not yet closed
    std::vector<std::uint32_t> last_child{UINT32_MAX};  // of the top level and of each open block
    bool in_line = false;  // the last node is a line still being recorded
    SceneRecord record;
    const auto add_node = [&](std::size_t at, NodeKind kind) {
        Node node;
        node.first = node.last = static_cast<std::uint32_t>(at);
        node.kind = kind;
        nodes.push_back(node);
        last_child.back() = static_cast<std::uint32_t>(nodes.size() - 1);
    };
    const auto start_line = [&](std::size_t at) {
        if (in_line) return;
        add_node(at, NodeKind::line);
        in_line = true;
    };
    for (std::size_t at = 0; at < records.size();) {
        const std::size_t next = read_record(records, at, record);
        switch (record.kind) {
        case RecordKind::markup:
            if (record.markup == Markup::block_open) {
                // The line before it, its keyword line, is its head.
                in_line = false;
                const std::uint32_t before = last_child.back();
                const bool has_head = before != UINT32_MAX && before == nodes.size() - 1 &&
                                      nodes[before].kind == NodeKind::line && !nodes[before].has_rows;
                if (!has_head) add_node(at, NodeKind::line);
                nodes.back().kind = NodeKind::block;
                open.push_back(static_cast<std::uint32_t>(nodes.size() - 1));
                last_child.push_back(UINT32_MAX);
                break;
            }
            if (record.markup == Markup::block_close && !open.empty()) {
                in_line = false;
                Node& block = nodes[open.back()];
                block.closed = true;
                block.end = static_cast<std::uint32_t>(nodes.size());
                open.pop_back();
                last_child.pop_back();
                break;
            }
            start_line(at);
            nodes.back().last = static_cast<std::uint32_t>(next);
            if (record.markup == Markup::declaration_close) {
                // A declaration's head, once it is whole.
                SceneRecord first;
                read_record(records, nodes.back().first, first);
                if (first.kind == RecordKind::declaration) nodes.back().kind = NodeKind::declaration_head;
            }
            if (markup_text(record.markup).ends_with('\n')) in_line = false;
            break;
        case RecordKind::matrix_row:
            // The rows of a matrix belong to its keyword line.
            if (!in_line && last_child.back() == nodes.size() - 1 && nodes.back().kind == NodeKind::line &&
                nodes.back().keyword == kw_matrix) {
                nodes.back().has_rows = true;
                in_line = true;
            }
            start_line(at);
            nodes.back().last = static_cast<std::uint32_t>(next);
            break;
        case RecordKind::declaration_end:
            in_line = false;
            add_node(at, NodeKind::declaration_end);
            break;
        case RecordKind::statement:
        case RecordKind::declaration:
            // What the next line and block are.
            in_line = false;
            start_line(at);
            nodes.back().last = static_cast<std::uint32_t>(next);
            break;
        default: {
            start_line(at);
            Node& line = nodes.back();
            line.last = static_cast<std::uint32_t>(next);
            const bool is_keyword = record.kind == RecordKind::keyword || record.kind == RecordKind::bare_keyword ||
                                    record.kind == RecordKind::flag;
            if (is_keyword && line.keyword == top_level) line.keyword = record.token;
            // A comment ends its line, as does a section's title.
            if (record.kind == RecordKind::comment || record.kind == RecordKind::section) in_line = false;
            break;
        }
        }
        at = next;
    }
    // Every node but a block ends right after itself; a block cut off by the
    // end of the records holds everything after it.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].kind != NodeKind::block) nodes[i].end = static_cast<std::uint32_t>(i + 1);
    for (std::uint32_t block : open) nodes[block].end = static_cast<std::uint32_t>(nodes.size());
    return nodes;
}

// The records of a node's own line, one by one.
struct LineRecords {
    std::string_view records;
    std::size_t at, last;

    bool next(SceneRecord& record) {
        if (at >= last) return false;
        at = read_record(records, at, record);
        return true;
    }
};

// ---------------------------------------------------------------------------
// The profile

// A name that a statement refers to, and the kind of declaration that the
// reference needs there: pigment, normal, finish or texture.
struct Reference {
    std::string name;  // for 3.7
    Token kind;
};

struct Statement {
    std::uint32_t first = 0, end = 0;  // its nodes
    int section = -1;                  // before any section
    bool is_declaration = false;
    bool commented = false;        // a declaration that 3.7 has no place for
    std::string declares;          // a declaration's name for 3.7
    Token material = top_level;    // and its kind
    std::vector<Reference> references;
};

// A declaration that stands in for a name referred to where 3.7 has no
// declaration of it: a name the file never declares (kept in another file,
// or lost to damage), or one whose declaration cannot come before this use.
struct Placeholder {
    std::string_view name;  // a reference's, which lives as long as the statements
    Token kind;
    bool declared_in_file;
};

// The text leaves in blocks of about a MiB, so that it is never held whole;
// it stops before the piece that would pass the budget.
struct LimitReached {};

struct TextOut {
    static constexpr std::size_t block_size = std::size_t{1} << 20;
    const std::function<void(std::string_view)>& write;
    std::uint64_t budget;
    std::string text;
    bool at_line_start = true;

    void put(std::string_view piece, bool commented) {
        if (piece.empty()) return;
        if (commented && at_line_start) put_unprefixed(not_in_37);
        put_unprefixed(piece);
        at_line_start = piece.back() == '\n';
    }
    void put(std::initializer_list<std::string_view> pieces, bool commented) {
        for (std::string_view piece : pieces) put(piece, commented);
    }
    // Ends a line that its records left open.
    void end_line() {
        if (!at_line_start) put("\n", false);
    }
    void put_unprefixed(std::string_view piece) {
        if (piece.size() > budget) {
            flush();
            throw LimitReached{};
        }
        budget -= piece.size();
        text.append(piece);
        if (text.size() >= block_size) flush();
    }
    void flush() {
        if (!text.empty()) write(text);
        text.clear();
    }
};

// How a part of the scene is written: as a comment (commented), and as the
// format's own text, without any rewriting (raw).
struct Way {
    bool commented = false;
    bool raw = false;
};
constexpr Way rewritten{false, false};
constexpr Way as_original_comment{true, true};

class Profile {
public:
    Profile(std::string_view records, TextOut* out) : records_(records), nodes_(index_records(records)), out_(out) {}

    void write_scene();

private:
    // -- nodes ---------------------------------------------------------------

    const Node& node(std::uint32_t index) const { return nodes_[index]; }
    LineRecords line_records(const Node& n) const { return {records_, n.first, n.last}; }

    // The node's first record, skipping the notes of a statement or a
    // declaration.
    std::optional<SceneRecord> first_record(const Node& n) const {
        LineRecords line = line_records(n);
        SceneRecord record;
        while (line.next(record))
            if (record.kind != RecordKind::statement && record.kind != RecordKind::declaration) return record;
        return std::nullopt;
    }
    const StatementKind* statement_kind(const Node& n) const {
        SceneRecord record;
        LineRecords line = line_records(n);
        if (line.next(record) && record.kind == RecordKind::statement) return record.statement;
        return nullptr;
    }
    const DeclarationKind* declaration_kind(const Node& n) const {
        SceneRecord record;
        LineRecords line = line_records(n);
        if (line.next(record) && record.kind == RecordKind::declaration) return record.declaration;
        return nullptr;
    }
    bool is_comment(const Node& n) const {
        const std::optional<SceneRecord> record = first_record(n);
        return record && (record->kind == RecordKind::comment || record->kind == RecordKind::section);
    }
    bool is_line(const Node& n) const { return n.kind == NodeKind::line; }
    bool is_block(const Node& n, Token kind) const { return n.kind == NodeKind::block && n.keyword == kind; }
    bool is_matrix(const Node& n) const { return is_line(n) && n.keyword == kw_matrix; }
    // A flag of an object's flag Word, on its line.
    std::optional<SceneRecord> flag_of(const Node& n) const {
        const std::optional<SceneRecord> record = first_record(n);
        if (is_line(n) && !n.has_rows && record && record->kind == RecordKind::flag) return record;
        return std::nullopt;
    }
    // The line holds its keyword alone.
    bool is_keyword_alone(const Node& n) const {
        LineRecords line = line_records(n);
        SceneRecord record;
        int pieces = 0;
        bool alone = true;
        while (line.next(record)) {
            if (record.kind == RecordKind::statement || record.kind == RecordKind::declaration) continue;
            if (record.kind == RecordKind::markup && record.markup == Markup::line_end) continue;
            alone = alone && record.kind == RecordKind::keyword;
            ++pieces;
        }
        return alone && pieces == 1;
    }
    // The number of a value line as the scene text shows it, which is what
    // the renderer reads: its first number after the keyword, or NaN.
    double value_of(const Node& n) const {
        LineRecords line = line_records(n);
        SceneRecord record;
        while (line.next(record)) {
            if (record.kind == RecordKind::integer) return record.integer;
            if (record.kind != RecordKind::number) continue;
            char text[max_fixed_chars(scene_decimals)];
            const char* end = format_fixed(text, record.values[0], scene_decimals);
            double written = std::nan("");
            std::from_chars(text, end, written);
            return written;
        }
        return std::nan("");
    }
    // The children of a block, one after the other.
    struct Children {
        struct Iterator {
            const std::vector<Node>* nodes;
            std::uint32_t at;
            std::uint32_t operator*() const { return at; }
            Iterator& operator++() {
                at = (*nodes)[at].end;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return at != other.at; }
        };
        const std::vector<Node>* nodes;
        std::uint32_t first, past;
        Iterator begin() const { return {nodes, first}; }
        Iterator end() const { return {nodes, past}; }
    };
    Children each_child(std::uint32_t block) const { return {&nodes_, block + 1, node(block).end}; }
    // The children of a block, gathered.
    std::vector<std::uint32_t> children(std::uint32_t block) const {
        std::vector<std::uint32_t> result;
        for (std::uint32_t child = block + 1; child < node(block).end; child = node(child).end) result.push_back(child);
        return result;
    }
    std::optional<std::uint32_t> first_line(std::uint32_t block) const {
        for (std::uint32_t child : each_child(block))
            if (is_line(node(child)) && !is_comment(node(child))) return child;
        return std::nullopt;
    }

    // -- names ---------------------------------------------------------------

    // A name as the scene text has it: made safe as an identifier.
    static std::string identifier_text(std::string_view name) {
        LineBuffer line;
        add_identifier(line, name);
        std::string text(line.view());
        text.pop_back();  // the blank after it
        return text;
    }

    // The 3.7 name of a declared name: a name that is empty, starts with a
    // digit or is a word of the language is prefixed with '_', and with as
    // many more as it takes not to meet another declared name.
    const std::string& pov37_name(const std::string& name) {
        if (const auto found = names_.find(name); found != names_.end()) return found->second;
        std::string result = name;
        const bool starts_with_digit = !name.empty() && name.front() >= '0' && name.front() <= '9';
        if (name.empty() || starts_with_digit || is_pov37_word(name)) {
            result = name.empty() ? std::string(unnamed) : name;
            if (!name.empty()) result.insert(result.begin(), '_');
            while (declared_.contains(result)) result.insert(result.begin(), '_');
        }
        return names_.emplace(name, std::move(result)).first->second;
    }

    // -- text of lines ----------------------------------------------------------

    // One record's text, rewritten (numbers for 3.7, names renamed) unless raw.
    void put_record(const SceneRecord& record, Way way) {
        LineBuffer line;
        const auto numbers = [&](auto&& add) {
            if (way.raw) {
                add(ExactNumbers{});
            } else {
                add(Pov37Numbers{});
            }
        };
        switch (record.kind) {
        case RecordKind::keyword:
        case RecordKind::flag:
            line.add(word(record.token));
            line.add_char(' ');
            break;
        case RecordKind::bare_keyword: line.add(word(record.token)); break;
        case RecordKind::number:
            numbers([&](const auto& n) { n(line, record.values[0], scene_decimals); });
            line.add_char(' ');
            break;
        case RecordKind::integer:
            line.add_int(record.integer);
            line.add_char(' ');
            break;
        case RecordKind::vector:
        case RecordKind::uv: numbers([&](const auto& n) { add_vector(line, record.values, record.count, n); }); break;
        case RecordKind::vector4: numbers([&](const auto& n) { add_vector4(line, record.values, n); }); break;
        case RecordKind::colour: numbers([&](const auto& n) { add_colour(line, record.values, n); }); break;
        case RecordKind::matrix_row:
            numbers([&](const auto& n) { add_matrix_row(line, record.row, record.values, n); });
            break;
        case RecordKind::comment: add_in_utf8(line, record.text, add_comment); break;
        case RecordKind::identifier: {
            const std::string name = identifier_text(record.text);
            line.add(way.raw ? name : pov37_name(name));
            line.add_char(' ');
            break;
        }
        case RecordKind::quoted: add_in_utf8(line, record.text, add_quoted); break;
        case RecordKind::markup:
        case RecordKind::markup_record: line.add(markup_text(record.markup)); break;
        case RecordKind::section: add_comment(line, scene_section_titles[static_cast<std::size_t>(record.section)]); break;
        case RecordKind::statement:
        case RecordKind::declaration:
        case RecordKind::declaration_end: break;
        }
        out_->put(line.view(), way.commented);
    }

    // A line as it stands (raw), or with its numbers and names for 3.7.
    void put_line_records(const Node& n, Way way, std::string_view new_keyword = {}) {
        LineRecords line = line_records(n);
        SceneRecord record;
        bool first = true;
        while (line.next(record)) {
            if (record.kind == RecordKind::statement || record.kind == RecordKind::declaration) continue;
            if (first && !new_keyword.empty()) {
                out_->put({new_keyword, " "}, way.commented);
            } else {
                put_record(record, way);
            }
            first = false;
        }
        out_->end_line();
    }

    // The head line of a block, or its own text for a headless one.
    void put_head(const Node& block, Way way, std::string_view new_keyword = {}) {
        if (block.last > block.first) put_line_records(block, way, new_keyword);
        out_->put("{\n", way.commented);
    }
    void put_close(const Node& block, Way way) {
        if (block.closed) out_->put("}\n", way.commented);
    }

    // A node written as the format has it, every line a comment or not.
    void put_original(std::uint32_t index, Way way) {
        const Node& n = node(index);
        if (n.kind == NodeKind::declaration_end) return;
        if (n.kind != NodeKind::block) {
            put_line_records(n, way);
            return;
        }
        put_head(n, way);
        for (std::uint32_t child : each_child(index)) put_original(child, way);
        put_close(n, way);
    }

    // -- rules ---------------------------------------------------------------

    // One line of a block of the given kind.
    void rewrite_line(std::uint32_t index, Token parent, Way way) {
        const Node& n = node(index);
        if (is_comment(n)) {
            put_line_records(n, {way.commented, true});
            return;
        }
        const Token keyword = n.keyword;
        const bool retired = std::any_of(std::begin(retired_lines), std::end(retired_lines),
                                         [&](const RetiredLine& r) { return r.parent == parent && r.keyword == keyword; }) ||
                             (parent == kw_image_map && keyword == kw_interpolate && !is_pigment_interpolation(value_of(n)));
        if (retired) {
            put_line_records(n, as_original_comment);
            return;
        }
        for (const RenamedKeyword& renamed : renamed_keywords) {
            if (renamed.parent == parent && renamed.keyword == keyword && first_record(n)->kind == RecordKind::keyword) {
                put_line_records(n, way, renamed.new_word);
                return;
            }
        }
        const auto replace_retired = [&](std::span<const Replacement> table) {
            if (!is_keyword_alone(n)) return false;
            for (const Replacement& entry : table) {
                if (entry.old_word != keyword) continue;
                out_->put({word(entry.new_word), no_such_word, word(keyword), "\n"}, way.commented);
                return true;
            }
            return false;
        };
        if (parent == kw_camera && replace_retired(replaced_cameras)) return;
        if ((parent == kw_pigment || parent == kw_normal || parent == kw_texture) && replace_retired(replaced_patterns)) return;
        LineRecords line = line_records(n);
        SceneRecord record;
        bool first = true;
        // A quoted text that 3.7 could not take as it stands: the format's
        // text of it, for a comment at the end of its line.
        std::optional<std::string_view> original;
        while (line.next(record)) {
            if (record.kind == RecordKind::statement || record.kind == RecordKind::declaration) continue;
            // An image of type sys: 3.7 picks the loader from the file's extension.
            if (first && record.kind == RecordKind::keyword && record.token == kw_sys) {
                LineRecords rest = line;
                SceneRecord after;
                if (rest.next(after) && after.kind == RecordKind::quoted) {
                    first = false;
                    continue;
                }
            }
            if (record.kind == RecordKind::quoted) {
                // A text object's string starts its line; any other quoted
                // text is a file's name, after its type. One written with
                // less than the format's text says keeps that in a comment.
                LineBuffer text;
                const bool says_all = first && parent == kw_text ? add_text_string(text, record.text)
                                                                 : add_file_name(text, record.text);
                if (!says_all) original = record.text;
                out_->put(text.view(), way.commented);
                first = false;
                continue;
            }
            first = false;
            if (original && record.kind == RecordKind::markup && markup_text(record.markup).ends_with('\n')) {
                const std::string_view markup = markup_text(record.markup);
                out_->put(markup.substr(0, markup.size() - 1), way.commented);
                put_original_quoted(*original, way);
                out_->put("\n", way.commented);
                original.reset();
                continue;
            }
            put_record(record, way);
        }
        if (original) put_original_quoted(*original, way);
        out_->end_line();
    }

    // " // was \"...\"": a quoted text as the format writes it, at the end of
    // the line that holds it otherwise.
    void put_original_quoted(std::string_view text, Way way) {
        LineBuffer line;
        line.add(" // was ");
        add_in_utf8(line, text, add_quoted);
        out_->put(line.view(), way.commented);
    }

    void rewrite_children(std::uint32_t block, Token kind, Way way) {
        for (std::uint32_t child : each_child(block)) rewrite_node(child, kind, way);
    }

    void rewrite_node(std::uint32_t index, Token parent, Way way) {
        const Node& n = node(index);
        if (n.kind == NodeKind::block) {
            rewrite_block(index, parent, way);
        } else if (n.kind == NodeKind::line) {
            rewrite_line(index, parent, way);
        } else {
            put_original(index, way);
        }
    }

    // A pigment, normal, finish, halo or texture inside another block: a
    // reference to a declaration, its name on the first line. A mesh
    // triangle's texture is the name alone: its matrices become comments.
    void rewrite_reference(std::uint32_t block, Token kind, Way way, bool matrices_as_comments = false) {
        if (kind == kw_halo) {  // a texture cannot hold media
            put_original(block, as_original_comment);
            return;
        }
        const std::optional<std::uint32_t> name = first_line(block);
        put_head(node(block), way);
        for (std::uint32_t child : each_child(block)) {
            if (name && child == *name) {
                put_line_records(node(child), {way.commented, false});
            } else {
                const bool commented = way.commented || (matrices_as_comments && is_matrix(node(child)));
                rewrite_node(child, kind, {commented, false});
            }
        }
        put_close(node(block), way);
    }

    bool is_member(const StatementKind* kind, std::uint32_t child) const {
        const StatementKind* member = statement_kind(node(child));
        if (kind == nullptr || member == nullptr || node(child).kind != NodeKind::block) return false;
        switch (kind->members) {
        case Members::objects: return member->role == StatementRole::object || member->role == StatementRole::light;
        case Members::blob_components: return member->role == StatementRole::blob_component;
        case Members::mesh_triangles: return member->role == StatementRole::mesh_triangle;
        case Members::none: return false;
        }
        return false;
    }

    static bool takes_flag(const StatementKind& kind, Word mask) {
        return kind.role == StatementRole::object && (kind.flags & mask) != 0;
    }

    // An object: its comment and values first, then `open` or `smooth`, then
    // its members (CSG objects, blob components, mesh triangles), then the
    // other modifiers in the order stored; flags the kind does not take
    // become comments. A blob component keeps its transformations and
    // textures, a mesh triangle a texture's name alone. The children are
    // walked once for each part, since a mesh or a poly may have millions.
    enum class ObjectPart { value, shape_flag, member, modifier, refused_flag };

    void rewrite_object(std::uint32_t block, const StatementKind& kind, Way way) {
        const Token keyword = node(block).keyword;
        const std::uint32_t end = node(block).end;
        std::uint32_t values_end = block + 1;  // the values are the leading lines
        while (values_end < end && is_line(node(values_end)) && !is_matrix(node(values_end)) && !flag_of(node(values_end)))
            values_end = node(values_end).end;
        // Only the first shape flag that the kind takes stays one.
        std::uint32_t shape_flag = end;
        for (std::uint32_t child = values_end; child < end && shape_flag == end; child = node(child).end) {
            const std::optional<SceneRecord> flag = flag_of(node(child));
            if (flag && (flag->token == kw_open || flag->token == kw_smooth) && takes_flag(kind, flag->mask)) shape_flag = child;
        }
        const auto part_of = [&](std::uint32_t child) {
            if (child < values_end) return ObjectPart::value;
            if (child == shape_flag) return ObjectPart::shape_flag;
            if (const std::optional<SceneRecord> flag = flag_of(node(child))) {
                const bool is_shape_flag = flag->token == kw_open || flag->token == kw_smooth;
                return takes_flag(kind, flag->mask) && !is_shape_flag ? ObjectPart::modifier : ObjectPart::refused_flag;
            }
            return is_member(&kind, child) ? ObjectPart::member : ObjectPart::modifier;
        };
        put_head(node(block), way);
        for (const ObjectPart part : {ObjectPart::value, ObjectPart::shape_flag, ObjectPart::member}) {
            for (std::uint32_t child = block + 1; child < end; child = node(child).end)
                if (part_of(child) == part) rewrite_node(child, keyword, way);
        }
        for (std::uint32_t child = values_end; child < end; child = node(child).end) {
            const ObjectPart part = part_of(child);
            if (part != ObjectPart::modifier && part != ObjectPart::refused_flag) continue;
            const bool is_texture = is_block(node(child), kw_texture);
            bool commented = part == ObjectPart::refused_flag;
            if (kind.role == StatementRole::blob_component && !is_texture && !is_matrix(node(child))) commented = true;
            if (kind.role == StatementRole::mesh_triangle && !is_texture) commented = true;
            const Way child_way{way.commented || commented, false};
            if (kind.role == StatementRole::mesh_triangle && is_texture) {
                rewrite_reference(child, kw_texture, child_way, true);
            } else {
                rewrite_node(child, keyword, child_way);
            }
        }
        put_close(node(block), way);
    }

    // 3.7 sky spheres take pigments and transformations only; one without a
    // pigment is no sky sphere at all.
    void rewrite_sky_sphere(std::uint32_t block, Way way) {
        const std::vector<std::uint32_t> all = children(block);
        const bool has_pigment =
            std::any_of(all.begin(), all.end(), [&](std::uint32_t child) { return is_block(node(child), kw_pigment); });
        if (!has_pigment) {
            put_original(block, as_original_comment);
            return;
        }
        put_head(node(block), way);
        for (std::uint32_t child : all) {
            const Node& n = node(child);
            if (is_line(n) && (is_comment(n) || is_matrix(n))) {
                rewrite_line(child, kw_sky_sphere, way);
            } else if (is_block(n, kw_pigment)) {
                rewrite_reference(child, kw_pigment, way);
            } else {
                put_original(child, as_original_comment);
            }
        }
        put_close(node(block), way);
    }

    // The atmosphere is gone from 3.7; a fog of its colour and distance is
    // the nearest that always renders. The rest stays as comments.
    void rewrite_atmosphere(std::uint32_t block, Way way) {
        put_head(node(block), way, word(kw_fog));
        for (std::uint32_t child : each_child(block)) {
            const Node& n = node(child);
            const std::optional<SceneRecord> first = first_record(n);
            const bool colour = first && first->kind == RecordKind::colour;
            if (is_line(n) && (is_comment(n) || n.keyword == kw_distance || colour)) {
                rewrite_line(child, kw_fog, way);
            } else {
                put_original(child, as_original_comment);
            }
        }
        out_->put(fog_type_line, way.commented);
        put_close(node(block), way);
    }

    // A checker, hexagon or brick texture: 3.7 wants the textures it tiles
    // right after the pattern, before its modifiers.
    std::vector<std::uint32_t> tiles_first(std::uint32_t block) const {
        std::vector<std::uint32_t> all = children(block);
        const std::optional<std::uint32_t> pattern = first_line(block);
        if (!pattern || !is_one_of(node(*pattern).keyword, tiling_patterns)) return all;
        const auto after_pattern = std::find(all.begin(), all.end(), *pattern) + 1;
        std::stable_partition(after_pattern, all.end(), [&](std::uint32_t child) { return is_block(node(child), kw_texture); });
        return all;
    }

    void rewrite_block(std::uint32_t block, Token parent, Way way) {
        const Node& n = node(block);
        const Token kind = n.keyword;
        const bool top = parent == top_level;
        if (is_one_of(kind, material_kinds) && !top) {
            rewrite_reference(block, kind, way);
            return;
        }
        const StatementKind* statement = statement_kind(n);
        if (statement != nullptr && statement->role != StatementRole::scene_element) {
            rewrite_object(block, *statement, way);
        } else if (kind == kw_sky_sphere && top) {
            rewrite_sky_sphere(block, way);
        } else if (kind == kw_atmosphere && top) {
            rewrite_atmosphere(block, way);
        } else if (kind == kw_texture) {
            put_head(n, way);
            for (std::uint32_t child : tiles_first(block)) rewrite_node(child, kind, way);
            put_close(n, way);
        } else if (kind == kw_image_map && parent == kw_normal) {
            put_head(n, way, word(kw_bump_map));
            rewrite_children(block, kw_bump_map, way);
            put_close(n, way);
        } else {
            put_head(n, way);
            if (kind == kw_global_settings && block == gamma_block_) {
                if (!has_gamma_) out_->put(assumed_gamma_line, way.commented);
                if (has_text_) out_->put(charset_line, way.commented);
            }
            rewrite_children(block, kind, way);
            put_close(n, way);
        }
    }

    // -- halos ---------------------------------------------------------------

    // The halo kind and mapping of a halo block, if 3.7 has media for them.
    struct HaloMedia {
        const HaloKind* kind;
        const HaloMapping* mapping;
    };
    std::optional<HaloMedia> halo_media(std::uint32_t halo) const {
        const std::vector<std::uint32_t> body = children(halo);
        if (body.size() < 3 || !is_line(node(body[0])) || !is_line(node(body[2]))) return std::nullopt;
        const Token kind_word = node(body[0]).keyword, mapping_word = node(body[2]).keyword;
        const auto kind = std::find_if(std::begin(halo_kinds), std::end(halo_kinds),
                                       [&](const HaloKind& entry) { return entry.halo == kind_word; });
        const auto mapping = std::find_if(std::begin(halo_mappings), std::end(halo_mappings),
                                          [&](const HaloMapping& entry) { return entry.halo == mapping_word; });
        if (kind == std::end(halo_kinds) || mapping == std::end(halo_mappings)) return std::nullopt;
        return HaloMedia{kind, mapping};
    }

    // The value of a line as the format writes it.
    std::string value_text(const Node& n, bool for_37) const {
        LineRecords line = line_records(n);
        SceneRecord record;
        while (line.next(record)) {
            LineBuffer text;
            if (record.kind == RecordKind::number) {
                if (for_37) {
                    Pov37Numbers{}(text, record.values[0], scene_decimals);
                } else {
                    text.add_fixed(record.values[0], scene_decimals);
                }
                return std::string(text.view());
            }
            if (record.kind == RecordKind::integer) {
                text.add_int(record.integer);
                return std::string(text.view());
            }
        }
        return {};
    }

    // A halo's body as the media that 3.7 has in its place: its kind as
    // emission, absorption or scattering (of white: the colour map, in the
    // density, gives the colour), its mapping as the density's pattern, its
    // exponent as the density's poly_wave, and its colour map, turbulence,
    // frequency and phase in the density too. Sampling settings stay where
    // 3.7 takes their values; the rest becomes comments.
    void rewrite_halo_as_media(std::uint32_t halo, const HaloMedia& media, Way way) {
        const std::vector<std::uint32_t> body = children(halo);
        std::string dust_type = "1";
        std::optional<std::uint32_t> eccentricity;
        for (std::uint32_t child : body) {
            if (!is_line(node(child))) continue;
            if (node(child).keyword == kw_dust_type) dust_type = value_text(node(child), false);
            if (node(child).keyword == kw_eccentricity) eccentricity = child;
        }
        double dust_number = std::nan("");
        std::from_chars(dust_type.data(), dust_type.data() + dust_type.size(), dust_number);
        const bool eccentric = media.kind->scattering && dust_number == eccentric_dust_type;

        out_->put({media_word, " \n{\n"}, way.commented);
        for (int keyword_line = 0; keyword_line < 3; ++keyword_line) put_original(body[keyword_line], as_original_comment);
        if (media.kind->emission) out_->put({emission_word, " ", white, "\n"}, way.commented);
        if (media.kind->absorption) out_->put({absorption_word, " ", white, "\n"}, way.commented);
        if (media.kind->scattering) {
            out_->put({scattering_word, " \n{\n"}, way.commented);
            out_->put({dust_type, ", ", white, "\n"}, way.commented);
            if (eccentric) {
                const std::string value = eccentricity ? value_text(node(*eccentricity), true) : std::string();
                out_->put({word(kw_eccentricity), " ", value, " \n"}, way.commented);
            }
            out_->put("}\n", way.commented);
        }
        const auto goes_to_density = [&](std::uint32_t child) {
            const Node& n = node(child);
            return n.kind == NodeKind::block || n.keyword == kw_exponent || is_one_of(n.keyword, density_modifiers);
        };
        for (std::size_t at = 3; at < body.size(); ++at) {
            const std::uint32_t child = body[at];
            const Node& n = node(child);
            if (goes_to_density(child)) continue;
            const double value = is_line(n) ? value_of(n) : 0;
            if (n.keyword == kw_aa_level && !(value >= 1)) {
                out_->put({word(kw_aa_level), " 1 \n"}, way.commented);
            } else if ((n.keyword == kw_samples && value >= 1) || (n.keyword == kw_aa_threshold && value > 0) ||
                       n.keyword == kw_aa_level || n.keyword == kw_jitter) {
                rewrite_line(child, top_level, way);
            } else {
                put_original(child, as_original_comment);
            }
        }
        out_->put({density_word, " \n{\n"}, way.commented);
        out_->put({media.mapping->density_pattern, " \n"}, way.commented);
        for (std::size_t at = 3; at < body.size(); ++at) {
            const std::uint32_t child = body[at];
            const Node& n = node(child);
            if (!goes_to_density(child)) continue;
            if (n.kind == NodeKind::block) {
                put_head(n, way);
                rewrite_children(child, n.keyword, way);
                put_close(n, way);
            } else if (n.keyword == kw_exponent) {
                put_line_records(n, way, poly_wave_word);
            } else {
                rewrite_line(child, top_level, way);
            }
        }
        out_->put("}\n", way.commented);
        out_->put("}\n", way.commented);
    }

    // -- statements ----------------------------------------------------------

    std::vector<Statement> split_statements();
    std::vector<std::uint32_t> body_of(const Statement& statement) const;
    // A declaration of a halo, by the row of its kind, with a body.
    bool is_halo_declaration(const Statement& statement, const std::vector<std::uint32_t>& body) const {
        const DeclarationKind* kind = declaration_kind(node(statement.first));
        return !body.empty() && kind != nullptr && kind->material == kw_halo;
    }
    void collect_references(std::uint32_t index, Token parent, Statement& statement);
    void plan_statement(Statement& statement);
    std::vector<std::size_t> statement_order(std::vector<Statement>& statements);
    void write_statement(const Statement& statement);
    void write_placeholder(const Placeholder& placeholder);

    std::string_view records_;
    std::vector<Node> nodes_;
    TextOut* out_;
    std::unordered_set<std::string> declared_;
    std::unordered_map<std::string, std::string> names_;
    std::uint32_t gamma_block_ = UINT32_MAX;  // the global settings that get the gamma, if any
    bool has_gamma_ = false;
    bool has_text_ = false;  // a text object that 3.7 reads
    std::vector<Placeholder> placeholders_;
};

// The top level's nodes: a declaration is its head and its body, up to the
// end of its body; every other node stands alone. A section's title starts
// the section.
std::vector<Statement> Profile::split_statements() {
    std::vector<Statement> statements;
    int section = -1;
    for (std::uint32_t at = 0; at < nodes_.size();) {
        Statement statement;
        const Node& n = node(at);
        const std::optional<SceneRecord> first = first_record(n);
        if (n.kind == NodeKind::line && first && first->kind == RecordKind::section)
            section = static_cast<int>(first->section);
        statement.section = section;
        statement.first = at;
        statement.is_declaration = n.kind == NodeKind::declaration_head;
        at = n.end;
        if (statement.is_declaration) {
            while (at < nodes_.size() && node(at).kind != NodeKind::declaration_end) at = node(at).end;
            if (at < nodes_.size()) ++at;  // the end of the body
        }
        statement.end = at;
        statements.push_back(std::move(statement));
    }
    return statements;
}

// The declarations a part of a statement refers to, in the order stored;
// what 3.7 keeps only as the format's comments refers to nothing.
void Profile::collect_references(std::uint32_t index, Token parent, Statement& statement) {
    const Node& n = node(index);
    if (n.kind == NodeKind::block) {
        const Token kind = n.keyword;
        const bool top = parent == top_level;
        if (kind == kw_halo && !top) return;
        if (kind == kw_sky_sphere && top) {
            const std::vector<std::uint32_t> all = children(index);
            if (std::none_of(all.begin(), all.end(), [&](std::uint32_t child) { return is_block(node(child), kw_pigment); }))
                return;
            for (std::uint32_t child : all)
                if (is_block(node(child), kw_pigment)) collect_references(child, kind, statement);
            return;
        }
    }
    if (n.kind == NodeKind::line || n.kind == NodeKind::block) {
        // A name stands on a line of the block that refers to it.
        const Token kind = reference_kind(parent);
        LineRecords line = line_records(n);
        SceneRecord record;
        while (line.next(record))
            if (record.kind == RecordKind::identifier)
                statement.references.push_back({pov37_name(identifier_text(record.text)), kind});
    }
    if (n.kind != NodeKind::block) return;
    const StatementKind* kind = statement_kind(n);
    if (kind != nullptr && n.keyword == kw_text) has_text_ = true;
    // A blob component and a mesh triangle keep no blocks but textures.
    const bool keeps_textures_alone =
        kind != nullptr && (kind->role == StatementRole::blob_component || kind->role == StatementRole::mesh_triangle);
    for (std::uint32_t child : each_child(index)) {
        if (keeps_textures_alone && node(child).kind == NodeKind::block && !is_block(node(child), kw_texture)) continue;
        collect_references(child, n.keyword, statement);
    }
}

// The nodes of a declaration's body.
std::vector<std::uint32_t> Profile::body_of(const Statement& statement) const {
    std::vector<std::uint32_t> body;
    for (std::uint32_t at = node(statement.first).end; at < statement.end; at = node(at).end)
        if (node(at).kind != NodeKind::declaration_end) body.push_back(at);
    return body;
}

void Profile::plan_statement(Statement& statement) {
    if (!statement.is_declaration) {
        for (std::uint32_t at = statement.first; at < statement.end; at = node(at).end)
            collect_references(at, top_level, statement);
        return;
    }
    LineRecords line = line_records(node(statement.first));
    SceneRecord record;
    while (line.next(record))
        if (record.kind == RecordKind::identifier) statement.declares = pov37_name(identifier_text(record.text));
    if (const DeclarationKind* kind = declaration_kind(node(statement.first))) statement.material = kind->material;
    const std::vector<std::uint32_t> body = body_of(statement);
    if (is_halo_declaration(statement, body)) {
        // No halos in 3.7: a media in their place, or else the whole
        // declaration as comments, which declare nothing.
        if (body.size() != 1 || !is_block(node(body.front()), kw_halo) || !halo_media(body.front())) statement.commented = true;
        return;
    }
    for (std::uint32_t at : body) collect_references(at, top_level, statement);
}

// The sections in 3.7's order, then every declaration moved before the
// first statement that refers to it, if it stood after it. A statement's
// place is taken once whatever it refers to has its place.
//
// A statement that refers to a name of which 3.7 has no declaration of the
// kind it needs by then gets a placeholder of that kind right before it:
// for a name the file never declares, or one whose declaration refers back
// to the statement. A name declared as another kind stays as it is.
// Entries of the order from statements.size() up are placeholders.
std::vector<std::size_t> Profile::statement_order(std::vector<Statement>& statements) {
    std::stable_sort(statements.begin(), statements.end(),
                     [](const Statement& a, const Statement& b) { return a.section < b.section; });
    // Each name: its declarations that 3.7 reads, and what the text written
    // so far declares it as.
    struct Name {
        std::vector<std::size_t> statements;  // in order
        std::size_t placed = 0;               // the first ones, which have their place
        bool declared_in_file = false;        // even if only as comments
        Token written = top_level;            // the kind written, if any
        bool placeholder = false;             // written as a placeholder,
        std::size_t placeholder_for = 0;      // for this statement
    };
    std::unordered_map<std::string_view, Name> names;
    for (std::size_t index = 0; index < statements.size(); ++index) {
        const Statement& statement = statements[index];
        if (statement.declares.empty()) continue;
        Name& name = names[statement.declares];
        name.declared_in_file = true;
        if (!statement.commented) name.statements.push_back(index);
    }
    const auto declares = [&](std::size_t index) {
        return statements[index].commented ? std::string_view() : std::string_view(statements[index].declares);
    };

    std::vector<std::size_t> order;
    const auto place = [&](std::size_t index) {
        // A statement that refers to one name as two kinds gets a
        // placeholder for the first.
        for (const Reference& reference : statements[index].references) {
            if (reference.kind == top_level) continue;
            Name& name = names[reference.name];
            if (name.written != top_level &&
                (!name.placeholder || name.written == reference.kind || name.placeholder_for == index))
                continue;
            order.push_back(statements.size() + placeholders_.size());
            placeholders_.push_back({reference.name, reference.kind, name.declared_in_file});
            name.written = reference.kind;
            name.placeholder = true;
            name.placeholder_for = index;
        }
        order.push_back(index);
        if (!declares(index).empty()) {
            Name& name = names[declares(index)];
            name.written = statements[index].material;
            name.placeholder = false;
        }
    };

    std::vector<bool> taken(statements.size(), false);
    const auto take = [&](std::size_t index) {
        taken[index] = true;
        if (!declares(index).empty()) ++names[declares(index)].placed;
    };
    struct Pending {
        std::size_t statement;
        std::size_t next_reference;
    };
    std::vector<Pending> pending;
    for (std::size_t index = 0; index < statements.size(); ++index) {
        if (taken[index]) continue;
        take(index);
        pending.push_back({index, 0});
        while (!pending.empty()) {
            Pending& top = pending.back();
            const std::vector<Reference>& references = statements[top.statement].references;
            if (top.next_reference == references.size()) {
                place(top.statement);
                pending.pop_back();
                continue;
            }
            const auto found = names.find(references[top.next_reference++].name);
            if (found == names.end() || found->second.statements.empty() || found->second.placed > 0) continue;
            const std::size_t declaration = found->second.statements.front();
            take(declaration);
            pending.push_back({declaration, 0});
        }
    }
    return order;
}

void Profile::write_placeholder(const Placeholder& placeholder) {
    out_->put({placeholder.declared_in_file ? not_declared_before_use : not_declared_in_file, placeholder.name, "\n"}, false);
    out_->put({"#", word(kw_declare), " ", placeholder.name, " = \n"}, false);
    out_->put(placeholder_body(placeholder.kind), false);
}

void Profile::write_statement(const Statement& statement) {
    if (statement.commented) {
        for (std::uint32_t at = statement.first; at < statement.end; at = node(at).end) put_original(at, as_original_comment);
        return;
    }
    if (!statement.is_declaration) {
        for (std::uint32_t at = statement.first; at < statement.end; at = node(at).end) rewrite_node(at, top_level, rewritten);
        return;
    }
    out_->put({"#", word(kw_declare), " ", statement.declares, " = \n"}, false);
    const std::vector<std::uint32_t> body = body_of(statement);
    if (body.empty()) {  // a layered texture of no layers
        out_->put(empty_texture, false);
        return;
    }
    if (is_halo_declaration(statement, body)) {
        rewrite_halo_as_media(body.front(), *halo_media(body.front()), rewritten);
        return;
    }
    for (std::uint32_t at : body) rewrite_node(at, top_level, rewritten);
}

void Profile::write_scene() {
    std::vector<Statement> statements = split_statements();
    for (const Statement& statement : statements) {
        if (!statement.is_declaration) continue;
        LineRecords line = line_records(node(statement.first));
        SceneRecord record;
        while (line.next(record))
            if (record.kind == RecordKind::identifier) declared_.insert(identifier_text(record.text));
    }
    for (Statement& statement : statements) plan_statement(statement);

    // 3.7 notes every scene that does not give its gamma: the first global
    // settings get one, or the scene gets global settings of their own.
    for (const Statement& statement : statements) {
        const Node& first = node(statement.first);
        if (statement.is_declaration || !is_block(first, kw_global_settings)) continue;
        gamma_block_ = statement.first;
        for (std::uint32_t child : each_child(statement.first))
            if (is_line(node(child)) && node(child).keyword == kw_assumed_gamma) has_gamma_ = true;
        break;
    }

    out_->put(pov37_version_line, false);
    if (gamma_block_ == UINT32_MAX) {
        out_->put(global_settings_head, false);
        out_->put("{\n", false);
        out_->put(assumed_gamma_line, false);
        if (has_text_) out_->put(charset_line, false);
        out_->put("}\n", false);
    }
    for (std::size_t index : statement_order(statements)) {
        if (index < statements.size()) {
            write_statement(statements[index]);
        } else {
            write_placeholder(placeholders_[index - statements.size()]);
        }
    }
}

}  // namespace

bool write_pov37_scene(std::string_view records, std::uint64_t budget, const std::function<void(std::string_view)>& write) {
    TextOut out{write, budget, {}};
    bool whole = true;
    try {
        Profile profile(records, &out);
        profile.write_scene();
    } catch (const LimitReached&) {
        whole = false;
    }
    out.flush();
    return whole;
}

}  // namespace zem
