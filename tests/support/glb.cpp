/*
 * Takes a .glb apart and follows its JSON down to plain numbers, image bytes and placed triangles,
 * so that tests can compare what a viewer would see. The container is split first into JSON and
 * binary; accessors and images are then looked up in the JSON and cut from the binary, and the
 * node tree gives each mesh its matrix. Malformed input ends in an exception, either from the
 * checks here or from the JSON library's at(). The last functions run node and Blender through
 * run_in and parse the JSON lines these print.
 */
#include "support/glb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace zem_test {

namespace {

// The check for the validator resolves this path from the process's own directory, but the tools
// are run after a cd into the test's, so a relative path would name two different places.
const std::string tools_dir = std::string(ZEM_TEST_SOURCE_DIR) + "/../tools/gltf";

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) throw std::runtime_error("the .glb ends inside a 32-bit field at " + std::to_string(at));
    std::uint32_t value = 0;
    // The lowest byte comes first in the file, so the value is built from the last byte down: 67
    // 6C 54 46 gives 0x46546C67. The cast keeps bytes above 0x7F from being sign-extended.
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

constexpr std::uint32_t magic = 0x46546C67;       // "glTF"
constexpr std::uint32_t json_chunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t bin_chunk = 0x004E4942;   // "BIN\0"

std::size_t component_bytes(int type) {
    // Only unsigned integers and floats are taken, since accessor_values widens the raw bits
    // without any sign extension.
    switch (type) {
    case 5121: return 1;
    case 5123: return 2;
    case 5125:
    case 5126: return 4;
    default: throw std::runtime_error("component type " + std::to_string(type) + " is not one the tests read");
    }
}

std::size_t component_count(const std::string& type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    throw std::runtime_error("accessor type " + type + " is not one the tests read");
}

// The lines of `out` that start with `prefix`, each parsed as JSON after it
// (every line that is not empty, for an empty prefix).
std::vector<nlohmann::json> json_lines(const std::string& out, const std::string& prefix) {
    std::vector<nlohmann::json> summaries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // An empty prefix matches every line, hence the separate test for empty ones. A line
        // shorter than the prefix compares unequal and is skipped.
        if (line.empty() || line.compare(0, prefix.size(), prefix) != 0) continue;
        summaries.push_back(nlohmann::json::parse(line.substr(prefix.size())));
    }
    return summaries;
}

std::string quoted_files(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list.append(" ").append(shell_quoted(file));
    return list;
}

}  // namespace

Glb parse_glb(const std::string& bytes) {
    if (u32_at(bytes, 0) != magic) throw std::runtime_error("no glTF magic");
    if (u32_at(bytes, 4) != 2) throw std::runtime_error("version " + std::to_string(u32_at(bytes, 4)) + ", not 2");
    // The header's length counts the whole file, its own 12 bytes included.
    if (u32_at(bytes, 8) != bytes.size()) {
        throw std::runtime_error("declared length " + std::to_string(u32_at(bytes, 8)) + " for a file of " +
                                 std::to_string(bytes.size()));
    }
    Glb glb;
    // Chunks start after the 12-byte header; each has 8 bytes of length and type before its data.
    std::size_t at = 12;
    bool first = true;
    while (at < bytes.size()) {
        const std::uint32_t length = u32_at(bytes, at);
        const std::uint32_t type = u32_at(bytes, at + 4);
        at += 8;
        if (length % 4 != 0)
            throw std::runtime_error("a chunk of " + std::to_string(length) + " bytes, not a multiple of 4");
        // Both fields were just read, so `at` is at most the file's size and the subtraction
        // cannot wrap, as a sum with a huge length could.
        if (length > bytes.size() - at) throw std::runtime_error("a chunk runs past the end of the file");
        const std::string data = bytes.substr(at, length);
        at += length;
        if (first) {
            if (type != json_chunk) throw std::runtime_error("the first chunk is not JSON");
            // A 20-byte chunk whose last non-blank is at 17 has 20 - 18 = 2 blanks of padding and
            // passes. A chunk that is empty or all blanks has no such character and is refused
            // too.
            const std::size_t end = data.find_last_not_of(' ');
            if (end == std::string::npos || data.size() - (end + 1) > 3)
                throw std::runtime_error("JSON padded by more than 3 blanks");
            glb.json = nlohmann::json::parse(data);  // throws on text that is not UTF-8 JSON
            first = false;
        } else if (type == bin_chunk && !glb.has_binary) {
            glb.binary = data;
            glb.has_binary = true;
        } else {
            throw std::runtime_error("a chunk after the BIN chunk, or a second BIN chunk");
        }
    }
    // A file of the header alone never enters the loop and is caught here.
    if (first) throw std::runtime_error("no JSON chunk");
    return glb;
}

