/*
 * Writes blobs and meshes by walking the object's children: a container child is wrapped in
 * open_members and close_members, and a modifier child goes to decode_object_modifiers. Inside a
 * container, each child is looked up in the matching kind table and handed to decode_statement
 * with its row; a child without a row is skipped. The rows lead back to the sphere and cylinder
 * decoders here, which share one helper for what follows the shape.
 */
#include "decoders/objects/blob_mesh.h"

#include "walk/parallel_walk.h"
#include "walk/readers.h"
#include "decoders/objects/modifiers.h"
#include "decoders/objects/object_kinds.h"
#include "decoders/shared/statements.h"
#include "emit/emit.h"

namespace zem {

namespace {

// What every blob component writes after its shape: its strength, an empty
// line and its modifiers.
void decode_component_strength_and_modifiers(const ChunkHeader& component) {
    emit_float_line(kw_strength, read_double());
    end_line();
    decode_object_modifiers(component);
}

}  // namespace

void decode_blob(const ChunkHeader& object) {
    emit_comment(read_string());
    emit_float_line(kw_threshold, read_double());
    read_word();  // a Word that has no place in the scene text
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case BLOBCOMPONENT_ZEM_TOKEN:
            open_members();
            decode_blob_components(child);
            close_members();
            break;
        case BLOBMOD_ZEM_TOKEN: decode_object_modifiers(child); break;
        default: break;
        }
    });
}

void decode_blob_components(const ChunkHeader& components) {
    walk_children(components, [](const ChunkHeader& child) {
        if (const StatementKind* kind = find_kind(blob_component_kinds, child.identifier))
            decode_statement(*kind, child);
    });
}

void decode_blob_sphere(const ChunkHeader& component) {
    emit_comment(read_string());
    // Each value gets its own statement because C++ does not fix the order in which call arguments
    // are evaluated; reads placed inside the emit call could swap centre and radius.
    const DVector centre = read_dvector();
    const double radius = read_double();
    emit_value_list(centre, radius);
    emit_separator();
    decode_component_strength_and_modifiers(component);
}

void decode_blob_cylinder(const ChunkHeader& component) {
    emit_comment(read_string());
    const DVector first_end = read_dvector();
    const DVector second_end = read_dvector();
    const double radius = read_double();
    emit_value_list(first_end, second_end, radius);
    emit_separator();
    decode_component_strength_and_modifiers(component);
}

void decode_mesh(const ChunkHeader& object) {
    emit_comment(read_string());
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case MESHDATA_ZEM_TOKEN:
            // This Word lies inside the container, ahead of the triangles, whereas the blob's
            // unused Word is among the object's own values.
            read_word();  // a Word that has no place in the scene text
            open_members();
            decode_mesh_triangles(child);
            close_members();
            break;
        case MESHMOD_ZEM_TOKEN: decode_object_modifiers(child); break;
        default: break;
        }
    });
}

void decode_mesh_triangles(const ChunkHeader& triangles) {
    // The callback captures nothing, so it carries no state from one triangle to the next, as a
    // parallel walk requires.
    walk_children_in_parallel(triangles, [](const ChunkHeader& child) {
        if (const StatementKind* kind = find_kind(mesh_triangle_kinds, child.identifier))
            decode_statement(*kind, child);
    });
}

}  // namespace zem
