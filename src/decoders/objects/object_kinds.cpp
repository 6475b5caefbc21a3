/*
 * Holds the tables that tie a chunk identifier to its keyword, decoder, role, accepted flags and
 * member kind. Object kinds are found through an index array built at compile time, so a lookup
 * costs one bounds check and one array access instead of a search. The blob and mesh tables are
 * exposed as spans for their own walks to search. The rows and the index are constants, so lookups
 * change no shared state.
 */
#include "decoders/objects/object_kinds.h"

#include <array>
#include <cstdint>

#include "decoders/objects/blob_mesh.h"
#include "decoders/objects/light_source.h"
#include "decoders/objects/object_section.h"
#include "decoders/objects/simple_solids.h"
#include "decoders/objects/special_objects.h"
#include "decoders/objects/swept_shapes.h"

namespace zem {

namespace {

constexpr StatementRole object = StatementRole::object;
constexpr Word every = flags_of_every_object;

// A row's position carries no meaning outside this source, because object_rows is derived from the
// table. The light source row stops after its role, which leaves its flags and members at their
// defaults.
constexpr StatementKind object_table[] = {
    {kw_bicubic_patch, kw_bicubic_patch, decode_bicubic_patch, object, every},
    {kw_blob, kw_blob, decode_blob, object, every | flag_hierarchy | flag_sturm, Members::blob_components},
    {kw_box, kw_box, decode_box, object, every},
    {kw_cone, kw_cone, decode_cone, object, every | flag_open},
    {kw_cylinder, kw_cylinder, decode_cylinder, object, every | flag_open},
    {kw_difference, kw_difference, decode_csg, object, every, Members::objects},
    {kw_disc, kw_disc, decode_disc, object, every},
    {kw_height_field, kw_height_field, decode_height_field, object, every | flag_smooth | flag_hierarchy},
    {kw_intersection, kw_intersection, decode_csg, object, every, Members::objects},
    {kw_julia_fractal, kw_julia_fractal, decode_julia_fractal, object, every},
    {kw_lathe, kw_lathe, decode_lathe, object, every | flag_sturm},
    {kw_light_source, kw_light_source, decode_light_source, StatementRole::light},
    {kw_merge, kw_merge, decode_csg, object, every, Members::objects},
    {kw_mesh, kw_mesh, decode_mesh, object, every | flag_hierarchy, Members::mesh_triangles},
    {kw_plane, kw_plane, decode_plane, object, every},
    {kw_poly, kw_poly, decode_poly, object, every | flag_sturm},
    {kw_polygon, kw_polygon, decode_polygon, object, every},
    {kw_prism, kw_prism, decode_prism, object, every | flag_sturm | flag_open},
    {kw_quadric, kw_quadric, decode_quadric, object, every},
    {kw_smooth_triangle, kw_smooth_triangle, decode_smooth_triangle, object, every},
    {kw_sor, kw_sor, decode_sor, object, every | flag_sturm | flag_open},
    {kw_sphere, kw_sphere, decode_sphere, object, every},
    {kw_superellipsoid, kw_superellipsoid, decode_superellipsoid, object, every},
    {kw_text, kw_text, decode_text, object, every},
    {kw_torus, kw_torus, decode_torus, object, every | flag_sturm},
    {kw_triangle, kw_triangle, decode_triangle, object, every},
    {kw_union, kw_union, decode_csg, object, every, Members::objects},
};

// A blob component or a mesh triangle takes no flags.
constexpr StatementKind blob_component_table[] = {
    {BLOBSPHERE_ZEM_TOKEN, kw_sphere, decode_blob_sphere, StatementRole::blob_component},
    {BLOBCYLINDER_ZEM_TOKEN, kw_cylinder, decode_blob_cylinder, StatementRole::blob_component},
};

// These rows reuse the identifiers and decoders of the standalone triangles but differ in role and
// name no flags, so a triangle must be looked up in the table of the list that holds it.
constexpr StatementKind mesh_triangle_table[] = {
    {kw_smooth_triangle, kw_smooth_triangle, decode_smooth_triangle, StatementRole::mesh_triangle},
    {kw_triangle, kw_triangle, decode_triangle, StatementRole::mesh_triangle},
};

// The row of each keyword token that is an object kind, plus one: the walk
// of an object list looks every child up here.
constexpr auto object_rows = [] {
    // Zero marks a token that is no object kind, which is why rows are stored plus one:
    // kw_bicubic_patch in row 0 is stored as 1, and kw_box in row 2 as 3.
    std::array<std::uint8_t, keyword_token_count> rows{};
    // This runs in constant evaluation, so an identifier beyond the array would fail to compile. A
    // byte holds row numbers up to 255.
    for (std::size_t i = 0; i < std::size(object_table); ++i)
        rows[object_table[i].identifier] = static_cast<std::uint8_t>(i + 1);
    return rows;
}();

// Adding or removing a row means changing this number too.
static_assert(std::size(object_table) == 27);

}  // namespace

// The extern declarations in the header give these const objects external linkage, which const at
// namespace scope would otherwise not have.
const std::span<const StatementKind> object_kinds = object_table;
const std::span<const StatementKind> blob_component_kinds = blob_component_table;
const std::span<const StatementKind> mesh_triangle_kinds = mesh_triangle_table;

const StatementKind* find_object_kind(Token identifier) {
    // The range test must come first, since it guards the array access to its right.
    if (identifier >= object_rows.size() || object_rows[identifier] == 0) return nullptr;
    return &object_table[object_rows[identifier] - 1];
}

}  // namespace zem
