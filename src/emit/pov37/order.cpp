// The statements of the scene in the order 3.7 needs: the sections in 3.7's
// order, every declaration before its first use, and a placeholder for a
// name that 3.7 would find no declaration of.
#include <algorithm>

#include "emit/pov37/profile.h"

namespace zem::pov37 {

// The top level's nodes: a declaration is its head and its body, up to the
// end of its body; every other node stands alone. A section's title starts
// the section.
std::vector<Statement> Profile::split_statements() const {
    std::vector<Statement> statements;
    int section = -1;
    for (std::uint32_t at = 0; at < tree_.size();) {
        Statement statement;
        SceneRecord first;
        if (is_comment(at) && tree_.first_piece(at, first) && first.kind == TreeRecord::section) {
            section = static_cast<int>(first.section);
        }
        statement.section = section;
        statement.first = at;
        statement.is_declaration = tree_.is_line(at, LineKind::declaration_head);
        at = node(at).end;
        if (statement.is_declaration) {
            while (at < tree_.size() && node(at).kind != NodeKind::declaration_end) at = node(at).end;
            if (at < tree_.size()) ++at;  // the end of the body
        }
        statement.end = at;
        statements.push_back(std::move(statement));
    }
    return statements;
}

// The nodes of a declaration's body.
std::vector<std::uint32_t> Profile::body_of(const Statement& statement) const {
    std::vector<std::uint32_t> body;
    for (std::uint32_t at = node(statement.first).end; at < statement.end; at = node(at).end)
        if (node(at).kind != NodeKind::declaration_end) body.push_back(at);
    return body;
}

bool Profile::is_halo_declaration(const Statement& statement, const std::vector<std::uint32_t>& body) const {
    const DeclarationKind* kind = tree_.declaration_of(statement.first);
    return !body.empty() && kind != nullptr && kind->material == kw_halo;
}

// The declarations a part of a statement refers to, in the order stored;
// what 3.7 keeps only as the format's comments refers to nothing.
void Profile::collect_references(std::uint32_t index, Token parent, Statement& statement) {
    const SceneNode& n = node(index);
    if (n.kind == NodeKind::members) {
        for (const std::uint32_t child : tree_.children(index)) collect_references(child, parent, statement);
        return;
    }
    if (n.kind == NodeKind::block) {
        const Token kind = n.keyword;
        const bool top = parent == no_keyword;
        if (kind == kw_halo && !top) return;
        if (kind == kw_sky_sphere && top) {
            const std::vector<std::uint32_t> all = children(index);
            if (std::none_of(all.begin(), all.end(), [&](std::uint32_t child) { return is_block(child, kw_pigment); }))
                return;
            for (const std::uint32_t child : all)
                if (is_block(child, kw_pigment)) collect_references(child, kind, statement);
            return;
        }
    }
    if (n.kind == NodeKind::line) {
        // A name stands on a line of the block that refers to it.
        const Token kind = reference_kind(parent);
        SceneTree::Pieces pieces = tree_.pieces(index);
        SceneRecord record;
        while (pieces.next(record))
            if (record.kind == TreeRecord::identifier)
                statement.references.push_back({pov37_name(identifier_text(record.text)), kind});
    }
    if (n.kind != NodeKind::block) return;
    const StatementKind* kind = tree_.statement_of(index);
    if (kind != nullptr && n.keyword == kw_text) has_text_ = true;
    // A blob component and a mesh triangle keep no blocks but textures.
    const bool keeps_textures_alone =
        kind != nullptr && (kind->role == StatementRole::blob_component || kind->role == StatementRole::mesh_triangle);
    for (const std::uint32_t child : tree_.children(index)) {
        if (keeps_textures_alone && node(child).kind == NodeKind::block && !is_block(child, kw_texture)) continue;
        collect_references(child, n.keyword, statement);
    }
}

void Profile::plan_statement(Statement& statement) {
    if (!statement.is_declaration) {
        for (std::uint32_t at = statement.first; at < statement.end; at = node(at).end)
            collect_references(at, no_keyword, statement);
        return;
    }
    SceneTree::Pieces head = tree_.pieces(statement.first);
    SceneRecord record;
    while (head.next(record))
        if (record.kind == TreeRecord::identifier) statement.declares = pov37_name(identifier_text(record.text));
    if (const DeclarationKind* kind = tree_.declaration_of(statement.first)) statement.material = kind->material;
    const std::vector<std::uint32_t> body = body_of(statement);
    if (is_halo_declaration(statement, body)) {
        // No halos in 3.7: a media in their place, or else the whole
        // declaration as comments, which declare nothing.
        if (body.size() != 1 || !is_block(body.front(), kw_halo) || !halo_media(body.front()))
            statement.commented = true;
        return;
    }
    for (const std::uint32_t at : body) collect_references(at, no_keyword, statement);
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
        Token written = no_keyword;           // the kind written, if any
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
            if (reference.kind == no_keyword) continue;
            Name& name = names[reference.name];
            if (name.written != no_keyword &&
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

// What stands in for a declaration that the scene lacks, of each kind that a
// reference can need: plainly visible, so that the picture shows what is
// missing (a magenta pigment, strong bumps, a flat glow).
void Profile::write_placeholder_body(Token kind) {
    put_block_open(word(kind), rewritten);
    switch (kind) {
    case kw_pigment:
        put(RgbPiece{1, 0, 1}, rewritten);
        put_line_end(rewritten);
        break;
    case kw_texture: write_placeholder_body(kw_pigment); break;
    case kw_normal:
        put_word(word(kw_bumps), rewritten);
        put_line_end(rewritten);
        put_value_line(word(kw_bump_size), 1, rewritten);
        put_value_line(word(kw_scale), 0.1, rewritten);
        break;
    case kw_finish:
        put_value_line(emission_word, 1, rewritten);
        put_value_line(word(kw_diffuse), 0, rewritten);
        break;
    default: break;
    }
    put_block_close(rewritten);
}

void Profile::write_placeholder(const Placeholder& placeholder) {
    const std::string_view why =
        placeholder.declared_in_file ? "not declared before this use: " : "not declared in this file: ";
    put(StringPiece{StringForm::comment, std::string(why) + std::string(placeholder.name)}, rewritten);
    put_declaration_head(placeholder.name);
    write_placeholder_body(placeholder.kind);
}

void Profile::write_statement(const Statement& statement) {
    if (statement.commented) {
        for (std::uint32_t at = statement.first; at < statement.end; at = node(at).end)
            put_original(at, as_original_comment);
        return;
    }
    if (!statement.is_declaration) {
        for (std::uint32_t at = statement.first; at < statement.end; at = node(at).end)
            rewrite_node(at, no_keyword, rewritten);
        return;
    }
    put_declaration_head(statement.declares);
    const std::vector<std::uint32_t> body = body_of(statement);
    if (body.empty()) {  // a layered texture of no layers
        put_block_open(word(kw_texture), rewritten);
        put_block_close(rewritten);
        return;
    }
    if (is_halo_declaration(statement, body)) {
        rewrite_halo_as_media(body.front(), *halo_media(body.front()), rewritten);
        return;
    }
    for (const std::uint32_t at : body) rewrite_node(at, no_keyword, rewritten);
}

}  // namespace zem::pov37
