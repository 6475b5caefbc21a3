/*
 * Turns a scene tree into scene text for POV-Ray 3.7. write_pov37_scene builds a Profile on the
 * records, and write_scene first gathers names and plans the statements, then writes them in the
 * chosen order. Each node goes through rewrite_node, which hands it by kind to the rules for lines
 * and blocks; these end in the put functions, which write to out_. A Way travels down all these
 * calls and says whether text becomes a comment and whether names and numbers stay raw. The
 * declared names must be complete before the first name is translated, since translations are
 * cached.
 */
#include "emit/pov37/profile.h"

#include <algorithm>
#include <cmath>

#include "emit/pov37.h"

namespace zem::pov37 {

// -- the tree ------------------------------------------------------------------

std::optional<SceneRecord> Profile::flag_of(std::uint32_t index) const {
    // Only the first piece of the line is looked at, so a flag further along the line is not
    // found.
    SceneRecord record;
    if (tree_.is_line(index, LineKind::flag_line) && tree_.first_piece(index, record) &&
        record.kind == TreeRecord::flag) {
        return record;
    }
    return std::nullopt;
}

// The first integer or number in the line wins, whatever stands before it. A line with neither
// gives NaN, which equals nothing, itself included, so callers cannot test for it with ==.
double Profile::value_of(std::uint32_t index) const {
    SceneTree::Pieces pieces = tree_.pieces(index);
    SceneRecord record;
    while (pieces.next(record)) {
        if (record.kind == TreeRecord::integer) return record.integer;
        if (record.kind == TreeRecord::number) return fixed_value(record.values[0], scene_decimals);
    }
    return std::nan("");
}

// Copies the child indices into a vector, for callers that reorder them or go over them more than
// once.
std::vector<std::uint32_t> Profile::children(std::uint32_t block) const {
    std::vector<std::uint32_t> result;
    for (const std::uint32_t child : tree_.children(block)) result.push_back(child);
    return result;
}

// Skips comments and nested blocks, so the result need not be the first child. Callers read it as
// a reference's name, a texture's pattern or a warp's type, and must handle a block that has no
// such line.
std::optional<std::uint32_t> Profile::first_line(std::uint32_t block) const {
    for (const std::uint32_t child : tree_.children(block))
        if (is_line(child) && !is_comment(child)) return child;
    return std::nullopt;
}

// Looks at direct children only; where several lines have the role, the first one stored is
// returned.
std::optional<std::uint32_t> Profile::halo_line(std::uint32_t halo, LineRole role) const {
    for (const std::uint32_t child : tree_.children(halo))
        if (node(child).kind == NodeKind::line && node(child).role == role) return child;
    return std::nullopt;
}

// -- names -----------------------------------------------------------------------

const std::string& Profile::pov37_name(const std::string& name) {
    // The cache makes the declaration and each later reference come out under the same name, so a
    // result must not change once it is handed out.
    if (const auto found = names_.find(name); found != names_.end()) return found->second;
    std::string result = name;
    const bool starts_with_digit = !name.empty() && name.front() >= '0' && name.front() <= '9';
    // "2ball" starts with a digit and becomes "_2ball"; if the scene itself declares "_2ball", the
    // loop goes on to "__2ball". An empty name starts from the unnamed text and gets underscores
    // only on a clash.
    if (name.empty() || starts_with_digit || is_pov37_word(name)) {
        result = name.empty() ? std::string(unnamed) : name;
        if (!name.empty()) result.insert(result.begin(), '_');
        while (declared_.contains(result)) result.insert(result.begin(), '_');
    }
    return names_.emplace(name, std::move(result)).first->second;
}

// -- text --------------------------------------------------------------------------

void Profile::put_value_line(std::string_view keyword, double value, Way way) {
    put_word(keyword, way);
    put(NumberPiece{value}, way);
    put_line_end(way);
}

void Profile::put_integer_line(std::string_view keyword, int value, Way way) {
    put_word(keyword, way);
    // The value is narrowed to 16 bits, so callers must stay within -32768 to 32767.
    put(IntegerPiece{static_cast<std::int16_t>(value)}, way);
    put_line_end(way);
}

void Profile::put_declaration_head(std::string_view name) {
    put(MarkupPiece{Markup::declaration_open}, rewritten);
    put_word(word(kw_declare), rewritten);
    put(StringPiece{StringForm::identifier, name}, rewritten);
    put(MarkupPiece{Markup::declaration_close}, rewritten);
}

// Leaves the line open. The caller must end it next, as anything put on the same line would become
// part of the comment.
void Profile::put_trailing_comment(std::string_view text, Way way) {
    LineBuffer line;
    line.add(" // ");
    line.add(text);
    out_.put_text(line.view(), way.commented);
}

// With way.raw an identifier keeps its stored name and numbers are written by ExactNumbers;
// otherwise the name goes through pov37_name and numbers through Pov37Numbers. Comments and quoted
// texts come out the same either way.
void Profile::put_piece(const SceneRecord& record, Way way) {
    LineBuffer line;
    switch (record.kind) {
    case TreeRecord::comment: add_comment_in_utf8(line, record.text); break;
    case TreeRecord::quoted: add_quoted_in_utf8(line, record.text); break;
    case TreeRecord::identifier: {
        const std::string name = identifier_text(record.text);
        line.add(way.raw ? name : pov37_name(name));
        line.add_char(' ');
        break;
    }
    default:
        if (way.raw) {
            out_.put(RecordPiece{record}, ExactNumbers{}, way.commented);
        } else {
            out_.put(RecordPiece{record}, Pov37Numbers{}, way.commented);
        }
        return;
    }
    out_.put_text(line.view(), way.commented);
}

// A given new_keyword takes the place of the first piece, whatever that piece is, and the pieces
// after it are written as usual. A caller that wants to replace a keyword must check that the line
// starts with one.
void Profile::put_line(std::uint32_t index, Way way, std::string_view new_keyword) {
    SceneTree::Pieces pieces = tree_.pieces(index);
    SceneRecord record;
    bool first = true;
    while (pieces.next(record)) {
        if (first && !new_keyword.empty()) {
            put_word(new_keyword, way);
        } else {
            put_piece(record, way);
        }
        first = false;
    }
    out_.end_line();
}

void Profile::put_head(std::uint32_t block, Way way, std::string_view new_keyword) {
    put_block_open(new_keyword.empty() ? word(node(block).keyword) : new_keyword, way);
}

void Profile::put_close(std::uint32_t block, Way way) {
    // A block that the tree does not mark as closed gets no closing here either, so the output
    // mirrors the input's nesting.
    if (node(block).closed) put_block_close(way);
}

// Writes a whole subtree in its stored order with no rule applied; only the Way changes how it
// looks. With as_original_comment this is how a block 3.7 cannot take is kept for the reader.
void Profile::put_original(std::uint32_t index, Way way) {
    const SceneNode& n = node(index);
    switch (n.kind) {
    case NodeKind::declaration_end: return;
    case NodeKind::line: put_line(index, way); return;
    case NodeKind::members:
        // A members node has no head or close of its own, so just its children are written.
        for (const std::uint32_t child : tree_.children(index)) put_original(child, way);
        return;
    case NodeKind::block:
        put_head(index, way);
        for (const std::uint32_t child : tree_.children(index)) put_original(child, way);
        put_close(index, way);
        return;
    }
}

void Profile::put_original_quoted(std::string_view text, Way way) {
    // Like put_trailing_comment, this must be the last thing on its line, and the caller ends the
    // line.
    LineBuffer line;
    line.add(" // was ");
    add_quoted_in_utf8(line, text);
    out_.put_text(line.view(), way.commented);
}

// -- rules -------------------------------------------------------------------------

void Profile::rewrite_node(std::uint32_t index, Token parent, Way way) {
    // The parent keyword chooses the rules for a node. A members node passes its parent on
    // unchanged, so the nodes in it are treated as if they stood directly in the block.
    switch (node(index).kind) {
    case NodeKind::block: rewrite_block(index, parent, way); break;
    case NodeKind::line:
        if (node(index).line == LineKind::declaration_head) {
            put_original(index, way);
        } else {
            rewrite_line(index, parent, way);
        }
        break;
    case NodeKind::members: rewrite_children(index, parent, way); break;
    case NodeKind::declaration_end: break;
    }
}

void Profile::rewrite_children(std::uint32_t block, Token kind, Way way) {
    // The kind is an argument and is not read from the block, which lets a block written under a
    // new keyword have its children follow the rules of that keyword.
    for (const std::uint32_t child : tree_.children(block)) rewrite_node(child, kind, way);
}

// One line of a block of the given kind.
void Profile::rewrite_line(std::uint32_t index, Token parent, Way way) {
    // The tests below run from the most special to the general, and the first that applies ends
    // the work: comment, interior line, retired line, renamed keyword, replaced word. Only a line
    // that none of them takes is written piece by piece.
    const SceneNode& n = node(index);
    if (is_comment(index)) {
        put_line(index, {way.commented, true});
        return;
    }
    // A true result means the line is dealt with, so nothing may be written for it here.
    if (put_interior_line(index, parent)) return;
    const Token keyword = n.keyword;
    // A line is retired either by the table, for its parent and keyword together, or because an
    // image map's interpolate value is not one that is_pigment_interpolation accepts. It stays in
    // the output as a comment.
    const bool retired =
        std::any_of(std::begin(retired_lines), std::end(retired_lines),
                    [&](const RetiredLine& r) { return r.parent == parent && r.keyword == keyword; }) ||
        (parent == kw_image_map && keyword == kw_interpolate && !is_pigment_interpolation(value_of(index)));
    if (retired) {
        put_line(index, as_original_comment);
        return;
    }
    for (const RenamedKeyword& renamed : renamed_keywords) {
        if (renamed.parent != parent || renamed.keyword != keyword) continue;
        SceneRecord first_piece;
        // put_line would overwrite any first piece, so the rename needs a keyword there. Without
        // one the line falls through to the rules below.
        if (tree_.first_piece(index, first_piece) && first_piece.kind == TreeRecord::keyword) {
            put_line(index, way, renamed.new_word);
            return;
        }
    }
    const auto replace_retired = [&](std::span<const Replacement> table) {
        // Only the new word and a note are written, so any other piece of the line would be lost;
        // lines of other kinds are therefore turned away.
        if (n.line != LineKind::keyword_line) return false;
        for (const Replacement& entry : table) {
            if (entry.old_word != keyword) continue;
            put(WordPiece{word(entry.new_word), false}, way);
            put_trailing_comment(std::string(no_such_word) + std::string(word(keyword)), way);
            put_line_end(way);
            return true;
        }
        return false;
    };
    if (parent == kw_camera && replace_retired(replaced_cameras)) return;
    if ((parent == kw_pigment || parent == kw_normal || parent == kw_texture) && replace_retired(replaced_patterns))
        return;
    SceneTree::Pieces pieces = tree_.pieces(index);
    SceneRecord record;
    bool first = true;
    // A quoted text that 3.7 could not take as it stands: the format's
    // text of it, for a comment at the end of its line.
    std::optional<std::string_view> original;
    // A colour written as rgb alone, for the same comment.
    std::optional<SceneRecord> original_colour;
    const bool rgb_only =
        std::any_of(std::begin(rgb_only_colours), std::end(rgb_only_colours),
                    [&](const RgbOnlyColour& c) { return c.parent == parent && c.keyword == keyword; });
    while (pieces.next(record)) {
        // When the fourth or fifth value is not 0, the first three are written as rgb and the
        // whole colour is kept for a note. With values 1, 0.5, 0, 0.2, 0 the line gets rgb of 1,
        // 0.5, 0; with 0 in both last places the colour goes on to put_piece as it is.
        if (rgb_only && record.kind == TreeRecord::colour &&
            (pov37_value(record.values[3], colour_decimals) != 0 ||
             pov37_value(record.values[4], colour_decimals) != 0)) {
            put(RgbPiece{record.values[0], record.values[1], record.values[2]}, way);
            original_colour = record;
            first = false;
            continue;
        }
        if (original_colour && record.kind == TreeRecord::markup && ends_line(MarkupPiece{record.markup})) {
            // The markup's last character is the line end. It is held back so that the note lands
            // on the same line, and put_line_end then supplies it.
            const std::string_view markup = markup_text(record.markup);
            out_.put_text(markup.substr(0, markup.size() - 1), way.commented);
            out_.put_text(was_note, way.commented);
            put(RecordPiece{*original_colour}, {way.commented, true});
            put_line_end(way);
            original_colour.reset();
            continue;
        }
        // An image of type sys: 3.7 picks the loader from the file's extension.
        if (first && record.kind == TreeRecord::keyword && record.token == kw_sys) {
            // Looks ahead on a copy, so the main walk does not lose the next piece. The keyword is
            // dropped only when a quoted text follows, and clearing first makes that text count as
            // a file name.
            SceneTree::Pieces rest = pieces;
            SceneRecord after;
            if (rest.next(after) && after.kind == TreeRecord::quoted) {
                first = false;
                continue;
            }
        }
        if (record.kind == TreeRecord::quoted) {
            // A text object's string starts its line; any other quoted
            // text is a file's name, after its type. One written with
            // less than the format's text says keeps that in a comment.
            LineBuffer text;
            // Both functions fill the buffer and return whether it says all that the stored text
            // says. On false the stored text is remembered for the note at the end of the line.
            const bool says_all =
                first && parent == kw_text ? add_text_string(text, record.text) : add_file_name(text, record.text);
            if (!says_all) original = record.text;
            out_.put_text(text.view(), way.commented);
            first = false;
            continue;
        }
        first = false;
        if (original && record.kind == TreeRecord::markup && ends_line(MarkupPiece{record.markup})) {
            // The comment goes before the line's end.
            const std::string_view markup = markup_text(record.markup);
            out_.put_text(markup.substr(0, markup.size() - 1), way.commented);
            put_original_quoted(*original, way);
            put_line_end(way);
            original.reset();
            continue;
        }
        put_piece(record, way);
    }
    // Reached with a note still pending when no piece that ends the line came after the text or
    // colour; the note is then written here, before end_line.
    if (original) put_original_quoted(*original, way);
    if (original_colour) {
        out_.put_text(was_note, way.commented);
        put(RecordPiece{*original_colour}, {way.commented, true});
    }
    out_.end_line();
}

// A pigment, normal, finish, halo or texture inside another block: a
// reference to a declaration, its name on the first line. A mesh
// triangle's texture is the name alone: its matrices become comments.
void Profile::rewrite_reference(std::uint32_t block, Token kind, Way way, bool matrices_as_comments) {
    if (kind == kw_halo) {  // a texture cannot hold media
        put_original(block, as_original_comment);
        return;
    }
    // The name line is found first because comments may stand before it. It is written by put_line
    // with raw off, so no line rule touches it and its name is translated just as in the
    // declaration.
    const std::optional<std::uint32_t> name = first_line(block);
    put_head(block, way);
    for (const std::uint32_t child : tree_.children(block)) {
        if (name && child == *name) {
            put_line(child, {way.commented, false});
        } else {
            // A comment state from outside always carries inward; the matrices flag can only add
            // to it.
            const bool commented = way.commented || (matrices_as_comments && is_matrix(child));
            rewrite_node(child, kind, {commented, false});
        }
    }
    put_close(block, way);
}

namespace {

// One shared bit is enough: flags 0110 with mask 0100 gives true. A blob component or mesh
// triangle takes no flag at all, whatever its bits say.
bool takes_flag(const StatementKind& kind, Word mask) {
    return kind.role == StatementRole::object && (kind.flags & mask) != 0;
}

// The parts of an object, in the order 3.7 wants them.
enum class ObjectPart { value, shape_flag, member, modifier, refused_flag };

}  // namespace

// An object: its comment and values first, then `open` or `smooth`, then
// its members (CSG objects, blob components, mesh triangles), then the
// other modifiers in the order stored; flags the kind does not take
// become comments. A blob component keeps its transformations and
// textures, a mesh triangle a texture's name alone. The children are
// walked once for each part, since a mesh or a poly may have millions.
void Profile::rewrite_object(std::uint32_t block, const StatementKind& kind, Way way) {
    const Token keyword = node(block).keyword;
    // Nodes lie in order with each subtree in one run, and a node's end is the index just past it.
    // A block at 10 with end 16 may have children at 11, 12 and 15; stepping from 12 to its end,
    // 15, skips what is nested in it.
    const std::uint32_t end = node(block).end;
    // The values are the leading lines: up to the first matrix or flag, or
    // whatever is no line.
    std::uint32_t values_end = block + 1;
    // Comments are lines too, so leading ones stay among the values. After the first matrix, flag
    // or block, later lines count as modifiers even if they look like values.
    while (values_end < end && is_line(values_end) && !is_matrix(values_end) && !flag_of(values_end))
        values_end = node(values_end).end;
    // Only the first shape flag that the kind takes stays one.
    std::uint32_t shape_flag = end;
    // The value end stands for "no shape flag", as no child can have that index. It is also what
    // stops the loop once a flag is found.
    for (std::uint32_t child = values_end; child < end && shape_flag == end; child = node(child).end) {
        const std::optional<SceneRecord> flag = flag_of(child);
        if (flag && (flag->token == kw_open || flag->token == kw_smooth) && takes_flag(kind, flag->mask))
            shape_flag = child;
    }
    // Each child falls into exactly one part, so none is written twice or left out. If a kind
    // takes both open and smooth and both are stored, the earlier one is the shape flag and the
    // later one is refused.
    const auto part_of = [&](std::uint32_t child) {
        if (child < values_end) return ObjectPart::value;
        if (child == shape_flag) return ObjectPart::shape_flag;
        if (const std::optional<SceneRecord> flag = flag_of(child)) {
            const bool is_shape_flag = flag->token == kw_open || flag->token == kw_smooth;
            return takes_flag(kind, flag->mask) && !is_shape_flag ? ObjectPart::modifier : ObjectPart::refused_flag;
        }
        const bool members = node(child).kind == NodeKind::members && kind.members != Members::none;
        return members ? ObjectPart::member : ObjectPart::modifier;
    };
    put_head(block, way);
    for (const ObjectPart part : {ObjectPart::value, ObjectPart::shape_flag, ObjectPart::member}) {
        for (std::uint32_t child = block + 1; child < end; child = node(child).end)
            if (part_of(child) == part) rewrite_node(child, keyword, way);
    }
    // Modifiers and refused flags share one walk so that a refused flag's comment stays at its
    // place between the modifiers. Values end before this point, so the walk can start at
    // values_end.
    for (std::uint32_t child = values_end; child < end; child = node(child).end) {
        const ObjectPart part = part_of(child);
        if (part != ObjectPart::modifier && part != ObjectPart::refused_flag) continue;
        const bool is_texture = is_block(child, kw_texture);
        bool commented = part == ObjectPart::refused_flag;
        if (kind.role == StatementRole::blob_component && !is_texture && !is_matrix(child)) commented = true;
        if (kind.role == StatementRole::mesh_triangle && !is_texture) commented = true;
        const Way child_way{way.commented || commented, false};
        if (kind.role == StatementRole::mesh_triangle && is_texture) {
            rewrite_reference(child, kw_texture, child_way, true);
        } else {
            rewrite_node(child, keyword, child_way);
        }
    }
    // The interior comes after all the modifiers and must be inside the block, so before its
    // close. Components and triangles get none of their own.
    if (kind.role == StatementRole::object) write_interior(block, way);
    put_close(block, way);
}

// 3.7 sky spheres take pigments and transformations only; one without a
// pigment is no sky sphere at all.
void Profile::rewrite_sky_sphere(std::uint32_t block, Way way) {
    // The children are gone through twice, since nothing may be written until it is known whether
    // there is a pigment.
    const std::vector<std::uint32_t> all = children(block);
    const bool has_pigment =
        std::any_of(all.begin(), all.end(), [&](std::uint32_t child) { return is_block(child, kw_pigment); });
    if (!has_pigment) {
        put_original(block, as_original_comment);
        return;
    }
    put_head(block, way);
    for (const std::uint32_t child : all) {
        if (is_line(child) && (is_comment(child) || is_matrix(child))) {
            rewrite_line(child, kw_sky_sphere, way);
        } else if (is_block(child, kw_pigment)) {
            rewrite_reference(child, kw_pigment, way);
        } else {
            put_original(child, as_original_comment);
        }
    }
    put_close(block, way);
}

// The atmosphere is gone from 3.7; a fog of its colour and distance is
// the nearest that always renders. The rest stays as comments.
void Profile::rewrite_atmosphere(std::uint32_t block, Way way) {
    put_head(block, way, word(kw_fog));
    for (const std::uint32_t child : tree_.children(block)) {
        SceneRecord first;
        // A colour line is known by its first piece being a colour value, not by a keyword.
        const bool colour = tree_.first_piece(child, first) && first.kind == TreeRecord::colour;
        if (is_line(child) && (is_comment(child) || node(child).keyword == kw_distance || colour)) {
            // The parent given is fog, so the kept lines follow the rules for the block they now
            // stand in.
            rewrite_line(child, kw_fog, way);
        } else {
            put_original(child, as_original_comment);
        }
    }
    // Type 1 is constant fog, the same at every height; type 2 would be ground fog.
    put_integer_line(word(kw_fog_type), 1, way);
    put_close(block, way);
}

// A repeat in 3.7 works along one axis, so the warp is written once for each axis that is not 0. A
// vector <2, 0, 3> gives two warps, repeat <2, 0, 0> and then repeat <0, 0, 3>.
void Profile::rewrite_repeat_warp(std::uint32_t block, std::uint32_t repeat, Way way) {
    SceneTree::Pieces pieces = tree_.pieces(repeat);
    SceneRecord vector;
    while (pieces.next(vector) && vector.kind != TreeRecord::vector) {}
    // The search ran out without a vector, so there is nothing to split and the block is written
    // by the ordinary rules.
    if (vector.kind != TreeRecord::vector) {
        put_head(block, way);
        rewrite_children(block, kw_warp, way);
        put_close(block, way);
        return;
    }
    bool repeats = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (pov37_value(vector.values[axis], scene_decimals) == 0) continue;
        repeats = true;
        double along_axis[3] = {0, 0, 0};
        along_axis[axis] = vector.values[axis];
        put_head(block, way);
        // Every copy of the warp carries all the other children too; only the repeat line differs
        // between them.
        for (const std::uint32_t child : tree_.children(block)) {
            if (child != repeat) {
                rewrite_node(child, kw_warp, way);
                continue;
            }
            put_word(word(kw_repeat), way);
            put(VectorPiece{along_axis, 3}, way);
            put_line_end(way);
        }
        put_close(block, way);
    }
    if (!repeats) put_original(block, as_original_comment);  // 3.7 refuses a repeat along no axis
}

