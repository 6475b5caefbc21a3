/*
 * Collects the parts of a glTF 2.0 scene, checks each as it is added, and writes them as one
 * binary .glb. The add methods return an index that later calls use, so what is referred to must
 * be added first: images and samplers, textures, materials, meshes, nodes, scenes. Meshes and
 * images put their bytes in the shared binary buffer at once and keep only offsets; everything
 * else waits in lists. Writing walks those lists twice, first to count the JSON's bytes for the
 * header, then to hand the same text to a sink in pieces, followed by the buffer's blocks.
 */
#include "gltf/glb.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "gltf/json.h"

namespace zem::gltf {

namespace {

// GL's codes, as glTF names component types and buffer view targets.
constexpr std::uint32_t gl_unsigned_short = 5123;
constexpr std::uint32_t gl_unsigned_int = 5125;
constexpr std::uint32_t gl_float = 5126;
constexpr std::uint32_t gl_array_buffer = 34962;
constexpr std::uint32_t gl_element_array_buffer = 34963;
constexpr std::uint32_t gl_nearest = 9728;
constexpr std::uint32_t gl_linear = 9729;
constexpr std::uint32_t gl_linear_mipmap_linear = 9987;
constexpr std::uint32_t gl_repeat = 10497;
constexpr std::uint32_t gl_clamp_to_edge = 33071;

// A PNG file's signature, then its header chunk: length 13, "IHDR", width,
// height.
constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// 24 bytes: the signature, then the chunk's length and type of 4 bytes each, then width and height
// of 4 bytes each. A file at least this long can have all of these read without further size
// checks.
constexpr std::size_t png_header_end = 8 + 8 + 8;

// The .glb container.
constexpr std::uint32_t glb_magic = 0x46546C67;  // "glTF"
constexpr std::uint32_t glb_version = 2;
constexpr std::uint32_t chunk_json = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t chunk_bin = 0x004E4942;   // "BIN\0"
constexpr std::size_t glb_header_bytes = 12;
constexpr std::size_t chunk_header_bytes = 8;
// The container stores its total length in a 32-bit field, so this bounds the whole file, headers
// and padding included, and not just one chunk.
constexpr std::uint64_t glb_max_length = std::numeric_limits<std::uint32_t>::max();

// The largest index of each index type: the type's largest value is the
// primitive restart value, which glTF rules out.
constexpr std::uint32_t max_uint16_index = 0xFFFE;
constexpr std::uint64_t max_uint32_index = 0xFFFFFFFE;

// Absolute: a normal of length 0.9999 to 1.0001, give or take rounding, passes and is stored as it
// came, not normalized.
constexpr double normal_length_tolerance = 1e-4;
// Relative to the two columns' lengths, so it bounds the cosine of their angle whatever the scale
// of the matrix.
constexpr double orthogonality_tolerance = 1e-6;
// Held as a double, so that a value can be compared with it before the cast to float; casting a
// double beyond float's range is undefined.
constexpr double float_max = std::numeric_limits<float>::max();

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. It would wrap for values within 3 of the
// 64-bit maximum, which is why glb_file_length bounds its arguments before calling it.
constexpr std::uint64_t padded4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// Low byte first whatever the host's byte order, as glTF's binary data is little-endian: 258 is
// stored as 2, 1.
void store_u16(std::byte* at, std::uint16_t value) {
    at[0] = static_cast<std::byte>(value);
    at[1] = static_cast<std::byte>(value >> 8);
}

// Little-endian on every host. The magic 0x46546C67 becomes the bytes 67 6C 54 46, which read as
// "glTF". Copying bytes also means that `at` needs no alignment.
void store_u32(std::byte* at, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof value);
    } else {
        for (int k = 0; k < 4; ++k) at[k] = static_cast<std::byte>(value >> (8 * k));
    }
}

// Stores the IEEE bit pattern through the integer path, so floats get the same byte order: 1.0f is
// 0x3F800000 and is written 00 00 80 3F.
void store_f32(std::byte* at, float value) { store_u32(at, std::bit_cast<std::uint32_t>(value)); }

// Room for `more` entries past the end, so that the push_backs that follow
// cannot throw and leave the builder half changed. The capacity at least
// doubles when it grows: reserving the exact size would copy every entry
// on every call, and a scene of 100,000 meshes would take minutes.
template <class T>
void reserve_more(std::vector<T>& entries, std::size_t more) {
    // With 8 entries in a capacity of 8 and 4 more wanted, the next line reserves max(12, 16) =
    // 16. When there is room already, nothing moves.
    if (entries.capacity() - entries.size() >= more) return;
    entries.reserve(std::max(entries.size() + more, 2 * entries.capacity()));
}

// The shortest decimal text that reads back as the same double. That takes at most 24 characters,
// so the 32 here always suffice and the result's error code needs no test.
std::string number_text(double value) {
    std::array<char, 32> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return std::string(digits.data(), result.ptr);
}

// Input the caller got wrong ends here as std::invalid_argument. A scene too big for the format
// throws std::length_error instead, and a failed file write std::system_error, so callers can tell
// the three apart.
[[noreturn]] void fail(const std::string& what) { throw std::invalid_argument("glTF: " + what); }

// `value`, which a check by the caller has ruled a member of [low, high].
void require_in(const std::string& what, double value, double low, double high) {
    // Written as a negated conjunction so that NaN, for which both comparisons are false, is
    // refused too. Turning it into `value < low || value > high` would let NaN through into the
    // JSON.
    if (!(value >= low && value <= high)) {
        fail(what + " is " + number_text(value) + ", not in [" + number_text(low) + ", " + number_text(high) + "]");
    }
}

void require_positive(const std::string& what, double value) {
    // As in require_in, the negation also catches NaN; the upper bound catches infinity and
    // doubles that float32 cannot reach.
    if (!(value > 0 && value <= float_max)) fail(what + " is " + number_text(value) + ", not a positive float32");
}

// A double that float32 holds, however roughly (a point of a mesh).
bool fits_float(double value) { return std::abs(value) <= float_max; }

// Names an object in error messages by its index, as in "mesh 3". The add methods call it with the
// index the new object would get, so a refused object is named by its place in the list.
template <class Kind>
std::string object_name(std::string_view kind, Ref<Kind> ref) {
    return std::string(kind) + " " + std::to_string(ref.index);
}

