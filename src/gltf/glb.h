// Binary glTF 2.0 (.glb): a scene built piece by piece in glTF's own frame,
// then written as one file.
//
// The frame is glTF's: right-handed, +y up, lengths in metres; a camera
// looks along its node's -z with +y up, a spot or directional light shines
// along its node's -z. The caller converts from POV-Ray's left-handed frame
// before it hands anything over (for points and normals, negate z; for a
// triangle, also swap two of its corners, so that it faces the same way).
//
// Matrices are glTF's: 4x4, column-major, for column vectors. A node's
// matrix M takes a point p of the node's own frame to M * p in its
// parent's (or the scene's) frame; element (row r, column c) is
// matrix[4 * c + r], so the translation is matrix[12], [13], [14] and
// matrix[3], [7], [11] are 0, matrix[15] is 1. POV-Ray's `matrix <a, b, c,
// d, e, f, g, h, i, j, k, l>` (for row vectors) is, in that layout,
// {a, b, c, 0, d, e, f, 0, g, h, i, 0, j, k, l, 1}, before the change of
// handedness, which makes it S * M * S with S = diag(1, 1, -1, 1).
// A node's matrix is written as its translation, rotation and scale, whose
// product glTF reads back as the same matrix: the validator checks a
// written matrix in float32 against an absolute tolerance, which a rotated
// node scaled by a thousand already fails.
//
// What is written is valid glTF, which the Khronos validator passes without
// a warning: every value the caller gives is checked where it is added,
// and one that glTF does not allow (a colour component above 1, a
// matrix with a shear, a normal not of unit length, an index past the
// points) throws std::invalid_argument, naming the value, and leaves the
// builder as it was. Names are the exception: they may hold any bytes, and
// whatever is not UTF-8 is replaced (see append_json_string).
//
// The builder writes its JSON and binary chunk itself rather than through
// tinygltf: tinygltf holds the binary chunk twice while it writes (the
// model's buffer and a copy of it), builds the whole JSON as a tree of
// nodes first, throws on a name that is not UTF-8 and does not tell when
// the stream fails. Here the geometry is held once, as the bytes of the
// file, and written from where it lies (bench/glb_compare.cpp measures
// both).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geometry/mesh.h"
#include "gltf/buffer.h"