// A checker, hexagon or brick texture: 3.7 wants the textures it tiles
// right after the pattern, before its modifiers.
std::vector<std::uint32_t> Profile::tiles_first(std::uint32_t block) const {
    std::vector<std::uint32_t> all = children(block);
    const std::optional<std::uint32_t> pattern = first_line(block);
    if (!pattern || !is_one_of(node(*pattern).keyword, tiling_patterns)) return all;
    // The pattern came from the same list of children, so the search finds it and the step past it
    // stays in range.
    const auto after_pattern = std::find(all.begin(), all.end(), *pattern) + 1;
    // The partition is stable, so textures keep their tiling order and modifiers the order in
    // which they apply. Checker, scale, texture A, texture B becomes checker, texture A, texture
    // B, scale; whatever stands before the pattern does not move.
    std::stable_partition(after_pattern, all.end(), [&](std::uint32_t child) { return is_block(child, kw_texture); });
    return all;
}

void Profile::rewrite_block(std::uint32_t block, Token parent, Way way) {
    const Token kind = node(block).keyword;
    const bool top = parent == no_keyword;
    // This test must come first: inside another block a material is a reference, while at the top,
    // where the parent is no_keyword, the same kind is written in full by the branches below.
    if (is_one_of(kind, material_kinds) && !top) {
        rewrite_reference(block, kind, way);
        return;
    }
    const StatementKind* statement = tree_.statement_of(block);
    // A scene element also has a statement but is no object, so it goes on to the branches below,
    // as does a block with no statement.
    if (statement != nullptr && statement->role != StatementRole::scene_element) {
        rewrite_object(block, *statement, way);
    } else if (kind == kw_sky_sphere && top) {
        rewrite_sky_sphere(block, way);
    } else if (kind == kw_atmosphere && top) {
        rewrite_atmosphere(block, way);
    } else if (kind == kw_texture) {
        put_head(block, way);
        for (const std::uint32_t child : tiles_first(block)) rewrite_node(child, kind, way);
        put_close(block, way);
    } else if (const std::optional<std::uint32_t> type = first_line(block);
               kind == kw_warp && type && node(*type).keyword == kw_repeat) {
        rewrite_repeat_warp(block, *type, way);
    } else if (kind == kw_image_map && parent == kw_normal) {
        // Under a normal the image serves as a height, which 3.7 calls a bump_map. The children
        // get that parent as well, so the test on an image map's interpolate does not reach them.
        put_head(block, way, word(kw_bump_map));
        rewrite_children(block, kw_bump_map, way);
        put_close(block, way);
    } else {
        put_head(block, way);
        // Only the block chosen in write_scene gets the extra lines; any later global settings are
        // written without them.
        if (kind == kw_global_settings && block == gamma_block_) write_settings_lines(way);
        rewrite_children(block, kind, way);
        put_close(block, way);
    }
}