// An index equal to the size is refused as well, so an object can refer only to what has been
// added before it, not to itself.
template <class Kind, class Entries>
void require_ref(std::string_view what, Ref<Kind> ref, const Entries& entries) {
    if (ref.index >= entries.size()) {
        fail(std::string(what) + " " + std::to_string(ref.index) + " is not one of the " +
             std::to_string(entries.size()) + " made");
    }
}

// Names are optional in glTF: an empty one writes no key at all.
void write_name(JsonWriter& json, const std::string& name) {
    if (name.empty()) return;
    json.key("name");
    json.string(name);
}

template <std::size_t N>
void write_numbers(JsonWriter& json, std::string_view key, const std::array<double, N>& values) {
    json.key(key);
    json.begin_array();
    for (const double value : values) json.number(value);
    json.end_array();
}

// A matrix that passes is_trs as glTF's translation, rotation (a unit
// quaternion x, y, z, w) and scale, whose product is the matrix again.
struct Trs {
    std::array<double, 3> translation;
    std::array<double, 4> rotation;
    // The lengths of the matrix's columns, hence positive, except that x is negative when the
    // matrix mirrors.
    std::array<double, 3> scale;
};

// Requires a matrix that is_trs accepts: a column of length zero would divide by zero below.
// Matrices are column-major, so elements 12 to 14 are the translation and each column of the upper
// 3x3 is a rotated axis times its scale.
Trs decompose(const Matrix& m) {
    Trs trs;
    trs.translation = {m[12], m[13], m[14]};
    const geometry::Vec3 columns[3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    for (int c = 0; c < 3; ++c) trs.scale[c] = geometry::length(columns[c]);
    // A mirror: one negative scale, on x by convention, keeps the rotation
    // proper.
    if (geometry::dot(columns[0], geometry::cross(columns[1], columns[2])) < 0) trs.scale[0] = -trs.scale[0];
    // Dividing by the signed scale turns the x column round in a mirror. For diag(2, 3, -1) the
    // triple product is -6, so the scale is (-2, 3, 1) and r is diag(-1, 1, -1), a half turn about
    // y with the quaternion (0, 1, 0, 0).
    double r[3][3];  // r[row][column]
    for (int c = 0; c < 3; ++c) {
        const geometry::Vec3 unit = columns[c] / trs.scale[c];
        r[0][c] = unit.x;
        r[1][c] = unit.y;
        r[2][c] = unit.z;
    }
    // The quaternion of a rotation matrix, from its largest diagonal
    // term for accuracy.
    double x, y, z, w;
    // For a unit quaternion the trace is 4w² - 1, so a positive one means |w| is above 1/2 and s,
    // which is 4w, is above 2. A quarter turn about z has trace 1: s = 2.828, w = 0.707 and z = (1
    // - (-1)) / s = 0.707.
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const double s = 2 * std::sqrt(trace + 1);
        w = s / 4;
        x = (r[2][1] - r[1][2]) / s;
        y = (r[0][2] - r[2][0]) / s;
        z = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        // Here w² is at most 1/4, so the largest of x, y and z has a square of at least 1/4. Each
        // remaining branch picks that one by its diagonal term, and s, four times it, is again
        // about 2 or more: no division by a value near zero.
        const double s = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
        w = (r[2][1] - r[1][2]) / s;
        x = s / 4;
        y = (r[0][1] + r[1][0]) / s;
        z = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
        w = (r[0][2] - r[2][0]) / s;
        x = (r[0][1] + r[1][0]) / s;
        y = s / 4;
        z = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
        w = (r[1][0] - r[0][1]) / s;
        x = (r[0][2] + r[2][0]) / s;
        y = (r[1][2] + r[2][1]) / s;
        z = s / 4;
    }
    // Takes out rounding, and the slight skew that is_trs tolerates, so that the quaternion
    // written has unit length.
    const double norm = std::sqrt(x * x + y * y + z * z + w * w);
    const double sign = w < 0 ? -1 : 1;  // one of the two equal quaternions, always the same one
    trs.rotation = {sign * x / norm, sign * y / norm, sign * z / norm, sign * w / norm};
    return trs;
}

}  // namespace

// Tells whether decompose can express the matrix. The tests see the values rounded to float32, so
// a column of doubles too small for float32 counts as zero and fails; NaN, infinity and values
// beyond float32 fail in the loop.
bool is_trs(const Matrix& matrix) {
    Matrix m;
    for (std::size_t k = 0; k < m.size(); ++k) {
        if (!fits_float(matrix[k])) return false;
        m[k] = static_cast<float>(matrix[k]);
    }
    // The bottom row must be exactly 0, 0, 0, 1, with no tolerance: translation, rotation and
    // scale cannot express a projective part.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return false;
    const geometry::Vec3 columns[3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    double lengths[3];
    for (int c = 0; c < 3; ++c) {
        lengths[c] = geometry::length(columns[c]);
        // A flattened axis is refused because decompose divides by this length.
        if (!(lengths[c] > 0)) return false;
    }
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            // The dot product over both lengths is the cosine of the angle, so a shear fails here.
            // Columns of lengths 2 and 3 may have a dot product of up to 6e-6.
            if (std::abs(geometry::dot(columns[a], columns[b])) > orthogonality_tolerance * lengths[a] * lengths[b]) {
                return false;
            }
        }
    }
    return true;
}

// The size of the whole file, or nothing if 32 bits cannot hold it. For 21 bytes of JSON and 108
// of binary: 12 + 8 + 24 = 44, then 8 + 108 more, makes 160. An empty binary chunk is left out
// with its header, and write must do the same for the length to be right.
std::optional<std::uint32_t> glb_file_length(std::uint64_t json_bytes, std::uint64_t binary_bytes) {
    // Bounding each part first keeps the padding and the sums below far from the 64-bit limit.
    if (json_bytes > glb_max_length || binary_bytes > glb_max_length) return std::nullopt;
    std::uint64_t length = glb_header_bytes + chunk_header_bytes + padded4(json_bytes);
    if (binary_bytes > 0) length += chunk_header_bytes + padded4(binary_bytes);
    if (length > glb_max_length) return std::nullopt;
    return static_cast<std::uint32_t>(length);
}

GlbBuilder::GlbBuilder(std::string generator) : generator_(std::move(generator)) {}

