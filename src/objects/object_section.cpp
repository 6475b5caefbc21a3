/*
 * Turns a list of object chunks into nested object statements. The section decoder picks a body
 * decoder by each child's identifier and runs it between an opening and a closing brace. The CSG
 * kinds share one body decoder, which calls the section decoder again for its member objects, so
 * the two recurse as deep as the groups nest.
 */
#include "objects/object_section.h"

#include "container/values.h"
#include "objects/blob_mesh.h"
#include "objects/light_source.h"
#include "objects/modifiers.h"
#include "objects/simple_solids.h"
#include "objects/special_objects.h"
#include "objects/swept_shapes.h"
#include "output/emit.h"

namespace zem {

namespace {

// One object statement: the kind's keyword line and braces around the body
// that the kind's decoder writes.
void decode_object(const ChunkHeader& object, void (*decode_body)(const ChunkHeader&)) {
    // The chunk identifier also selects the keyword, so kinds that share a body decoder, such as
    // union and merge, differ only here.
    open_block(object.identifier);
    decode_body(object);
    close_block();
}

}  // namespace

void decode_object_section(const ChunkHeader& list) {
    walk_children(list, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case kw_bicubic_patch: decode_object(child, decode_bicubic_patch); break;
        case kw_blob: decode_object(child, decode_blob); break;
        case kw_box: decode_object(child, decode_box); break;
        case kw_cone: decode_object(child, decode_cone); break;
        case kw_cylinder: decode_object(child, decode_cylinder); break;
        case kw_difference: decode_object(child, decode_csg); break;
        case kw_disc: decode_object(child, decode_disc); break;
        case kw_height_field: decode_object(child, decode_height_field); break;
        case kw_intersection: decode_object(child, decode_csg); break;
        case kw_julia_fractal: decode_object(child, decode_julia_fractal); break;
        case kw_lathe: decode_object(child, decode_lathe); break;
        case kw_light_source: decode_object(child, decode_light_source); break;
        case kw_merge: decode_object(child, decode_csg); break;
        case kw_mesh: decode_object(child, decode_mesh); break;
        case kw_plane: decode_object(child, decode_plane); break;
        case kw_poly: decode_object(child, decode_poly); break;
        case kw_polygon: decode_object(child, decode_polygon); break;
        case kw_prism: decode_object(child, decode_prism); break;
        case kw_quadric: decode_object(child, decode_quadric); break;
        case kw_smooth_triangle: decode_object(child, decode_smooth_triangle); break;
        case kw_sor: decode_object(child, decode_sor); break;
        case kw_sphere: decode_object(child, decode_sphere); break;
        case kw_superellipsoid: decode_object(child, decode_superellipsoid); break;
        case kw_text: decode_object(child, decode_text); break;
        case kw_torus: decode_object(child, decode_torus); break;
        case kw_triangle: decode_object(child, decode_triangle); break;
        case kw_union: decode_object(child, decode_csg); break;
        // An identifier without a case gets no statement here, not even empty braces; a new kind
        // needs its own case.
        default: break;
        }
    });
}

void decode_csg(const ChunkHeader& object) {
    // read_string is given no position and reads from the current one, so it has to run before the
    // walk moves on to the child chunks.
    emit_comment(read_string());
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        // The nested statements land inside the braces still open around this body: a union
        // holding one sphere opens union, opens sphere, closes sphere, then closes union.
        case GROUP_ZEM_TOKEN: decode_object_section(child); break;
        case GROUPMOD_ZEM_TOKEN: decode_object_modifiers(child); break;
        default: break;
        }
    });
}

}  // namespace zem