std::vector<double> accessor_values(const Glb& glb, std::size_t index) {
    const nlohmann::json& accessor = glb.json.at("accessors").at(index);
    const nlohmann::json& view = glb.json.at("bufferViews").at(accessor.at("bufferView").get<std::size_t>());
    if (view.at("buffer") != 0) throw std::runtime_error("a view of another buffer than the BIN chunk");
    const int type = accessor.at("componentType");
    const std::size_t size = component_bytes(type);
    const std::size_t components = component_count(accessor.at("type"));
    const std::size_t count = accessor.at("count");
    // Without a byteStride the elements are packed: 12 bytes apart for a VEC3 of floats.
    const std::size_t stride = view.value("byteStride", size * components);
    const std::size_t start = view.value("byteOffset", std::size_t{0}) + accessor.value("byteOffset", std::size_t{0});
    const std::size_t view_end = view.value("byteOffset", std::size_t{0}) + view.at("byteLength").get<std::size_t>();
    // The last element needs only its own bytes, not a full stride: 3 elements of 12 bytes at a
    // stride of 16 take 16 * 2 + 12 = 44 bytes, not 48. The test of count keeps count - 1 from
    // wrapping at zero.
    if (count > 0 && start + stride * (count - 1) + size * components > view_end) {
        throw std::runtime_error("accessor " + std::to_string(index) + " runs past its view");
    }
    if (view_end > glb.binary.size()) throw std::runtime_error("a view runs past the BIN chunk");
    std::vector<double> values;
    values.reserve(count * components);
    for (std::size_t e = 0; e < count; ++e) {
        for (std::size_t c = 0; c < components; ++c) {
            const std::size_t at = start + e * stride + c * size;
            std::uint32_t raw = 0;
            for (std::size_t k = size; k-- > 0;) raw = raw << 8 | static_cast<unsigned char>(glb.binary[at + k]);
            // For a float the assembled integer is the bit pattern, so it is copied and not
            // converted. Integers of up to 32 bits fit a double exactly.
            if (type == 5126) {
                float f;
                std::memcpy(&f, &raw, sizeof f);
                values.push_back(f);
            } else {
                values.push_back(raw);
            }
        }
    }
    return values;
}

std::string image_bytes(const Glb& glb, std::size_t index) {
    const nlohmann::json& image = glb.json.at("images").at(index);
    if (!image.contains("bufferView")) throw std::runtime_error("image " + std::to_string(index) + " has no view");
    const nlohmann::json& view = glb.json.at("bufferViews").at(image.at("bufferView").get<std::size_t>());
    if (view.at("buffer") != 0) throw std::runtime_error("a view of another buffer than the BIN chunk");
    const std::size_t start = view.value("byteOffset", std::size_t{0});
    const std::size_t length = view.at("byteLength");
    // Compared by subtraction, after start is known to lie within the chunk, so that a huge length
    // cannot wrap the sum.
    if (start > glb.binary.size() || length > glb.binary.size() - start)
        throw std::runtime_error("image " + std::to_string(index) + " runs past the BIN chunk");
    return glb.binary.substr(start, length);
}

// Entry 4 * c + r is column c, row r. The product applies b first and then a, so a parent's matrix
// goes on the left.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return m;
}

