#include "emit/pov37.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

constexpr std::string_view not_in_37 = "// not in POV-Ray 3.7: ";
constexpr std::string_view declaration_start = "#declare ";
constexpr std::string_view declaration_end = " = ";
constexpr std::string_view unnamed = "_unnamed";
// What 3.7 assumes for a scene that does not say, and what the format's era
// did: no gamma correction.
constexpr std::string_view assumed_gamma_line = "assumed_gamma 1.000000 ";
constexpr std::string_view global_settings_line = "global_settings ";

// The section comments, in the order 3.7 needs the sections.
constexpr std::string_view section_comments[] = {
    "// Global Section", "// Environment Section", "// Camera Section", "// Material Section", "// Object Section",
};
constexpr int before_any_section = -1;

constexpr Token object_kinds[] = {
    kw_bicubic_patch, kw_blob, kw_box, kw_cone, kw_cylinder, kw_difference, kw_disc, kw_height_field,
    kw_intersection, kw_julia_fractal, kw_lathe, kw_light_source, kw_merge, kw_mesh, kw_plane, kw_poly,
    kw_polygon, kw_prism, kw_quadric, kw_smooth_triangle, kw_sor, kw_sphere, kw_superellipsoid, kw_text,
    kw_torus, kw_triangle, kw_union,
};
constexpr Token csg_kinds[] = {kw_union, kw_intersection, kw_difference, kw_merge};
constexpr Token material_kinds[] = {kw_pigment, kw_normal, kw_finish, kw_halo, kw_texture};
constexpr Token map_kinds[] = {kw_texture_map, kw_pigment_map, kw_normal_map};
constexpr Token tiling_patterns[] = {kw_checker, kw_hexagon, kw_brick};

// The object flags, and the kinds 3.7 takes each of; hollow, no_shadow
// and inverse go with every object but a light.
constexpr Token smooth_kinds[] = {kw_height_field};
constexpr Token hierarchy_kinds[] = {kw_blob, kw_mesh, kw_height_field};
constexpr Token sturm_kinds[] = {kw_blob, kw_lathe, kw_poly, kw_prism, kw_sor, kw_torus};
constexpr Token open_kinds[] = {kw_cone, kw_cylinder, kw_prism, kw_sor};
struct FlagKinds {
    Token flag;
    std::span<const Token> kinds;  // none: every object
};
constexpr FlagKinds flag_kinds[] = {
    {kw_hollow, {}},
    {kw_no_shadow, {}},
    {kw_inverse, {}},
    {kw_smooth, smooth_kinds},
    {kw_hierarchy, hierarchy_kinds},
    {kw_sturm, sturm_kinds},
    {kw_open, open_kinds},
};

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

template <class Table>
bool is_one_of(std::string_view text, const Table& table) {
    return std::any_of(std::begin(table), std::end(table), [text](Token keyword) { return word(keyword) == text; });
}

// ---------------------------------------------------------------------------
// The scene text as a tree of lines and blocks

enum class NodeKind : std::uint8_t {
    line,      // a line; a matrix's rows are its body
    block,     // keyword line (unless headless), "{", body, "}" (if closed)
    verbatim,  // a block nested too deep to rewrite: its text, line ends included
};

struct Node {
    std::string_view line;
    std::vector<Node> body;
    NodeKind kind = NodeKind::line;
    bool has_head = true;    // a block: the line before its "{"
    bool closed = false;     // a block: its "}" was seen
    bool commented = false;  // written as comment lines, and all of a block
};

Node line_node(std::string_view text) {
    Node node;
    node.line = text;
    return node;
}

Node block_node(std::string_view head) {
    Node node = line_node(head);
    node.kind = NodeKind::block;
    node.closed = true;
    return node;
}

// A block's or a line's first word: the text up to the first blank.
std::string_view keyword_of(std::string_view line) { return line.substr(0, line.find(' ')); }

bool is_comment(std::string_view line) { return line.starts_with("//"); }

