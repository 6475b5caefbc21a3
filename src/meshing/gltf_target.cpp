/*
 * Builds a glTF scene from POV-Ray materials, meshes, cameras and lights by turning each into the
 * builder's types and mirroring z on the way. Materials come first, since nodes name them by the
 * index add_material returned, and a parent node comes before its children for the same reason.
 * Pictures and meshes count against one byte budget, and passing it throws OutputLimitReached. A
 * node transform that glTF cannot express is carried down into the meshes below it. Parentless
 * nodes, cameras and lights gather in roots_, which write hands over as the scene.
 */
#include "meshing/gltf_target.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <span>
#include <utility>

#include "meshing/frames.h"
#include "output/sink.h"

namespace zem::meshing {

namespace {

// A point or a direction of POV-Ray's frame in glTF's.
Vec3 to_gltf(Vec3 v) { return to_right_handed_y_up(v); }

// A transform of POV-Ray's (row vectors) as glTF's node matrix: the
// transpose, for column vectors, between two mirrors of z.
gltf::Matrix to_gltf(const Affine& a) {
    // The mirror negates an entry when exactly one of its row and column is z. A move of 5 along
    // z, a.m[3][2], lands in m[14] as -5, while the z scale a.m[2][2] keeps its sign.
    constexpr double s[4] = {1, 1, -1, 1};
    gltf::Matrix m{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) m[4 * c + r] = s[r] * s[c] * a.m[c][r];
    return m;
}

// A node matrix of glTF whose columns are these axes and this origin.
gltf::Matrix axes_matrix(Vec3 x, Vec3 y, Vec3 z, Vec3 origin) {
    // Column by column: each group of four is one axis, and the origin closes the list with a 1.
    return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, origin.x, origin.y, origin.z, 1};
}

// The mesh in glTF's frame, in place.
void to_gltf(Mesh& mesh) { to_right_handed_y_up(mesh); }

// The bytes a mesh takes in the binary chunk, as the builder lays it out,
// at most.
std::uint64_t bytes_of(const Mesh& mesh) {
    // For 4 points, 4 texture coordinates and 6 indices: 96 + 32 + 24 + 64 = 216 bytes.
    return mesh.positions.size() * 24 + mesh.texcoords.size() * 8 + mesh.indices.size() * 4 + 64;
}

// NaN would pass through std::clamp unchanged, so it is caught first. Infinity also gives 0, not
// 1.
double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0; }

}  // namespace

GltfTarget::GltfTarget(std::uint64_t most_bytes) : most_bytes_(most_bytes) {}

// Needs a picture that is not null, which add_material checks. Images, samplers and textures are
// each looked up before being added, so materials that share a picture share its bytes too.
gltf::TextureRef GltfTarget::texture_of(const BaseTexture& base) {
    const Picture* picture = base.picture.get();
    auto image = images_.find(picture);
    if (image == images_.end()) {
        // Counted only when the picture is first met, and before the builder takes it.
        bytes_ += picture->png.size();
        if (bytes_ > most_bytes_) throw OutputLimitReached{};
        image = images_.emplace(picture, builder_.add_image(picture->name, picture->png)).first;
    }
    const gltf::Sampler sampler{base.smooth ? gltf::Filter::linear : gltf::Filter::nearest,
                                base.repeat_u ? gltf::Wrap::repeat : gltf::Wrap::clamp_to_edge,
                                base.repeat_v ? gltf::Wrap::repeat : gltf::Wrap::clamp_to_edge};
    const auto same_sampler = [&](const auto& entry) {
        return entry.first.filter == sampler.filter && entry.first.wrap_s == sampler.wrap_s &&
               entry.first.wrap_t == sampler.wrap_t;
    };
    auto known = std::find_if(samplers_.begin(), samplers_.end(), same_sampler);
    if (known == samplers_.end()) {
        samplers_.emplace_back(sampler, builder_.add_sampler(sampler));
        // The earlier iterator was the old end and does not survive the insertion, so it is taken
        // anew.
        known = samplers_.end() - 1;
    }
    // One picture used both repeated and clamped gives two textures over a single image.
    const std::pair<std::uint32_t, std::uint32_t> key{image->second.index, known->second.index};
    auto texture = textures_.find(key);
    if (texture == textures_.end())
        texture = textures_.emplace(key, builder_.add_texture(image->second, known->second)).first;
    return texture->second;
}