namespace zem::gltf {

// The index of a glTF object of one kind within the builder that made it.
template <class Kind>
struct Ref {
    std::uint32_t index = 0;
    friend constexpr bool operator==(Ref, Ref) = default;
};
// Tags of the kinds, declared here so that no name of an enclosing
// namespace is taken for one.
struct MaterialTag;
struct ImageTag;
struct SamplerTag;
struct TextureTag;
struct MeshTag;
struct CameraTag;
struct LightTag;
struct NodeTag;
struct SceneTag;
using MaterialRef = Ref<MaterialTag>;
using ImageRef = Ref<ImageTag>;
using SamplerRef = Ref<SamplerTag>;
using TextureRef = Ref<TextureTag>;
using MeshRef = Ref<MeshTag>;
using CameraRef = Ref<CameraTag>;
using LightRef = Ref<LightTag>;
using NodeRef = Ref<NodeTag>;
using SceneRef = Ref<SceneTag>;

// Column-major, as above.
using Matrix = std::array<double, 16>;
inline constexpr Matrix identity_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Whether glTF takes `matrix` as a node's: finite, affine (bottom row
// 0 0 0 1) and decomposable into a translation, a rotation and a scale,
// which may mirror (its three columns are nonzero and orthogonal to each
// other, within 1e-6 of their lengths, as float32 values). A caller with a
// sheared transform bakes it into the points instead.
bool is_trs(const Matrix& matrix);

enum class AlphaMode { opaque, blend };

// How a texture is read between its pixels, and past its edges along u
// (s) and v (t).
enum class Filter { nearest, linear };
enum class Wrap { repeat, clamp_to_edge };
struct Sampler {
    Filter filter = Filter::linear;  // linear: from mipmaps where it shrinks, as viewers make them
    Wrap wrap_s = Wrap::repeat;
    Wrap wrap_t = Wrap::repeat;
};

// A metallic-roughness material. Every factor lies in [0, 1]. Colours are
// linear RGB, as glTF's.
struct Material {
    std::string name;
    std::array<double, 4> base_color{1, 1, 1, 1};  // red, green, blue, alpha
    double metallic = 0;                           // glTF's own default is 1; a dielectric is the
    double roughness = 1;                          // usual material of a scene
    std::array<double, 3> emissive{0, 0, 0};
    AlphaMode alpha_mode = AlphaMode::opaque;  // blend: base_color[3] is the opacity
    bool double_sided = false;
    // KHR_materials_transmission's transmissionFactor, in [0, 1].
    std::optional<double> transmission;
    // KHR_materials_ior's index of refraction: at least 1, or 0 for none.
    std::optional<double> ior;
    // A picture that base_color multiplies, read at the texture coordinates
    // of TEXCOORD_0: a mesh whose triangles have this material must have
    // texcoords.
    std::optional<TextureRef> base_color_texture;
};

struct PerspectiveCamera {
    double yfov = std::numbers::pi / 4;  // vertical field of view, radians, in (0, pi)
    std::optional<double> aspect_ratio;  // width / height, > 0; absent: the viewport's
    double znear = 0.01;                 // > 0
    std::optional<double> zfar;          // > znear; absent: infinite
};

struct OrthographicCamera {
    double xmag = 1;  // half the width and half the height of the view, > 0
    double ymag = 1;
    double znear = 0;    // >= 0
    double zfar = 1000;  // > znear
};

struct Camera {
    std::string name;
    std::variant<PerspectiveCamera, OrthographicCamera> projection;
};

enum class LightType { point, spot, directional };

// A KHR_lights_punctual light.
struct Light {
    std::string name;
    LightType type = LightType::point;
    std::array<double, 3> color{1, 1, 1};  // linear RGB, each in [0, 1]
    double intensity = 1;                  // >= 0: candela (point, spot) or lux (directional)
    std::optional<double> range;           // > 0, point and spot only; absent: infinite
    // Spot only: 0 <= inner < outer <= pi / 2, radians from the axis.
    double inner_cone_angle = 0;
    double outer_cone_angle = std::numbers::pi / 4;
};

struct Node {
    std::string name;
    Matrix matrix = identity_matrix;  // must pass is_trs
    std::optional<MeshRef> mesh;
    std::optional<CameraRef> camera;
    std::optional<LightRef> light;
};

// Receives a .glb piece by piece, in order. To stop the writing, it throws.
using ByteSink = std::function<void(std::span<const std::byte>)>;

class GlbBuilder {
public:
    // `generator` is the asset's generator, which viewers show.
    explicit GlbBuilder(std::string generator = "zem_rd");
    GlbBuilder(GlbBuilder&&) noexcept = default;
    GlbBuilder& operator=(GlbBuilder&&) noexcept = default;
    // Not copied by accident: the binary chunk may be gigabytes.
    GlbBuilder(const GlbBuilder&) = delete;
    GlbBuilder& operator=(const GlbBuilder&) = delete;

    MaterialRef add_material(const Material& material);

    // A picture, as the bytes of a PNG file, copied into the binary chunk
    // (mimeType image/png). Throws std::invalid_argument where the bytes do
    // not begin as a PNG file does (its signature, then a header of a
    // width and a height of at least 1); the rest is the caller's to have
    // checked. Each call embeds the bytes again: the caller keeps one
    // image per picture.
    ImageRef add_image(std::string_view name, std::span<const std::byte> png);
    SamplerRef add_sampler(const Sampler& sampler);
    TextureRef add_texture(ImageRef image, SamplerRef sampler);

    // Copies the mesh into the binary chunk at once, so that the caller may
    // free it: positions and normals as float32, and for each glTF material
    // that its triangles reach, one primitive with that material and the
    // indices of its triangles, in their order, as uint16 where every index
    // of the primitive is below 65535, else uint32. Triangle t has material
    // `materials[mesh.materials[t]]` (index 0 when mesh.materials is empty);
    // an empty `materials` leaves every triangle with glTF's default
    // material, whatever mesh.materials holds. Primitives come in the order
    // of their materials' first entries in `materials`. The primitives share
    // the mesh's positions and normals. Empty mesh.normals writes no normals
    // (a viewer shades flat); else there is one per position, of length
    // 1 within 1e-4. Non-empty mesh.texcoords (one per position, finite,
    // float32) are written as a TEXCOORD_0 that the primitives of textured
    // materials name, and the others do not (nor written at all, where no
    // primitive is textured); a mesh without them whose triangles reach a
    // textured material is refused.
    //
    // A mesh of no triangles is no glTF mesh: it gives nullopt, and the
    // node that would have held it holds none. Throws std::invalid_argument
    // on a broken mesh (an index past the points, a point or a normal that
    // float32 cannot hold, a material index past the table, an unknown
    // material) and std::length_error when the file would pass 4 GiB,
    // the most a .glb can hold.
    std::optional<MeshRef> add_mesh(std::string_view name, const geometry::Mesh& mesh,
                                    std::span<const MaterialRef> materials = {});

