#include "decoders/objects/object_section.h"

#include "walk/parallel_walk.h"
#include "walk/readers.h"
#include "decoders/objects/blob_mesh.h"
#include "decoders/objects/light_source.h"
#include "decoders/objects/modifiers.h"
#include "decoders/objects/simple_solids.h"
#include "decoders/objects/special_objects.h"
#include "decoders/objects/swept_shapes.h"
#include "emit/emit.h"

namespace zem {

void decode_statement(Token keyword, const ChunkHeader& chunk, void (*decode_body)(const ChunkHeader&)) {
    open_block(keyword);
    decode_body(chunk);
    close_block();
}

void decode_object_section(const ChunkHeader& list) {
    walk_children_in_parallel(list, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case kw_bicubic_patch: decode_statement(kw_bicubic_patch, child, decode_bicubic_patch); break;
        case kw_blob: decode_statement(kw_blob, child, decode_blob); break;
        case kw_box: decode_statement(kw_box, child, decode_box); break;
        case kw_cone: decode_statement(kw_cone, child, decode_cone); break;
        case kw_cylinder: decode_statement(kw_cylinder, child, decode_cylinder); break;
        case kw_difference: decode_statement(kw_difference, child, decode_csg); break;
        case kw_disc: decode_statement(kw_disc, child, decode_disc); break;
        case kw_height_field: decode_statement(kw_height_field, child, decode_height_field); break;
        case kw_intersection: decode_statement(kw_intersection, child, decode_csg); break;
        case kw_julia_fractal: decode_statement(kw_julia_fractal, child, decode_julia_fractal); break;
        case kw_lathe: decode_statement(kw_lathe, child, decode_lathe); break;
        case kw_light_source: decode_statement(kw_light_source, child, decode_light_source); break;
        case kw_merge: decode_statement(kw_merge, child, decode_csg); break;
        case kw_mesh: decode_statement(kw_mesh, child, decode_mesh); break;
        case kw_plane: decode_statement(kw_plane, child, decode_plane); break;
        case kw_poly: decode_statement(kw_poly, child, decode_poly); break;
        case kw_polygon: decode_statement(kw_polygon, child, decode_polygon); break;
        case kw_prism: decode_statement(kw_prism, child, decode_prism); break;
        case kw_quadric: decode_statement(kw_quadric, child, decode_quadric); break;
        case kw_smooth_triangle: decode_statement(kw_smooth_triangle, child, decode_smooth_triangle); break;
        case kw_sor: decode_statement(kw_sor, child, decode_sor); break;
        case kw_sphere: decode_statement(kw_sphere, child, decode_sphere); break;
        case kw_superellipsoid: decode_statement(kw_superellipsoid, child, decode_superellipsoid); break;
        case kw_text: decode_statement(kw_text, child, decode_text); break;
        case kw_torus: decode_statement(kw_torus, child, decode_torus); break;
        case kw_triangle: decode_statement(kw_triangle, child, decode_triangle); break;
        case kw_union: decode_statement(kw_union, child, decode_csg); break;
        default: break;
        }
    });
}

void decode_csg(const ChunkHeader& object) {
    emit_comment(read_string());
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case GROUP_ZEM_TOKEN: decode_object_section(child); break;
        case GROUPMOD_ZEM_TOKEN: decode_object_modifiers(child); break;
        default: break;
        }
    });
}

}  // namespace zem
