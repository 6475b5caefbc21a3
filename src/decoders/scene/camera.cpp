/*
 * Writes the camera section by testing each child first as a camera and then as a normal
 * declaration, skipping the rest. A camera's body is read strictly in stored order, with some
 * values written only under a condition, and its normal references follow from a walk over its
 * children.
 */
#include "decoders/scene/camera.h"

#include "walk/readers.h"
#include "decoders/materials/declaration_kinds.h"
#include "decoders/shared/statements.h"
#include "decoders/materials/normal.h"
#include "decoders/materials/reference.h"
#include "emit/emit.h"

namespace zem {

namespace {

// An angle of this value or less stands for no angle at all.
constexpr double no_angle = -1.0;

constexpr StatementKind camera_kind = {kw_camera, kw_camera, decode_camera, StatementRole::scene_element};

}  // namespace

void decode_camera_section(const ChunkHeader& section) {
    walk_children(section, [](const ChunkHeader& child) {
        if (child.identifier == camera_kind.identifier) {
            decode_statement(camera_kind, child);
        } else if (const DeclarationKind* normal = find_declaration_kind(child.identifier, kw_normal)) {
            decode_declaration(*normal, child);
        }
    });
}

void decode_camera(const ChunkHeader& camera) {
    emit_comment(read_string());
    const Word projection = read_word();
    // The line kind has to be chosen before the keyword is written: a cylinder projection carries
    // a number after it, the others stand alone.
    begin_line(projection == kw_cylinder ? LineKind::value_line : LineKind::keyword_line);
    emit_keyword(projection);
    if (projection == kw_cylinder) emit_int(read_word());  // the cylinder type
    end_line();
    emit_vector_line(kw_location, read_dvector());
    emit_vector_line(kw_look_at, read_dvector());
    emit_vector_line(kw_sky, read_dvector());
    emit_vector_line(kw_up, read_dvector());
    emit_vector_line(kw_direction, read_dvector());
    emit_vector_line(kw_right, read_dvector());
    emit_float_line(kw_confidence, read_double());
    emit_float_line(kw_variance, read_double());
    emit_float_line(kw_aperture, read_double());
    const Word blur_samples = read_word();
    // Zero writes no line, though confidence, variance and aperture above are written regardless.
    if (blur_samples != 0) emit_int_line(kw_blur_samples, blur_samples);
    const double angle = read_double();
    // An angle of -1 is left out, while 0 or -0.5 still gives a line.
    if (angle > no_angle) emit_float_line(kw_angle, angle);
    // The focal point is stored whether or not its switch is on.
    const double focal_point_switch = read_double();
    const DVector focal_point = read_dvector();
    // Only the writing depends on the switch; skipping the read as well would leave three numbers
    // unread ahead of the children.
    if (focal_point_switch > 0) emit_vector_line(kw_focal_point, focal_point);
    walk_children(camera, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case NORMALREF_ZEM_TOKEN: decode_reference_block(kw_normal, child); break;
        default: break;
        }
    });
}

}  // namespace zem