// The number a text starts with, or NaN.
double number_of(std::string_view text) {
    double value = std::nan("");
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// What a value line holds between its keyword and its closing blank.
std::string_view value_of(std::string_view line) {
    const std::size_t keyword = keyword_of(line).size();
    std::string_view value = keyword < line.size() ? line.substr(keyword + 1) : std::string_view();
    if (value.ends_with(' ')) value.remove_suffix(1);
    return value;
}

bool is_matrix(const Node& node) {
    return node.kind == NodeKind::line && keyword_of(node.line) == word(kw_matrix);
}

// A flag keyword alone on its line, as the object decoders write it.
bool is_flag_line(const Node& node) {
    if (node.kind != NodeKind::line || !node.body.empty() || !node.line.ends_with(' ')) return false;
    const std::string_view text = node.line.substr(0, node.line.size() - 1);
    return std::any_of(std::begin(flag_kinds), std::end(flag_kinds),
                       [text](const FlagKinds& flag) { return word(flag.flag) == text; });
}

struct LineReader {
    std::string_view text;
    std::size_t at = 0;

    bool next(std::string_view& line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    }
};

bool parse_lines(LineReader& reader, std::vector<Node>& nodes, int depth);

// The "{" just read opens a block whose head is the line before it.
void parse_block(LineReader& reader, std::vector<Node>& nodes, std::string_view brace, int depth) {
    Node block;
    block.kind = NodeKind::block;
    if (!nodes.empty() && nodes.back().kind == NodeKind::line && nodes.back().body.empty()) {
        block.line = nodes.back().line;
        nodes.pop_back();
    } else {
        block.has_head = false;
    }
    if (depth < pov37_deepest_rewritten_block) {
        block.closed = parse_lines(reader, block.body, depth + 1);
        nodes.push_back(std::move(block));
        return;
    }
    const char* start = block.has_head ? block.line.data() : brace.data();
    std::string_view line;
    for (int open = 1; open > 0 && reader.next(line);) {
        if (line == "{") ++open;
        if (line == "}") --open;
    }
    const std::size_t end = std::min(reader.at, reader.text.size());
    block.kind = NodeKind::verbatim;
    block.line = std::string_view(start, static_cast<std::size_t>(reader.text.data() + end - start));
    nodes.push_back(std::move(block));
}

// Lines up to the "}" that closes the block they stand in (true) or to the
// end of the text (false). A "}" outside every block is a line like others.
bool parse_lines(LineReader& reader, std::vector<Node>& nodes, int depth) {
    std::string_view line;
    while (reader.next(line)) {
        if (line == "}" && depth > 0) return true;
        if (line == "{") {
            parse_block(reader, nodes, line, depth);
        } else if (line.starts_with('\t') && !nodes.empty() && is_matrix(nodes.back())) {
            nodes.back().body.push_back(line_node(line));
        } else {
            nodes.push_back(line_node(line));
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Rewriting

struct Rewriter {
    std::deque<std::string> made;  // the text of every line made anew
    std::unordered_set<std::string_view> declared;
    std::unordered_map<std::string_view, std::string_view> names;  // a name as the file has it → for 3.7
    std::vector<std::string_view>* references = nullptr;           // of the statement being rewritten

    std::string_view keep(std::string text) { return made.emplace_back(std::move(text)); }
};

void comment_out(Node& node) { node.commented = true; }

// The 3.7 name of a declared name: a name that is empty, starts with a digit
// or is a word of the language is prefixed with '_', and with as many more
// as it takes not to meet another declared name.
std::string_view pov37_name(Rewriter& rewriter, std::string_view name) {
    if (const auto found = rewriter.names.find(name); found != rewriter.names.end()) return found->second;
    std::string_view result = name;
    const bool starts_with_digit = !name.empty() && name.front() >= '0' && name.front() <= '9';
    if (name.empty() || starts_with_digit || is_pov37_word(name)) {
        std::string prefixed(name.empty() ? unnamed : name);
        if (!name.empty()) prefixed.insert(prefixed.begin(), '_');
        while (rewriter.declared.contains(prefixed)) prefixed.insert(prefixed.begin(), '_');
        result = rewriter.keep(std::move(prefixed));
    }
    rewriter.names.emplace(name, result);
    return result;
}

std::string_view referenced_name(Rewriter& rewriter, std::string_view name) {
    const std::string_view result = pov37_name(rewriter, name);
    if (rewriter.references != nullptr) rewriter.references->push_back(result);
    return result;
}

bool is_delimiter(char c) {
    return c == ' ' || c == '\t' || c == '<' || c == '>' || c == ',' || c == '(' || c == ')' || c == '[' || c == ']';
}

// The 3.7 text of one number the format wrote, or an empty view if it can
// stay: 3.7 reads no "nan" or "inf", nor numbers of 256 characters or more,
// which fixed notation reaches near 1e248; from 1e15 up they are written
// with an exponent.
std::string_view pov37_number(Rewriter& rewriter, std::string_view number) {
    if (number == "nan" || number == "-nan") return "0.000000";
    if (number == "inf") return "1e30";
    if (number == "-inf") return "-1e30";
    const bool numeric = (number.front() >= '0' && number.front() <= '9') ||
                         (number.size() > 1 && number.front() == '-' && number[1] >= '0' && number[1] <= '9');
    if (!numeric || number.size() < 16) return {};
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size() || !(std::fabs(value) >= 1e15)) return {};
    char text[max_exponent_chars(6)];
    return rewriter.keep(std::string(text, format_exponent(text, value, 6)));
}

// The line with every number 3.7 cannot read replaced; quoted texts are
// skipped whole (the emitter escapes their quotes), comments left alone.
std::string_view fix_numbers(Rewriter& rewriter, std::string_view line) {
    if (is_comment(line)) return line;
    std::string fixed;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < line.size();) {
        const char c = line[at];
        if (c == '"') {
            for (++at; at < line.size() && line[at] != '"'; ++at)
                if (line[at] == '\\') ++at;
            ++at;
            continue;
        }
        if (is_delimiter(c)) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !is_delimiter(line[end]) && line[end] != '"') ++end;
        const std::string_view replacement = pov37_number(rewriter, line.substr(at, end - at));
        if (!replacement.empty()) {
            fixed.append(line.substr(copied, at - copied));
            fixed.append(replacement);
            copied = end;
        }
        at = end;
    }
    if (copied == 0) return line;
    fixed.append(line.substr(copied));
    return rewriter.keep(std::move(fixed));
}

std::string_view replace_keyword(Rewriter& rewriter, std::string_view line, std::string_view new_keyword) {
    return rewriter.keep(std::string(new_keyword) + std::string(line.substr(keyword_of(line).size())));
}

// A keyword alone on its line that 3.7 no longer has: its stand-in, with
// the old word kept in a comment on the same line.
template <std::size_t N>
bool replace_retired(Rewriter& rewriter, Node& node, const Replacement (&table)[N]) {
    const std::string_view text = keyword_of(node.line);
    for (const Replacement& entry : table) {
        if (text != word(entry.old_word) || node.line.size() != text.size() + 1) continue;
        node.line = rewriter.keep(std::string(word(entry.new_word)) + " // POV-Ray 3.7 has no " + std::string(text));
        return true;
    }
    return false;
}

// A map entry, "[ VALUE NAME ..." in a texture, pigment or normal map: the
// value's number and the name.
std::string_view rewrite_map_entry(Rewriter& rewriter, std::string_view line) {
    constexpr std::string_view opening = "[ ";
    const std::size_t value_end = line.find(' ', opening.size());
    if (!line.starts_with(opening) || value_end == std::string_view::npos) return fix_numbers(rewriter, line);
    const std::size_t name_end = line.find(' ', value_end + 1);
    if (name_end == std::string_view::npos) return fix_numbers(rewriter, line);
    const std::string_view value = line.substr(opening.size(), value_end - opening.size());
    const std::string_view name = line.substr(value_end + 1, name_end - value_end - 1);
    const std::string_view number = pov37_number(rewriter, value);
    const std::string_view renamed = referenced_name(rewriter, name);
    if (number.empty() && renamed == name) return line;
    std::string entry(opening);
    entry.append(number.empty() ? value : number);
    entry.append(" ");
    entry.append(renamed);
    entry.append(line.substr(name_end));
    return rewriter.keep(std::move(entry));
}

// A pigment's image map takes only interpolation 2 (bilinear), 3 or 4
// (normalized distance) in 3.7; without the line it does none, which is
// what the format's 0 asks for.
bool is_pigment_interpolation(double value) { return value == 2 || value == 3 || value == 4; }

// One line of a block of the given kind ("" at the top level).
void rewrite_line(Rewriter& rewriter, Node& node, std::string_view parent) {
    if (node.commented || is_comment(node.line)) return;
    const std::string_view keyword = keyword_of(node.line);
    const bool retired = (parent == word(kw_radiosity) && keyword == word(kw_distance_maximum)) ||
                         (parent == word(kw_global_settings) &&
                          (keyword == word(kw_max_intersections) || keyword == word(kw_hf_gray_16))) ||
                         (parent == word(kw_light_source) && keyword == word(kw_track)) ||
                         (parent == word(kw_finish) &&
                          (keyword == word(kw_fade_distance) || keyword == word(kw_fade_power))) ||
                         (parent == word(kw_image_map) && keyword == word(kw_interpolate) &&
                          !is_pigment_interpolation(number_of(value_of(node.line))));
    if (retired) {
        comment_out(node);
        return;
    }
    if (parent == word(kw_light_source) && keyword == word(kw_atmospheric_attenuation)) {
        node.line = replace_keyword(rewriter, node.line, media_attenuation_word);
    } else if (parent == word(kw_light_source) && keyword == word(kw_atmosphere)) {
        node.line = replace_keyword(rewriter, node.line, media_interaction_word);
    } else if (parent == word(kw_julia_fractal) && keyword == word(kw_log)) {
        node.line = replace_keyword(rewriter, node.line, ln_word);
    } else if (parent == word(kw_camera)) {
        replace_retired(rewriter, node, replaced_cameras);
    } else if (parent == word(kw_pigment) || parent == word(kw_normal) || parent == word(kw_texture)) {
        replace_retired(rewriter, node, replaced_patterns);
    } else if (is_one_of(parent, map_kinds) && node.line.starts_with("[ ")) {
        node.line = rewrite_map_entry(rewriter, node.line);
        return;
    }
    // An image of type sys: 3.7 picks the loader from the file's extension.
    const std::string sys_prefix = std::string(word(kw_sys)) + " \"";
    if (node.line.starts_with(sys_prefix)) node.line = node.line.substr(sys_prefix.size() - 1);
    node.line = fix_numbers(rewriter, node.line);
    for (Node& row : node.body) row.line = fix_numbers(rewriter, row.line);
}

void rewrite_block(Rewriter& rewriter, Node& block, std::string_view parent);

void rewrite_children(Rewriter& rewriter, Node& block, std::string_view kind) {
    for (Node& child : block.body) {
        if (child.kind == NodeKind::block) rewrite_block(rewriter, child, kind);
        if (child.kind == NodeKind::line) rewrite_line(rewriter, child, kind);
    }
}

Node* first_line(Node& block) {
    for (Node& child : block.body)
        if (child.kind == NodeKind::line && !is_comment(child.line)) return &child;
    return nullptr;
}

// A pigment, normal, finish, halo or texture inside another block: a
// reference to a declaration, its name on the first line.
void rewrite_reference(Rewriter& rewriter, Node& block, std::string_view kind) {
    if (kind == word(kw_halo)) {  // a texture cannot hold media
        comment_out(block);
        return;
    }
    Node* name = first_line(block);
    for (Node& child : block.body) {
        if (&child == name && name->line.ends_with(' ')) {
            const std::string_view declared = name->line.substr(0, name->line.size() - 1);
            const std::string_view renamed = referenced_name(rewriter, declared);
            if (renamed != declared) name->line = rewriter.keep(std::string(renamed) + " ");
        } else if (child.kind == NodeKind::block) {
            rewrite_block(rewriter, child, kind);
        } else if (child.kind == NodeKind::line) {
            rewrite_line(rewriter, child, kind);
        }
    }
}

enum class ObjectRole { object, light, blob_component, mesh_triangle };

bool takes_flag(std::string_view kind, ObjectRole role, std::string_view flag) {
    if (role != ObjectRole::object) return false;
    for (const FlagKinds& entry : flag_kinds) {
        if (word(entry.flag) != flag) continue;
        return entry.kinds.empty() || is_one_of(kind, entry.kinds);
    }
    return false;
}

bool is_member(std::string_view kind, std::string_view child) {
    if (is_one_of(kind, csg_kinds)) return is_one_of(child, object_kinds);
    if (kind == word(kw_blob)) return child == word(kw_sphere) || child == word(kw_cylinder);
    if (kind == word(kw_mesh)) return child == word(kw_triangle) || child == word(kw_smooth_triangle);
    return false;
}

// What a blob component or a mesh triangle may hold of the modifiers an
// object has: transformations and textures, or a texture alone.
void keep_component_modifiers(ObjectRole role, std::vector<Node>& modifiers) {
    for (Node& modifier : modifiers) {
        const std::string_view keyword = keyword_of(modifier.line);
        const bool is_texture = modifier.kind == NodeKind::block && keyword == word(kw_texture);
        if (role == ObjectRole::blob_component && !is_texture && !is_matrix(modifier)) comment_out(modifier);
        if (role == ObjectRole::mesh_triangle && !is_texture) comment_out(modifier);
        if (role == ObjectRole::mesh_triangle && is_texture)  // a declared texture's name alone
            for (Node& line : modifier.body)
                if (is_matrix(line)) comment_out(line);
    }
}

// An object: its comment and values first, then `open` or `smooth`, then
// its members (CSG objects, blob components, mesh triangles), then the
// other modifiers in the order stored; flags the kind does not take become
// comments.
void rewrite_object(Rewriter& rewriter, Node& block, std::string_view kind, std::string_view parent) {
    ObjectRole role = ObjectRole::object;
    if (kind == word(kw_light_source)) role = ObjectRole::light;
    if (parent == word(kw_blob) && is_member(parent, kind)) role = ObjectRole::blob_component;
    if (parent == word(kw_mesh) && is_member(parent, kind)) role = ObjectRole::mesh_triangle;
    rewrite_children(rewriter, block, kind);

    std::vector<Node> values, shape_flags, members, modifiers;
    std::size_t at = 0;
    for (; at < block.body.size(); ++at) {
        const Node& child = block.body[at];
        if (child.kind != NodeKind::line || is_matrix(child) || is_flag_line(child)) break;
        values.push_back(std::move(block.body[at]));
    }
    for (; at < block.body.size(); ++at) {
        Node& child = block.body[at];
        const std::string_view keyword = keyword_of(child.line);
        if (is_flag_line(child) && !child.commented) {
            const bool shape_flag = keyword == word(kw_open) || keyword == word(kw_smooth);
            if (!takes_flag(kind, role, keyword) || (shape_flag && !shape_flags.empty())) {
                comment_out(child);
                modifiers.push_back(std::move(child));
            } else {
                (shape_flag ? shape_flags : modifiers).push_back(std::move(child));
            }
        } else if (child.kind == NodeKind::block && is_member(kind, keyword)) {
            members.push_back(std::move(child));
        } else {
            modifiers.push_back(std::move(child));
        }
    }
    if (role == ObjectRole::blob_component || role == ObjectRole::mesh_triangle)
        keep_component_modifiers(role, modifiers);
    block.body = std::move(values);
    for (std::vector<Node>* part : {&shape_flags, &members, &modifiers})
        std::move(part->begin(), part->end(), std::back_inserter(block.body));
}

// 3.7 sky spheres take pigments and transformations only; one without a
// pigment is no sky sphere at all.
void rewrite_sky_sphere(Rewriter& rewriter, Node& block) {
    const bool has_pigment = std::any_of(block.body.begin(), block.body.end(), [](const Node& child) {
        return child.kind == NodeKind::block && keyword_of(child.line) == word(kw_pigment);
    });
    if (!has_pigment) {
        comment_out(block);
        return;
    }
    for (Node& child : block.body) {
        if (child.kind == NodeKind::line && (is_comment(child.line) || is_matrix(child))) {
            rewrite_line(rewriter, child, word(kw_sky_sphere));
        } else if (child.kind == NodeKind::block && keyword_of(child.line) == word(kw_pigment)) {
            rewrite_reference(rewriter, child, word(kw_pigment));
        } else {
            comment_out(child);
        }
    }
}

// The atmosphere is gone from 3.7; a fog of its colour and distance is the
// nearest that always renders. The rest stays as comments.
void rewrite_atmosphere(Rewriter& rewriter, Node& block) {
    block.line = replace_keyword(rewriter, block.line, word(kw_fog));
    for (Node& child : block.body) {
        const std::string_view keyword = keyword_of(child.line);
        if (child.kind == NodeKind::line && (is_comment(child.line) || keyword == word(kw_distance) ||
                                             keyword == word(kw_color))) {
            rewrite_line(rewriter, child, word(kw_fog));
        } else {
            comment_out(child);
        }
    }
    block.body.push_back(line_node(rewriter.keep(std::string(word(kw_fog_type)) + " 1 ")));
}

// A checker, hexagon or brick texture: 3.7 wants the textures it tiles
// right after the pattern, before its modifiers.
void put_tiles_first(Node& block) {
    Node* pattern = first_line(block);
    if (pattern == nullptr || !is_one_of(keyword_of(pattern->line), tiling_patterns)) return;
    const auto is_tile = [](const Node& child) {
        return child.kind == NodeKind::block && keyword_of(child.line) == word(kw_texture);
    };
    const auto after_pattern = block.body.begin() + (pattern - block.body.data()) + 1;
    std::stable_partition(after_pattern, block.body.end(), is_tile);
}

void rewrite_block(Rewriter& rewriter, Node& block, std::string_view parent) {
    if (block.kind != NodeKind::block || block.commented) return;
    const std::string_view kind = keyword_of(block.line);
    const bool top = parent.empty();
    if (is_one_of(kind, material_kinds) && !top) {
        rewrite_reference(rewriter, block, kind);
    } else if (is_one_of(kind, object_kinds)) {
        rewrite_object(rewriter, block, kind, parent);
    } else if (kind == word(kw_sky_sphere) && top) {
        rewrite_sky_sphere(rewriter, block);
    } else if (kind == word(kw_atmosphere) && top) {
        rewrite_atmosphere(rewriter, block);
    } else {
        if (kind == word(kw_texture)) put_tiles_first(block);
        std::string_view rewritten_kind = kind;
        if (kind == word(kw_image_map) && parent == word(kw_normal)) {
            block.line = replace_keyword(rewriter, block.line, word(kw_bump_map));
            rewritten_kind = word(kw_bump_map);
        }
        rewrite_children(rewriter, block, rewritten_kind);
    }
}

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
constexpr std::string_view white = "color rgb <1.000, 1.000, 1.000>";
// Henyey-Greenstein scattering, the one dust type whose eccentricity counts.
constexpr double eccentric_dust_type = 5;

// A halo's body as the media that 3.7 has in its place: its kind as
// emission, absorption or scattering (of white: the colour map, in the
// density, gives the colour), its mapping as the density's pattern, its
// exponent as the density's poly_wave, and its colour map, turbulence,
// frequency and phase in the density too. Sampling settings stay where 3.7
// takes their values; the rest becomes comments. False for a halo whose
// kind or mapping 3.7 has no media for.
bool rewrite_halo_as_media(Rewriter& rewriter, Node& halo) {
    std::vector<Node>& body = halo.body;
    if (body.size() < 3 || body[0].kind != NodeKind::line || body[2].kind != NodeKind::line) return false;
    const std::string_view kind_word = keyword_of(body[0].line);
    const auto kind = std::find_if(std::begin(halo_kinds), std::end(halo_kinds),
                                   [kind_word](const HaloKind& entry) { return word(entry.halo) == kind_word; });
    const std::string_view mapping_word = keyword_of(body[2].line);
    const auto mapping = std::find_if(std::begin(halo_mappings), std::end(halo_mappings),
                                      [mapping_word](const HaloMapping& entry) { return word(entry.halo) == mapping_word; });
    if (kind == std::end(halo_kinds) || mapping == std::end(halo_mappings)) return false;

    std::string_view dust_type = "1";
    std::string_view eccentricity;
    for (const Node& child : body) {
        if (child.kind != NodeKind::line) continue;
        if (keyword_of(child.line) == word(kw_dust_type)) dust_type = value_of(child.line);
        if (keyword_of(child.line) == word(kw_eccentricity)) eccentricity = value_of(child.line);
    }
    const bool eccentric = kind->scattering && number_of(dust_type) == eccentric_dust_type;

    std::vector<Node> media, density;
    for (int keyword_line = 0; keyword_line < 3; ++keyword_line) {
        media.push_back(std::move(body[keyword_line]));
        comment_out(media.back());
    }
    const auto add_line = [&rewriter](std::vector<Node>& to, std::string text) {
        to.push_back(line_node(rewriter.keep(std::move(text))));
    };
    if (kind->emission) add_line(media, "emission " + std::string(white));
    if (kind->absorption) add_line(media, "absorption " + std::string(white));
    if (kind->scattering) {
        Node scattering = block_node(rewriter.keep("scattering "));
        add_line(scattering.body, std::string(dust_type) + ", " + std::string(white));
        if (eccentric)
            scattering.body.push_back(
                line_node(fix_numbers(rewriter, rewriter.keep("eccentricity " + std::string(eccentricity) + " "))));
        media.push_back(std::move(scattering));
    }
    add_line(density, std::string(mapping->density_pattern) + " ");
    for (std::size_t at = 3; at < body.size(); ++at) {
        Node& child = body[at];
        const std::string_view keyword = keyword_of(child.line);
        const double value = child.kind == NodeKind::line ? number_of(value_of(child.line)) : 0;
        if (child.kind == NodeKind::block) {
            rewrite_children(rewriter, child, keyword);
            density.push_back(std::move(child));
        } else if (keyword == word(kw_aa_level) && !(value >= 1)) {
            add_line(media, std::string(keyword) + " 1 ");
        } else if ((keyword == word(kw_samples) && value >= 1) || (keyword == word(kw_aa_threshold) && value > 0) ||
                   keyword == word(kw_aa_level) || keyword == word(kw_jitter)) {
            rewrite_line(rewriter, child, media_word);
            media.push_back(std::move(child));
        } else if (keyword == word(kw_exponent)) {
            rewrite_line(rewriter, child, density_word);
            child.line = replace_keyword(rewriter, child.line, poly_wave_word);
            density.push_back(std::move(child));
        } else if (keyword == word(kw_turbulence) || keyword == word(kw_octaves) || keyword == word(kw_omega) ||
                   keyword == word(kw_lambda) || keyword == word(kw_frequency) || keyword == word(kw_phase)) {
            rewrite_line(rewriter, child, density_word);
            density.push_back(std::move(child));
        } else {
            comment_out(child);
            media.push_back(std::move(child));
        }
    }
    Node density_block = block_node(rewriter.keep(std::string(density_word) + " "));
    density_block.body = std::move(density);
    media.push_back(std::move(density_block));
    halo.line = rewriter.keep(std::string(media_word) + " ");
    body = std::move(media);
    return true;
}

// ---------------------------------------------------------------------------
// Statements: what the top level holds, and their order

struct Statement {
    std::vector<Node> nodes;  // a declaration: its head, then its body blocks
    int section = before_any_section;
    bool is_declaration = false;
    std::string_view declares;  // a declaration's name for 3.7
    std::vector<std::string_view> references;
};

int section_of(const Node& node) {
    if (node.kind != NodeKind::line) return before_any_section;
    const auto found = std::find(std::begin(section_comments), std::end(section_comments), node.line);
    return found == std::end(section_comments) ? before_any_section
                                               : static_cast<int>(found - std::begin(section_comments));
}

bool is_declaration_head(const Node& node) {
    return node.kind == NodeKind::line && node.line.starts_with(declaration_start) &&
           node.line.ends_with(declaration_end) &&
           node.line.size() >= declaration_start.size() + declaration_end.size();
}

std::string_view declared_name(std::string_view head) {
    return head.substr(declaration_start.size(), head.size() - declaration_start.size() - declaration_end.size());
}

bool is_block_of(const Node& node, Token kind) {
    return node.kind == NodeKind::block && keyword_of(node.line) == word(kind);
}

// A declaration is its head and its body: one block, or for a layered
// texture every texture block that follows (or none).
std::vector<Statement> split_statements(std::vector<Node>& nodes) {
    std::vector<Statement> statements;
    int section = before_any_section;
    for (std::size_t at = 0; at < nodes.size();) {
        Statement statement;
        if (const int starts = section_of(nodes[at]); starts != before_any_section) section = starts;
        statement.section = section;
        statement.is_declaration = is_declaration_head(nodes[at]);
        statement.nodes.push_back(std::move(nodes[at++]));
        if (statement.is_declaration && at < nodes.size() && nodes[at].kind == NodeKind::block &&
            is_one_of(keyword_of(nodes[at].line), material_kinds)) {
            const bool layered = is_block_of(nodes[at], kw_texture);
            statement.nodes.push_back(std::move(nodes[at++]));
            while (layered && at < nodes.size() && is_block_of(nodes[at], kw_texture))
                statement.nodes.push_back(std::move(nodes[at++]));
        }
        statements.push_back(std::move(statement));
    }
    return statements;
}

void rewrite_declaration(Rewriter& rewriter, Statement& statement) {
    Node& head = statement.nodes.front();
    statement.declares = pov37_name(rewriter, declared_name(head.line));
    head.line = rewriter.keep(std::string(declaration_start) + std::string(statement.declares) +
                              std::string(declaration_end));
    if (statement.nodes.size() == 1) {  // a layered texture of no layers
        statement.nodes.push_back(block_node(rewriter.keep(std::string(word(kw_texture)) + " ")));
        return;
    }
    // No halos in 3.7: a media in their place, or else the whole
    // declaration as comments. Textures cannot hold media, so nothing
    // refers to it; it is there to be put in an interior by hand.
    if (is_block_of(statement.nodes[1], kw_halo)) {
        if (statement.nodes.size() != 2 || !rewrite_halo_as_media(rewriter, statement.nodes[1])) {
            for (Node& node : statement.nodes) comment_out(node);
            statement.declares = {};
        }
        return;
    }
    for (std::size_t body = 1; body < statement.nodes.size(); ++body)
        rewrite_block(rewriter, statement.nodes[body], {});
}

void rewrite_statement(Rewriter& rewriter, Statement& statement) {
    rewriter.references = &statement.references;
    if (statement.is_declaration) {
        rewrite_declaration(rewriter, statement);
    } else {
        for (Node& node : statement.nodes) {
            if (node.kind == NodeKind::block) rewrite_block(rewriter, node, {});
            if (node.kind == NodeKind::line) rewrite_line(rewriter, node, {});
        }
    }
    rewriter.references = nullptr;
}

// The sections in 3.7's order, then every declaration moved before the
// first statement that refers to it, if it stood after it. A statement's
// place is taken once whatever it refers to has its place.
std::vector<std::size_t> statement_order(std::vector<Statement>& statements) {
    std::stable_sort(statements.begin(), statements.end(),
                     [](const Statement& a, const Statement& b) { return a.section < b.section; });
    struct Declarations {
        std::vector<std::size_t> statements;  // in order
        std::size_t placed = 0;               // the first ones, which have their place
    };
    std::unordered_map<std::string_view, Declarations> declarations;
    for (std::size_t index = 0; index < statements.size(); ++index)
        if (!statements[index].declares.empty()) declarations[statements[index].declares].statements.push_back(index);

    std::vector<std::size_t> order;
    std::vector<bool> taken(statements.size(), false);
    const auto take = [&](std::size_t index) {
        taken[index] = true;
        if (!statements[index].declares.empty()) ++declarations[statements[index].declares].placed;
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
            const std::vector<std::string_view>& references = statements[top.statement].references;
            if (top.next_reference == references.size()) {
                order.push_back(top.statement);
                pending.pop_back();
                continue;
            }
            const auto found = declarations.find(references[top.next_reference++]);
            if (found == declarations.end() || found->second.placed > 0) continue;
            const std::size_t declaration = found->second.statements.front();
            take(declaration);
            pending.push_back({declaration, 0});
        }
    }
    return order;
}

