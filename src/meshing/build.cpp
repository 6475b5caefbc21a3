#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <tuple>
#include <thread>
#include <unordered_map>

#include "geometry/csg.h"
#include "meshing/height_fields.h"
#include "meshing/iso_shapes.h"
#include "meshing/materials.h"
#include "meshing/meshing.h"
#include "meshing/shapes.h"
#include "meshing/texcoords.h"
#include "meshing/text.h"

namespace zem::meshing {

namespace {

using geometry::Solid;

constexpr double pi = std::numbers::pi;

// The texture that an object shows, and the map from the object's own
// frame into the texture's: an image map lies in the texture's frame, which
// the object's matrices that follow the texture move with the shape.
struct Paint {
    std::string texture;
    Affine to_texture;
};

// A texture as a mesh's triangles show it: the map from the mesh's frame.
struct MeshPaint {
    std::string texture;
    Affine mesh_to_texture;
};

// The textures of a mesh's material indices, in the order first used, and
// found again by their name and matrix: a CSG of many members, each moved
// its own way, has as many.
class Paints {
public:
    const std::vector<MeshPaint>& list() const { return list_; }
    std::size_t size() const { return list_.size(); }
    const MeshPaint& operator[](std::size_t i) const { return list_[i]; }

    // The index of a paint, added if new.
    std::uint32_t index(const MeshPaint& paint) {
        const auto added = static_cast<std::uint32_t>(list_.size());
        Key key{paint.texture, {}};
        bool finite = true;
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c) {
                key.second[4 * r + c] = paint.mesh_to_texture.m[r][c];
                finite = finite && std::isfinite(paint.mesh_to_texture.m[r][c]);
            }
        // A matrix that is not finite equals none, itself included.
        if (finite) {
            const auto [at, inserted] = index_.try_emplace(std::move(key), added);
            if (!inserted) return at->second;
        }
        list_.push_back(paint);
        return added;
    }

private:
    using Key = std::pair<std::string, std::array<double, 16>>;
    std::vector<MeshPaint> list_;
    std::map<Key, std::uint32_t> index_;  // -0 and 0 are one, as == has them
};

// What one object of the scene became, made on any thread and handed to
// the target on the calling one, in the scene's order.
struct Built {
    std::string name;
    Affine transform;
    std::optional<Mesh> mesh;
    geometry::Box bounds;  // of the mesh, in its own frame
    Paints textures;       // the texture of each of the mesh's material indices
    std::vector<Built> children;
};

// The boxes of the meshes, measured where the object was made; the bytes
// its meshes hold.
std::uint64_t measured(Built& built) {
    std::uint64_t bytes = 0;
    if (built.mesh) {
        built.bounds = geometry::bounding_box(*built.mesh);
        bytes += built.mesh->positions.size() * sizeof(Vec3) * 2 + built.mesh->indices.size() * 4 +
                 built.mesh->materials.size() * 4;
    }
    for (Built& child : built.children) bytes += measured(child);
    return bytes;
}

// What the making of one object found to tell.
struct Findings {
    std::map<std::string, std::uint64_t> left_out;
    std::vector<Note> notes;
    std::uint64_t triangles = 0;

    // What a part found, told after what was found before it.
    void absorb(Findings&& part) {
        for (const auto& [kind, count] : part.left_out) left_out[kind] += count;
        notes.insert(notes.end(), std::make_move_iterator(part.notes.begin()),
                     std::make_move_iterator(part.notes.end()));
        triangles += part.triangles;
    }
};

// Runs task(0), ..., task(count - 1), perhaps at once on threads that are
// free, and returns once all have returned; then rethrows what the first of
// them (by index) threw. The tasks share nothing but what they only read.
using ForEach = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

// Where the camera stands and how fine one pixel of a picture 1024 wide
// is: what an infinite plane must reach to meet the horizon.
struct Horizon {
    Vec3 eye;
    double pixel = 0.001;  // radians
};
constexpr double horizon_pixels = 1024;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string keyword_of(const model::Object& object) {
    return object.kind != nullptr ? std::string(keyword_name(object.kind->keyword)) : std::string("object");
}

// Whether a transform keeps space a space: finite, and of a determinant
// that is not zero. POV-Ray refuses a matrix that crushes space flat.
bool is_usable(const Affine& transform) {
    for (const auto& row : transform.m)
        for (const double value : row)
            if (!std::isfinite(value)) return false;
    const double d = geometry::determinant(transform);
    return std::isfinite(d) && d != 0;
}

bool same(const Affine& a, const Affine& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return true;
}

// The material index of the paint on a part whose own frame `to_mesh`
// takes into the mesh's.
std::uint32_t texture_index(Paints& textures, const Paint& paint, const Affine& to_mesh) {
    const bool in_mesh_frame = same(to_mesh, geometry::identity_affine);
    const Affine mesh_to_texture =
        in_mesh_frame ? paint.to_texture : geometry::then(geometry::inverse(to_mesh), paint.to_texture);
    return textures.index({paint.texture, mesh_to_texture});
}

Mesh with_material(Mesh mesh, std::uint32_t material) {
    mesh.materials.assign(mesh.triangle_count(), material);
    return mesh;
}

// The material of faces that bound a solid in CSG but show nowhere: the
// ends of an open cylinder, the faces of a member's clip. They go through
// the booleans as any face does, and leave the result at its end.
constexpr std::uint32_t hidden_material = UINT32_MAX;
// The same for the faces of a half-space's box that are not its plane: far
// away, where POV-Ray's surface has no end. What keeps some of them is
// infinite.
constexpr std::uint32_t far_material = UINT32_MAX - 1;

bool reaches_far(const Mesh& mesh) {
    return std::find(mesh.materials.begin(), mesh.materials.end(), far_material) != mesh.materials.end();
}

// A triangle by its points, from its least point on, for finding one mesh's
// triangles in another's.
using TriangleKey = std::array<double, 9>;
TriangleKey key_of(const Mesh& mesh, std::size_t triangle) {
    const std::uint32_t* c = &mesh.indices[3 * triangle];
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        const Vec3 p = mesh.positions[a], q = mesh.positions[b];
        return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
    };
    const int first = less(c[1], c[0]) ? (less(c[2], c[1]) ? 2 : 1) : (less(c[2], c[0]) ? 2 : 0);
    TriangleKey key;
    for (std::size_t k = 0; k < 3; ++k) {
        const Vec3 p = mesh.positions[c[(static_cast<std::size_t>(first) + k) % 3]];
        key[3 * k] = p.x;
        key[3 * k + 1] = p.y;
        key[3 * k + 2] = p.z;
    }
    return key;
}

// The faces of a closed mesh that its open form leaves out, hidden: an open
// shape's inside is the closed one's, its ends no surface.
void hide_ends(Mesh& closed, const Mesh& open) {
    std::set<TriangleKey> kept;
    for (std::size_t t = 0; t < open.triangle_count(); ++t) kept.insert(key_of(open, t));
    for (std::size_t t = 0; t < closed.triangle_count(); ++t)
        if (!kept.contains(key_of(closed, t))) closed.materials[t] = hidden_material;
}

