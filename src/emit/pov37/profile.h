// The POV-Ray 3.7 profile at work: the scene's tree (emit/scene_tree.h)
// walked once for each statement, each node written as 3.7 reads it by the
// rules of rules.h, the statements in the order 3.7 needs (order.cpp) and
// halos as media (halo.cpp). Every piece of text goes through the pieces
// of emit/scene_text.h and pov37/text.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "emit/pov37/rules.h"
#include "emit/pov37/text.h"
#include "emit/scene_tree.h"

namespace zem::pov37 {

// A name that a statement refers to, and the kind of declaration that the
// reference needs there: pigment, normal, finish or texture.
struct Reference {
    std::string name;  // for 3.7
    Token kind;
};

// A node at the top level: a declaration is its head, its body and its end.
struct Statement {
    std::uint32_t first = 0, end = 0;  // its nodes
    int section = -1;                  // before any section
    bool is_declaration = false;
    bool commented = false;       // a declaration that 3.7 has no place for
    std::string declares;         // a declaration's name for 3.7
    Token material = no_keyword;  // and its kind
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

// What 3.7 makes of a finish declaration's ior, caustics and refraction
// (rules.h): the values its text shows, if it has them; and whether the
// finish keeps its refraction, which it does when it dims the light through
// an object that may let light through.
struct FinishInterior {
    std::optional<double> ior, caustics, refraction;
    bool kept = false;
    // Whether an object whose interior comes from this finish needs one
    // written: an ior other than 1 or caustics other than 0.
    bool needs_interior() const { return (ior && *ior != 1) || (caustics && *caustics != 0); }
};

// A declaration in effect where the text has come to, as far as the
// interiors need it: its kind; for a pigment or texture whether it may let
// light through; for a texture or finish the finish 3.7 takes an
// interior from (an index into the finishes, or -1).
struct DeclaredLooks {
    Token kind = no_keyword;
    bool may_let_light_through = true;
    int finish = -1;
};

// How a part of the scene is written: as a comment (commented), and as the
// format's own text, without any rewriting (raw).
struct Way {
    bool commented = false;
    bool raw = false;
};
inline constexpr Way rewritten{false, false};
inline constexpr Way as_original_comment{true, true};

// The kind and mapping of a halo block, if 3.7 has media for them.
struct HaloMedia {
    const HaloKind* kind;
    const HaloMapping* mapping;
};

class Profile {
public:
    Profile(std::string_view records, TextOut& out) : tree_(records), out_(out) {}

    void write_scene();

private:
    // -- the tree --------------------------------------------------------------

    const SceneNode& node(std::uint32_t index) const { return tree_.node(index); }
    // A line of text, not a declaration's head.
    bool is_line(std::uint32_t index) const {
        return node(index).kind == NodeKind::line && node(index).line != LineKind::declaration_head;
    }
    bool is_comment(std::uint32_t index) const { return tree_.is_line(index, LineKind::comment); }
    bool is_matrix(std::uint32_t index) const { return tree_.is_line(index, LineKind::matrix); }
    bool is_block(std::uint32_t index, Token keyword) const { return tree_.is_block(index, keyword); }
    // The flag of a flag line.
    std::optional<SceneRecord> flag_of(std::uint32_t index) const;
    // The value of a value line as the scene text shows it, which is what
    // the renderer reads: its first number, or NaN.
    double value_of(std::uint32_t index) const;
    std::vector<std::uint32_t> children(std::uint32_t block) const;
    // A block's first line that is not a comment: a reference's name, a
    // texture's pattern.
    std::optional<std::uint32_t> first_line(std::uint32_t block) const;
    // A halo's line of this role.
    std::optional<std::uint32_t> halo_line(std::uint32_t halo, LineRole role) const;

    // -- names -----------------------------------------------------------------

    // The 3.7 name of a declared name: a name that is empty, starts with a
    // digit or is a word of the language is prefixed with '_', and with as
    // many more as it takes not to meet another declared name.
    const std::string& pov37_name(const std::string& name);

    // -- text --------------------------------------------------------------------

    template <class Piece>
    void put(const Piece& piece, Way way) {
        if (way.raw) {
            out_.put(piece, ExactNumbers{}, way.commented);
        } else {
            out_.put(piece, Pov37Numbers{}, way.commented);
        }
    }
    void put_word(std::string_view text, Way way) { put(WordPiece{text}, way); }
    void put_line_end(Way way) { put(MarkupPiece{Markup::line_end}, way); }
    void put_block_open(std::string_view keyword, Way way) { put(BlockOpenPiece{keyword}, way); }
    void put_block_close(Way way) { put(MarkupPiece{Markup::block_close}, way); }
    void put_value_line(std::string_view keyword, double value, Way way);
    void put_integer_line(std::string_view keyword, int value, Way way);
    void put_declaration_head(std::string_view name);
    // A comment that ends its line: " // TEXT".
    void put_trailing_comment(std::string_view text, Way way);