// 3.7 notes every scene that does not give its gamma, and shows a text
// object's characters above ASCII only under charset utf8.
void Profile::write_settings_lines(Way way) {
    // Both flags must have their final values before the settings are written. A gamma that the
    // scene gives itself is left to its own line.
    if (!has_gamma_) put_value_line(word(kw_assumed_gamma), assumed_gamma, way);
    if (has_text_) {
        put_word(charset_word, way);
        put_word(utf8_word, way);
        put_line_end(way);
    }
}

void Profile::write_scene() {
    std::vector<Statement> statements = split_statements();
    // All declared names are gathered before anything is planned or written, because pov37_name
    // checks its new names against them and never revises an answer.
    for (const Statement& statement : statements) {
        if (!statement.is_declaration) continue;
        SceneTree::Pieces head = tree_.pieces(statement.first);
        SceneRecord record;
        while (head.next(record))
            if (record.kind == TreeRecord::identifier) declared_.insert(identifier_text(record.text));
    }
    for (Statement& statement : statements) plan_statement(statement);

    // The first global settings get the gamma, or the scene gets global
    // settings of its own.
    for (const Statement& statement : statements) {
        // Only the first global settings block outside a declaration is searched for a gamma,
        // since the loop stops there.
        if (statement.is_declaration || !is_block(statement.first, kw_global_settings)) continue;
        gamma_block_ = statement.first;
        for (const std::uint32_t child : tree_.children(statement.first))
            if (is_line(child) && node(child).keyword == kw_assumed_gamma) has_gamma_ = true;
        break;
    }

    out_.put_text(pov37_version_line, false);
    // UINT32_MAX means that no such block was found.
    if (gamma_block_ == UINT32_MAX) {
        put_block_open(word(kw_global_settings), rewritten);
        write_settings_lines(rewritten);
        put_block_close(rewritten);
    }
    const std::vector<std::size_t> order = statement_order(statements);
    plan_interiors(statements, order);
    for (const std::size_t index : order) {
        // The order holds both kinds of entry in one number range: with 10 statements, 0 to 9 are
        // statements and 12 is placeholders_[2].
        if (index < statements.size()) {
            const Statement& statement = statements[index];
            // While a live finish declaration is being written, writing_finish_ holds the count of
            // finishes noted so far; at all other times it is -1. The count is read before this
            // statement is noted.
            if (statement.is_declaration && !statement.commented && !statement.declares.empty() &&
                statement.material == kw_finish)
                writing_finish_ = static_cast<int>(finishes_noted_);
            write_statement(statement);
            writing_finish_ = -1;
            note_declaration(statement);
        } else {
            write_placeholder(placeholders_[index - statements.size()]);
            note_placeholder(placeholders_[index - statements.size()]);
        }
    }
}

}  // namespace zem::pov37

namespace zem {

// Returns true if the whole scene was written and false if LimitReached stopped it. Other
// exceptions pass through to the caller, without the flush below.
bool write_pov37_scene(std::string_view records, std::uint64_t budget,
                       const std::function<void(std::string_view)>& write) {
    // Lives outside the try block so that it outlasts the Profile writing to it and can still be
    // flushed after the limit is hit.
    pov37::TextOut out{write, budget};
    bool whole = true;
    try {
        pov37::Profile profile(records, out);
        profile.write_scene();
    } catch (const pov37::LimitReached&) {
        whole = false;
    }
    // Runs in both cases, so a scene cut short still delivers the text gathered up to that point.
    out.flush();
    return whole;
}

}  // namespace zem