// The mesh without its hidden and far faces.
Mesh without_hidden(Mesh mesh) {
    const auto shows = [](std::uint32_t material) { return material != hidden_material && material != far_material; };
    if (std::all_of(mesh.materials.begin(), mesh.materials.end(), shows)) return mesh;
    std::size_t kept = 0;
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        if (!shows(mesh.materials[t])) continue;
        std::copy_n(&mesh.indices[3 * t], 3, &mesh.indices[3 * kept]);
        mesh.materials[kept++] = mesh.materials[t];
    }
    mesh.indices.resize(3 * kept);
    mesh.materials.resize(kept);
    return mesh;
}

// Clips in the frame of a child of the object they were in.
std::vector<model::Object> clips_for(const std::vector<model::Object>& clips, const model::Object& child) {
    std::vector<model::Object> moved = clips;
    const Affine back = geometry::inverse(child.transform);
    for (model::Object& clip : moved) clip.transform = geometry::then(clip.transform, back);
    moved.insert(moved.end(), child.clipped_by.begin(), child.clipped_by.end());
    return moved;
}

// The texture an object shows: the last it names, else its parent's
// (`inherited`, in the parent's frame). POV-Ray puts a texture on after
// the object's matrices that come before it, and moves it by those that
// follow; a parent's texture lies on a member as the parent's lies on the
// parent.
Paint paint_of(const model::Object& object, const Paint& inherited) {
    if (object.textures.empty()) return {inherited.texture, geometry::then(object.transform, inherited.to_texture)};
    const model::TextureUse& use = object.textures.back();
    return {use.name, geometry::then(use.before, geometry::inverse(use.transform))};
}

// The textures a part was made with, `local`, added to `textures` in their
// order, as they would have been had the part been made with `textures`
// itself (whether or not it made a solid); and its solid made to index
// `textures`.
void take_textures(std::optional<Solid>& solid, const Paints& local, Paints& textures) {
    std::vector<std::uint32_t> index_of;
    index_of.reserve(local.size());
    for (const MeshPaint& paint : local.list()) index_of.push_back(textures.index(paint));
    if (!solid || index_of.empty()) return;
    Mesh& mesh = solid->mesh;
    if (mesh.materials.empty()) mesh.materials.assign(mesh.triangle_count(), 0);
    for (std::uint32_t& material : mesh.materials)
        if (material < index_of.size()) material = index_of[material];
}

// Whether a member of CSG is made within the box of the others: a plane,
// or a shape of a field that has no end.
bool needs_bounds(const model::Object& member) {
    return std::holds_alternative<model::Plane>(member.shape) || (is_iso_kind(member.shape) && !own_region(member));
}

// The box around a box of the parent's frame, in the frame of a child of
// this transform; empty for an empty one.
geometry::Box bounds_in(const geometry::Box& bounds, const Affine& transform) {
    if (bounds.empty()) return bounds;
    const Affine back = geometry::inverse(transform);
    geometry::Box local;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? bounds.max.x : bounds.min.x, corner & 2 ? bounds.max.y : bounds.min.y,
                     corner & 4 ? bounds.max.z : bounds.min.z};
        local =
            geometry::united(local, geometry::bounding_box(Mesh{{geometry::apply(back, p)}, {}, {0, 0, 0}, {}, {}}));
    }
    return local;
}

// A shape of a field that reaches the horizon is meshed within at finest
// this fraction of its cube: finer, each would be some 10^5 triangles, most
// of them far away.
constexpr double horizon_tolerance = 1.0 / 32;

std::string width_text(double width) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", width);
    return text;
}

bool is_csg(Token keyword) {
    return keyword == kw_union || keyword == kw_merge || keyword == kw_intersection || keyword == kw_difference;
}

// The unit normal and the offset along it of a plane {p : dot(p, n) = d}.
bool unit_plane(const model::Plane& plane, Vec3& normal, double& distance) {
    const double l = geometry::length(plane.normal);
    if (!(l > 0) || !std::isfinite(l) || !std::isfinite(plane.distance)) return false;
    normal = plane.normal / l;
    distance = plane.distance;
    return true;
}

// The makers of one object's part: the meshes of its shapes, the booleans
// of its CSG, what it left out.
//
// The members of a union and of a CSG object are made at once, through
// `for_each`, each by a maker of its own, and taken in their order: the
// nodes, textures, materials and notes come out as made one by one.
class Maker {
public:
    Maker(const model::Scene& scene, const Options& options, const Horizon& horizon, Findings& findings,
          const ForEach& for_each)
        : scene_(scene), options_(options), horizon_(horizon), findings_(findings), for_each_(for_each) {
        csg_.check_whole_inputs = false;     // the tessellators' meshes, which their tests check
        csg_.check_unused_operands = false;  // the same
        csg_.parallel = for_each;            // the operands loaded at once
    }

    // The object as a node, in the frame of its parent, whose frame
    // `to_world` takes to the scene's, cut by `clips` (in its own frame: its
    // own and those of the unions it is in); none for an object left out.
    std::optional<Built> node_of(const model::Object& object, const Paint& inherited, const Affine& to_world,
                                 const std::vector<model::Object>& clips);

private:
    // `parent_to_mesh` takes the parent's frame into the frame of the mesh
    // being made, for the textures; `to_world` the parent's into the
    // scene's, for the horizon.
    // `bounds_suffice`: the object counts within `bounds` alone (a member
    // of an intersection, or one subtracted), for a shape with no end.
    std::optional<Solid> solid_of(const model::Object& object, const Paint& inherited, const Affine& parent_to_mesh,
                                  Paints& textures, const geometry::Box& bounds, const Affine& to_world,
                                  bool bounds_suffice = false);
    std::optional<Mesh> iso_of(const model::Object& object, const Affine& own_to_world, const geometry::Box& bounds,
                               bool bounds_suffice, bool& bounded);
    std::optional<Solid> csg_of(const model::Object& object, const Paint& paint, const Affine& to_mesh,
                                Paints& textures, const Affine& own_to_world);
    geometry::Box horizon_box(const model::Plane& plane, const Affine& own_to_world) const;
    Mesh seen_through_bounds(const model::Object& object, Mesh mesh, const Affine& own_to_world);
    std::optional<Mesh> plane_alone(const model::Object& object, const Affine& to_world);
    Mesh clipped(const model::Object& object, const std::vector<model::Object>& clips, Mesh mesh, const Paint& paint,
                 Paints& textures, const Affine& own_to_world);
    std::optional<Solid> clipped_solid(const model::Object& object, Solid solid, const Paint& paint,
                                       const Affine& to_mesh, Paints& textures, const Affine& own_to_world);
    // The shape's mesh: a text's from its font, the others' tessellated.
    std::optional<Mesh> mesh_of(const model::Object& object, bool open);
    // The built node's mesh, final: counted, and its pictures laid on it.
    void finish(Built& built);
    void count(Mesh& mesh) { findings_.triangles += mesh.triangle_count(); }
    // A CSG or a clip that is not what the scene says.
    void note(std::string line) { findings_.notes.push_back({std::move(line), true}); }

    const model::Scene& scene_;
    const Options& options_;
    const Horizon& horizon_;
    Findings& findings_;
    const ForEach& for_each_;
    geometry::CsgOptions csg_;
};

