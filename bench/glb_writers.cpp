/*
 * Lays out a flat grid mesh and turns a mesh into one scene by two routes that can be measured
 * against each other. The mesh's triangles carry material numbers 0 and 1, and both routes map
 * these to the same pair of materials, named Near and Far. One route hands the mesh to a
 * GlbBuilder and leaves the writing to the caller. The other packs points and per-material index
 * lists into a single buffer by hand, describes the pieces with views and accessors, and writes to
 * a stream at once.
 */
#include "glb_writers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if ZEM_HAVE_TINYGLTF
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
#endif

namespace zem_bench {

using zem::geometry::Mesh;

Mesh grid_mesh(std::uint32_t columns, std::uint32_t rows) {
    Mesh mesh;
    // Widened to size_t before the multiplication, so that the product is not formed in 32 bits.
    mesh.positions.reserve(std::size_t{columns + 1} * (rows + 1));
    // The capacity is read because the size is still 0 here.
    mesh.normals.reserve(mesh.positions.capacity());
    for (std::uint32_t row = 0; row <= rows; ++row) {
        for (std::uint32_t column = 0; column <= columns; ++column) {
            mesh.positions.push_back({column * 0.001, 0, row * -0.001});
            mesh.normals.push_back({0, 1, 0});
        }
    }
    mesh.indices.reserve(std::size_t{6} * columns * rows);
    mesh.materials.reserve(std::size_t{2} * columns * rows);
    for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::uint32_t column = 0; column < columns; ++column) {
            // Each row holds columns + 1 points, so c lies one row beyond a. With 2 columns, the
            // square at row 1, column 0 has a = 3, b = 4, c = 6, d = 7. As z falls with the row,
            // the orders a, b, d and a, d, c both turn to face +y, in agreement with the normals.
            const std::uint32_t a = row * (columns + 1) + column, b = a + 1, c = a + columns + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
            // One entry for each of the square's two triangles. The halving is of integers: of 5
            // rows, 2 take material 0 and 3 take material 1.
            mesh.materials.insert(mesh.materials.end(), 2, row < rows / 2 ? 0 : 1);
        }
    }
    return mesh;
}

// Built from the leaves up, since each add returns the reference that the next step needs:
// materials for the mesh, the mesh for the node, the node for the scene.
zem::gltf::GlbBuilder glb_of(const Mesh& mesh) {
    using namespace zem::gltf;
    GlbBuilder builder;
    Material near, far;
    near.name = "Near";
    far.name = "Far";
    far.base_color = {0.2, 0.3, 0.9, 1};
    // The order follows the mesh's material numbers: 0 is Near, 1 is Far.
    const MaterialRef table[] = {builder.add_material(near), builder.add_material(far)};
    Node node;
    node.name = "Grid";
    node.mesh = builder.add_mesh("Grid", mesh, table);
    const NodeRef roots[] = {builder.add_node(node)};
    builder.add_scene("Scene", roots);
    return builder;
}