std::uint32_t GltfTarget::add_material(const Material& material) {
    gltf::Material m;
    m.name = material.name;
    m.base_color = {unit(material.base[0]), unit(material.base[1]), unit(material.base[2]), unit(material.base[3])};
    m.metallic = unit(material.metallic);
    m.roughness = unit(material.roughness);
    m.emissive = {unit(material.emissive[0]), unit(material.emissive[1]), unit(material.emissive[2])};
    // Tested after clamping: an alpha of 1.5 becomes 1 and stays opaque, while NaN becomes 0 and
    // blends.
    m.alpha_mode = m.base_color[3] < 1 ? gltf::AlphaMode::blend : gltf::AlphaMode::opaque;
    m.double_sided = material.double_sided;
    if (material.transmission > 0) m.transmission = unit(material.transmission);
    // An index of refraction that is not finite or is below 1 is dropped, leaving the field at its
    // default.
    if (material.ior && std::isfinite(*material.ior) && *material.ior >= 1) m.ior = *material.ior;
    if (material.base_texture && material.base_texture->picture) {
        m.base_color_texture = texture_of(*material.base_texture);
        // Overrides the choice above, as a picture can be see-through even where the base alpha is
        // 1.
        if (material.base_texture->picture->translucent) m.alpha_mode = gltf::AlphaMode::blend;
    }
    materials_.push_back(builder_.add_material(m));
    return static_cast<std::uint32_t>(materials_.size() - 1);
}

std::uint32_t GltfTarget::add_node(const std::string& name, std::optional<std::uint32_t> parent,
                                   const Affine& transform, const Mesh* mesh,
                                   const std::vector<std::uint32_t>& materials) {
    return add_placed(name, parent, transform, mesh, nullptr, materials);
}

// The mesh may be left converted to glTF's frame, so the caller should not use it afterwards.
std::uint32_t GltfTarget::add_node(const std::string& name, std::optional<std::uint32_t> parent,
                                   const Affine& transform, Mesh&& mesh, const std::vector<std::uint32_t>& materials) {
    return add_placed(name, parent, transform, &mesh, &mesh, materials);
}