std::optional<Mesh> Maker::mesh_of(const model::Object& object, bool open) {
    if (const auto* text = std::get_if<model::Text>(&object.shape)) {
        TextMesh made = text_mesh(*text, options_.picture_folder, options_.tolerance, *options_.fonts);
        for (const std::string& line : made.notes) note(keyword_of(object) + " " + quoted(object.name) + " " + line);
        return std::move(made.mesh);
    }
    return tessellate(object.shape, open, options_.tolerance);
}

void Maker::finish(Built& built) {
    Mesh& mesh = *built.mesh;
    count(mesh);
    std::vector<std::optional<Laying>> layings(built.textures.size());
    bool any = false;
    for (std::size_t i = 0; i < built.textures.size(); ++i) {
        const std::optional<ImageMapUse> use = image_map_of(scene_, built.textures[i].texture);
        if (!use) continue;
        const std::optional<MapType> type = map_type_of(use->map.map_type);
        if (!type) continue;
        layings[i] =
            Laying{geometry::then(built.textures[i].mesh_to_texture, geometry::inverse(use->pigment_transform)), *type};
        any = true;
    }
    if (any) lay_texcoords(mesh, layings);
}

std::optional<Built> Maker::node_of(const model::Object& object, const Paint& inherited, const Affine& to_world,
                                    const std::vector<model::Object>& clips) {
    if (object.kind == nullptr) return std::nullopt;
    const Token keyword = object.kind->keyword;
    const Paint texture = paint_of(object, inherited);
    const Affine& own = geometry::identity_affine;  // the mesh's frame is the object's
    if (!is_usable(object.transform)) {
        note(keyword_of(object) + " " + quoted(object.name) +
             " has a transform that crushes space flat or is not finite: it is left out");
        return std::nullopt;
    }
    Built built;
    built.name = object.name;
    built.transform = object.transform;
    const Affine own_to_world = geometry::then(object.transform, to_world);
    if (keyword == kw_union) {
        // A union's clips cut each of its members.
        std::vector<std::optional<Built>> children(object.members.size());
        std::vector<Findings> found(object.members.size());
        for_each_(object.members.size(), [&](std::size_t i) {
            const model::Object& member = object.members[i];
            Maker maker(scene_, options_, horizon_, found[i], for_each_);
            children[i] = maker.node_of(member, texture, own_to_world, clips_for(clips, member));
        });
        for (std::size_t i = 0; i < object.members.size(); ++i) {
            findings_.absorb(std::move(found[i]));
            if (children[i]) built.children.push_back(std::move(*children[i]));
        }
        return built;
    }
    if (keyword == kw_merge || keyword == kw_intersection || keyword == kw_difference) {
        if (std::optional<Solid> solid = csg_of(object, texture, own, built.textures, own_to_world)) {
            Mesh mesh = geometry::boundary(*solid);
            if (reaches_far(mesh)) mesh = seen_through_bounds(object, std::move(mesh), own_to_world);
            built.mesh = clipped(object, clips, without_hidden(std::move(mesh)), texture, built.textures, own_to_world);
            finish(built);
        }
        return built;
    }
    if (keyword == kw_mesh) {
        // Room for the triangles at once: grown by doubling, the arrays of a
        // large mesh would be held twice while they move.
        Mesh mesh;
        const std::size_t corners = 3 * object.members.size();
        mesh.positions.reserve(corners);
        mesh.normals.reserve(corners);
        mesh.indices.reserve(corners);
        mesh.materials.reserve(object.members.size());
        for (const model::Object& triangle : object.members) {
            std::optional<Mesh> part = tessellate(triangle.shape, false, options_.tolerance);
            if (!part) continue;
            const std::uint32_t material = texture_index(built.textures, paint_of(triangle, texture), own);
            geometry::append(mesh, with_material(std::move(*part), material));
        }
        built.mesh = clipped(object, clips, std::move(mesh), texture, built.textures, own_to_world);
        finish(built);
        return built;
    }
    if (std::holds_alternative<model::Plane>(object.shape)) {
        if (std::optional<Mesh> square = plane_alone(object, own_to_world)) {
            built.mesh = with_material(std::move(*square), texture_index(built.textures, texture, own));
            built.mesh = seen_through_bounds(object, std::move(*built.mesh), own_to_world);
            built.mesh = clipped(object, clips, std::move(*built.mesh), texture, built.textures, own_to_world);
            finish(built);
        } else {
            note("plane " + quoted(object.name) +
                 " has values that make no surface (not finite, or of no size): " + "it is left out");
        }
        return built;
    }
    if (const auto* field = std::get_if<model::HeightField>(&object.shape)) {
        std::optional<Mesh> surface = height_field_mesh(object, *field, options_, findings_.notes);
        if (!surface) return std::nullopt;
        built.mesh =
            clipped(object, clips, with_material(std::move(*surface), texture_index(built.textures, texture, own)),
                    texture, built.textures, own_to_world);
        finish(built);
        return built;
    }
    if (is_iso_kind(object.shape)) {
        bool bounded = false;
        std::optional<Mesh> mesh = iso_of(object, own_to_world, geometry::Box{}, false, bounded);
        if (!mesh) return std::nullopt;
        // A shape with no end shows its surface alone, open where its region cut it.
        if (!bounded) {
            std::replace(mesh->materials.begin(), mesh->materials.end(), geometry::iso_wall_material, far_material);
            *mesh = without_hidden(std::move(*mesh));
        }
        built.mesh = with_material(std::move(*mesh), texture_index(built.textures, texture, own));
        if (!bounded) built.mesh = seen_through_bounds(object, std::move(*built.mesh), own_to_world);
        built.mesh = clipped(object, clips, std::move(*built.mesh), texture, built.textures, own_to_world);
        finish(built);
        return built;
    }
    if (!is_meshed(object.shape)) {
        ++findings_.left_out[keyword_of(object)];
        return std::nullopt;
    }
    std::optional<Mesh> mesh = mesh_of(object, object.has_flag(flag_open));
    if (!mesh) return std::nullopt;
    if (mesh->indices.empty()) {
        note(keyword_of(object) + " " + quoted(object.name) +
             " has values that make no surface (not finite, or of no size): it is left out");
        return std::nullopt;
    }
    built.mesh = clipped(object, clips, with_material(std::move(*mesh), texture_index(built.textures, texture, own)),
                         texture, built.textures, own_to_world);
    finish(built);
    return built;
}