#if ZEM_HAVE_TINYGLTF
namespace {

// Appends a view and an accessor over `bytes` bytes at the end of the buffer.
int add_accessor(tinygltf::Model& model, std::size_t offset, std::size_t bytes, std::size_t count, int component,
                 int type, int target) {
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = bytes;
    view.target = target;
    model.bufferViews.push_back(view);
    tinygltf::Accessor accessor;
    // The view just pushed is the last one. Each accessor has a view of its own, so the offset
    // lives in the view and the accessor's stays 0.
    accessor.bufferView = static_cast<int>(model.bufferViews.size() - 1);
    accessor.componentType = component;
    accessor.count = count;
    accessor.type = type;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

}  // namespace

// The buffer holds all positions, then all normals, then the two index lists. Each material number
// must be 0 or 1, as it picks the list directly, and there must be a normal for each position.
bool write_with_tinygltf(const Mesh& mesh, std::ostream& out) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "zem_rd";
    const std::size_t points = mesh.positions.size();
    std::vector<std::uint32_t> lists[2];
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        auto& list = lists[mesh.materials[t]];
        list.insert(list.end(), mesh.indices.begin() + 3 * t, mesh.indices.begin() + 3 * t + 3);
    }
    // The largest index decides the width. 0xFFFF is kept out of the 16-bit form because glTF
    // reserves it as the primitive restart value: 65,535 points (last index 65,534) still fit in 2
    // bytes, 65,536 points take 4.
    const bool wide = points - 1 > 0xFFFE;
    const std::size_t index_bytes = wide ? 4 : 2;
    tinygltf::Buffer buffer;
    std::size_t length = 24 * points;
    std::size_t list_offset[2];
    for (int m = 0; m < 2; ++m) {
        list_offset[m] = length;
        // Rounded up to a multiple of 4, so that the next list starts aligned: 3 indices of 2
        // bytes take 6 bytes and advance the offset by 8.
        length += (lists[m].size() * index_bytes + 3) / 4 * 4;
    }
    // The zero fill also settles the padding bytes between the lists, which no later step writes.
    buffer.data.assign(length, 0);
    std::vector<double> min(3, 0), max(3, 0);
    unsigned char* bytes = buffer.data.data();
    for (std::size_t i = 0; i < points; ++i) {
        const float p[3] = {float(mesh.positions[i].x), float(mesh.positions[i].y), float(mesh.positions[i].z)};
        const float n[3] = {float(mesh.normals[i].x), float(mesh.normals[i].y), float(mesh.normals[i].z)};
        std::memcpy(bytes + 12 * i, p, 12);
        std::memcpy(bytes + 12 * (points + i), n, 12);
        for (int k = 0; k < 3; ++k) {
            // The first point replaces the initial zeros; otherwise a mesh lying wholly at x > 0
            // would report a minimum of 0. The bounds come from the rounded floats, so they match
            // the stored values exactly.
            if (i == 0 || p[k] < min[k]) min[k] = p[k];
            if (i == 0 || p[k] > max[k]) max[k] = p[k];
        }
    }
    for (int m = 0; m < 2; ++m) {
        unsigned char* at = bytes + list_offset[m];
        for (const std::uint32_t index : lists[m]) {
            if (wide) {
                std::memcpy(at, &index, 4);
            } else {
                const auto narrow = static_cast<std::uint16_t>(index);
                std::memcpy(at, &narrow, 2);
            }
            at += index_bytes;
        }
    }
    // Moved to spare a copy of the whole payload; all writes through `bytes` are done by now.
    model.buffers.push_back(std::move(buffer));
    const int positions = add_accessor(model, 0, 12 * points, points, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                       TINYGLTF_TARGET_ARRAY_BUFFER);
    // glTF demands bounds on the POSITION accessor. They are set through the index, as later calls
    // may reallocate the accessor vector.
    model.accessors[positions].minValues = min;
    model.accessors[positions].maxValues = max;
    const int normals = add_accessor(model, 12 * points, 12 * points, points, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                     TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
    tinygltf::Mesh gltf_mesh;
    gltf_mesh.name = "Grid";
    for (int m = 0; m < 2; ++m) {
        tinygltf::Material material;
        material.name = m == 0 ? "Near" : "Far";
        material.pbrMetallicRoughness.baseColorFactor =
            m == 0 ? std::vector<double>{1, 1, 1, 1} : std::vector<double>{0.2, 0.3, 0.9, 1};
        // Set explicitly because glTF's default metallic factor is 1.
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 1;
        model.materials.push_back(material);
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] = positions;
        primitive.attributes["NORMAL"] = normals;
        // The view's length leaves out the padding, so it equals count times index size.
        primitive.indices =
            add_accessor(model, list_offset[m], lists[m].size() * index_bytes, lists[m].size(),
                         wide ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                         TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        primitive.material = m;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        gltf_mesh.primitives.push_back(primitive);
    }
    model.meshes.push_back(gltf_mesh);
    tinygltf::Node node;
    node.name = "Grid";
    node.mesh = 0;
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.name = "Scene";
    scene.nodes = {0};
    model.scenes.push_back(scene);
    model.defaultScene = 0;
    tinygltf::TinyGLTF gltf;
    // The two flags turn pretty-printing off and the binary container on.
    return gltf.WriteGltfSceneToStream(&model, out, false, true);
}
#endif

}  // namespace zem_bench