    CameraRef add_camera(const Camera& camera);
    LightRef add_light(const Light& light);  // declares KHR_lights_punctual

    // A node, as the last child of `parent` or, without one, as a node that
    // a scene may hold as a root. A node made before its children cannot
    // become its own descendant, so the nodes always form trees.
    NodeRef add_node(const Node& node, std::optional<NodeRef> parent = std::nullopt);

    // A scene of root nodes: each made without a parent, each once. A root
    // may be in several scenes. The first scene is the default one unless
    // set_default_scene() chooses another. A builder with no scene writes a
    // file of no scene (valid, and viewers show nothing).
    SceneRef add_scene(std::string_view name, std::span<const NodeRef> roots);
    void set_default_scene(SceneRef scene);

    // The length of the file write() writes, which it makes the JSON to
    // know; nullopt when that is past a .glb's limit, where write() throws.
    std::optional<std::uint32_t> file_length() const;

    // Writes the .glb: the 12-byte header, the JSON chunk, the binary chunk
    // (absent when no mesh was added). Throws std::length_error, before it
    // writes anything, when the file would be longer than 2^32 - 1 bytes,
    // and whatever the sink throws. Memory: the JSON text is made twice,
    // once for its length and once to write it, in pieces of about a MiB
    // (it takes a few hundred bytes per object); the binary chunk goes out
    // from the builder's own blocks, so at most a piece is added to what the
    // builder holds. The builder is left as it was; it may write again.
    void write(const ByteSink& sink) const;
    // Writes to `file` and flushes it; throws std::system_error when the
    // file takes less than it is given.
    void write(std::FILE* file) const;
    // The whole file in memory, for small scenes and tests: this holds the
    // binary chunk a second time.
    std::string write_to_string() const;

private:
    struct Primitive {
        std::uint32_t indices;  // accessor
        std::optional<MaterialRef> material;
        bool textured = false;  // names the mesh's texcoords
    };
    struct MeshEntry {
        std::string name;
        std::uint32_t positions;                 // accessor
        std::optional<std::uint32_t> normals;    // accessor
        std::optional<std::uint32_t> texcoords;  // accessor
        std::vector<Primitive> primitives;
    };
    // A picture in the binary chunk, with a buffer view of its own after
    // those of the accessors.
    struct ImageEntry {
        std::string name;
        std::uint64_t offset;
        std::uint64_t length;
    };
    struct TextureEntry {
        ImageRef image;
        SamplerRef sampler;
    };
    struct NodeEntry {
        Node node;
        std::vector<NodeRef> children;
        bool has_parent = false;
    };
    struct SceneEntry {
        std::string name;
        std::vector<NodeRef> roots;
    };
    // One per accessor, each with a buffer view of its own.
    struct AccessorEntry {
        std::uint64_t offset;  // in the binary chunk
        std::uint64_t length;
        std::uint32_t count;
        std::uint32_t component_type;                // GL's code
        std::uint8_t components;                     // 1 SCALAR, 2 VEC2, 3 VEC3
        bool is_index;                               // the view's target: indices, else vertex attributes
        std::optional<std::array<float, 6>> bounds;  // min x y z, max x y z
    };

    // Appends the JSON chunk's text, unpadded; `flush`, if given, is handed
    // the text made so far now and then and empties it.
    void append_json(std::string& text, const std::function<void(std::string&)>& flush = {}) const;
    // The length of that text.
    std::uint64_t json_length() const;

    std::string generator_;
    std::vector<Material> materials_;
    std::vector<ImageEntry> images_;
    std::vector<Sampler> samplers_;
    std::vector<TextureEntry> textures_;
    std::vector<MeshEntry> meshes_;
    std::vector<Camera> cameras_;
    std::vector<Light> lights_;
    std::vector<NodeEntry> nodes_;
    std::vector<SceneEntry> scenes_;
    std::optional<SceneRef> default_scene_;
    std::vector<AccessorEntry> accessors_;
    BlockBuffer binary_;
};

// The length of a .glb whose JSON chunk holds `json_bytes` and binary chunk
// `binary_bytes` (0: no binary chunk), each padded to 4 bytes; nullopt
// past 2^32 - 1 bytes, the most a .glb's 32-bit length can say.
std::optional<std::uint32_t> glb_file_length(std::uint64_t json_bytes, std::uint64_t binary_bytes);

}  // namespace zem::gltf