// POV-Ray drops the bounds of a finite object but keeps those of an
// infinite one, and tests each ray against them first: a ray that misses
// them sees nothing of the object, one that meets them sees it anywhere
// along the ray. What is seen is the part of the surface inside the cone
// from the camera through the box of the bounds (in the object's frame).
Mesh Maker::seen_through_bounds(const model::Object& object, Mesh mesh, const Affine& own_to_world) {
    if (object.bounded_by.empty() || mesh.indices.empty()) return mesh;
    geometry::Box box;
    Paints unused;
    for (const model::Object& bound : object.bounded_by) {
        const std::optional<Solid> solid =
            solid_of(bound, Paint{}, geometry::identity_affine, unused, geometry::bounding_box(mesh), own_to_world);
        if (!solid || solid->inverted) return mesh;  // no finite bound: all of the object is seen
        box = geometry::united(box, geometry::bounding_box(solid->mesh));
    }
    const Vec3 eye = geometry::apply(geometry::inverse(own_to_world), horizon_.eye);
    const bool inside = eye.x >= box.min.x && eye.x <= box.max.x && eye.y >= box.min.y && eye.y <= box.max.y &&
                        eye.z >= box.min.z && eye.z <= box.max.z;
    if (box.empty() || inside) return mesh;
    double reach = 1;
    for (const Vec3& p : mesh.positions) reach = std::max(reach, 2 * geometry::length(p - eye));
    std::vector<Vec3> cone{eye};
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 c{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                     corner & 4 ? box.max.z : box.min.z};
        cone.push_back(eye + geometry::normalized(c - eye) * reach);
    }
    Mesh hull = geometry::convex_hull(cone);
    if (hull.indices.empty()) return mesh;
    geometry::ClipResult result = geometry::clip(mesh, Solid{std::move(hull), false}, csg_);
    if (!result.ok()) {
        note(keyword_of(object) + " " + quoted(object.name) + " could not be cut to what its bounds show (" +
             result.error + "): it is written whole");
        return mesh;
    }
    return std::move(result.surface);
}

// The part of the surface inside every object of `clips`, left open.
Mesh Maker::clipped(const model::Object& object, const std::vector<model::Object>& clips, Mesh mesh,
                    const Paint& texture, Paints& textures, const Affine& own_to_world) {
    if (clips.empty() || mesh.indices.empty()) return mesh;
    std::vector<Solid> solids;
    geometry::Box bounds = geometry::bounding_box(mesh);
    for (const model::Object& clip : clips) {
        std::optional<Solid> solid = solid_of(clip, texture, geometry::identity_affine, textures, bounds, own_to_world);
        if (!solid) {
            note("the clipped_by of " + keyword_of(object) + " " + quoted(object.name) +
                 " holds no closed solid: the object is written whole");
            return mesh;
        }
        solids.push_back(std::move(*solid));
    }
    geometry::CsgResult clip =
        solids.size() == 1 ? geometry::CsgResult{std::move(solids.front()), {}} : geometry::intersection(solids, csg_);
    if (!clip.ok()) {
        note("the clipped_by of " + keyword_of(object) + " " + quoted(object.name) + " could not be computed (" +
             clip.error + "): the object is written whole");
        return mesh;
    }
    geometry::ClipResult result = geometry::clip(mesh, clip.solid, csg_);
    if (!result.ok()) {
        note(keyword_of(object) + " " + quoted(object.name) + " could not be clipped (" + result.error +
             "): it is written whole");
        return mesh;
    }
    return std::move(result.surface);
}

// The plane's part of space as far as a plane alone reaches (see
// plane_alone), in the plane's frame, which `own_to_world` takes to the
// scene's: where the half-space is all that bounds a CSG, its faces reach
// the horizon as POV-Ray's infinite surfaces do.
geometry::Box Maker::horizon_box(const model::Plane& plane, const Affine& own_to_world) const {
    Vec3 normal;
    double distance = 0;
    if (!unit_plane(plane, normal, distance)) return {};
    const Vec3 eye = geometry::apply(geometry::inverse(own_to_world), horizon_.eye);
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return {};
    const double height = std::abs(geometry::dot(eye, normal) - distance);
    const double reach = std::clamp(std::max(height, 1.0) / std::tan(horizon_.pixel), 1.0, 1e12);
    const Vec3 foot = eye - normal * (geometry::dot(eye, normal) - distance);
    return {foot - Vec3{reach, reach, reach}, foot + Vec3{reach, reach, reach}};
}

// The mesh of a shape given by a field, in its own frame (geometry's
// materials: its surface and its region's walls), and whether the shape
// bounds itself; where it does not, its region is the box of its clips,
// else of its bounds, else `bounds` (in its own frame) where those
// suffice, else as far as the horizon. None where it makes no surface,
// with a line saying why.
std::optional<Mesh> Maker::iso_of(const model::Object& object, const Affine& own_to_world, const geometry::Box& bounds,
                                  bool bounds_suffice, bool& bounded) {
    const std::string name = keyword_of(object) + " " + quoted(object.name);
    if (const std::string refusal = iso_refusal(object); !refusal.empty()) {
        note(name + " has " + refusal + ": it is left out");
        return std::nullopt;
    }
    std::optional<geometry::Box> region = own_region(object);
    bounded = region.has_value();
    for (const std::vector<model::Object>* limits : {&object.clipped_by, &object.bounded_by}) {
        if (region) break;
        geometry::Box box{{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, HUGE_VAL, HUGE_VAL}};
        bool any = false;
        for (const model::Object& limit : *limits) {
            Findings quiet;  // told when the clip or bounds are made
            Paints unused;
            Maker maker(scene_, options_, horizon_, quiet, for_each_);
            const std::optional<Solid> solid =
                maker.solid_of(limit, Paint{}, geometry::identity_affine, unused, bounds, own_to_world);
            if (!solid || solid->inverted || solid->mesh.indices.empty()) continue;
            const geometry::Box b = geometry::bounding_box(solid->mesh);
            box = {{std::max(box.min.x, b.min.x), std::max(box.min.y, b.min.y), std::max(box.min.z, b.min.z)},
                   {std::min(box.max.x, b.max.x), std::min(box.max.y, b.max.y), std::min(box.max.z, b.max.z)}};
            any = true;
        }
        if (any && !box.empty()) region = with_margin(box, options_.tolerance);
    }
    if (!region && bounds_suffice && !bounds.empty()) region = with_margin(bounds, options_.tolerance);
    const bool reaches_horizon = !region;
    if (!region) {
        const Vec3 eye = geometry::apply(geometry::inverse(own_to_world), horizon_.eye);
        if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) {
            note(name + " has no end and the camera has no place in its frame: it is left out");
            return std::nullopt;
        }
        // The reach of a plane alone (plane_alone), from the shape's origin.
        const double reach = std::clamp(std::max(geometry::length(eye), 1.0) / std::tan(horizon_.pixel), 1.0, 1e12);
        region = geometry::Box{eye - Vec3{reach, reach, reach}, eye + Vec3{reach, reach, reach}};
        if (!bounds.empty()) region = geometry::united(*region, bounds);
        const double tolerance_of_horizon =
            std::max(options_.tolerance, horizon_tolerance) * geometry::length(region->max - region->min);
        findings_.notes.push_back({name + " is infinite: it is written as its part inside a cube " +
                                       width_text(2 * reach) +
                                       " wide around the camera, which reaches the horizon within a pixel of a "
                                       "picture 1024 wide, and within " +
                                       width_text(tolerance_of_horizon) + " of the surface",
                                   false});
    }
    const double tolerance = reaches_horizon ? std::max(options_.tolerance, horizon_tolerance) : options_.tolerance;
    geometry::IsoMesh made = iso_mesh(object, *region, tolerance, options_.threads + 1, !bounded);
    if (!made.error.empty()) {
        note(name + " could not be made a mesh (" + made.error + "): it is left out");
        return std::nullopt;
    }
    if (made.coarsened) {
        findings_.notes.push_back({name + " is made of cubes " + width_text(made.cell) +
                                       " wide, coarser than the tolerance asks, to stay within the mesher's budget",
                                   false});
    }
    if (made.mesh.indices.empty()) {
        note(name + " has no surface inside its region: it is left out");
        return std::nullopt;
    }
    return std::move(made.mesh);
}