// The pattern of the add methods: the reference is the size of the list before the push, and the
// checks come first, so a refused object leaves the lists as they were and the same index goes to
// the next one. Entries are never removed or reordered, so references stay good.
MaterialRef GlbBuilder::add_material(const Material& material) {
    const MaterialRef ref{static_cast<std::uint32_t>(materials_.size())};
    const std::string what = object_name("material", ref);
    static constexpr const char* channels[] = {"red", "green", "blue", "alpha"};
    for (std::size_t k = 0; k < 4; ++k) {
        require_in(what + " base colour " + channels[k], material.base_color[k], 0, 1);
    }
    require_in(what + " metallic", material.metallic, 0, 1);
    require_in(what + " roughness", material.roughness, 0, 1);
    for (std::size_t k = 0; k < 3; ++k) require_in(what + " emissive " + channels[k], material.emissive[k], 0, 1);
    if (material.transmission) require_in(what + " transmission", *material.transmission, 0, 1);
    // 0 passes although it lies outside the range from 1 up, and is written to the JSON as it is.
    if (material.ior && *material.ior != 0) require_in(what + " index of refraction", *material.ior, 1, float_max);
    // Because the texture must exist already, meshes can later look up whether a material is
    // textured without another bounds check.
    if (material.base_color_texture) require_ref(what + " texture", *material.base_color_texture, textures_);
    materials_.push_back(material);
    return ref;
}

namespace {

// PNG stores its integers high byte first, unlike the .glb around it. The caller must have checked
// that `at` + 4 bytes are there.
std::uint32_t big_endian_u32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | std::to_integer<std::uint32_t>(bytes[at + k]);
    return value;
}

}  // namespace

// Copies the PNG file unchanged into the binary chunk, so the caller's bytes need not outlive the
// call. Only its first 24 bytes are examined: the signature, the header chunk and a size that is
// not zero. The pixel data is not decoded.
ImageRef GlbBuilder::add_image(std::string_view name, std::span<const std::byte> png) {
    const ImageRef ref{static_cast<std::uint32_t>(images_.size())};
    const std::string what = object_name("image", ref);
    // The size test must come first: the signature loop, and the header reads after it, run only
    // if it holds.
    bool is_png = png.size() >= png_header_end;
    for (std::size_t k = 0; is_png && k < sizeof png_signature; ++k)
        is_png = std::to_integer<unsigned char>(png[k]) == png_signature[k];
    // Offsets in the file: 8 is the header chunk's length, 12 its type, and 16 and 20 the width
    // and height read below.
    if (!is_png || big_endian_u32(png, 8) != 13 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
        fail(what + " is not a PNG file");
    }
    if (big_endian_u32(png, 16) == 0 || big_endian_u32(png, 20) == 0) fail(what + " is a PNG file of no pixels");
    const std::uint64_t piece = padded4(png.size());
    // The subtraction cannot wrap, since this check and its twin in add_mesh keep the buffer's
    // length within the limit.
    if (piece > glb_max_length - binary_.length()) {
        throw std::length_error("glTF: " + what + " makes the binary chunk longer than a .glb can hold");
    }
    // Done before the append, so that if the list cannot grow, the exception leaves the binary
    // chunk untouched.
    images_.reserve(images_.size() + 1);
    const std::uint64_t base = binary_.length();
    std::byte* const bytes = binary_.append(piece);
    std::memcpy(bytes, png.data(), png.size());
    // append returns bytes that are not yet written, so the padding must be set here, or the file
    // would hold whatever the memory held.
    std::fill(bytes + png.size(), bytes + piece, std::byte{0});
    // Keeps the unpadded length: a 70-byte PNG takes 72 bytes of the chunk, but its buffer view
    // says 70.
    images_.push_back({std::string(name), base, png.size()});
    return ref;
}

// There is nothing to check, and equal samplers are not merged: each call makes a new entry.
SamplerRef GlbBuilder::add_sampler(const Sampler& sampler) {
    const SamplerRef ref{static_cast<std::uint32_t>(samplers_.size())};
    samplers_.push_back(sampler);
    return ref;
}

TextureRef GlbBuilder::add_texture(ImageRef image, SamplerRef sampler) {
    const TextureRef ref{static_cast<std::uint32_t>(textures_.size())};
    const std::string what = object_name("texture", ref);
    require_ref(what + " image", image, images_);
    require_ref(what + " sampler", sampler, samplers_);
    textures_.push_back({image, sampler});
    return ref;
}

