/*
 * Connects the scene's quadrics, polys, blobs and julia fractals to the code that meshes a surface
 * from its field. A caller can ask whether a shape is of these kinds, why an object would give no
 * field, and which box the shape fills by itself; iso_mesh then builds the field and meshes it
 * within a region the caller passes. Fields and boxes come from the same converted blob components
 * and the same prepared julia, so both describe one shape.
 */
#include "meshing/iso_shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/iso_fields.h"
#include "geometry/julia.h"
#include "meshing/julia_parameters.h"

namespace zem::meshing {

namespace {

// Spheres and cylinders share one form: a sphere is a cylinder whose two ends are both its centre.
// Each component keeps its member's own transform, and members of any other shape are skipped.
std::vector<geometry::BlobComponent> components_of(const model::Object& blob) {
    std::vector<geometry::BlobComponent> components;
    components.reserve(blob.members.size());
    for (const model::Object& member : blob.members) {
        if (const auto* s = std::get_if<model::BlobSphere>(&member.shape)) {
            components.push_back({s->centre, s->centre, s->radius, s->strength, member.transform});
        } else if (const auto* c = std::get_if<model::BlobCylinder>(&member.shape)) {
            components.push_back({c->first, c->second, c->radius, c->strength, member.transform});
        }
    }
    return components;
}

// The fractal prepared for its field, where POV-Ray 3.7 draws it as one.
std::optional<geometry::Julia> drawn_julia(const model::Object& object) {
    const auto* fractal = std::get_if<model::JuliaFractal>(&object.shape);
    if (fractal == nullptr) return std::nullopt;
    const std::optional<geometry::JuliaParameters> parameters = julia_parameters(*fractal);
    if (!parameters) return std::nullopt;
    const geometry::JuliaSetup setup = geometry::prepare_julia(*parameters);
    // Nothing comes back for another shape, for parameters that cannot be converted, or for a
    // fractal whose status is not `drawn`; field_of and own_region treat all three alike.
    if (setup.status != geometry::JuliaStatus::drawn) return std::nullopt;
    return setup.julia;
}

// Gives an empty field for a shape of another kind and for a julia fractal that is not drawn.
// iso_refusal names the reasons for the latter.
geometry::IsoField field_of(const model::Object& object) {
    if (const auto* q = std::get_if<model::Quadric>(&object.shape))
        return geometry::quadric_field(q->squared, q->mixed, q->linear, q->constant);
    if (const auto* p = std::get_if<model::Poly>(&object.shape)) return geometry::poly_field(p->order, p->coefficients);
    if (const auto* b = std::get_if<model::Blob>(&object.shape)) {
        const std::vector<geometry::BlobComponent> components = components_of(object);
        return geometry::blob_field(components, b->threshold);
    }
    // The function keeps its own copy of the prepared fractal, since `julia` ends with this branch
    // while the field is still to be evaluated.
    if (const std::optional<geometry::Julia> julia = drawn_julia(object)) {
        // A step of the iteration costs about a hundred operations; the
        // field is a largest of terms, whose normals come best from
        // differences.
        return {[j = *julia](geometry::Vec3 p) { return geometry::julia_field(j, p); }, {}, 30.0 * julia->iterations};
    }
    return {};
}

}  // namespace

// Has to agree with field_of: a kind added here without a branch there would be meshed from an
// empty field.
bool is_iso_kind(const model::Shape& shape) {
    return std::holds_alternative<model::Quadric>(shape) || std::holds_alternative<model::Poly>(shape) ||
           std::holds_alternative<model::Blob>(shape) || std::holds_alternative<model::JuliaFractal>(shape);
}

std::string iso_refusal(const model::Object& object) {
    if (const auto* p = std::get_if<model::Poly>(&object.shape))
        return geometry::poly_refusal(p->order, p->coefficients.size());
    if (const auto* b = std::get_if<model::Blob>(&object.shape)) {
        // Written as a negation so that a threshold that is not a number is refused as well;
        // infinity is caught by the second test.
        if (!(b->threshold > 0) || !std::isfinite(b->threshold))
            return "a threshold that is not above 0, which would fill all space around its components";
    }
    if (const auto* fractal = std::get_if<model::JuliaFractal>(&object.shape)) {
        const std::optional<geometry::JuliaParameters> parameters = julia_parameters(*fractal);
        if (!parameters) return "an algebra or a function that the format does not name";
        const std::string_view why = geometry::julia_status_text(geometry::prepare_julia(*parameters).status);
        // An empty text means that the status gives nothing to refuse.
        if (!why.empty()) return "values that are " + std::string(why);
    }
    return {};
}

// At a tolerance of 0.01 the share is 0.06, so a box with a diagonal of 10 grows by 0.6 on every
// side; at 0.002 the share would be 0.012, and the floor of 0.02 holds instead. A tolerance that
// is not finite counts as 0.
geometry::Box with_margin(const geometry::Box& box, double tolerance) {
    // The faces across a wall's crease reach about two cubes of twice the
    // tolerance in from it.
    const double margin =
        std::max(0.02, 6 * (std::isfinite(tolerance) ? tolerance : 0)) * geometry::length(box.max - box.min);
    const geometry::Vec3 grow{margin, margin, margin};
    return {box.min - grow, box.max + grow};
}

std::optional<geometry::Box> own_region(const model::Object& object) {
    std::optional<geometry::Box> box;
    if (const auto* q = std::get_if<model::Quadric>(&object.shape)) {
        box = geometry::quadric_bounds(q->squared, q->mixed, q->linear, q->constant);
    } else if (const auto* p = std::get_if<model::Poly>(&object.shape);
               p != nullptr && p->order == 2 && p->coefficients.size() == geometry::poly_term_count(2)) {
        // x², xy, xz, x, y², yz, y, z², z, 1: a quadric.
        const std::vector<double>& c = p->coefficients;
        // Regroups the terms as squares, mixed and linear ones, then the constant. The unit sphere
        // has 1 at places 0, 4 and 7 and -1 at place 9. The size test above makes sure that all
        // ten places exist.
        box = geometry::quadric_bounds({c[0], c[4], c[7]}, {c[1], c[2], c[5]}, {c[3], c[6], c[8]}, c[9]);
    } else if (std::holds_alternative<model::Blob>(object.shape)) {
        const std::vector<geometry::BlobComponent> components = components_of(object);
        box = geometry::blob_bounds(components);
    } else if (const std::optional<geometry::Julia> julia = drawn_julia(object)) {
        // The set lies within |p| <= R; a hypercomplex surface may touch it.
        const double r = 1.01 * julia->radius;
        box = geometry::Box{{-r, -r, -r}, {r, r, r}};
    }
    // A poly of any other order arrives here without a box, as does a quadric for which
    // quadric_bounds gives none.
    if (!box || box->empty()) return std::nullopt;
    // A tolerance of 0 leaves the smallest margin, 0.02 of the diagonal.
    return with_margin(*box, 0);
}

geometry::IsoMesh iso_mesh(const model::Object& object, const geometry::Box& region, double tolerance, unsigned threads,
                           bool walls_cut) {
    // `tolerance` is a share of the region's diagonal, and iso_surface gets it as a length: 0.005
    // in a region with a diagonal of 20 is 0.1. The same share in a larger region therefore gives
    // a coarser mesh.
    const double size = geometry::length(region.max - region.min);
    return geometry::iso_surface(field_of(object), region, tolerance * size, threads,
                                 walls_cut ? geometry::IsoWalls::cut_later : geometry::IsoWalls::exact);
}

}  // namespace zem::meshing