// The object as a solid in its parent's frame, which `to_world` takes to
// the scene's, its faces keeping the textures they show; a plane as the
// half-space within `bounds` (of the others, in the parent's frame) and as
// far as the horizon.
std::optional<Solid> Maker::solid_of(const model::Object& object, const Paint& inherited, const Affine& parent_to_mesh,
                                     Paints& textures, const geometry::Box& bounds, const Affine& to_world,
                                     bool bounds_suffice) {
    if (!is_usable(object.transform)) return std::nullopt;
    const Affine own_to_world = geometry::then(object.transform, to_world);
    if (object.kind == nullptr) return std::nullopt;
    const Token keyword = object.kind->keyword;
    const Paint texture = paint_of(object, inherited);
    const Affine to_mesh = geometry::then(object.transform, parent_to_mesh);
    std::optional<Solid> solid;
    if (is_csg(keyword)) {
        solid = csg_of(object, texture, to_mesh, textures, own_to_world);
    } else if (const auto* plane = std::get_if<model::Plane>(&object.shape)) {
        // The bounds in the plane's own frame, through its transform's inverse.
        const Affine back = geometry::inverse(object.transform);
        geometry::Box local = horizon_box(*plane, own_to_world);
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p{corner & 1 ? bounds.max.x : bounds.min.x, corner & 2 ? bounds.max.y : bounds.min.y,
                         corner & 4 ? bounds.max.z : bounds.min.z};
            local = geometry::united(local,
                                     geometry::bounding_box(Mesh{{geometry::apply(back, p)}, {}, {0, 0, 0}, {}, {}}));
        }
        Vec3 normal;
        double distance = 0;
        Solid half;
        if (!unit_plane(*plane, normal, distance) ||
            !geometry::half_space(normal, distance, local, half, texture_index(textures, texture, to_mesh))) {
            return std::nullopt;
        }
        // Only the face in the plane is the plane's surface.
        const double across = geometry::length(local.max - local.min);
        for (std::size_t t = 0; t < half.mesh.triangle_count(); ++t) {
            bool in_plane = true;
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = half.mesh.positions[half.mesh.indices[3 * t + static_cast<std::size_t>(k)]];
                in_plane = in_plane && std::abs(geometry::dot(p, normal) - distance) <= 1e-9 * across;
            }
            if (!in_plane) half.mesh.materials[t] = far_material;
        }
        solid = std::move(half);
    } else if (const auto* field = std::get_if<model::HeightField>(&object.shape)) {
        std::optional<HeightFieldSolid> made = height_field_solid_of(object, *field, options_, findings_.notes);
        if (!made) return std::nullopt;
        Mesh closed = with_material(std::move(made->mesh), texture_index(textures, texture, to_mesh));
        std::fill(closed.materials.begin() + static_cast<std::ptrdiff_t>(made->surface_triangles),
                  closed.materials.end(), hidden_material);
        solid = Solid{std::move(closed), false};
    } else if (is_iso_kind(object.shape)) {
        bool bounded = false;
        std::optional<Mesh> mesh =
            iso_of(object, own_to_world, bounds_in(bounds, object.transform), bounds_suffice, bounded);
        if (!mesh || !geometry::is_closed(*mesh)) return std::nullopt;
        Mesh closed = with_material(*mesh, texture_index(textures, texture, to_mesh));
        // The walls of a region that cut a shape with no end bound its solid
        // as a half-space's far faces do.
        for (std::size_t t = 0; t < closed.triangle_count() && !bounded; ++t)
            if (mesh->materials[t] == geometry::iso_wall_material) closed.materials[t] = far_material;
        solid = Solid{std::move(closed), false};
    } else if (is_meshed(object.shape) && is_solid(object.shape, false)) {
        std::optional<Mesh> mesh = mesh_of(object, false);
        if (!mesh || !geometry::is_closed(*mesh)) return std::nullopt;
        Mesh closed = with_material(std::move(*mesh), texture_index(textures, texture, to_mesh));
        if (object.has_flag(flag_open) && takes_open(object.shape)) {
            if (const std::optional<Mesh> open = tessellate(object.shape, true, options_.tolerance))
                hide_ends(closed, *open);
        }
        solid = Solid{std::move(closed), false};
    } else {
        if (!is_meshed(object.shape)) ++findings_.left_out[keyword_of(object)];
        return std::nullopt;
    }
    if (!solid) return std::nullopt;
    if (!object.clipped_by.empty())
        solid = clipped_solid(object, std::move(*solid), texture, to_mesh, textures, own_to_world);
    if (!solid) return std::nullopt;
    solid->mesh = geometry::transformed(solid->mesh, object.transform);
    // An empty solid (an intersection of parts that do not meet) is one:
    // nothing, which CSG takes as POV-Ray does.
    if (object.has_flag(flag_inverse)) solid->inverted = !solid->inverted;
    return solid;
}

// A member of CSG and its clips: the part of its solid inside all of them
// (POV-Ray's inside of a clipped object), the clips' faces hidden.
std::optional<Solid> Maker::clipped_solid(const model::Object& object, Solid solid, const Paint& texture,
                                          const Affine& to_mesh, Paints& textures, const Affine& own_to_world) {
    std::vector<Solid> parts;
    const geometry::Box bounds = geometry::bounding_box(solid.mesh);
    parts.push_back(std::move(solid));
    for (const model::Object& clip : object.clipped_by) {
        std::optional<Solid> part = solid_of(clip, texture, to_mesh, textures, bounds, own_to_world);
        if (!part) {
            note("the clipped_by of " + keyword_of(object) + " " + quoted(object.name) +
                 " holds no closed solid: the object is taken whole");
            return std::move(parts.front());
        }
        part->mesh.materials.assign(part->mesh.triangle_count(), hidden_material);
        parts.push_back(std::move(*part));
    }
    geometry::CsgResult result = geometry::intersection(parts, csg_);
    if (!result.ok()) {
        note("the clipped_by of " + keyword_of(object) + " " + quoted(object.name) + " could not be computed (" +
             result.error + "): the object is taken whole");
        return std::move(parts.front());
    }
    return std::move(result.solid);
}