// Works in stages: check the shape of the input, group the triangles by material, lay out one
// piece of the binary chunk, fill it, then record accessors and the mesh. Points, normals and
// texture coordinates are checked only while being written, so those failures give the piece back
// before throwing. The entries are recorded last, so no accessor ever points at bytes given back.
std::optional<MeshRef> GlbBuilder::add_mesh(std::string_view name, const geometry::Mesh& mesh,
                                            std::span<const MaterialRef> materials) {
    const MeshRef ref{static_cast<std::uint32_t>(meshes_.size())};
    const std::string what = object_name("mesh", ref);
    const std::size_t points = mesh.positions.size();
    if (mesh.indices.size() % 3 != 0) {
        fail(what + " has " + std::to_string(mesh.indices.size()) + " indices, not three per triangle");
    }
    const std::size_t triangles = mesh.triangle_count();
    if (!mesh.normals.empty() && mesh.normals.size() != points) {
        fail(what + " has " + std::to_string(mesh.normals.size()) + " normals for " + std::to_string(points) +
             " points");
    }
    if (!mesh.materials.empty() && mesh.materials.size() != triangles) {
        fail(what + " has " + std::to_string(mesh.materials.size()) + " materials for " + std::to_string(triangles) +
             " triangles");
    }
    if (!mesh.texcoords.empty() && mesh.texcoords.size() != points) {
        fail(what + " has " + std::to_string(mesh.texcoords.size()) + " texture coordinates for " +
             std::to_string(points) + " points");
    }
    // No error: a mesh of no triangles adds nothing and uses up no index, since glTF has no use
    // for an empty primitive. The material table is not checked in this case.
    if (triangles == 0) return std::nullopt;
    // The largest index allowed is 0xFFFFFFFE, so up to 0xFFFFFFFF points pass; that count also
    // still fits the accessors' 32-bit count.
    if (points > max_uint32_index + 1) fail(what + " has more points than 32-bit indices reach");
    for (const MaterialRef material : materials) require_ref(what + " material", material, materials_);

    // The primitives: one per distinct glTF material of the table, in the
    // order of the table; group_of maps an entry of the table to its group.
    struct Group {
        // Empty only when the caller gave no table; the primitive is then written without a
        // material.
        std::optional<MaterialRef> material;
        std::uint64_t triangles = 0;
        std::uint32_t max_index = 0;
        std::size_t offset = 0;  // of its indices in the mesh's piece
        bool wide = false;       // uint32 indices, else uint16
    };
    std::vector<Group> groups;
    // At least one element even for an empty table, because group_of_triangle reads element 0 in
    // that case.
    std::vector<std::uint32_t> group_of(std::max<std::size_t>(materials.size(), 1), 0);
    if (materials.empty()) groups.push_back({});
    for (std::size_t entry = 0; entry < materials.size(); ++entry) {
        const auto same = std::find_if(groups.begin(), groups.end(),
                                       [&](const Group& group) { return group.material == materials[entry]; });
        // If none is found, this is the index the new group is about to get, so it must be
        // computed before the push_back, which may invalidate `same`. A table A, B, A gives the
        // groups A, B and the map 0, 1, 0.
        group_of[entry] = static_cast<std::uint32_t>(same - groups.begin());
        if (same == groups.end()) groups.push_back({materials[entry]});
    }
    // Without a material per triangle, everything goes to the first entry of the table. It reads
    // group_of by reference, so after the renumbering below the same call gives the new group
    // numbers.
    const auto group_of_triangle = [&](std::size_t t) -> std::uint32_t {
        if (materials.empty() || mesh.materials.empty()) return group_of[0];
        return group_of[mesh.materials[t]];
    };
    // This pass checks every material number and index before anything is written, and finds each
    // group's size and largest index, which the layout depends on. The material check must come
    // before group_of_triangle, which uses that number as a subscript.
    for (std::size_t t = 0; t < triangles; ++t) {
        if (!materials.empty() && !mesh.materials.empty() && mesh.materials[t] >= materials.size()) {
            fail(what + " triangle " + std::to_string(t) + " has material " + std::to_string(mesh.materials[t]) +
                 ", past the table of " + std::to_string(materials.size()));
        }
        Group& group = groups[group_of_triangle(t)];
        ++group.triangles;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = mesh.indices[3 * t + k];
            if (index >= points) {
                fail(what + " triangle " + std::to_string(t) + " has index " + std::to_string(index) + ", past its " +
                     std::to_string(points) + " points");
            }
            group.max_index = std::max(group.max_index, index);
        }
    }
    // Only the groups that hold triangles become primitives.
    std::vector<std::uint32_t> kept(groups.size());
    std::vector<Group> used;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The number of groups kept so far is the new index of this one if it is kept. With groups
        // A and B and triangles only on B, kept is 0, 0 and B becomes group 0.
        kept[g] = static_cast<std::uint32_t>(used.size());
        if (groups[g].triangles > 0) used.push_back(groups[g]);
    }
    for (std::uint32_t& g : group_of) g = kept[g];  // an entry that no triangle has is never read
    groups = std::move(used);
    const auto textured = [&](const Group& group) {
        return group.material && materials_[group.material->index].base_color_texture.has_value();
    };
    // Texture coordinates that no primitive names are left out.
    const bool any_textured = std::any_of(groups.begin(), groups.end(), textured);
    // Only materials that triangles use count here, since the empty groups are gone: a textured
    // entry of the table that no triangle has demands no coordinates.
    if (any_textured && mesh.texcoords.empty()) {
        fail(what + " has no texture coordinates for its textured material");
    }
    const bool with_texcoords = any_textured;

    // The mesh's piece of the binary chunk: positions, normals, then each
    // primitive's indices, every part at a multiple of 4 bytes.
    const std::uint64_t vec3_bytes = std::uint64_t{12} * points;
    const std::uint64_t vec2_bytes = with_texcoords ? std::uint64_t{8} * points : 0;
    std::uint64_t piece = vec3_bytes * (mesh.normals.empty() ? 1 : 2) + vec2_bytes;
    // For 4 points with normals and texture coordinates, the indices start at 48 + 48 + 32 = 128.
    // One triangle takes 6 bytes of uint16, padded to 8, so the next group starts at 136. The
    // sizes of the parts before are multiples of 4 already.
    for (Group& group : groups) {
        // Chosen per group: a largest index of 65534 still fits uint16, while 65535, its restart
        // value, needs uint32.
        group.wide = group.max_index > max_uint16_index;
        group.offset = piece;
        piece += padded4(3 * group.triangles * (group.wide ? 4 : 2));
    }
    // Tested before the append, so an oversized mesh leaves the builder unchanged.
    if (piece > glb_max_length - binary_.length()) {
        throw std::length_error("glTF: " + what + " makes the binary chunk longer than a .glb can hold");
    }
    // Up to three accessors for positions, normals and texture coordinates, and one per group for
    // its indices.
    reserve_more(accessors_, 3 + groups.size());
    reserve_more(meshes_, 1);
    const std::uint64_t base = binary_.length();
    // Good until the next append, and nothing below appends. Any failure from here on must give
    // back exactly `piece` bytes, the size of this append.
    std::byte* const bytes = binary_.append(piece);

    // The minimum of x, y, z, then the maximum. Taken from the rounded floats, not the doubles, so
    // that the bounds agree exactly with the stored positions.
    std::array<float, 6> bounds{};
    for (std::size_t i = 0; i < points; ++i) {
        const geometry::Vec3 p = mesh.positions[i];
        if (!fits_float(p.x) || !fits_float(p.y) || !fits_float(p.z)) {
            binary_.give_back(piece);
            fail(what + " point " + std::to_string(i) + " is not a float32 point");
        }
        const float xyz[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        for (int k = 0; k < 3; ++k) {
            // The first point sets both bounds; starting from the zeros would wrongly include the
            // origin.
            if (i == 0 || xyz[k] < bounds[k]) bounds[k] = xyz[k];
            if (i == 0 || xyz[k] > bounds[3 + k]) bounds[3 + k] = xyz[k];
            store_f32(bytes + 12 * i + 4 * k, xyz[k]);
        }
    }
    for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
        const geometry::Vec3 n = mesh.normals[i];
        const double length = geometry::length(n);
        // The negated comparison refuses a NaN length too.
        if (!(std::abs(length - 1) <= normal_length_tolerance)) {
            binary_.give_back(piece);
            fail(what + " normal " + std::to_string(i) + " has length " + number_text(length) + ", not 1");
        }
        std::byte* at = bytes + vec3_bytes + 12 * i;
        store_f32(at, static_cast<float>(n.x));
        store_f32(at + 4, static_cast<float>(n.y));
        store_f32(at + 8, static_cast<float>(n.z));
    }
    // Straight after the normals, or after the positions if there are none.
    const std::uint64_t texcoords_at = vec3_bytes * (mesh.normals.empty() ? 1 : 2);
    for (std::size_t i = 0; with_texcoords && i < points; ++i) {
        const geometry::TexCoord t = mesh.texcoords[i];
        if (!std::isfinite(t.u) || !std::isfinite(t.v) || !fits_float(t.u) || !fits_float(t.v)) {
            binary_.give_back(piece);
            fail(what + " texture coordinate " + std::to_string(i) + " is not a float32 pair");
        }
        std::byte* at = bytes + texcoords_at + 8 * i;
        store_f32(at, static_cast<float>(t.u));
        store_f32(at + 4, static_cast<float>(t.v));
    }
    // One write position per group. Triangles of different materials may alternate in the mesh, so
    // each goes to the end of its own group's list, keeping the mesh's order within the group.
    std::vector<std::byte*> cursors;
    cursors.reserve(groups.size());
    for (const Group& group : groups) cursors.push_back(bytes + group.offset);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t g = group_of_triangle(t);
        std::byte*& cursor = cursors[g];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = mesh.indices[3 * t + k];
            if (groups[g].wide) {
                store_u32(cursor, index);
                cursor += 4;
            } else {
                // The cast loses nothing: a group that is not wide has no index above 65534.
                store_u16(cursor, static_cast<std::uint16_t>(index));
                cursor += 2;
            }
        }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The padding of a uint16 list of an odd count.
        std::byte* const end = bytes + (g + 1 < groups.size() ? groups[g + 1].offset : piece);
        // One triangle of uint16 indices fills 6 of its 8 bytes; the last 2 are zeroed here. Where
        // there is no padding the range is empty.
        std::fill(cursors[g], end, std::byte{0});
    }

    // The positions' accessor is the next one to be pushed, so its index is the list's size now.
    // The pushes below must keep step with the indices stored just before each of them.
    MeshEntry entry{std::string(name), static_cast<std::uint32_t>(accessors_.size()), std::nullopt, std::nullopt, {}};
    accessors_.push_back({base, vec3_bytes, static_cast<std::uint32_t>(points), gl_float, 3, false, bounds});
    if (!mesh.normals.empty()) {
        entry.normals = static_cast<std::uint32_t>(accessors_.size());
        accessors_.push_back(
            {base + vec3_bytes, vec3_bytes, static_cast<std::uint32_t>(points), gl_float, 3, false, std::nullopt});
    }
    if (with_texcoords) {
        entry.texcoords = static_cast<std::uint32_t>(accessors_.size());
        accessors_.push_back(
            {base + texcoords_at, vec2_bytes, static_cast<std::uint32_t>(points), gl_float, 2, false, std::nullopt});
    }
    for (const Group& group : groups) {
        const std::uint64_t count = 3 * group.triangles;
        // All primitives of the mesh share its vertex accessors and own only their indices. The
        // flag makes the JSON name the texture coordinates just for those whose material has a
        // texture.
        entry.primitives.push_back({static_cast<std::uint32_t>(accessors_.size()), group.material, textured(group)});
        accessors_.push_back({base + group.offset, count * (group.wide ? 4 : 2), static_cast<std::uint32_t>(count),
                              group.wide ? gl_unsigned_int : gl_unsigned_short, 1, true, std::nullopt});
    }
    meshes_.push_back(std::move(entry));
    return ref;
}