    // One record's text, rewritten (numbers for 3.7, names renamed) unless raw.
    void put_piece(const SceneRecord& record, Way way);
    // A line as it stands (raw), or with its numbers and names for 3.7, its
    // first keyword replaced by `new_keyword` if one is given.
    void put_line(std::uint32_t index, Way way, std::string_view new_keyword = {});
    // The head of a block, and its close if the records have it.
    void put_head(std::uint32_t block, Way way, std::string_view new_keyword = {});
    void put_close(std::uint32_t block, Way way);
    // A node written as the format has it, every line a comment or not.
    void put_original(std::uint32_t index, Way way);

    // -- rules -------------------------------------------------------------------

    void rewrite_node(std::uint32_t index, Token parent, Way way);
    void rewrite_children(std::uint32_t block, Token kind, Way way);
    void rewrite_line(std::uint32_t index, Token parent, Way way);
    void rewrite_block(std::uint32_t block, Token parent, Way way);
    void rewrite_reference(std::uint32_t block, Token kind, Way way, bool matrices_as_comments = false);
    void rewrite_object(std::uint32_t block, const StatementKind& kind, Way way);
    void rewrite_sky_sphere(std::uint32_t block, Way way);
    void rewrite_atmosphere(std::uint32_t block, Way way);
    std::vector<std::uint32_t> tiles_first(std::uint32_t block) const;
    // A quoted text as the format writes it, at the end of the line that
    // holds it otherwise: " // was \"...\"".
    void put_original_quoted(std::string_view text, Way way);

    // -- halos (halo.cpp) ----------------------------------------------------

    std::optional<HaloMedia> halo_media(std::uint32_t halo) const;
    void rewrite_halo_as_media(std::uint32_t halo, const HaloMedia& media, Way way);

    // -- statements (order.cpp) ------------------------------------------------

    std::vector<Statement> split_statements() const;
    std::vector<std::uint32_t> body_of(const Statement& statement) const;
    // A declaration of a halo, by the row of its kind, with a body.
    bool is_halo_declaration(const Statement& statement, const std::vector<std::uint32_t>& body) const;
    void collect_references(std::uint32_t index, Token parent, Statement& statement);
    void plan_statement(Statement& statement);
    std::vector<std::size_t> statement_order(std::vector<Statement>& statements);
    void write_statement(const Statement& statement);
    void write_placeholder(const Placeholder& placeholder);
    void write_placeholder_body(Token kind);
    // The global settings that get the gamma, and what 3.7 needs in them.
    void write_settings_lines(Way way);

    // -- interiors (interior.cpp) ----------------------------------------------

    // Which finishes keep their refraction: the text's statements gone
    // through once in the order they are written.
    void plan_interiors(const std::vector<Statement>& statements, const std::vector<std::size_t>& order);
    // A statement or placeholder, as it comes into effect.
    void note_declaration(const Statement& statement);
    void note_placeholder(const Placeholder& placeholder);
    // The objects of a part of a statement whose interior comes from a
    // finish that dims the light through them: those finishes keep their
    // refraction.
    void keep_dimming_finishes(std::uint32_t index);
    // The finish that an object's interior comes from, if any, and whether
    // the object may let light through.
    std::optional<std::pair<int, bool>> interior_source(std::uint32_t object);
    std::string_view reference_name(std::uint32_t block);
    bool may_let_light_through(std::uint32_t index);
    FinishInterior finish_interior(std::uint32_t block) const;
    // A line of a finish declaration that moves to the interiors or has no
    // effect, written as a comment; false for any other line.
    bool put_interior_line(std::uint32_t index, Token parent);
    // The interior of an object that takes one from a finish.
    void write_interior(std::uint32_t object, Way way);
    // A warp that repeats along several axes: a warp for each, since 3.7
    // repeats along one. One that repeats along none is a comment.
    void rewrite_repeat_warp(std::uint32_t block, std::uint32_t repeat, Way way);

    SceneTree tree_;
    TextOut& out_;
    std::unordered_set<std::string> declared_;
    std::unordered_map<std::string, std::string> names_;
    std::uint32_t gamma_block_ = UINT32_MAX;  // the global settings that get the gamma, if any
    bool has_gamma_ = false;
    bool has_text_ = false;  // a text object that 3.7 reads
    std::vector<Placeholder> placeholders_;
    std::vector<FinishInterior> finishes_;  // each finish declaration, in the order written
    bool planning_ = false;
    std::size_t finishes_noted_ = 0;
    int writing_finish_ = -1;  // the finish declaration whose body is being written
    std::unordered_map<std::string_view, DeclaredLooks> in_effect_;
    bool looks_at_objects_ = false;  // some finish has a refraction other than 1
    bool writes_interiors_ = false;  // some finish has an ior or caustics that an interior takes
    std::unordered_map<std::string_view, std::string_view> reference_names_;  // a name's record, its 3.7 name
};

}  // namespace zem::pov37