// The boolean of a CSG object's members in its own frame; a union is a
// merge here, since its members' surfaces would cross. A boolean that
// cannot be computed leaves its first member in its place, and says so.
std::optional<Solid> Maker::csg_of(const model::Object& object, const Paint& texture, const Affine& to_mesh,
                                   Paints& textures, const Affine& own_to_world) {
    const Token keyword = object.kind->keyword;
    // The finite members first, whose box bounds the half-spaces of planes,
    // each made with textures of its own.
    struct Part {
        std::optional<Solid> solid;
        Paints textures;
        Findings findings;
    };
    std::vector<Part> parts(object.members.size());
    // The CSG members first, and the others once they are made: the
    // members of a CSG many levels deep are then held for one level at a
    // time, not for every level while the deepest is made.
    std::vector<std::size_t> nested, simple;
    for (std::size_t i = 0; i < object.members.size(); ++i) {
        const model::Object& member = object.members[i];
        if (needs_bounds(member)) continue;
        (member.kind != nullptr && is_csg(member.kind->keyword) ? nested : simple).push_back(i);
    }
    for (const std::vector<std::size_t>* indices : {&nested, &simple}) {
        for_each_(indices->size(), [&](std::size_t k) {
            const std::size_t i = (*indices)[k];
            Maker maker(scene_, options_, horizon_, parts[i].findings, for_each_);
            parts[i].solid =
                maker.solid_of(object.members[i], texture, to_mesh, parts[i].textures, geometry::Box{}, own_to_world);
        });
    }
    std::vector<std::optional<Solid>> solids(object.members.size());
    geometry::Box bounds;
    for (std::size_t i = 0; i < object.members.size(); ++i) {
        if (needs_bounds(object.members[i])) continue;
        Part& part = parts[i];
        findings_.absorb(std::move(part.findings));
        take_textures(part.solid, part.textures, textures);
        solids[i] = std::move(part.solid);
        if (solids[i] && !solids[i]->inverted)
            bounds = geometry::united(bounds, geometry::bounding_box(solids[i]->mesh));
    }
    if (bounds.empty()) bounds = {{-1, -1, -1}, {1, 1, 1}};
    for (std::size_t i = 0; i < object.members.size(); ++i) {
        if (needs_bounds(object.members[i])) {
            const bool within = keyword == kw_intersection || (keyword == kw_difference && i > 0);
            solids[i] = solid_of(object.members[i], texture, to_mesh, textures, bounds, own_to_world, within);
        }
    }
    std::vector<Solid> operands;
    for (std::optional<Solid>& solid : solids) {
        if (solid) {
            operands.push_back(std::move(*solid));
        } else if (keyword == kw_difference && operands.empty()) {
            // What is subtracted from must be there, or nothing is.
            note("the first member of difference " + quoted(object.name) + " is no closed solid: it is left out");
            return std::nullopt;
        }
    }
    if (operands.size() < object.members.size()) {
        note(std::to_string(object.members.size() - operands.size()) + " member(s) of " + keyword_of(object) + " " +
             quoted(object.name) + " are no closed solids: the " + keyword_of(object) + " is made without them");
    }
    if (operands.empty()) return std::nullopt;
    geometry::CsgResult result;
    if (keyword == kw_intersection) {
        result = geometry::intersection(operands, csg_);
    } else if (keyword == kw_difference) {
        result = geometry::difference(operands, csg_);
    } else {
        result = geometry::merge(operands, csg_);
    }
    if (!result.ok()) {
        note(keyword_of(object) + " " + quoted(object.name) + " could not be computed (" + result.error +
             "): its first member is written in its place");
        return std::move(operands.front());
    }
    return std::move(result.solid);
}

// A plane alone, as the square around the camera's foot on it that reaches
// the horizon within a pixel: a point of the plane farther than h/tan(p)
// from the foot lies within p of the horizon, for a camera at height h.
std::optional<Mesh> Maker::plane_alone(const model::Object& object, const Affine& to_world) {
    Vec3 normal;
    double distance = 0;
    if (!unit_plane(std::get<model::Plane>(object.shape), normal, distance)) return std::nullopt;
    const Vec3 eye = geometry::apply(geometry::inverse(to_world), horizon_.eye);
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return std::nullopt;
    const double height = std::abs(geometry::dot(eye, normal) - distance);
    const double reach = std::clamp(std::max(height, 1.0) / std::tan(horizon_.pixel), 1.0, 1e12);
    const Vec3 foot = eye - normal * (geometry::dot(eye, normal) - distance);
    const Vec3 across = std::abs(normal.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 u = geometry::normalized(geometry::cross(across, normal));
    const Vec3 v = geometry::cross(normal, u);
    Mesh square;
    square.positions = {foot - u * reach - v * reach, foot + u * reach - v * reach, foot + u * reach + v * reach,
                        foot - u * reach + v * reach};
    square.normals.assign(4, normal);
    square.indices = {0, 1, 2, 0, 2, 3};
    char size[32];
    std::snprintf(size, sizeof size, "%.6g", 2 * reach);
    findings_.notes.push_back({"plane " + quoted(object.name) + " is infinite: it is written as a square " + size +
                                   " wide around the camera, which reaches the horizon within a pixel of a picture "
                                   "1024 wide",
                               false});
    return square;
}

// The camera's place, and its field of view across.
struct CameraFrame {
    Vec3 location, right, up, forward;
    double right_length = 1.33, up_length = 1, across = 1.17;  // radians
};

CameraFrame frame_of(const model::Camera& camera) {
    CameraFrame frame;
    frame.location = camera.location;
    Vec3 forward = geometry::normalized(camera.look_at - camera.location);
    if (!(geometry::length(forward) > 0)) forward = geometry::normalized(camera.direction);
    if (!(geometry::length(forward) > 0)) forward = {0, 0, 1};
    Vec3 right = geometry::normalized(geometry::cross(camera.sky, forward));
    if (!(geometry::length(right) > 0)) right = geometry::normalized(geometry::cross(Vec3{0, 1, 0}, forward));
    if (!(geometry::length(right) > 0)) right = {1, 0, 0};
    frame.forward = forward;
    frame.right = right;
    frame.up = geometry::cross(forward, right);
    frame.right_length = std::isfinite(geometry::length(camera.right)) && geometry::length(camera.right) > 0
                             ? geometry::length(camera.right)
                             : 1.33;
    frame.up_length =
        std::isfinite(geometry::length(camera.up)) && geometry::length(camera.up) > 0 ? geometry::length(camera.up) : 1;
    const double direction = geometry::length(camera.direction);
    frame.across = camera.angle && *camera.angle > 0 && *camera.angle < 180
                       ? *camera.angle * pi / 180
                       : 2 * std::atan(frame.right_length / (2 * (direction > 0 ? direction : 1)));
    return frame;
}

Camera camera_of(const model::Camera& camera) {
    const CameraFrame frame = frame_of(camera);
    Camera result;
    result.name = camera.name;
    result.location = frame.location;
    result.right = frame.right;
    result.up = frame.up;
    result.forward = frame.forward;
    result.aspect = std::clamp(frame.right_length / frame.up_length, 1e-3, 1e3);
    result.orthographic = camera.type == kw_orthographic;
    result.half_width = frame.right_length / 2;
    result.half_height = frame.up_length / 2;
    result.yfov = std::clamp(2 * std::atan(std::tan(frame.across / 2) / result.aspect), 1e-3, pi - 1e-3);
    return result;
}

double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0; }