// Checks the projection that the variant holds. Every test is negated, so NaN fails like any other
// bad value.
CameraRef GlbBuilder::add_camera(const Camera& camera) {
    const CameraRef ref{static_cast<std::uint32_t>(cameras_.size())};
    const std::string what = object_name("camera", ref);
    if (const auto* perspective = std::get_if<PerspectiveCamera>(&camera.projection)) {
        require_positive(what + " yfov", perspective->yfov);
        if (!(perspective->yfov < std::numbers::pi))
            fail(what + " yfov is " + number_text(perspective->yfov) + ", not below pi");
        if (perspective->aspect_ratio) require_positive(what + " aspect ratio", *perspective->aspect_ratio);
        require_positive(what + " znear", perspective->znear);
        // A perspective camera may leave zfar out, which glTF takes as an infinite projection; if
        // given, it must lie strictly beyond znear.
        if (perspective->zfar) {
            require_positive(what + " zfar", *perspective->zfar);
            if (!(*perspective->zfar > perspective->znear)) fail(what + " zfar is not beyond znear");
        }
    } else {
        const auto& orthographic = std::get<OrthographicCamera>(camera.projection);
        require_positive(what + " xmag", orthographic.xmag);
        require_positive(what + " ymag", orthographic.ymag);
        // Zero is allowed here, unlike for the perspective camera, whose znear must be positive.
        require_in(what + " znear", orthographic.znear, 0, float_max);
        require_positive(what + " zfar", orthographic.zfar);
        if (!(orthographic.zfar > orthographic.znear)) fail(what + " zfar is not beyond znear");
    }
    cameras_.push_back(camera);
    return ref;
}

LightRef GlbBuilder::add_light(const Light& light) {
    const LightRef ref{static_cast<std::uint32_t>(lights_.size())};
    const std::string what = object_name("light", ref);
    static constexpr const char* channels[] = {"red", "green", "blue"};
    for (std::size_t k = 0; k < 3; ++k) require_in(what + " colour " + channels[k], light.color[k], 0, 1);
    require_in(what + " intensity", light.intensity, 0, float_max);
    // glTF gives a range only to point and spot lights, so one on a directional light is an error
    // rather than being dropped.
    if (light.range) {
        if (light.type == LightType::directional) fail(what + " is directional and has a range");
        require_positive(what + " range", *light.range);
    }
    // Cone angles of other light types are neither checked nor written. As the inner angle is at
    // least 0 and strictly below the outer, an outer angle of 0 is refused too.
    if (light.type == LightType::spot) {
        require_in(what + " outer cone angle", light.outer_cone_angle, 0, std::numbers::pi / 2);
        require_in(what + " inner cone angle", light.inner_cone_angle, 0, std::numbers::pi / 2);
        if (!(light.inner_cone_angle < light.outer_cone_angle)) fail(what + " inner cone angle is not below the outer");
    }
    lights_.push_back(light);
    return ref;
}