// 3.7 notes every scene that does not give its gamma.
void give_assumed_gamma(std::vector<Statement>& statements) {
    for (Statement& statement : statements) {
        Node& first = statement.nodes.front();
        if (!is_block_of(first, kw_global_settings) || first.commented) continue;
        const bool has_gamma = std::any_of(first.body.begin(), first.body.end(), [](const Node& child) {
            return child.kind == NodeKind::line && keyword_of(child.line) == word(kw_assumed_gamma);
        });
        if (!has_gamma) first.body.insert(first.body.begin(), line_node(assumed_gamma_line));
        return;
    }
    Node settings = block_node(global_settings_line);
    settings.body.push_back(line_node(assumed_gamma_line));
    Statement statement;
    statement.nodes.push_back(std::move(settings));
    statements.insert(statements.begin(), std::move(statement));
}

// ---------------------------------------------------------------------------
// Writing

// The rewritten text, handed on in blocks of about a MiB, so that it is
// never held whole beside the scene text.
struct BlockOut {
    static constexpr std::size_t block_size = std::size_t{1} << 20;
    const std::function<void(std::string_view)>& write;
    std::string text;

    void put_line(std::string_view line, bool commented) {
        if (commented) text.append(not_in_37);
        text.append(line);
        text.push_back('\n');
        if (text.size() >= block_size) flush();
    }
    void flush() {
        write(text);
        text.clear();
    }
};