// A light as a punctual light: its colour, of which a part above 1 becomes
// intensity; the intensity that gives, at `centre`, the light that POV-Ray's
// light gives at any distance (glTF's light falls with the square of the
// distance); a spot's cone from its radius and falloff; a range where it
// fades, at the distance where its light is an eighth; an area light as a
// point.
Light light_of(const model::Light& light, Vec3 centre) {
    Light result;
    result.name = light.name;
    result.location = light.location;
    const double brightest = std::max({light.colour.red, light.colour.green, light.colour.blue});
    const double scale = std::isfinite(brightest) && brightest > 1 ? brightest : 1;
    result.colour = {unit(light.colour.red / scale), unit(light.colour.green / scale), unit(light.colour.blue / scale)};
    const double distance = geometry::length(centre - light.location);
    // A white surface of diffuse 1 that POV-Ray's light of colour 1 lights
    // to white reflects 1/π of glTF's illuminance (its diffuse is
    // Lambert's): π lux there, from π d² candela.
    result.intensity = pi * scale * (std::isfinite(distance) && distance > 0 ? distance * distance : 1);
    if (!std::isfinite(result.intensity)) result.intensity = 1;
    if (light.type == kw_spotlight || light.type == kw_cylinder) {
        const Vec3 direction = geometry::normalized(light.point_at - light.location);
        if (geometry::length(direction) > 0) {
            result.spot = true;
            result.direction = direction;
            const double outer = std::clamp(std::isfinite(light.falloff) ? light.falloff * pi / 180 : 0, 0.01, pi / 2);
            const double inner = std::clamp(std::isfinite(light.radius) ? light.radius * pi / 180 : 0, 0.0, outer);
            result.outer_cone = outer;
            result.inner_cone = inner < outer ? inner : outer * 0.99;
        }
    }
    if (light.fade_distance > 0 && light.fade_power > 0 && std::isfinite(light.fade_distance) &&
        std::isfinite(light.fade_power)) {
        // POV-Ray's light falls as 2 / (1 + (d / fade_distance)^fade_power).
        const double range = light.fade_distance * std::pow(15.0, 1 / light.fade_power);
        if (std::isfinite(range) && range > 0) result.range = range;
    }
    return result;
}

// The objects of the top level, made on several threads and handed on in
// order: at most `window` are made ahead of the one handed on, and past
// most_ahead_bytes of meshes only the one awaited. Beside them,
// the threads take tasks that a thread making an object hands out (the
// members of its CSG, the operands of a boolean), before any new object:
// a scene of one deep CSG keeps every thread busy too.
//
// A thread sleeps only when there is nothing for it, and is woken only
// when there is: the calling thread when the object it waits for is made,
// the threads waiting for room when half the window has come free, all of
// them when tasks are handed out.
class Pool {
public:
    Pool(const model::Scene& scene, const Options& options, const Horizon& horizon)
        : scene_(scene),
          options_(options),
          horizon_(horizon),
          results_(scene.objects.size()),
          for_each_([this](std::size_t count, const std::function<void(std::size_t)>& task) { run(count, task); }) {}

    struct Result {
        std::optional<Built> built;
        Findings findings;
        std::exception_ptr error;
        std::uint64_t bytes = 0;  // of its meshes
    };

    void start(unsigned threads) {
        window_ = std::max<std::size_t>(4, 64 * std::size_t{threads});
        for (unsigned i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // as many as the system gives; the calling thread makes the rest
            }
        }
    }

    // The result of object `index`, once made; taken away. Called in the
    // order of the objects, from one thread.
    Result take(std::size_t index) {
        std::unique_lock lock(mutex_);
        if (next_ <= index) {  // no thread took it (there are none, or they are all at tasks)
            next_ = index + 1;
            lock.unlock();
            make(index);
            lock.lock();
        }
        awaited_ = index;
        done_.wait(lock, [&] { return results_[index] != nullptr; });
        awaited_ = none;
        Result result = std::move(*results_[index]);
        results_[index].reset();
        taken_ = index + 1;
        ahead_bytes_ -= result.bytes;
        if (idle_ > 0 && next_ < results_.size() && taken_ + window_ - next_ >= (window_ + 1) / 2 &&
            ahead_bytes_ < most_ahead_bytes / 2) {
            work_.notify_all();
        }
        return result;
    }

    ~Pool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

private:
    static constexpr std::size_t none = SIZE_MAX;
    // The meshes made ahead of the one handed on hold at most about this
    // much, beside the window's count: enough that the threads rarely wait
    // on a scene of many small objects, little beside a scene's output.
    static constexpr std::uint64_t most_ahead_bytes = std::uint64_t{32} << 20;

    // Tasks handed out by run(), taken one at a time.
    struct Job {
        const std::function<void(std::size_t)>* task = nullptr;
        std::size_t count = 0;
        std::size_t next = 0, finished = 0;
        std::size_t error_index = none;
        std::exception_ptr error;
        const Job* parent = nullptr;  // the job of the task that handed it out
    };

    // The job whose task this thread runs, if any.
    static inline thread_local const Job* running_ = nullptr;

    void make(std::size_t index) {
        auto result = std::make_unique<Result>();
        try {
            Maker maker(scene_, options_, horizon_, result->findings, for_each_);
            const model::Object& object = scene_.objects[index];
            result->built = maker.node_of(object, Paint{}, geometry::identity_affine, object.clipped_by);
            if (result->built) result->bytes = measured(*result->built);
        } catch (...) {
            result->error = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        ahead_bytes_ += result->bytes;
        results_[index] = std::move(result);
        if (awaited_ == index) done_.notify_one();
    }

    void run(std::size_t count, const std::function<void(std::size_t)>& task) {
        Job job;
        job.task = &task;
        job.count = count;
        job.parent = running_;
        std::unique_lock lock(mutex_);
        if (count > 1 && !threads_.empty()) {
            jobs_.push_back(&job);
            if (idle_ > 0) work_.notify_all();
            changed_.notify_all();
        }
        while (job.next < job.count) run_one(lock, job);
        // While the tasks others took run, the tasks they hand out in turn:
        // those are what this waits for, and the threads that took them may
        // be waiting themselves (a CSG many levels deep would hold a thread
        // on each level).
        while (job.finished < job.count) {
            const auto within = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job* queued) {
                for (const Job* up = queued->parent; up != nullptr; up = up->parent)
                    if (up == &job) return true;
                return false;
            });
            if (within != jobs_.end()) {
                run_one(lock, **within);
            } else {
                changed_.wait(lock);
            }
        }
        lock.unlock();
        if (job.error) std::rethrow_exception(job.error);
    }

    // Takes the job's next task (there is one) and runs it, the lock left
    // for the run.
    void run_one(std::unique_lock<std::mutex>& lock, Job& job) {
        const std::size_t index = job.next++;
        if (job.next == job.count) {
            const auto queued = std::find(jobs_.begin(), jobs_.end(), &job);
            if (queued != jobs_.end()) jobs_.erase(queued);
        }
        lock.unlock();
        const Job* const outer = running_;
        running_ = &job;
        std::exception_ptr error;
        try {
            (*job.task)(index);
        } catch (...) {
            error = std::current_exception();
        }
        running_ = outer;
        lock.lock();
        if (error && index < job.error_index) {
            job.error_index = index;
            job.error = error;
        }
        if (++job.finished == job.count) changed_.notify_all();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_) return;
            if (!jobs_.empty()) {
                run_one(lock, *jobs_.front());
            } else if (next_ < results_.size() && next_ < taken_ + window_ &&
                       (ahead_bytes_ < most_ahead_bytes || next_ == taken_)) {
                const std::size_t index = next_++;
                lock.unlock();
                make(index);
                lock.lock();
            } else {
                ++idle_;
                work_.wait(lock);
                --idle_;
            }
        }
    }

    const model::Scene& scene_;
    const Options& options_;
    const Horizon& horizon_;
    std::vector<std::unique_ptr<Result>> results_;  // of the objects made and not taken
    const ForEach for_each_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    // done_: an object was made; work_: tasks or room for objects; changed_:
    // tasks handed out, or a job finished.
    std::condition_variable done_, work_, changed_;
    std::vector<Job*> jobs_;  // those with tasks not taken yet, oldest first
    std::size_t next_ = 0, taken_ = 0, window_ = 4, awaited_ = none, idle_ = 0;
    std::uint64_t ahead_bytes_ = 0;  // of the objects made and not taken
    bool stopping_ = false;
};