// The parent must have been added before, so its index is always lower than the child's and the
// nodes cannot form a cycle. A parent is fixed when the node is added, so each node has at most
// one.
NodeRef GlbBuilder::add_node(const Node& node, std::optional<NodeRef> parent) {
    const NodeRef ref{static_cast<std::uint32_t>(nodes_.size())};
    const std::string what = object_name("node", ref);
    if (node.mesh) require_ref(what + " mesh", *node.mesh, meshes_);
    if (node.camera) require_ref(what + " camera", *node.camera, cameras_);
    if (node.light) require_ref(what + " light", *node.light, lights_);
    if (parent) require_ref(what + " parent", *parent, nodes_);
    if (!is_trs(node.matrix)) fail(what + " matrix is not a translation, rotation and scale");
    // Makes room in the parent's list first: if this or the push of the node throws, no link has
    // been made, and the push of the child after them cannot fail for lack of room. The parent is
    // looked up again by index there, since nodes_ may have moved its entries.
    if (parent) reserve_more(nodes_[parent->index].children, 1);
    nodes_.push_back({node, {}, parent.has_value()});
    if (parent) nodes_[parent->index].children.push_back(ref);
    return ref;
}

SceneRef GlbBuilder::add_scene(std::string_view name, std::span<const NodeRef> roots) {
    const SceneRef ref{static_cast<std::uint32_t>(scenes_.size())};
    const std::string what = object_name("scene", ref);
    for (const NodeRef root : roots) {
        require_ref(what + " root", root, nodes_);
        // glTF lets a scene list only root nodes; the children come in through their parents.
        if (nodes_[root.index].has_parent) fail(what + " root " + std::to_string(root.index) + " has a parent");
    }
    // Sorting a copy brings equal roots together: 4, 1, 4 becomes 1, 4, 4 and fails. The scene
    // itself keeps the caller's order.
    std::vector<NodeRef> sorted(roots.begin(), roots.end());
    std::sort(sorted.begin(), sorted.end(), [](NodeRef a, NodeRef b) { return a.index < b.index; });
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) fail(what + " holds a root twice");
    scenes_.push_back({std::string(name), std::vector<NodeRef>(roots.begin(), roots.end())});
    return ref;
}

// May be called again to change the choice. Without a call, the JSON names scene 0.
void GlbBuilder::set_default_scene(SceneRef scene) {
    require_ref("default scene", scene, scenes_);
    default_scene_ = scene;
}

