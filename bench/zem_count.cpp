// What bench/run divides its glTF times by, counted from the files rather
// than taken from the program's own report:
//
//   zem_count triangles FILE.glb   the triangles the .glb holds and draws
//   zem_count booleans FILE.zem    the CSG operations the scene holds
//
// triangles reads the .glb's JSON: each primitive's index count over 3
// (every primitive the program writes is a list of triangles; any other
// mode is refused), summed over the meshes ("stored"), and over the nodes
// that show a mesh, once per node ("drawn"; more than stored where nodes
// share a mesh). It prints "STORED DRAWN MESHES NODES".
//
// booleans reads the scene as the glTF target does (its tree, then the
// scene model) and counts the mesh booleans that the scene asks for: each
// merge, intersection and difference, each union inside one of them or
// inside a clipped_by (which is computed as a merge there), and each
// object with a clipped_by (one clip, after the intersection of its
// clipping objects when there are several). It prints "OPERATIONS
// OPERANDS": the operations, and the operands they fold (an operation's
// members; a clip's surface and solid), the inputs to the program's
// booleans before it drops those that are no closed solids.
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "emit/scene_tree.h"
#include "format/tokens.h"
#include "model/read_scene.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) throw std::runtime_error("the .glb ends inside its header");
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return value;
}

int count_triangles(const char* path) {
    const std::string bytes = read_file(path);
    if (u32_at(bytes, 0) != 0x46546C67 || u32_at(bytes, 4) != 2) throw std::runtime_error("not a .glb of glTF 2");
    const std::uint32_t json_length = u32_at(bytes, 12);
    if (u32_at(bytes, 16) != 0x4E4F534A || 20 + std::uint64_t{json_length} > bytes.size())
        throw std::runtime_error("no JSON chunk first");
    const nlohmann::json json = nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + json_length);
    const nlohmann::json& accessors = json.value("accessors", nlohmann::json::array());
    std::vector<std::uint64_t> of_mesh;
    std::uint64_t stored = 0;
    for (const nlohmann::json& mesh : json.value("meshes", nlohmann::json::array())) {
        std::uint64_t triangles = 0;
        for (const nlohmann::json& primitive : mesh.at("primitives")) {
            if (primitive.value("mode", 4) != 4) throw std::runtime_error("a primitive that is not triangles");
            if (!primitive.contains("indices")) throw std::runtime_error("a primitive without indices");
            const std::uint64_t count = accessors.at(primitive.at("indices").get<std::size_t>()).at("count");
            if (count % 3 != 0) throw std::runtime_error("an index count that is not a multiple of 3");
            triangles += count / 3;
        }
        of_mesh.push_back(triangles);
        stored += triangles;
    }
    std::uint64_t drawn = 0, nodes = 0;
    for (const nlohmann::json& node : json.value("nodes", nlohmann::json::array())) {
        ++nodes;
        if (node.contains("mesh")) drawn += of_mesh.at(node.at("mesh").get<std::size_t>());
    }
    std::printf("%" PRIu64 " %" PRIu64 " %zu %" PRIu64 "\n", stored, drawn, of_mesh.size(), nodes);
    return 0;
}

struct Booleans {
    std::uint64_t operations = 0, operands = 0;
};

bool is_csg(zem::Token keyword) {
    return keyword == zem::kw_merge || keyword == zem::kw_intersection || keyword == zem::kw_difference;
}

// `inside`: within a CSG operation or a clipped_by, where a union is a merge.
void count(const zem::model::Object& object, bool inside, Booleans& found) {
    const zem::Token keyword = object.kind != nullptr ? object.kind->keyword : 0;
    const bool boolean = is_csg(keyword) || (inside && keyword == zem::kw_union);
    if (boolean) {
        ++found.operations;
        found.operands += object.members.size();
    }
    if (const std::size_t clips = object.clipped_by.size(); clips > 0) {
        // The clip of the surface by one solid, after the intersection of
        // the clipping objects when there are several.
        found.operations += clips > 1 ? 2 : 1;
        found.operands += 2 + (clips > 1 ? clips : 0);
    }
    // A mesh's triangles and a blob's components are no objects of their own.
    if (keyword == zem::kw_union || boolean) {
        for (const zem::model::Object& member : object.members) count(member, boolean || inside, found);
    }
    for (const zem::model::Object& clip : object.clipped_by) count(clip, true, found);
}

int count_booleans(const char* path) {
    const std::string bytes = read_file(path);
    zem::TranslationSettings settings;
    settings.target = zem::SceneTarget::pov37;
    settings.trace = false;
    const zem::TranslationResult result =
        zem::translate_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), settings);
    if (result.scene_tree.empty()) throw std::runtime_error("the scene has no tree (" + result.messages + ")");
    const zem::SceneTree tree(result.scene_tree);
    const zem::model::Scene scene = zem::model::read_scene(tree);
    Booleans found;
    for (const zem::model::Object& object : scene.objects) count(object, false, found);
    std::printf("%" PRIu64 " %" PRIu64 "\n", found.operations, found.operands);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc == 3 ? argv[1] : "";
    try {
        if (what == "triangles") return count_triangles(argv[2]);
        if (what == "booleans") return count_booleans(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zem_count: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: zem_count triangles FILE.glb\n       zem_count booleans FILE.zem\n");
    return 2;
}
