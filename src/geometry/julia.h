// The julia fractal as POV-Ray 3.7 draws it: a 3-D section of a set of
// 4-D numbers that stay bounded under q ← f(q) + c, in the quaternion or
// the hypercomplex algebra, as a field for a mesher of iso-surfaces.
//
// The shape, as POV-Ray 3.7's own inside test gives it (measured point by
// point with its `inside` function, and by its pictures). A point p of 3-D
// space stands for the 4-D number q0 on the slice: the hyperplane n·q = d
// of the unit normal n (the slice's normal scaled to length 1), its fourth
// coordinate solved for:
//   q0 = (x, y, z, (d - n.x x - n.y y - n.z z) / n.t).
// p lies inside when |q_i|² <= B for every i < max_iteration (and for i = 0
// whatever max_iteration), where q_{i+1} = f(q_i) + c: the bailout B
// checked before each step. B = R², where R is
//   - for quaternions, min(2, 1 + |c| + 1e-7): POV-Ray's bounding sphere;
//   - for hypercomplex numbers, 4.
// Since |q0| >= |p|, the set lies within the sphere of radius R about the
// origin, which POV-Ray bounds it by (hypercomplex numbers by one no
// smaller).
//
// The algebras. Quaternions: i² = j² = k² = ijk = -1. Hypercomplex numbers
// (commutative): i² = j² = -1, ij = k, k² = 1; such a number is a pair of
// complex numbers a = (x - w) + (y + z)i, b = (x + w) + (y - z)i on which
// every function acts one at a time; each function is the complex function
// of the fractal programs of its day (a principal square root and
// logarithm, arcsin z = -i ln(iz + sqrt(1 - z²)), arccos z =
// -i ln(z + sqrt(z² - 1)), arctan z = i/2 ln((1 - iz) / (1 + iz)), ...).
//
// What POV-Ray 3.7 draws of each (measured):
//   - quaternion sqr and cube; other quaternion functions it refuses;
//   - hypercomplex sqr and reciprocal; hypercomplex cube it iterates as sqr,
//     and so does this code;
//   - the other hypercomplex functions (exp to atanh, pwr) it iterates from
//     (x, y, y, 0) whatever z and the slice, a prism along z, and its
//     pictures of them are stripes and specks without bound: these are
//     `not_as_fractal`, and the functions here, which agree with POV-Ray's
//     at every point it iterates, give the fractal they name.
//
// Cost. An evaluation takes at most julia_iteration_cap steps of the
// iteration (max_iteration is clamped to it); a step of the field, which
// carries three derivatives along, costs about a hundred operations (and
// a few calls of exp, log and the trigonometric functions for those
// functions): about 55 µs for 1024 steps, measured in a release build.
// There is no allocation and no state.
#pragma once

#include <string_view>

#include "geometry/mesh.h"

namespace zem::geometry {

enum class JuliaAlgebra { quaternion, hypercomplex };

enum class JuliaFunction {
    sqr,
    cube,
    exp,
    ln,
    sin,
    asin,
    cos,
    acos,
    tan,
    atan,
    sinh,
    asinh,
    cosh,
    acosh,
    tanh,
    atanh,
    pwr,
    reciprocal
};

// A julia fractal as its statement gives it (POV-Ray's defaults).
struct JuliaParameters {
    double c[4] = {1, 0, 0, 0};
    JuliaAlgebra algebra = JuliaAlgebra::quaternion;
    JuliaFunction function = JuliaFunction::sqr;
    double exponent[2] = {};  // pwr's exponent, a complex number
    int max_iteration = 20;
    // The step of POV-Ray's march along a ray is at least 1 / precision (a
    // precision below 1 counts as 1), so a part thinner than that can be
    // missed in its pictures; the set does not depend on it. (Measured:
    // hypercomplex pictures at the default 20 lose parts of the set, and
    // match it within 0.98 at 200.)
    double precision = 20;
    double slice_normal[4] = {0, 0, 0, 1};
    double slice_distance = 0;
};

// The steps of the iteration an evaluation takes at most. POV-Ray takes up
// to 65535. Measured on sets of both algebras, dust among them (whose set
// shrinks as the iterations grow): the sets of 1024 and of 8192 iterations
// differ only at points within 1e-6 of the surface, far below any mesh's
// tolerance (the sets of 256 and 8192 could differ by a whole set of
// dust). A step of the field costs about a hundred operations.
inline constexpr int julia_iteration_cap = 1024;

// Why a julia fractal is or is not drawn.
enum class JuliaStatus {
    drawn,
    not_as_fractal,   // a hypercomplex function POV-Ray 3.7 draws as a prism along z (see above)
    not_in_algebra,   // a quaternion function other than sqr and cube: POV-Ray 3.7 refuses it
    zero_slice,       // the slice's normal has |n|² < 1e-10: refused
    slice_without_t,  // the slice's normal has |n.t| < 1e-10: refused
    not_finite,       // a parameter is NaN or infinite: POV-Ray reads no such number
    // Quaternions of max_iteration <= 1: the set is then |q0| <= R, on the
    // default slice the bounding sphere itself, where POV-Ray's march
    // starts inside and draws nothing. (Hypercomplex numbers of
    // max_iteration <= 1 are drawn as one iteration: |q0| <= 4.)
    empty,
};

// A line that tells the status, for the message of an object left out:
// "not drawn by POV-Ray 3.7: ..."; empty for `drawn`.
std::string_view julia_status_text(JuliaStatus status);

struct Vec4 {
    double x = 0, y = 0, z = 0, t = 0;
};

// A julia fractal prepared for evaluation.
struct Julia {
    JuliaAlgebra algebra = JuliaAlgebra::quaternion;
    JuliaFunction function = JuliaFunction::sqr;
    Vec4 c;
    double exponent[2] = {};
    int iterations = 0;  // max_iteration clamped to [1, julia_iteration_cap]
    Vec4 t_of;           // q0.t = t_of.t + t_of.x x + t_of.y y + t_of.z z
    double radius = 0;   // R: the bailout is |q|² > R², and the set lies within |p| <= R
};

struct JuliaSetup {
    JuliaStatus status = JuliaStatus::drawn;
    Julia julia;  // meaningful when status is drawn or not_as_fractal
};

// Checks the parameters as POV-Ray does and prepares them.
JuliaSetup prepare_julia(const JuliaParameters& parameters);

// The 4-D number a point of 3-D space stands for.
Vec4 julia_point(const Julia& julia, Vec3 p);

// Whether p lies inside the set: POV-Ray's own test. A point with a NaN or
// infinite coordinate is outside, and so is one whose iterate turns NaN.
bool julia_inside(const Julia& julia, Vec3 p);

// The field to mesh: an estimate of the signed distance from p to the
// set's surface, negative inside, positive outside, its sign exactly
// julia_inside's. It is the largest over i < max_iteration of
// log(|q_i| / R) / |∇ log|q_i||, the distance to the surface |q_i| = R to
// first order: the distance to first order near the surface, and
// continuous there. Measured on fractal surfaces, it lies within 0.2 to 2
// times the true distance at nine points in ten near the surface, and the
// zero of the line through its values at the ends of a grid cell's edge
// lies within a tenth of the edge of the surface's crossing at half of
// the edges that cross it. Each iterate is followed until it leaves
// |q| <= 64 (past that the terms only shrink). The solid lies in the cube
// [-R, R]³ (for hypercomplex numbers on a slice through the origin, its
// surface reaches the sphere of radius R: give a mesher a box a little
// larger). NaN or infinite coordinates give a positive value.
double julia_field(const Julia& julia, Vec3 p);

}  // namespace zem::geometry