// Appends the whole JSON to `text`, which may already hold bytes, as in write. If `flush` is
// given, it gets the text each time it has grown large and must clear it; what is left at the end
// is the caller's to handle. For an unchanged builder the output is the same each time, which
// write relies on.
void GlbBuilder::append_json(std::string& text, const std::function<void(std::string&)>& flush) const {
    // Between objects of the long lists, the text so far handed on when it
    // has grown past a piece: a scene of 100,000 meshes has some 80 MB of it.
    constexpr std::size_t piece = std::size_t{1} << 20;
    // Called only between objects, so a piece may run past 1 MiB by the object that crossed it.
    const auto flush_if_full = [&] {
        if (flush && text.size() >= piece) flush(text);
    };
    JsonWriter json(text);
    json.begin_object();
    json.key("asset");
    json.begin_object();
    json.key("generator");
    json.string(generator_);
    json.key("version");
    json.string("2.0");
    json.end_object();

    // glTF wants every extension that appears in the file listed at the top, so the materials are
    // searched before any of them is written.
    const bool has_transmission =
        std::any_of(materials_.begin(), materials_.end(), [](const Material& m) { return m.transmission.has_value(); });
    const bool has_ior =
        std::any_of(materials_.begin(), materials_.end(), [](const Material& m) { return m.ior.has_value(); });
    if (!lights_.empty() || has_transmission || has_ior) {
        json.key("extensionsUsed");
        json.begin_array();
        if (!lights_.empty()) json.string("KHR_lights_punctual");
        if (has_ior) json.string("KHR_materials_ior");
        if (has_transmission) json.string("KHR_materials_transmission");
        json.end_array();
    }
    if (!lights_.empty()) {
        json.key("extensions");
        json.begin_object();
        json.key("KHR_lights_punctual");
        json.begin_object();
        json.key("lights");
        json.begin_array();
        for (const Light& light : lights_) {
            json.begin_object();
            write_name(json, light.name);
            json.key("type");
            json.string(light.type == LightType::point  ? "point"
                        : light.type == LightType::spot ? "spot"
                                                        : "directional");
            write_numbers(json, "color", light.color);
            json.key("intensity");
            json.number(light.intensity);
            if (light.range) {
                json.key("range");
                json.number(*light.range);
            }
            if (light.type == LightType::spot) {
                json.key("spot");
                json.begin_object();
                json.key("innerConeAngle");
                json.number(light.inner_cone_angle);
                json.key("outerConeAngle");
                json.number(light.outer_cone_angle);
                json.end_object();
            }
            json.end_object();
        }
        json.end_array();
        json.end_object();
        json.end_object();
    }

    if (!scenes_.empty()) {
        json.key("scene");
        json.integer(default_scene_ ? default_scene_->index : 0);
        json.key("scenes");
        json.begin_array();
        for (const SceneEntry& scene : scenes_) {
            json.begin_object();
            write_name(json, scene.name);
            if (!scene.roots.empty()) {
                json.key("nodes");
                json.begin_array();
                for (const NodeRef root : scene.roots) json.integer(root.index);
                json.end_array();
            }
            json.end_object();
        }
        json.end_array();
    }

    if (!nodes_.empty()) {
        json.key("nodes");
        json.begin_array();
        // The order of the array is the node's index, which the scenes and the children lists use;
        // the same holds for the other lists below.
        for (const NodeEntry& entry : nodes_) {
            flush_if_full();
            const Node& node = entry.node;
            json.begin_object();
            write_name(json, node.name);
            if (!entry.children.empty()) {
                json.key("children");
                json.begin_array();
                for (const NodeRef child : entry.children) json.integer(child.index);
                json.end_array();
            }
            // Parts equal to glTF's defaults are left out: a node that only moves writes just its
            // translation. The matrix itself is never written, only its parts.
            if (node.matrix != identity_matrix) {
                const Trs trs = decompose(node.matrix);
                if (trs.translation != std::array<double, 3>{0, 0, 0})
                    write_numbers(json, "translation", trs.translation);
                if (trs.rotation != std::array<double, 4>{0, 0, 0, 1}) write_numbers(json, "rotation", trs.rotation);
                if (trs.scale != std::array<double, 3>{1, 1, 1}) write_numbers(json, "scale", trs.scale);
            }
            if (node.mesh) {
                json.key("mesh");
                json.integer(node.mesh->index);
            }
            if (node.camera) {
                json.key("camera");
                json.integer(node.camera->index);
            }
            if (node.light) {
                json.key("extensions");
                json.begin_object();
                json.key("KHR_lights_punctual");
                json.begin_object();
                json.key("light");
                json.integer(node.light->index);
                json.end_object();
                json.end_object();
            }
            json.end_object();
        }
        json.end_array();
    }

    if (!meshes_.empty()) {
        json.key("meshes");
        json.begin_array();
        for (const MeshEntry& mesh : meshes_) {
            flush_if_full();
            json.begin_object();
            write_name(json, mesh.name);
            json.key("primitives");
            json.begin_array();
            for (const Primitive& primitive : mesh.primitives) {
                json.begin_object();
                json.key("attributes");
                json.begin_object();
                json.key("POSITION");
                json.integer(mesh.positions);
                if (mesh.normals) {
                    json.key("NORMAL");
                    json.integer(*mesh.normals);
                }
                // The dereference relies on add_mesh: a textured primitive exists only in a mesh
                // that has stored its texture coordinates.
                if (primitive.textured) {
                    json.key("TEXCOORD_0");
                    json.integer(*mesh.texcoords);
                }
                json.end_object();
                json.key("indices");
                json.integer(primitive.indices);
                if (primitive.material) {
                    json.key("material");
                    json.integer(primitive.material->index);
                }
                json.end_object();
            }
            json.end_array();
            json.end_object();
        }
        json.end_array();
    }

    if (!materials_.empty()) {
        json.key("materials");
        json.begin_array();
        for (const Material& material : materials_) {
            flush_if_full();
            json.begin_object();
            write_name(json, material.name);
            json.key("pbrMetallicRoughness");
            json.begin_object();
            write_numbers(json, "baseColorFactor", material.base_color);
            if (material.base_color_texture) {
                json.key("baseColorTexture");
                json.begin_object();
                json.key("index");
                json.integer(material.base_color_texture->index);
                // Set 0 is the TEXCOORD_0 that the meshes write, the only set there is.
                json.key("texCoord");
                json.integer(0);
                json.end_object();
            }
            json.key("metallicFactor");
            json.number(material.metallic);
            json.key("roughnessFactor");
            json.number(material.roughness);
            json.end_object();
            if (material.emissive != std::array<double, 3>{0, 0, 0})
                write_numbers(json, "emissiveFactor", material.emissive);
            // Any other mode writes nothing, which a reader takes as glTF's default, OPAQUE.
            if (material.alpha_mode == AlphaMode::blend) {
                json.key("alphaMode");
                json.string("BLEND");
            }
            if (material.double_sided) {
                json.key("doubleSided");
                json.boolean(true);
            }
            if (material.transmission || material.ior) {
                json.key("extensions");
                json.begin_object();
                if (material.ior) {
                    json.key("KHR_materials_ior");
                    json.begin_object();
                    json.key("ior");
                    json.number(*material.ior);
                    json.end_object();
                }
                if (material.transmission) {
                    json.key("KHR_materials_transmission");
                    json.begin_object();
                    json.key("transmissionFactor");
                    json.number(*material.transmission);
                    json.end_object();
                }
                json.end_object();
            }
            json.end_object();
        }
        json.end_array();
    }

    if (!textures_.empty()) {
        json.key("textures");
        json.begin_array();
        for (const TextureEntry& texture : textures_) {
            json.begin_object();
            json.key("sampler");
            json.integer(texture.sampler.index);
            json.key("source");
            json.integer(texture.image.index);
            json.end_object();
        }
        json.end_array();
    }
    if (!samplers_.empty()) {
        const auto wrap = [](Wrap w) { return w == Wrap::repeat ? gl_repeat : gl_clamp_to_edge; };
        json.key("samplers");
        json.begin_array();
        for (const Sampler& sampler : samplers_) {
            json.begin_object();
            json.key("magFilter");
            json.integer(sampler.filter == Filter::linear ? gl_linear : gl_nearest);
            json.key("minFilter");
            // Only minification can use mipmaps, so linear filtering gives two different codes,
            // while nearest gives the same one for both.
            json.integer(sampler.filter == Filter::linear ? gl_linear_mipmap_linear : gl_nearest);
            json.key("wrapS");
            json.integer(wrap(sampler.wrap_s));
            json.key("wrapT");
            json.integer(wrap(sampler.wrap_t));
            json.end_object();
        }
        json.end_array();
    }
    if (!images_.empty()) {
        json.key("images");
        json.begin_array();
        for (std::size_t i = 0; i < images_.size(); ++i) {
            json.begin_object();
            write_name(json, images_[i].name);
            json.key("bufferView");
            // The images' buffer views come after those of the accessors: with 5 accessors, image
            // 2 has view 7. This can be settled only now, since meshes may be added after images,
            // and it must match the order in which the views are written below.
            json.integer(accessors_.size() + i);
            json.key("mimeType");
            json.string("image/png");
            json.end_object();
        }
        json.end_array();
    }

    if (!cameras_.empty()) {
        json.key("cameras");
        json.begin_array();
        for (const Camera& camera : cameras_) {
            json.begin_object();
            write_name(json, camera.name);
            if (const auto* perspective = std::get_if<PerspectiveCamera>(&camera.projection)) {
                json.key("type");
                json.string("perspective");
                json.key("perspective");
                json.begin_object();
                if (perspective->aspect_ratio) {
                    json.key("aspectRatio");
                    json.number(*perspective->aspect_ratio);
                }
                json.key("yfov");
                json.number(perspective->yfov);
                if (perspective->zfar) {
                    json.key("zfar");
                    json.number(*perspective->zfar);
                }
                json.key("znear");
                json.number(perspective->znear);
                json.end_object();
            } else {
                const auto& orthographic = std::get<OrthographicCamera>(camera.projection);
                json.key("type");
                json.string("orthographic");
                json.key("orthographic");
                json.begin_object();
                json.key("xmag");
                json.number(orthographic.xmag);
                json.key("ymag");
                json.number(orthographic.ymag);
                json.key("zfar");
                json.number(orthographic.zfar);
                json.key("znear");
                json.number(orthographic.znear);
                json.end_object();
            }
            json.end_object();
        }
        json.end_array();
    }

    if (!accessors_.empty()) {
        json.key("accessors");
        json.begin_array();
        for (std::size_t i = 0; i < accessors_.size(); ++i) {
            flush_if_full();
            const AccessorEntry& accessor = accessors_[i];
            json.begin_object();
            json.key("bufferView");
            // Every accessor has a buffer view of its own with the same index, so it needs no byte
            // offset within the view.
            json.integer(i);
            json.key("componentType");
            json.integer(accessor.component_type);
            json.key("count");
            json.integer(accessor.count);
            json.key("type");
            json.string(accessor.components == 3 ? "VEC3" : accessor.components == 2 ? "VEC2" : "SCALAR");
            // Only the positions carry bounds, which glTF requires for them.
            if (accessor.bounds) {
                // Widened to double, each reads back as its float exactly.
                const std::array<float, 6>& b = *accessor.bounds;
                write_numbers(json, "min", std::array<double, 3>{b[0], b[1], b[2]});
                write_numbers(json, "max", std::array<double, 3>{b[3], b[4], b[5]});
            }
            json.end_object();
        }
        json.end_array();
    }
    if (!accessors_.empty() || !images_.empty()) {
        json.key("bufferViews");
        json.begin_array();
        // Accessors first, then images: the view numbers written above depend on this order.
        for (const AccessorEntry& accessor : accessors_) {
            flush_if_full();
            json.begin_object();
            json.key("buffer");
            json.integer(0);
            json.key("byteOffset");
            json.integer(accessor.offset);
            json.key("byteLength");
            json.integer(accessor.length);
            json.key("target");
            json.integer(accessor.is_index ? gl_element_array_buffer : gl_array_buffer);
            json.end_object();
        }
        // Image views get no target, as that key is for vertex and index data.
        for (const ImageEntry& image : images_) {
            json.begin_object();
            json.key("buffer");
            json.integer(0);
            json.key("byteOffset");
            json.integer(image.offset);
            json.key("byteLength");
            json.integer(image.length);
            json.end_object();
        }
        json.end_array();
        // A single buffer without a URI, which in a .glb means the binary chunk.
        json.key("buffers");
        json.begin_array();
        json.begin_object();
        json.key("byteLength");
        json.integer(binary_.length());
        json.end_object();
        json.end_array();
    }
    json.end_object();
}

