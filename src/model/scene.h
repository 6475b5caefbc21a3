// The scene as typed data, read from the scene's tree (emit/scene_tree.h):
// each object with its kind (the row of its table), its shape's parameters
// by meaning, its transform, flags, texture and members; the material
// declarations; the light sources; the camera; the background. What the
// mesh targets make meshes of, in POV-Ray's own frame and meaning.
//
// Every value is as the file holds it: nothing is checked here (a radius
// may be negative, a number NaN), which is the reader's to judge.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "emit/kinds.h"
#include "format/tokens.h"
#include "format/values.h"
#include "geometry/affine.h"
#include "geometry/mesh.h"

namespace zem::model {

using geometry::Affine;
using geometry::Vec3;

struct Point2 {
    double x = 0, y = 0;
};

// A colour as the format stores it.
struct Rgbft {
    double red = 0, green = 0, blue = 0, filter = 0, transmit = 0;
};

// The shapes, by the meaning of their values.
struct Sphere {
    Vec3 centre;
    double radius = 0;
};
struct Box {
    Vec3 corner1, corner2;
};
struct Cone {
    Vec3 base;
    double base_radius = 0;
    Vec3 cap;
    double cap_radius = 0;
};
struct Cylinder {
    Vec3 base, cap;
    double radius = 0;
};
struct Torus {
    double major = 0, minor = 0;
};
struct Disc {
    Vec3 centre, normal;
    double radius = 0, hole_radius = 0;
};
struct Plane {
    Vec3 normal;
    double distance = 0;
};
struct Triangle {
    Vec3 corners[3];
};
struct SmoothTriangle {
    Vec3 corners[3];
    Vec3 normals[3];
};
struct Superellipsoid {
    double east_west = 0, north_south = 0;
};
// Spline types of a lathe and a prism, sweep types of a prism, as the file
// numbers them; -1 for a keyword the format does not have.
struct Lathe {
    int spline = -1;
    std::vector<Point2> points;
};
struct Sor {
    std::vector<Point2> points;
};
struct Prism {
    int spline = -1, sweep = -1;
    double height1 = 0, height2 = 0;
    std::vector<Point2> points;
};
struct Polygon {
    std::vector<Point2> points;
};
struct Quadric {
    Vec3 squared, mixed, linear;
    double constant = 0;
};
struct Poly {
    int order = 0;
    std::vector<double> coefficients;
};
struct BicubicPatch {
    int type = 0;
    double flatness = 0;
    int u_steps = 0, v_steps = 0;
    std::vector<Vec3> points;  // 16, row by row
};
struct HeightField {
    Token image_type = 0;
    std::string file;
    double water_level = 0;
};
struct JuliaFractal {
    double parameter[4] = {};
    Token algebra = 0, function = 0;
    double exponents[2] = {};
    int max_iteration = 0;
    double precision = 0;
    double slice_normal[4] = {};
    double slice_distance = 0;
};
struct Text {
    Token font_type = 0;
    std::string font, text;
    double thickness = 0;
    Vec3 offset;
};
struct Blob {
    double threshold = 0;
};
struct BlobSphere {
    Vec3 centre;
    double radius = 0, strength = 0;
};
struct BlobCylinder {
    Vec3 first, second;
    double radius = 0, strength = 0;
};
// A CSG object or a mesh: what it is lies in its members.
struct Group {};

using Shape = std::variant<Group, Sphere, Box, Cone, Cylinder, Torus, Disc, Plane, Triangle, SmoothTriangle,
                           Superellipsoid, Lathe, Sor, Prism, Polygon, Quadric, Poly, BicubicPatch, HeightField,
                           JuliaFractal, Text, Blob, BlobSphere, BlobCylinder>;

// A texture an object names, with the transforms of the reference.
struct TextureUse {
    std::string name;
    Affine transform;
    // The object's matrices that come before the reference, composed: they
    // move the shape and not the texture, which is put on after them, while
    // those that follow move both (so the texture's own frame is taken into
    // the object's by `transform`, then the inverse of `before`).
    Affine before;
};

struct Object {
    const StatementKind* kind = nullptr;  // its row
    std::string name;
    Shape shape;
    // The object's matrices, composed in file order: what takes its own
    // frame into its parent's.
    Affine transform;
    Word flags = 0;  // every flag Word of it, or-ed
    std::vector<TextureUse> textures;
    std::vector<Object> members;  // CSG objects, mesh triangles, blob components
    // In the object's own frame: each transform of its own, then the
    // inverse of the object's matrices before it.
    std::vector<Object> clipped_by;
    std::vector<Object> bounded_by;

    bool has_flag(Word mask) const { return (flags & mask) != 0; }
};

struct Light {
    std::string name;
    Vec3 location;
    Rgbft colour;
    Token type = no_keyword_type;  // spotlight, shadowless, cylinder, or none for a point light
    Vec3 point_at;
    double radius = 0, falloff = 0, tightness = 0;
    bool area = false;
    double fade_distance = 0, fade_power = 0;
    static constexpr Token no_keyword_type = 0xFFFF;
};

struct Camera {
    std::string name;
    Token type = kw_perspective;
    Vec3 location{0, 0, 0}, look_at{0, 0, 1}, sky{0, 1, 0}, up{0, 1, 0}, direction{0, 0, 1}, right{1.33, 0, 0};
    std::optional<double> angle;  // the horizontal field of view, degrees
};

// An image map: a picture laid on space by one of POV-Ray's mappings, in
// the pigment's own frame. Planar (map type 0) spans the unit square of x
// and y, the picture's bottom left corner at the origin, and repeats it
// across the plane unless `once`; spherical (1), cylindrical (2) and torus
// (5) wrap it around the y axis. Numbers as the file holds them.
struct ImageMap {
    Token file_type = 0;  // the keyword of the file's type: gif, iff, png, ppm, sys, tga...
    std::string file;     // its name as the file holds it
    bool once = false;
    int interpolate = 0;
    int map_type = 0;
};

// A pigment as its declaration or a block holds it: the colours it shows
// (one for a solid colour, those of a checker, brick or hexagon, or of a
// colour map's entries), the pigments it names instead (in a checker or a
// pigment map), and an image map.
struct Pigment {
    std::vector<Rgbft> colours;
    std::vector<std::string> names;
    std::optional<ImageMap> image_map;
};

// The numbers of a finish, as the format's finish record holds them.
struct Finish {
    Rgbft ambient{0.1, 0.1, 0.1, 0, 0};
    double diffuse = 0.6, brilliance = 1, phong = 0, phong_size = 40, specular = 0, roughness = 0.05;
    double metallic = 0, refraction = 0, ior = 1;
    Rgbft reflection;
};

// One layer of a texture: the pigment and finish it names, or holds; a
// texture built of other textures names those.
struct TextureLayer {
    std::optional<std::string> pigment, finish;
    // The matrices of the reference to the pigment, composed: what takes the
    // pigment's frame into the texture's.
    Affine pigment_transform;
    std::vector<std::string> textures;
};
struct Texture {
    std::vector<TextureLayer> layers;  // the last is on top
};

struct Scene {
    std::vector<Object> objects;  // the Object Section's, lights left out
    std::vector<Light> lights;
    std::optional<Camera> camera;  // the first
    std::optional<Rgbft> background;
    // The first global settings' assumed_gamma: the gamma that the scene's
    // colours are written in (POV-Ray 3.7's is 1, linear, where none is given).
    std::optional<double> assumed_gamma;
    std::map<std::string, Pigment> pigments;
    std::map<std::string, Finish> finishes;
    std::map<std::string, Texture> textures;
};

}  // namespace zem::model