// Hands a made object to the target, its textures made materials as they
// are first used, and grows the box of what was handed on.
class Emitter {
public:
    Emitter(const model::Scene& scene, const Options& options, Target& target, std::vector<Note>& notes)
        : scene_(scene), options_(options), target_(target), notes_(notes) {}

    // The meshes of `built` are handed over: the target may change them.
    void emit(Built& built, std::optional<std::uint32_t> parent, const Affine& to_world) {
        std::vector<std::uint32_t> materials;
        for (const MeshPaint& paint : built.textures.list()) materials.push_back(material(paint.texture));
        const bool has_mesh = built.mesh && !built.mesh->indices.empty();
        const std::uint32_t node =
            has_mesh ? target_.add_node(built.name, parent, built.transform, std::move(*built.mesh), materials)
                     : target_.add_node(built.name, parent, built.transform, nullptr, materials);
        const Affine own_to_world = geometry::then(built.transform, to_world);
        if (has_mesh) {
            const geometry::Box& local = built.bounds;
            for (int corner = 0; corner < 8; ++corner) {
                const Vec3 p{corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
                             corner & 4 ? local.max.z : local.min.z};
                const Vec3 world = geometry::apply(own_to_world, p);
                if (std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z)) {
                    bounds_ = geometry::united(bounds_, geometry::bounding_box(Mesh{{world}, {}, {0, 0, 0}, {}, {}}));
                }
            }
        }
        for (Built& child : built.children) emit(child, node, own_to_world);
    }

    // The middle of what was handed on, or the origin.
    Vec3 centre() const { return bounds_.empty() ? Vec3{} : (bounds_.min + bounds_.max) / 2; }

private:
    std::uint32_t material(const std::string& texture) {
        if (const auto found = materials_.find(texture); found != materials_.end()) return found->second;
        Material made = material_of(scene_, texture);
        if (const std::optional<ImageMapUse> use = image_map_of(scene_, texture)) put_picture(texture, *use, made);
        const std::uint32_t index = target_.add_material(made);
        materials_.emplace(texture, index);
        return index;
    }

    // The picture of the texture's image map on its material, read once for
    // every material that shows it; a note where it is not.
    void put_picture(const std::string& texture, const ImageMapUse& use, Material& material) {
        const std::optional<MapType> type = map_type_of(use.map.map_type);
        std::string refusal;
        std::shared_ptr<const Picture> picture;
        if (!type) {
            refusal = "map_type " + std::to_string(use.map.map_type) + ", which POV-Ray 3.7 does not know";
        } else {
            const std::string key =
                relative_picture_name(use.map.file, refusal) + '\0' + std::to_string(use.map.file_type);
            if (refusal.empty()) {
                auto found = pictures_.find(key);
                if (found == pictures_.end())
                    found =
                        pictures_.emplace(key, read_picture(options_.picture_folder, use.map.file, use.map.file_type))
                            .first;
                picture = found->second.picture;
                refusal = found->second.refusal;
            }
        }
        if (picture == nullptr) {
            notes_.push_back({"image map " + quoted(use.map.file) + " of texture " + quoted(texture) +
                                  " was not read (" + refusal +
                                  "): its material has the colour of a pigment of no colours, black",
                              false});
            return;
        }
        material.base = {1, 1, 1, material.base[3]};
        BaseTexture base;
        base.picture = std::move(picture);
        // 3.7 interpolates for 2 (bilinear), 3 and 4 (normalized distance)
        // alone, and shows the nearest pixel for any other.
        base.smooth = use.map.interpolate >= 2 && use.map.interpolate <= 4;
        // Longitudes wrap whatever `once` says, and the triangles across
        // their seam read past 1 (texcoords.h); a torus's ring wraps too;
        // planar and cylindrical repeat the picture unless `once`, where
        // POV-Ray shows nothing around it and glTF the picture's edge. A
        // spherical map's latitude spans the picture once: it repeats all
        // the same, since a viewer of one wrap for both (Blender) would
        // clamp its longitude's seam, while repeating costs at most half a
        // pixel's blend at the poles.
        base.repeat_u = *type != MapType::planar || !use.map.once;
        base.repeat_v = *type == MapType::torus || *type == MapType::spherical || !use.map.once;
        material.base_texture = std::move(base);
    }

    const model::Scene& scene_;
    const Options& options_;
    Target& target_;
    std::vector<Note>& notes_;
    std::unordered_map<std::string, std::uint32_t> materials_;
    std::unordered_map<std::string, PictureRead> pictures_;
    geometry::Box bounds_;
};

}  // namespace

namespace {

// `owned`, when given, is `scene`, whose objects are let go as they are
// handed on.
Report build(const model::Scene& scene, model::Scene* owned, const Options& given, Target& target) {
    Options options = given;
    if (!options.fonts) options.fonts = std::make_shared<FontCache>();
    // The scene language's default camera where the scene has none.
    const model::Camera camera = scene.camera.value_or(model::Camera{});
    const CameraFrame frame = frame_of(camera);
    const Horizon horizon{frame.location, frame.across / horizon_pixels};

    Report report;
    Emitter emitter(scene, options, target, report.notes);
    {
        Pool pool(scene, options, horizon);
        // One object may hand out tasks too: a deep CSG, a large union.
        pool.start(scene.objects.empty() ? 0 : options.threads);
        for (std::size_t i = 0; i < scene.objects.size(); ++i) {
            Pool::Result result = pool.take(i);
            if (result.error) std::rethrow_exception(result.error);
            for (const auto& [kind, count] : result.findings.left_out) report.left_out[kind] += count;
            report.notes.insert(report.notes.end(), result.findings.notes.begin(), result.findings.notes.end());
            report.triangles += result.findings.triangles;
            if (result.built) emitter.emit(*result.built, std::nullopt, geometry::identity_affine);
            // No thread reads the object any more: every task of its making
            // has returned.
            if (owned != nullptr) owned->objects[i] = model::Object{};
        }
    }
    if (scene.camera) target.add_camera(camera_of(camera));
    for (const model::Light& light : scene.lights) target.add_light(light_of(light, emitter.centre()));
    return report;
}

}  // namespace

Report build_meshes(const model::Scene& scene, const Options& options, Target& target) {
    return build(scene, nullptr, options, target);
}

Report build_meshes(model::Scene&& scene, const Options& options, Target& target) {
    return build(scene, &scene, options, target);
}

}  // namespace zem::meshing