// A matrix that fails is_trs is not written: the node keeps its default one, and the transform
// becomes pending. Under a sheared parent, a child that only moves gets move then shear, fails as
// well and passes both on; a child that undoes the shear passes, and its own children start again
// from identity.
std::uint32_t GltfTarget::add_placed(const std::string& name, std::optional<std::uint32_t> parent,
                                     const Affine& transform, const Mesh* mesh, Mesh* owned,
                                     const std::vector<std::uint32_t>& materials) {
    const Affine effective = geometry::then(transform, parent ? nodes_[*parent].pending : geometry::identity_affine);
    gltf::Node node;
    node.name = name;
    Affine pending = geometry::identity_affine;
    const gltf::Matrix matrix = to_gltf(effective);
    if (gltf::is_trs(matrix)) {
        node.matrix = matrix;
    } else {
        pending = effective;  // baked into the mesh and what is under it
    }
    if (mesh != nullptr) {
        // Checked before any copy is made, so a mesh over the budget costs no further memory.
        bytes_ += bytes_of(*mesh);
        if (bytes_ > most_bytes_) throw OutputLimitReached{};
        // The caller's own mesh is converted where it lies; a copy is made
        // of one the caller keeps, or through a transform baked in.
        Mesh copy;
        Mesh* placed = owned;
        if (!gltf::is_trs(matrix)) {
            // pending is still in POV-Ray's frame, so it has to be applied before the mirror
            // below.
            copy = geometry::transformed(*mesh, pending);
            placed = &copy;
        } else if (placed == nullptr) {
            copy = *mesh;
            placed = &copy;
        }
        to_gltf(*placed);
        std::vector<gltf::MaterialRef> refs;
        refs.reserve(materials.size());
        for (const std::uint32_t material : materials) refs.push_back(materials_[material]);
        try {
            node.mesh = builder_.add_mesh(name, *placed, refs);
        } catch (const std::invalid_argument&) {
            // The node is still added without its mesh, so its index and its children stay valid.
            ++refused_meshes_;  // a value that glTF cannot hold, from a shape that is no shape
        }
    }
    const gltf::NodeRef ref = parent ? builder_.add_node(node, nodes_[*parent].node) : builder_.add_node(node);
    if (!parent) roots_.push_back(ref);
    // Kept in step with the returned index, so that a child finds both its parent's reference and
    // the transform left to bake.
    nodes_.push_back({ref, pending});
    return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void GltfTarget::add_camera(const Camera& camera) {
    gltf::Camera c;
    c.name = camera.name;
    if (camera.orthographic) {
        gltf::OrthographicCamera o;
        // Keeps the extent above zero for a view of no width.
        o.xmag = std::max(camera.half_width, 1e-6);
        o.ymag = std::max(camera.half_height, 1e-6);
        o.znear = 0;
        o.zfar = 1e9;
        c.projection = o;
    } else {
        gltf::PerspectiveCamera p;
        p.yfov = camera.yfov;
        p.aspect_ratio = camera.aspect;
        p.znear = 0.01;
        c.projection = p;
    }
    gltf::Node node;
    node.name = camera.name;
    // glTF's camera looks along its -z, with +y up and +x to the right.
    node.matrix =
        axes_matrix(to_gltf(camera.right), to_gltf(camera.up), to_gltf(camera.forward) * -1, to_gltf(camera.location));
    // Tested before add_camera, so a refused view leaves no unused camera in the builder.
    if (!gltf::is_trs(node.matrix)) {
        refused_views_.push_back("the camera \"" + camera.name + "\"");
        return;
    }
    node.camera = builder_.add_camera(c);
    roots_.push_back(builder_.add_node(node));
}

void GltfTarget::add_light(const Light& light) {
    gltf::Light l;
    l.name = light.name;
    l.type = light.spot ? gltf::LightType::spot : gltf::LightType::point;
    l.color = {light.colour[0], light.colour[1], light.colour[2]};
    l.intensity = light.intensity;
    l.range = light.range;
    if (light.spot) {
        l.inner_cone_angle = light.inner_cone;
        l.outer_cone_angle = light.outer_cone;
    }
    gltf::Node node;
    node.name = light.name;
    if (light.spot) {
        // A spot shines along its node's -z.
        const Vec3 z = to_gltf(light.direction) * -1;
        // The hint must not be nearly parallel to z, or the cross product would vanish. A spot
        // pointing straight down has z = (0, 1, 0), takes the x hint and gets x = (0, 0, 1), y =
        // (1, 0, 0).
        const Vec3 hint = std::abs(z.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        const Vec3 x = geometry::normalized(geometry::cross(hint, z));
        const Vec3 y = geometry::cross(z, x);
        node.matrix = axes_matrix(x, y, z, to_gltf(light.location));
    } else {
        node.matrix = axes_matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, to_gltf(light.location));
    }
    // Past float32, a place, a strength or a reach glTF cannot hold.
    const bool range_fits = !l.range || *l.range <= std::numeric_limits<float>::max();
    // Written as a negated <= so that a NaN intensity is refused too.
    if (!gltf::is_trs(node.matrix) || !(l.intensity <= std::numeric_limits<float>::max()) || !range_fits) {
        refused_views_.push_back("the light \"" + light.name + "\"");
        return;
    }
    node.light = builder_.add_light(l);
    roots_.push_back(builder_.add_node(node));
}

// Call once, after everything is added: each call adds a scene from roots_ as it then stands.
void GltfTarget::write(const std::function<void(std::string_view)>& write) {
    builder_.add_scene("scene", roots_);
    builder_.write([&](std::span<const std::byte> bytes) {
        write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
}

}  // namespace zem::meshing
