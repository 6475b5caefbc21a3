/*
 * Maps a chunk's identifier to the keyword of the material it declares and the function that
 * decodes its body. The Material Section looks a chunk up by identifier alone, and chunk_list_kind
 * uses the same lookup to read holds_list. The two-argument overload builds on that lookup and
 * filters its result by material. The table is constant, so lookups share no changing state.
 */
#include "decoders/materials/declaration_kinds.h"

#include "decoders/materials/finish.h"
#include "decoders/materials/halo.h"
#include "decoders/materials/normal.h"
#include "decoders/materials/pigment.h"
#include "decoders/materials/texture.h"
#include "decoders/shared/statements.h"

namespace zem {

namespace {

// The fourth value is holds_list: true for layered and material map textures, so that
// chunk_list_kind reports them as ListKind::members.
constexpr DeclarationKind declaration_table[] = {
    {SIMPLETEXTURE_ZEM_TOKEN, kw_texture, decode_simple_texture},
    {LAYEREDTEXTURE_ZEM_TOKEN, kw_texture, decode_layered_texture, true},
    {MATERIAL_MAPTEXTURE_ZEM_TOKEN, kw_texture, decode_material_map_texture, true},
    {CHECKERTEXTURE_ZEM_TOKEN, kw_texture, decode_checker_texture},
    {BRICKTEXTURE_ZEM_TOKEN, kw_texture, decode_brick_texture},
    {HEXAGONTEXTURE_ZEM_TOKEN, kw_texture, decode_hexagon_texture},
    {PATTERNTEXTURE_ZEM_TOKEN, kw_texture, decode_pattern_texture},
    {SIMPLEPIGMENT_ZEM_TOKEN, kw_pigment, decode_simple_pigment},
    {CHECKERPIGMENT_ZEM_TOKEN, kw_pigment, decode_checker_pigment},
    {BRICKPIGMENT_ZEM_TOKEN, kw_pigment, decode_brick_pigment},
    {HEXAGONPIGMENT_ZEM_TOKEN, kw_pigment, decode_hexagon_pigment},
    {BITMAPPIGMENT_ZEM_TOKEN, kw_pigment, decode_bitmap_pigment},
    {PATTERNPIGMENT_ZEM_TOKEN, kw_pigment, decode_pattern_pigment},
    {SIMPLENORMAL_ZEM_TOKEN, kw_normal, decode_simple_normal},
    {CHECKERNORMAL_ZEM_TOKEN, kw_normal, decode_checker_normal},
    {BRICKNORMAL_ZEM_TOKEN, kw_normal, decode_brick_normal},
    {HEXAGONNORMAL_ZEM_TOKEN, kw_normal, decode_hexagon_normal},
    {BITMAPNORMAL_ZEM_TOKEN, kw_normal, decode_bitmap_normal},
    {PATTERNNORMAL_ZEM_TOKEN, kw_normal, decode_pattern_normal},
    {SIMPLEFINISH_ZEM_TOKEN, kw_finish, decode_finish},
    {SIMPLEHALO_ZEM_TOKEN, kw_halo, decode_halo},
};

// A row added or dropped without changing this number stops the build.
static_assert(std::size(declaration_table) == 21);

}  // namespace

// A view of the table, not a copy. The extern declaration in the header gives this const external
// linkage; without it the name would be local to this file.
const std::span<const DeclarationKind> declaration_kinds = declaration_table;

const DeclarationKind* find_declaration_kind(Token identifier) {
    return find_kind<DeclarationKind>(declaration_table, identifier);
}

// SIMPLENORMAL_ZEM_TOKEN with kw_normal gives its row; with kw_pigment it gives null, just as an
// unknown identifier does.
const DeclarationKind* find_declaration_kind(Token identifier, Token material) {
    const DeclarationKind* kind = find_declaration_kind(identifier);
    return kind != nullptr && kind->material == material ? kind : nullptr;
}

}  // namespace zem
