// A finish's ior, caustics and refraction, which 3.7 reads only with a
// warning (rules.h): ior and caustics move to the interior of each object
// that 3.7 would give them to, and refraction goes where it changes
// nothing. A finish keeps its refraction where it dims the light through
// an object that may let light through, which only a finish can say in 3.7
// (measured: the same pixels with the ior and caustics in the interior).
//
// What 3.7 gives an object comes from the declarations in effect where the
// object stands, so the statements are gone through in the order they are
// written: once to find the finishes that keep their lines, and again as
// they are written.
#include <algorithm>

#include "emit/pov37/profile.h"

namespace zem::pov37 {

namespace {

// The first number of a line, as 3.7 reads it from the text.
std::optional<double> first_number(const SceneTree& tree, std::uint32_t line) {
    SceneTree::Pieces pieces = tree.pieces(line);
    SceneRecord record;
    while (pieces.next(record)) {
        if (record.kind == TreeRecord::integer) return record.integer;
        if (record.kind == TreeRecord::number) return pov37_value(record.values[0], scene_decimals);
    }
    return std::nullopt;
}

}  // namespace

std::string_view Profile::reference_name(std::uint32_t block) {
    const std::optional<std::uint32_t> line = first_line(block);
    if (!line) return {};
    SceneTree::Pieces pieces = tree_.pieces(*line);
    SceneRecord record;
    while (pieces.next(record)) {
        if (record.kind != TreeRecord::identifier) continue;
        // By the record's own bytes, which live as long as the profile: a
        // name that a hundred thousand objects use is made once.
        const auto found = reference_names_.find(record.text);
        if (found != reference_names_.end()) return found->second;
        return reference_names_.emplace(record.text, pov37_name(identifier_text(record.text))).first->second;
    }
    return {};
}

// Whether a part of a pigment may let light through: a colour with filter
// or transmit, an image (whose pixels may), or a pigment it names that may.
bool Profile::may_let_light_through(std::uint32_t index) {
    const SceneNode& n = node(index);
    if (n.kind == NodeKind::block && n.keyword == kw_image_map) return true;
    if (n.kind == NodeKind::line) {
        SceneTree::Pieces pieces = tree_.pieces(index);
        SceneRecord record;
        while (pieces.next(record)) {
            if (record.kind == TreeRecord::colour && (pov37_value(record.values[3], colour_decimals) != 0 ||
                                                      pov37_value(record.values[4], colour_decimals) != 0))
                return true;
            if (record.kind == TreeRecord::identifier) {
                const auto found = in_effect_.find(pov37_name(identifier_text(record.text)));
                if (found == in_effect_.end() || found->second.may_let_light_through) return true;
            }
        }
        return false;
    }
    for (const std::uint32_t child : tree_.children(index))
        if (may_let_light_through(child)) return true;
    return false;
}

FinishInterior Profile::finish_interior(std::uint32_t block) const {
    FinishInterior finish;
    for (const std::uint32_t child : tree_.children(block)) {
        if (!is_line(child)) continue;
        const Token keyword = node(child).keyword;
        if (keyword == kw_ior) finish.ior = first_number(tree_, child);
        if (keyword == kw_caustics) finish.caustics = first_number(tree_, child);
        if (keyword == kw_refraction) finish.refraction = first_number(tree_, child);
    }
    return finish;
}

void Profile::note_declaration(const Statement& statement) {
    if (!statement.is_declaration || statement.commented || statement.declares.empty()) return;
    // Every finish counts, so that the written ones find their facts; the
    // rest only while some finish needs the objects or the interiors, and
    // whether light passes only while planning.
    const bool needed = planning_ ? looks_at_objects_ : writes_interiors_;
    if (!needed && statement.material != kw_finish) return;
    DeclaredLooks looks{statement.material};
    const std::vector<std::uint32_t> body = body_of(statement);
    if (statement.material == kw_pigment) {
        if (!planning_) return;
        looks.may_let_light_through =
            std::any_of(body.begin(), body.end(), [&](std::uint32_t at) { return may_let_light_through(at); });
    } else if (statement.material == kw_finish) {
        looks.finish = static_cast<int>(finishes_noted_++);
        if (planning_) {
            finishes_.push_back(!body.empty() && is_block(body.front(), kw_finish) ? finish_interior(body.front())
                                                                                   : FinishInterior{});
        }
        if (!needed) return;
    } else if (statement.material == kw_texture) {
        // The layers; 3.7 takes an interior from the last, if it is plain
        // (a pigment, normal and finish, not a pattern of textures).
        looks.may_let_light_through = false;
        bool last_plain = false;
        std::string_view last_finish;
        for (const std::uint32_t layer : body) {
            if (!is_block(layer, kw_texture)) continue;
            bool plain = true;
            std::string_view pigment, finish;
            for (const std::uint32_t child : tree_.children(layer)) {
                if (is_block(child, kw_pigment)) {
                    pigment = reference_name(child);
                } else if (is_block(child, kw_finish)) {
                    finish = reference_name(child);
                } else if (!is_comment(child) && !is_block(child, kw_normal) && !is_block(child, kw_halo)) {
                    plain = false;
                }
            }
            if (planning_) {
                const auto found = in_effect_.find(pigment);
                if (!plain || found == in_effect_.end() || found->second.kind != kw_pigment ||
                    found->second.may_let_light_through)
                    looks.may_let_light_through = true;
            }
            last_plain = plain;
            last_finish = finish;
        }
        if (body.empty()) looks.may_let_light_through = true;
        if (const auto found = in_effect_.find(last_finish);
            last_plain && found != in_effect_.end() && found->second.kind == kw_finish)
            looks.finish = found->second.finish;
    }
    in_effect_[statement.declares] = looks;
}

void Profile::note_placeholder(const Placeholder& placeholder) {
    // A plain magenta pigment, or a texture of one; no finish with an ior.
    in_effect_[placeholder.name] = {placeholder.kind, false, -1};
}

std::optional<std::pair<int, bool>> Profile::interior_source(std::uint32_t object) {
    std::string_view texture;
    for (const std::uint32_t child : tree_.children(object))
        if (is_block(child, kw_texture)) texture = reference_name(child);
    if (texture.empty()) return std::nullopt;
    const auto found = in_effect_.find(texture);
    if (found == in_effect_.end() || found->second.kind != kw_texture || found->second.finish < 0) return std::nullopt;
    return std::pair{found->second.finish, found->second.may_let_light_through};
}

void Profile::keep_dimming_finishes(std::uint32_t index) {
    const SceneNode& n = node(index);
    if (n.kind == NodeKind::line || n.kind == NodeKind::declaration_end) return;
    const StatementKind* kind = n.kind == NodeKind::block ? tree_.statement_of(index) : nullptr;
    if (kind != nullptr && kind->role == StatementRole::object) {
        if (const auto source = interior_source(index); source && source->second) {
            FinishInterior& finish = finishes_[static_cast<std::size_t>(source->first)];
            if (finish.refraction && *finish.refraction != 1) finish.kept = true;
        }
    }
    // Blob components and mesh triangles take no interior.
    const bool objects_inside = kind == nullptr || kind->members == Members::objects || kind->members == Members::none;
    for (const std::uint32_t child : tree_.children(index)) {
        if (node(child).kind == NodeKind::members && !objects_inside) continue;
        keep_dimming_finishes(child);
    }
}

void Profile::plan_interiors(const std::vector<Statement>& statements, const std::vector<std::size_t>& order) {
    planning_ = true;
    // Only a refraction other than 1 needs the objects looked at.
    looks_at_objects_ = false;
    for (const Statement& statement : statements) {
        if (!statement.is_declaration || statement.material != kw_finish) continue;
        for (const std::uint32_t at : body_of(statement)) {
            if (!is_block(at, kw_finish)) continue;
            const std::optional<double> refraction = finish_interior(at).refraction;
            looks_at_objects_ = looks_at_objects_ || (refraction && *refraction != 1);
        }
    }
    for (const std::size_t index : order) {
        if (index >= statements.size()) {
            note_placeholder(placeholders_[index - statements.size()]);
            continue;
        }
        const Statement& statement = statements[index];
        if (looks_at_objects_ && !statement.is_declaration && !statement.commented) {
            for (std::uint32_t at = statement.first; at < statement.end; at = node(at).end) keep_dimming_finishes(at);
        }
        note_declaration(statement);
    }
    planning_ = false;
    finishes_noted_ = 0;
    in_effect_.clear();
    writes_interiors_ = std::any_of(finishes_.begin(), finishes_.end(),
                                    [](const FinishInterior& finish) { return finish.needs_interior(); });
}

bool Profile::put_interior_line(std::uint32_t index, Token parent) {
    if (parent != kw_finish || writing_finish_ < 0) return false;
    const Token keyword = node(index).keyword;
    if (!is_one_of(keyword, interior_lines)) return false;
    if (keyword == kw_refraction && finishes_[static_cast<std::size_t>(writing_finish_)].kept) return false;
    // An ior of 1 and caustics of 0 are what an interior has unless told.
    const std::optional<double> value = first_number(tree_, index);
    const bool moves = keyword != kw_refraction && value && *value != (keyword == kw_ior ? 1 : 0);
    out_.put_text(moves ? in_interior_note : no_effect_note, false);
    put_line(index, rewritten);
    return true;
}

void Profile::write_interior(std::uint32_t object, Way way) {
    if (!writes_interiors_) return;
    const auto source = interior_source(object);
    if (!source) return;
    const FinishInterior& finish = finishes_[static_cast<std::size_t>(source->first)];
    if (!finish.needs_interior()) return;
    put_block_open(interior_word, way);
    if (finish.ior) put_value_line(word(kw_ior), *finish.ior, way);
    if (finish.caustics) {
        put_word(word(kw_caustics), way);
        put(NumberPiece{*finish.caustics}, way);
        put_word("/", way);
        put(IntegerPiece{finish_caustics_per_interior_caustics}, way);
        put_line_end(way);
    }
    put_block_close(way);
}

}  // namespace zem::pov37
