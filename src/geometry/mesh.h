// Triangle meshes: the geometry that the mesh targets (glTF) write.
//
// Plain data: vertex and index arrays in doubles, in the object's own
// coordinates as POV-Ray gives them (left-handed, y up), read as they
// stand. A triangle (a, b, c) faces the side from which a, b and c run
// counter-clockwise in a right-handed reading of the coordinates, so that
// a closed mesh that faces outward has a positive signed volume; whoever
// writes a mesh into another frame (glTF's right-handed one) converts the
// points and the winding together, in one place.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace zem::geometry {

struct Vec3 {
    double x = 0, y = 0, z = 0;

    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(double s, Vec3 a) { return a * s; }
    friend constexpr Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;
};

// A point of a picture laid on a surface: u across it, v down it, as glTF
// reads texture coordinates; (0, 0) is the picture's top left corner, 1 its
// width or height, and a coordinate past [0, 1] wraps or clamps as the
// sampler says.
struct TexCoord {
    double u = 0, v = 0;
    friend constexpr bool operator==(TexCoord a, TexCoord b) = default;
};

constexpr double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// `a` scaled to length 1; a zero vector stays zero.
inline Vec3 normalized(Vec3 a) {
    const double l = length(a);
    return l > 0 ? a / l : a;
}

// A mesh of triangles.
struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;           // one per position, of length 1
    std::vector<std::uint32_t> indices;  // three per triangle, into positions
    // One per triangle: the material it keeps through CSG, an index that the
    // caller gives meaning to. Empty means material 0 for every triangle.
    std::vector<std::uint32_t> materials;
    // One per position where a picture is laid on the mesh; empty for none.
    std::vector<TexCoord> texcoords;

    std::size_t triangle_count() const { return indices.size() / 3; }
};

// The signed volume the mesh encloses (positive when a closed mesh faces
// outward), and the area of its triangles.
double signed_volume(const Mesh& mesh);
double surface_area(const Mesh& mesh);

// Whether the mesh is closed: with its points welded where they are equal,
// every edge is shared by exactly two triangles that run along it in
// opposite directions, so that the mesh bounds a solid and faces one way.
bool is_closed(const Mesh& mesh);

// Appends `more` to `mesh`, its indices moved past mesh's points. Where
// one of the two has texture coordinates and the other none, the other's
// points get (0, 0).
void append(Mesh& mesh, const Mesh& more);

}  // namespace zem::geometry