void put_node(BlockOut& out, const Node& node, bool commented) {
    commented = commented || node.commented;
    switch (node.kind) {
    case NodeKind::line:
        out.put_line(node.line, commented);
        for (const Node& row : node.body) out.put_line(row.line, commented);
        break;
    case NodeKind::block:
        if (node.has_head) out.put_line(node.line, commented);
        out.put_line("{", commented);
        for (const Node& child : node.body) put_node(out, child, commented);
        if (node.closed) out.put_line("}", commented);
        break;
    case NodeKind::verbatim: {
        LineReader lines{node.line};
        for (std::string_view line; lines.next(line);) out.put_line(line, commented);
        break;
    }
    }
}

}  // namespace

void rewrite_for_pov37(std::string_view scene_text, const std::function<void(std::string_view)>& write) {
    std::vector<Node> nodes;
    LineReader reader{scene_text};
    parse_lines(reader, nodes, 0);

    Rewriter rewriter;
    std::vector<Statement> statements = split_statements(nodes);
    for (const Statement& statement : statements)
        if (statement.is_declaration) rewriter.declared.insert(declared_name(statement.nodes.front().line));
    for (Statement& statement : statements) rewrite_statement(rewriter, statement);
    give_assumed_gamma(statements);

    BlockOut out{write, {}};
    out.text.reserve(BlockOut::block_size + 4096);
    out.text.append(pov37_version_line);
    for (std::size_t index : statement_order(statements))
        for (const Node& node : statements[index].nodes) put_node(out, node, false);
    out.flush();
}

std::string rewrite_for_pov37(std::string_view scene_text) {
    std::string rewritten;
    rewrite_for_pov37(scene_text, [&rewritten](std::string_view text) { rewritten.append(text); });
    return rewritten;
}

}  // namespace zem