// Makes the whole JSON and counts it, throwing each piece away, so memory stays at about one
// piece. It costs as much time as writing the text, and nothing is kept between calls.
std::uint64_t GlbBuilder::json_length() const {
    std::uint64_t length = 0;
    std::string text;
    append_json(text, [&](std::string& done) {
        length += done.size();
        done.clear();
    });
    return length + text.size();
}

// Empty if the scene is too long for a .glb, in which case write would throw. Each call makes all
// of the JSON to count it.
std::optional<std::uint32_t> GlbBuilder::file_length() const {
    return glb_file_length(json_length(), binary_.length());
}

// The sink gets the file's bytes in order, over several calls, and the spans are good only during
// each call. The length check comes before the first of them, so a scene that is too long throws
// with nothing written.
void GlbBuilder::write(const ByteSink& sink) const {
    // The JSON's length first, for the header, then its text in pieces as it
    // is made again: never held whole. The header and the JSON chunk's
    // header go in front of its first piece.
    const std::uint64_t json_bytes = json_length();
    const std::optional<std::uint32_t> length = glb_file_length(json_bytes, binary_.length());
    if (!length) throw std::length_error("glTF: the scene makes a .glb longer than 4 GiB");
    std::string text(glb_header_bytes + chunk_header_bytes, '\0');
    // Points into the string, so all the header fields must be stored before append_json makes it
    // grow.
    auto* const head = reinterpret_cast<std::byte*>(text.data());
    store_u32(head, glb_magic);
    store_u32(head + 4, glb_version);
    store_u32(head + 8, *length);
    // The chunk's length includes its padding: 21 bytes of JSON are recorded as 24, and three
    // spaces follow the text below.
    store_u32(head + 12, static_cast<std::uint32_t>(padded4(json_bytes)));
    store_u32(head + 16, chunk_json);
    const auto hand_on = [&](std::string& done) {
        sink(std::span<const std::byte>(reinterpret_cast<const std::byte*>(done.data()), done.size()));
        // Without this the next piece would send the same bytes again.
        done.clear();
    };
    // The 20 header bytes count towards the first piece, so the text is split at other places than
    // in json_length; only the total has to agree.
    append_json(text, hand_on);
    // Spaces, since the chunk must stay valid JSON; zero bytes would not be.
    text.append(padded4(json_bytes) - json_bytes, ' ');
    if (!text.empty()) hand_on(text);
    // An empty chunk is left out altogether, as glb_file_length counted it.
    if (binary_.length() == 0) return;
    // Every piece of the binary chunk is a multiple of 4 bytes: no padding.
    assert(binary_.length() % 4 == 0);
    std::array<std::byte, chunk_header_bytes> bin_header;
    // The cast loses nothing, because a longer chunk was refused with the file's length above.
    store_u32(bin_header.data(), static_cast<std::uint32_t>(binary_.length()));
    store_u32(bin_header.data() + 4, chunk_bin);
    sink(bin_header);
    binary_.for_each_block(sink);
}

namespace {

// Must be called right after the failed operation, before another library call can change errno.
[[noreturn]] void fail_to_write() {
    // A stream may fail without setting errno: then it is an I/O error.
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "glTF: writing the .glb");
}

}  // namespace

void GlbBuilder::write(std::FILE* file) const {
    // Cleared so that an error left from earlier work is not reported as the cause of a failure
    // here.
    errno = 0;
    write([file](std::span<const std::byte> bytes) {
        // A short count means failure; the exception passes out through write, and the file keeps
        // what was written before it.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) fail_to_write();
    });
    // fwrite may only have filled the stream's buffer, so a full disk can show up first here. The
    // file stays open: closing it is the caller's part.
    if (std::fflush(file) != 0) fail_to_write();
}

// Holds the whole file in memory, beside the builder's own binary blocks; the sink and file forms
// of write avoid that copy.
std::string GlbBuilder::write_to_string() const {
    std::string out;
    write([&out](std::span<const std::byte> bytes) {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    });
    return out;
}

}  // namespace zem::gltf
