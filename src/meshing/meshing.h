// The scene as meshes: every object of the scene model (model/scene.h) that
// has a finite surface tessellated within a tolerance, its CSG computed, its
// texture made a physically based material, and the camera and the lights
// beside them, handed to a target (a glTF writer, say) in POV-Ray's own
// frame. The target converts to its own frame, in one place.
//
// The nodes are the scene's: an object is a node, a union a node whose
// children are its members; merge, intersection and difference are one
// node each, of the mesh boolean of their members, each face keeping the
// material of the member it came from; clipped_by cuts its object, which
// stays open. A plane, which has no end, is a half-space inside CSG; alone,
// it is a square large enough to reach the horizon as the camera sees it.
// Every kind of object is made a mesh; what makes none (a blob's component
// taken alone, which has no surface of its own) is left out and counted.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/affine.h"
#include "geometry/mesh.h"
#include "meshing/pictures.h"
#include "model/scene.h"

namespace zem::meshing {

using geometry::Affine;
using geometry::Mesh;
using geometry::Vec3;

// A picture on a material, which its base colour multiplies: read at the
// texture coordinates of the meshes that show it, between its pixels
// smoothly or by the nearest, and repeated past its edges along u and v,
// or clamped to them.
struct BaseTexture {
    std::shared_ptr<const Picture> picture;
    bool smooth = false;
    bool repeat_u = true, repeat_v = true;
};

// A metallic-roughness material, each factor in [0, 1]; colours linear RGB.
struct Material {
    std::string name;
    std::array<double, 4> base{1, 1, 1, 1};  // red, green, blue, opacity
    double metallic = 0, roughness = 1;
    std::array<double, 3> emissive{0, 0, 0};
    double transmission = 0;
    std::optional<double> ior;
    bool double_sided = false;
    std::optional<BaseTexture> base_texture;
};

struct Camera {
    std::string name;
    bool orthographic = false;
    Vec3 location, right, up, forward;       // unit right, up and forward
    double yfov = 0.8;                       // perspective: the vertical field of view, radians
    double aspect = 4.0 / 3.0;               // width / height
    double half_width = 1, half_height = 1;  // orthographic
};

struct Light {
    std::string name;
    bool spot = false;
    Vec3 location, direction;  // direction: unit, of a spot
    std::array<double, 3> colour{1, 1, 1};
    double intensity = 1;
    std::optional<double> range;
    double inner_cone = 0, outer_cone = 0.78;  // radians
};

// What a target receives. Meshes are in the frame of the node that holds
// them; a node's transform takes its frame into its parent's.
class Target {
public:
    virtual ~Target() = default;
    // An index of the target's own, for meshes and nodes to name.
    virtual std::uint32_t add_material(const Material& material) = 0;
    // A node of `name` under `parent` (or a root), its transform, and its
    // mesh, whose triangles' materials index `materials`; the node's index.
    virtual std::uint32_t add_node(const std::string& name, std::optional<std::uint32_t> parent,
                                   const Affine& transform, const Mesh* mesh,
                                   const std::vector<std::uint32_t>& materials) = 0;
    // The same, for a mesh the target may change or keep: build_meshes hands
    // its meshes over this way, so that a target converts them in place.
    virtual std::uint32_t add_node(const std::string& name, std::optional<std::uint32_t> parent,
                                   const Affine& transform, Mesh&& mesh, const std::vector<std::uint32_t>& materials) {
        return add_node(name, parent, transform, &mesh, materials);
    }
    virtual void add_camera(const Camera& camera) = 0;
    virtual void add_light(const Light& light) = 0;
};

class FontCache;

struct Options {
    // The largest distance between a mesh and its shape, as a fraction of
    // the shape's size (the diagonal of its bounding box).
    double tolerance = 0.01;
    // Threads that tessellate and compute CSG beside the calling one.
    unsigned threads = 0;
    // The folder that image maps' pictures are read from (pictures.h): the
    // input file's; empty for none.
    std::string picture_folder;
    // The font files of text objects (text.h), each read once a run;
    // build_meshes makes one where none is given.
    std::shared_ptr<FontCache> fonts;
};

inline constexpr double default_tolerance = 0.01;

// A line for standard error about one object.
struct Note {
    std::string line;
    // Whether the meshes show less or other than the scene: a CSG that was
    // not computed, say, and not an infinite plane made a finite square, or
    // a material without its picture, which keeps its shape and a colour
    // as a pattern's material does.
    bool changes_scene = true;
};

// What the building left to tell: one line each, for standard error.
struct Report {
    // Objects of kinds that make no mesh alone, by kind keyword.
    std::map<std::string, std::uint64_t> left_out;
    // Infinite objects written as finite pieces, CSG that could not be
    // computed, and pictures of image maps that were not read.
    std::vector<Note> notes;
    std::uint64_t triangles = 0;
};

// Hands the scene to the target: the materials as they are first used,
// the nodes in the order of the scene, the camera and the lights.
Report build_meshes(const model::Scene& scene, const Options& options, Target& target);
// The same, letting each object of the top level go once it is handed to
// the target, so that the scene and its meshes are not held whole at once.
// The objects are left empty; the rest of the scene stays.
Report build_meshes(model::Scene&& scene, const Options& options, Target& target);

}  // namespace zem::meshing