// The translation sits in entries 12 to 14. The bottom row is taken as 0 0 0 1, with no division
// by w.
zem::geometry::Vec3 apply_point(const Matrix4& m, zem::geometry::Vec3 p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves the translation out, as a direction has no position; the result is not brought back to
// unit length.
zem::geometry::Vec3 apply_direction(const Matrix4& m, zem::geometry::Vec3 d) {
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

namespace {

constexpr Matrix4 identity4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// T·R·S of a node, or its matrix.
Matrix4 node_matrix(const nlohmann::json& node) {
    // A matrix takes precedence: translation, rotation and scale are not looked at beside it.
    if (node.contains("matrix")) {
        Matrix4 m{};
        for (std::size_t k = 0; k < 16; ++k) m[k] = node["matrix"].at(k).get<double>();
        return m;
    }
    Matrix4 t = identity4, r = identity4, s = identity4;
    if (node.contains("translation"))
        for (std::size_t k = 0; k < 3; ++k) t[12 + k] = node["translation"].at(k).get<double>();
    // Entries 0, 5 and 10 are the diagonal.
    if (node.contains("scale"))
        for (std::size_t k = 0; k < 3; ++k) s[5 * k] = node["scale"].at(k).get<double>();
    if (node.contains("rotation")) {
        const double x = node["rotation"].at(0), y = node["rotation"].at(1), z = node["rotation"].at(2),
                     w = node["rotation"].at(3);
        // The quaternion is x, y, z, w and must be of unit length; the entries run column by
        // column. A quarter turn about z has z = w = √½, so the first column is 0, 1, 0: the x
        // axis goes to y.
        r = {1 - 2 * (y * y + z * z),
             2 * (x * y + z * w),
             2 * (x * z - y * w),
             0,
             2 * (x * y - z * w),
             1 - 2 * (x * x + z * z),
             2 * (y * z + x * w),
             0,
             2 * (x * z + y * w),
             2 * (y * z - x * w),
             1 - 2 * (x * x + y * y),
             0,
             0,
             0,
             0,
             1};
    }
    // Scale acts first, then rotation, then translation.
    return multiply(t, multiply(r, s));
}

}  // namespace

// Walks the tree depth first with a stack of its own. An entry on the stack holds its parent's
// matrix, and becomes the node's own placement only when it is popped.
std::vector<PlacedNode> placed_nodes(const Glb& glb) {
    std::vector<PlacedNode> placed;
    if (!glb.json.contains("scenes")) return placed;
    const nlohmann::json& scene = glb.json["scenes"].at(glb.json.value("scene", std::size_t{0}));
    std::vector<PlacedNode> stack;
    for (const nlohmann::json& root : scene.value("nodes", nlohmann::json::array()))
        stack.push_back({root.get<std::size_t>(), identity4});
    // The stack is popped from the back, so the roots are reversed to come out in the scene's
    // order.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        PlacedNode next = stack.back();
        stack.pop_back();
        const nlohmann::json& node = glb.json.at("nodes").at(next.node);
        next.world = multiply(next.world, node_matrix(node));
        placed.push_back(next);
        const nlohmann::json children = node.value("children", nlohmann::json::array());
        // Pushed last to first, so that the first child is popped next, with its whole subtree
        // before its siblings.
        for (std::size_t k = children.size(); k-- > 0;) stack.push_back({children[k].get<std::size_t>(), next.world});
    }
    return placed;
}

// A mesh that two nodes use is added twice, once through each node's matrix.
zem::geometry::Mesh scene_triangles(const Glb& glb) {
    zem::geometry::Mesh all;
    for (const PlacedNode& placed : placed_nodes(glb)) {
        const nlohmann::json& node = glb.json["nodes"][placed.node];
        if (!node.contains("mesh")) continue;
        const nlohmann::json& mesh = glb.json.at("meshes").at(node["mesh"].get<std::size_t>());
        for (const nlohmann::json& primitive : mesh.at("primitives")) {
            // In glTF mode 4 is triangles, and also the default when the primitive names none.
            if (primitive.value("mode", 4) != 4) throw std::runtime_error("a primitive of no triangles");
            const std::vector<double> points = accessor_values(glb, primitive["attributes"]["POSITION"]);
            const std::vector<double> indices = accessor_values(glb, primitive.at("indices"));
            // Indices count from the primitive's own first point, so they are shifted by the
            // points already gathered: after 24 of them, index 0 becomes 24.
            const auto first = static_cast<std::uint32_t>(all.positions.size());
            for (std::size_t k = 0; k + 2 < points.size(); k += 3)
                all.positions.push_back(apply_point(placed.world, {points[k], points[k + 1], points[k + 2]}));
            for (const double index : indices) all.indices.push_back(first + static_cast<std::uint32_t>(index));
            const int material = primitive.value("material", -1);
            // One entry per triangle: 36 indices add 12. A missing material's -1 is stored as the
            // largest 32-bit value, 4294967295.
            all.materials.insert(all.materials.end(), indices.size() / 3, static_cast<std::uint32_t>(material));
        }
    }
    return all;
}

bool validator_installed() {
    return std::system("command -v node >/dev/null 2>&1") == 0 &&
           std::filesystem::exists(tools_dir + "/node_modules/gltf-validator/package.json");
}

std::vector<nlohmann::json> validate(const TempDir& dir, const std::vector<std::string>& files) {
    const CliRun run = run_in(dir, "node " + shell_quoted(tools_dir + "/validate.js") + quoted_files(files));
    // Status 1 is accepted along with 0, and its output is read for summaries in the same way; any
    // other status throws with the error text.
    if (run.status != 0 && run.status != 1) throw std::runtime_error("validate.js failed: " + run.err);
    return json_lines(run.out, "");  // it prints nothing but the summaries there
}

bool blender_installed() { return std::system("command -v blender >/dev/null 2>&1") == 0; }

std::vector<nlohmann::json> import_in_blender(const TempDir& dir, const std::vector<std::string>& files,
                                              std::string& log) {
    // Blender leaves the arguments after -- to the script.
    const CliRun run = run_in(dir, "blender -b --factory-startup --python " +
                                       shell_quoted(tools_dir + "/blender_import.py") + " --" + quoted_files(files));
    // Set before the parsing, so that the caller has the output even if a line is not valid JSON.
    // The exit status is not consulted: a run that printed no summaries gives an empty list.
    log = run.out + run.err;
    return json_lines(run.out, "ZEM_BLENDER_IMPORT ");
}

}  // namespace zem_test
