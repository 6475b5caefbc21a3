// The binary glTF writer: its JSON strings and numbers; the structure it
// writes, read back as JSON; the geometry, read back from the binary chunk
// through the accessors as a viewer reads it; the values glTF rules out,
// refused; and the files checked by the Khronos validator and imported by
// Blender, as a user would open them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "gltf/glb.h"
#include "gltf/json.h"
#include "support/cli.h"
#include "support/glb.h"

namespace {

using nlohmann::json;
using zem::geometry::Mesh;
using zem::geometry::Vec3;
using namespace zem::gltf;
using zem_test::Glb;

constexpr double pi = std::numbers::pi;
// NaN compares false with everything, so a range check of the form "below low or above high" would
// let it pass. The tables of refused values below feed it in beside the plain values out of range.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// U+FFFD in UTF-8, for string literals.
#define FFFD "\xEF\xBF\xBD"

// Turns bytes into pairs of hex digits, so "\xC3\xA9" becomes "c3 a9 ". The JSON tests use it in
// failure messages, where ill-formed UTF-8 itself could not be read.
std::string hex(std::string_view bytes) {
    std::string text;
    // Two digits, the space and the terminating zero that snprintf adds.
    char digits[4];
    for (const char c : bytes) {
        // Without the cast, a signed char such as 0xFF would be promoted to -1 and print as
        // "ffffffff", cut off by the size of the buffer.
        std::snprintf(digits, sizeof digits, "%02x ", static_cast<unsigned char>(c));
        text.append(digits);
    }
    return text;
}

// ---------------------------------------------------------------------------
// JSON text

std::string json_string(std::string_view text) {
    // The function under test appends to what the string already holds, so the helper hands it a
    // fresh one. The result includes the enclosing quotes: an empty name gives two quote
    // characters.
    std::string out;
    append_json_string(out, text);
    return out;
}

// Each ill-formed sequence becomes one U+FFFD per maximal subpart: a lead
// byte with the continuation bytes that may follow it so far, or any other
// byte alone (the Unicode standard's table of well-formed sequences).
TEST(GltfJson, StringsAreEscapedAndRepairedToUtf8) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    using namespace std::string_view_literals;
    // The entry with a zero byte needs the sv suffix, because a string_view made from a plain
    // literal would stop at the zero. The entry ending in A is split into two literals because a
    // hex escape runs on through all the hex digits after it, and would take the A in.
    const Case cases[] = {
        {"", R"("")"},
        {"Plain name 1", R"("Plain name 1")"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        {"\n\t\r\b\f", R"("\n\t\r\b\f")"},
        {"a\0b"sv, R"("a\u0000b")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},  // DEL is no control for JSON
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"\xE2\x82\xAC 5", "\"\xE2\x82\xAC 5\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"\xEF\xBF\xBD", "\"" FFFD "\""},              // U+FFFD itself stays one
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},  // U+10FFFF, the last code point
        {"\xFF", "\"" FFFD "\""},
        {"\x80", "\"" FFFD "\""},        // a continuation byte alone
        {"\xC3", "\"" FFFD "\""},        // cut at the end
        {"\xE2\x82", "\"" FFFD "\""},    // cut at the end: one subpart
        {"\xE2\x82x", "\"" FFFD "x\""},  // cut by an ASCII byte, which stays
        {"\xF0\x9F\x98"
         "A",
         "\"" FFFD "A\""},
        {"\xC0\xAF", "\"" FFFD FFFD "\""},                    // overlong: C0 is never a lead
        {"\xE0\x80\xAF", "\"" FFFD FFFD FFFD "\""},           // overlong three bytes
        {"\xED\xA0\x80", "\"" FFFD FFFD FFFD "\""},           // a surrogate
        {"\xF4\x90\x80\x80", "\"" FFFD FFFD FFFD FFFD "\""},  // past U+10FFFF
        {"\xF5\x80", "\"" FFFD FFFD "\""},
        {"\xC3\xC3\xA9", "\"" FFFD "\xC3\xA9\""},  // a lead cut by another lead
        {"\xE2\"", "\"" FFFD "\\\"\""},            // a lead cut by a quote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.in));
        const std::string out = json_string(c.in);
        EXPECT_EQ(out, c.out) << hex(out);
        // A second check that does not rest on the expected column: the parser throws on a raw
        // control byte or on ill-formed UTF-8, so an entry with a mistake in its expected text
        // would still be caught here.
        json parsed;
        EXPECT_NO_THROW(parsed = json::parse(out));
    }
}

// nlohmann-json's own repair (its UTF-8 automaton, error_handler_t::replace)
// follows the same practice: on many random byte strings, both read the same.
TEST(GltfJson, RepairAgreesWithNlohmannJsonOnRandomBytes) {
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
    // back on every run.
    std::mt19937 random(20240601);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 11: empty strings are covered, and there is room for several whole
        // or cut sequences in a row.
        std::string bytes(random() % 12, '\0');
        for (char& b : bytes) {
            // Of ten draws, about four give a byte in 80..BF, four one in C0..FF and two an ASCII
            // byte, control bytes and quotes included. Evenly drawn bytes would be ASCII half the
            // time and would seldom form long sequences.
            const unsigned draw = random() % 10;
            // Mostly the bytes that make and break sequences.
            b = static_cast<char>(draw < 4   ? 0x80 + random() % 0x40
                                  : draw < 8 ? 0xC0 + random() % 0x40
                                             : random() % 0x80);
        }
        // Both texts are parsed before they are compared, so the two writers may escape the same
        // character differently. Only the decoded bytes have to agree.
        const std::string ours = json::parse(json_string(bytes)).get<std::string>();
        // With its default error handler, dump would throw on ill-formed UTF-8. The replace
        // handler puts in U+FFFD instead, which is the behaviour to compare with.
        const std::string theirs =
            json::parse(json(bytes).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
        // ASSERT ends the test at the first difference, where EXPECT could print thousands of
        // them.
        ASSERT_EQ(ours, theirs) << hex(bytes);
    }
}

TEST(GltfJson, NumbersAreJsonAndReadBackExactly) {
    // The values sit where number printing tends to go wrong: the sign of zero, the smallest
    // subnormal (5e-324), the largest double, an integer past 2^53, where neighbouring doubles are
    // 16 apart, and floats widened to double, which need more digits than the float did.
    const double values[] = {0.0,
                             -0.0,
                             0.1,
                             1.0 / 3,
                             -2.5,
                             1e30,
                             1e-30,
                             5e-324,
                             1e21,
                             123456789012345678.0,
                             std::numeric_limits<double>::max(),
                             static_cast<double>(0.1f),
                             static_cast<double>(std::numeric_limits<float>::max())};
    for (const double value : values) {
        std::string text;
        append_json_number(text, value);
        SCOPED_TRACE(text);
        // strtod takes texts that JSON rules out, such as "inf", ".5" or hex floats, so reading
        // the number back is not enough. The JSON parser has to accept it too.
        json parsed;
        EXPECT_NO_THROW(parsed = json::parse(text));
        // The bits are compared, not the values, because -0.0 == 0.0 holds: a writer that dropped
        // the minus sign would pass a plain comparison.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)),
                  std::bit_cast<std::uint64_t>(value));
    }
    // 2^64 - 1 has no exact double. An integer that took a detour through double would come out as
    // 18446744073709551616.
    std::string integer;
    append_json_integer(integer, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(integer, "18446744073709551615");
}

// ---------------------------------------------------------------------------
// Scenes

// The unit cube, each face of four points of its own with its normal, two
// triangles per face, faces facing outward; triangle t has material
// (t / 2) % table_size.
Mesh cube(std::uint32_t table_size = 1) {
    // The tests build the same cube again to know what to expect in the file, so the order of its
    // points, indices and materials is part of those expectations.
    Mesh mesh;
    const Vec3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Corners run counterclockwise as seen from outside, which is the front of a triangle in glTF.
    // Face 0 starts at (0,0,0), (0,1,0), (1,1,0); the cross product of its edges points to -z, as
    // normals[0] does.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (std::uint32_t f = 0; f < 6; ++f) {
        // Index of the face's first point. No points are shared between faces, so face f starts at
        // 4 * f and the cube has 24 points.
        const auto first = static_cast<std::uint32_t>(mesh.positions.size());
        for (const int corner : faces[f]) {
            mesh.positions.push_back(corners[corner]);
            mesh.normals.push_back(normals[f]);
        }
        // Splits the square along the diagonal from its point 0 to its point 2. Face 1 gives the
        // triangles 4, 5, 6 and 4, 6, 7.
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(first + k);
        // One entry for each of the face's two triangles. With a table of 3, the faces take the
        // entries 0, 1, 2, 0, 1, 2.
        mesh.materials.insert(mesh.materials.end(), 2, f % table_size);
    }
    return mesh;
}

// A tetrahedron without normals.
Mesh tetrahedron() {
    // Normals and materials stay empty, which the builder takes as not given: the file's primitive
    // then has neither a NORMAL attribute nor a material, as MeshOfTwoNodesIsWrittenOnce checks.
    Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    return mesh;
}

// A grid of n by n squares in the xz plane, facing +y: (n + 1)^2 points.
// Rows below `split` take material 0, the others material 1.
Mesh grid(std::uint32_t n, std::uint32_t split) {
    Mesh mesh;
    // The bound is inclusive because n squares in a row need n + 1 points. Points go in row by
    // row, so the one at (row, column) has the index row * (n + 1) + column.
    for (std::uint32_t row = 0; row <= n; ++row) {
        for (std::uint32_t column = 0; column <= n; ++column) {
            // Rows go towards -z. With that, the triangle a, b, d below turns counterclockwise as
            // seen from above, so its front agrees with the +y normal.
            mesh.positions.push_back({column * 0.01, 0, row * -0.01});
            mesh.normals.push_back({0, 1, 0});
        }
    }
    for (std::uint32_t row = 0; row < n; ++row) {
        for (std::uint32_t column = 0; column < n; ++column) {
            // The four corners of a square: a and b on this row of points, c and d on the next. In
            // the grid of 260, the first square has a = 0, b = 1, c = 261, d = 262.
            const std::uint32_t a = row * (n + 1) + column, b = a + 1, c = a + n + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
            mesh.materials.insert(mesh.materials.end(), 2, row < split ? 0 : 1);
        }
    }
    return mesh;
}

// Matrices are column by column, as in glTF: element 4 * column + row. The move is therefore in
// elements 12 to 14, the last column, and elements 3, 7, 11 and 15 form the bottom row.
Matrix translation(double x, double y, double z) {
    Matrix m = identity_matrix;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// A rotation by `angle` about the unit axis, scaled by `scale` along the
// node's own axes, then moved by `move`: T * R * S.
Matrix transform(Vec3 axis, double angle, Vec3 scale, Vec3 move) {
    // The axis-angle formula for a rotation matrix, with t = 1 - cos(angle). It holds for an axis
    // of length 1 only; another length would mix a scale and a shear into the matrix.
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double r[3][3] = {
        {t * axis.x * axis.x + c, t * axis.x * axis.y - s * axis.z, t * axis.x * axis.z + s * axis.y},
        {t * axis.x * axis.y + s * axis.z, t * axis.y * axis.y + c, t * axis.y * axis.z - s * axis.x},
        {t * axis.x * axis.z - s * axis.y, t * axis.y * axis.z + s * axis.x, t * axis.z * axis.z + c}};
    const double scales[3] = {scale.x, scale.y, scale.z};
    // Starts from the move and overwrites the upper 3 by 3 part, so the bottom row stays 0, 0, 0,
    // 1.
    Matrix m = translation(move.x, move.y, move.z);
    for (int column = 0; column < 3; ++column) {
        // Each scale multiplies a whole column, which applies it before the rotation and keeps the
        // columns perpendicular. Scaling rows instead would shear any matrix whose rotation is not
        // along the axes, and the builder refuses a shear.
        for (int row = 0; row < 3; ++row) m[4 * column + row] = r[row][column] * scales[column];
    }
    return m;
}

// The matrix of a node as glTF reads it: its matrix, else T * R * S.
Matrix node_matrix(const json& node) {
    // glTF lets a node have either a matrix or the separate properties, not both, so the matrix
    // settles it where there is one.
    if (node.contains("matrix")) return node["matrix"].get<Matrix>();
    // A property that is left out has the default glTF gives it: no move, the quaternion 0, 0, 0,
    // 1 (no rotation) and a scale of 1.
    const auto t = node.value("translation", std::array<double, 3>{0, 0, 0});
    const auto q = node.value("rotation", std::array<double, 4>{0, 0, 0, 1});
    const auto s = node.value("scale", std::array<double, 3>{1, 1, 1});
    // glTF stores the quaternion's real part last, so w is the fourth number.
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // This formula needs a quaternion of length 1. It is not normalized here, so a rotation
    // written with another length shows up as a wrong matrix.
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    Matrix m = translation(t[0], t[1], t[2]);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) m[4 * column + row] = r[row][column] * s[column];
    }
    return m;
}

// Allows an error that grows with the expected element but does not vanish at zero: with a
// tolerance of 1e-15, an expected 0 may be off by 1e-15 and an expected 2 by 3e-15.
void expect_near_matrix(const Matrix& actual, const Matrix& expected, double tolerance) {
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance * (1 + std::abs(expected[k]))) << "element " << k;
    }
}

// The fields not set here keep their defaults, and the cube test expects no alpha mode, no
// double-sidedness and no extensions in this material's JSON.
Material red_material() {
    Material red;
    red.name = "Red";
    red.base_color = {0.8, 0.1, 0.1, 1};
    red.metallic = 0.25;
    red.roughness = 0.5;
    red.emissive = {0.2, 0, 0};
    return red;
}

// Sets every field but metallic and emissive. The metallic default of 0 still has to be written,
// because glTF reads a missing metallicFactor as 1, and the cube test looks for it.
Material glass_material() {
    Material glass;
    glass.name = "Glass";
    glass.base_color = {0.9, 0.95, 1, 0.4};
    glass.roughness = 0.05;
    glass.alpha_mode = AlphaMode::blend;
    glass.double_sided = true;
    glass.transmission = 0.9;
    glass.ior = 1.45;
    return glass;
}

// A cube of two materials through a table of three entries, the first and
// the last the same material: faces 0, 2, 3, 5 red, faces 1 and 4 glass.
GlbBuilder cube_scene() {
    GlbBuilder builder;
    const MaterialRef red = builder.add_material(red_material());
    const MaterialRef glass = builder.add_material(glass_material());
    // A triangle's material number is an index into this table, not into the builder's materials.
    // Entries 0 and 2 name the same material, which lets the tests see that the writer groups by
    // material and not by entry.
    const MaterialRef table[] = {red, glass, red};
    Node node;
    node.name = "Cube";
    // The materials have to be added before the mesh, since the table is made of the references
    // they return; in the same way the mesh comes before its node and the node before the scene.
    node.mesh = builder.add_mesh("Box", cube(3), table);
    const NodeRef roots[] = {builder.add_node(node)};
    builder.add_scene("Scene", roots);
    return builder;
}

// One mesh held by two nodes.
GlbBuilder instanced_scene() {
    GlbBuilder builder;
    // add_mesh returns an optional, empty for a mesh without triangles. Node takes the optional as
    // it is, so it needs no unwrapping here.
    const std::optional<MeshRef> tetra = builder.add_mesh("Tetra", tetrahedron());
    // The positional fields of Node, here and below, are its name, matrix, mesh, camera and light.
    Node left{"Left", translation(-2, 0, 0), tetra, {}, {}};
    Node right{"Right", transform({0, 1, 0}, pi / 2, {1, 1, 1}, {2, 0, 0}), tetra, {}, {}};
    // The items of a braced list are evaluated from left to right, so Left becomes node 0 and
    // Right node 1. The tests rely on these numbers.
    const NodeRef roots[] = {builder.add_node(left), builder.add_node(right)};
    builder.add_scene("Scene", roots);
    return builder;
}

// Root > Arm > Hand (a mirrored cube), and Root > Leaf (empty).
GlbBuilder nested_scene() {
    GlbBuilder builder;
    // add_node takes the parent as a second argument, so a parent has to be added before its
    // children. The nodes here get the numbers Root 0, Arm 1, Hand 2 and Leaf 3, which is why
    // Root's children read 1 and 3.
    const NodeRef root = builder.add_node({"Root", translation(0, 1, 0), {}, {}, {}});
    const NodeRef arm = builder.add_node({"Arm", transform({0, 0, 1}, pi / 6, {2, 2, 2}, {0, 0, 0}), {}, {}, {}}, root);
    builder.add_node(
        {"Hand", transform({1, 0, 0}, 0.3, {1, 1, -1}, {0.5, 0, 0}), builder.add_mesh("Cube", cube()), {}, {}}, arm);
    builder.add_node({"Leaf", identity_matrix, {}, {}, {}}, root);
    const NodeRef roots[] = {root};
    builder.add_scene("Scene", roots);
    return builder;
}

GlbBuilder camera_scene() {
    GlbBuilder builder;
    // The positional fields are the vertical field of view in radians, the aspect ratio, znear and
    // zfar; for the orthographic camera below, the two magnifications, znear and zfar.
    const CameraRef perspective = builder.add_camera({"Persp", PerspectiveCamera{0.8, 1.5, 0.1, 100.0}});
    const CameraRef orthographic = builder.add_camera({"Ortho", OrthographicCamera{2, 1.5, 0.1, 50}});
    const NodeRef roots[] = {builder.add_node({"Perspective camera", translation(0, 1, 5), {}, perspective, {}}),
                             builder.add_node({"Ortho camera", translation(0, 10, 0), {}, orthographic, {}})};
    builder.add_scene("Scene", roots);
    return builder;
}

GlbBuilder light_scene() {
    GlbBuilder builder;
    // The lamp's type is left at its default, which the light test expects as "point". The sun
    // likewise keeps the default colour, expected as white.
    Light lamp;
    lamp.name = "Lamp";
    lamp.color = {1, 0.5, 0.25};
    lamp.intensity = 100;
    lamp.range = 20;
    Light spot;
    spot.name = "Spot";
    spot.type = LightType::spot;
    spot.color = {0.2, 0.4, 1};
    spot.intensity = 5;
    spot.inner_cone_angle = 0.2;
    spot.outer_cone_angle = 0.5;
    Light sun;
    sun.name = "Sun";
    sun.type = LightType::directional;
    sun.intensity = 3;
    // Each light is added within the call that adds its node, and the list is evaluated in order,
    // so node n holds light n. CamerasAndLightsAreWrittenAsGiven counts on that.
    const NodeRef roots[] = {
        builder.add_node({"Lamp node", translation(1, 2, 3), {}, {}, builder.add_light(lamp)}),
        builder.add_node(
            {"Spot node", transform({1, 0, 0}, -pi / 2, {1, 1, 1}, {0, 4, 0}), {}, {}, builder.add_light(spot)}),
        builder.add_node({"Sun node", identity_matrix, {}, {}, builder.add_light(sun)})};
    builder.add_scene("Scene", roots);
    return builder;
}

// Not even a scene is added, so this is the smallest file the builder writes.
GlbBuilder empty_scene() { return GlbBuilder(); }

// Names with quotes, control bytes and bytes that are not UTF-8, as a file
// may hold them, and what they must read as.
struct OddName {
    // The bytes handed to the builder.
    std::string given;
    // The text expected after the JSON is parsed, with U+FFFD in place of each ill-formed part.
    std::string read;
};
const OddName odd_node_name{"say \"hi\" \\ bye", "say \"hi\" \\ bye"};
const OddName odd_mesh_name{"tab\there\x01\x7f", "tab\there\x01\x7f"};
// FF and FE can stand nowhere in UTF-8, so each is replaced by itself: two U+FFFD. The valid
// two-byte character before them has to stay.
const OddName odd_material_name{"caf\xC3\xA9 \xFF\xFE end", "caf\xC3\xA9 " FFFD FFFD " end"};
// E2 82 is the start of a three-byte character, cut by the space. The two bytes belong to one
// subpart and so give a single U+FFFD.
const OddName odd_camera_name{"\xE2\x82 cut", FFFD " cut"};
const OddName odd_light_name{"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80 smile"};
// C0 is never a lead byte, so the AF after it stands alone as well: two U+FFFD.
const OddName odd_scene_name{"\xC0\xAF", FFFD FFFD};
const OddName odd_camera_node_name{"new\nline", "new\nline"};
// A surrogate written as three bytes. A0 may not follow ED, so no two of the bytes belong together
// and each one is replaced.
const OddName odd_light_node_name{"\xED\xA0\x80 light", FFFD FFFD FFFD " light"};

// Each kind of object that has a name gets an odd one of its own, because the writer puts out
// names in several places. The camera and light nodes follow the mesh's node, as nodes 1 and 2.
GlbBuilder names_scene() {
    GlbBuilder builder;
    Material material;
    material.name = odd_material_name.given;
    const MaterialRef table[] = {builder.add_material(material)};
    Light light;
    light.name = odd_light_name.given;
    const NodeRef roots[] = {
        builder.add_node(
            {odd_node_name.given, identity_matrix, builder.add_mesh(odd_mesh_name.given, cube(), table), {}, {}}),
        builder.add_node({odd_camera_node_name.given,
                          translation(0, 0, 5),
                          {},
                          builder.add_camera({odd_camera_name.given, PerspectiveCamera{}}),
                          {}}),
        builder.add_node({odd_light_node_name.given, translation(0, 5, 0), {}, {}, builder.add_light(light)})};
    builder.add_scene(odd_scene_name.given, roots);
    return builder;
}

// A grid of 260 by 260 squares, 68121 points: its first 200 rows reach
// indices below 65535 only, the rest past it.
constexpr std::uint32_t grid_size = 260;
// The last row of squares with material 0 is row 199, which reaches the points of row 200. Its
// highest index is 200 * 261 + 260 = 52460 and fits uint16; the squares after it go up to 68120
// and do not. Changing either constant has to keep both facts.
constexpr std::uint32_t grid_split = 200;

GlbBuilder wide_scene() {
    GlbBuilder builder;
    // The two materials split the grid into two primitives of one mesh, which is what lets the
    // index type differ within the mesh.
    Material near, far;
    near.name = "Near";
    far.name = "Far";
    far.base_color = {0, 0, 1, 1};
    const MaterialRef table[] = {builder.add_material(near), builder.add_material(far)};
    const NodeRef roots[] = {builder.add_node(
        {"Grid", identity_matrix, builder.add_mesh("Grid", grid(grid_size, grid_split), table), {}, {}})};
    builder.add_scene("Scene", roots);
    return builder;
}

// One triangle out to the last of `points` points, on a line.
Mesh reaching_triangle(std::uint32_t points) {
    Mesh mesh;
    // Odd points are lifted by 1e-4 in y, so the points 0, 1 and the last one enclose an area. The
    // points between them are used by no triangle and only push the last index up.
    for (std::uint32_t i = 0; i < points; ++i) mesh.positions.push_back({i * 1e-4, i % 2 * 1e-4, 0});
    mesh.indices = {0, 1, points - 1};
    return mesh;
}

// The boundary of uint16 indices: 65535 is the restart value, which glTF
// rules out, so an index of 65534 is the last in uint16, one of 65535 needs
// uint32.
GlbBuilder boundary_scene() {
    GlbBuilder builder;
    // reaching_triangle(65535) uses 65534 as its highest index, reaching_triangle(65536) uses
    // 65535: one on each side of the limit.
    const NodeRef roots[] = {
        builder.add_node(
            {"Last short", identity_matrix, builder.add_mesh("Last short", reaching_triangle(65535)), {}, {}}),
        builder.add_node(
            {"First long", identity_matrix, builder.add_mesh("First long", reaching_triangle(65536)), {}, {}})};
    builder.add_scene("Scene", roots);
    return builder;
}

// So many nodes, each with a mesh of its own, that the JSON (some 4 MB)
// is written in several pieces.
constexpr std::uint32_t many_nodes = 12000;

GlbBuilder many_scene() {
    GlbBuilder builder;
    Mesh triangle;
    triangle.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.indices = {0, 1, 2};
    std::vector<NodeRef> roots;
    for (std::uint32_t i = 0; i < many_nodes; ++i) {
        // The name serves both the node and its mesh. Its length is what makes the JSON long, and
        // the running number lets a test see that the pieces came in order.
        const std::string name = "A node with a long name, that the JSON holds twice, number " + std::to_string(i);
        // Puts a different z into each mesh, so that the test can tell from the points of the last
        // mesh that it is the right one. Whole numbers up to 11999 are exact in float32.
        triangle.positions[0].z = i;
        roots.push_back(builder.add_node({name, identity_matrix, builder.add_mesh(name, triangle), {}, {}}));
    }
    builder.add_scene("Scene", roots);
    return builder;
}

// Holds a function rather than a builder, so each test builds its scenes anew and cannot be
// affected by another.
struct SceneCase {
    const char* name;
    GlbBuilder (*build)();
};
// The name also becomes the file's name for the external tools and the key under which Blender's
// results are looked up. The order matters too: write_scenes returns its files in this order, and
// the Blender test pairs them with these entries by position.
const SceneCase scene_cases[] = {
    {"cube", cube_scene},         {"instanced", instanced_scene}, {"nested", nested_scene}, {"cameras", camera_scene},
    {"lights", light_scene},      {"empty", empty_scene},         {"names", names_scene},   {"wide", wide_scene},
    {"boundary", boundary_scene}, {"many", many_scene},
};

// Goes through the finished bytes instead of looking into the builder, so the tests below also
// cover the container around the JSON and the binary data.
Glb written(const GlbBuilder& builder) { return zem_test::parse_glb(builder.write_to_string()); }

// ---------------------------------------------------------------------------
// The structure, read back

TEST(GltfWriter, EveryScenesFileLengthIsWhatItWrites) {
    for (const SceneCase& scene : scene_cases) {
        SCOPED_TRACE(scene.name);
        const GlbBuilder builder = scene.build();
        const std::string bytes = builder.write_to_string();
        // Checked with ASSERT because the next line reads the value, which an empty optional does
        // not have.
        ASSERT_TRUE(builder.file_length().has_value());
        EXPECT_EQ(*builder.file_length(), bytes.size());
        EXPECT_NO_THROW((void)zem_test::parse_glb(bytes));
        // A second write has to give the same bytes, so writing may neither use up the buffers nor
        // change any state in the builder.
        EXPECT_EQ(builder.write_to_string(), bytes);  // writing leaves the builder as it was
    }
}

// The JSON of a large scene leaves in pieces, in order, and reads back whole.
TEST(GltfWriter, LongJsonReadsBackWhole) {
    const GlbBuilder builder = many_scene();
    std::vector<std::size_t> pieces;
    std::string bytes;
    // The callback copies each piece at once, in the order of the calls, so the test does not
    // depend on how long the span stays valid.
    builder.write([&](std::span<const std::byte> piece) {
        pieces.push_back(piece.size());
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    // A small scene takes at most three pieces (see WritesTheSameBytesToEverySink), so more than
    // four shows that this one really was split up.
    EXPECT_GT(pieces.size(), 4u);
    EXPECT_EQ(bytes, builder.write_to_string());
    const Glb glb = zem_test::parse_glb(bytes);
    ASSERT_EQ(glb.json.at("nodes").size(), many_nodes);
    EXPECT_EQ(glb.json.at("nodes").back().at("name"),
              "A node with a long name, that the JSON holds twice, number " + std::to_string(many_nodes - 1));
    // Accessor values come as one flat list, three numbers per point. Element 2 is thus the z of
    // the first point, which many_scene set to the mesh's number.
    const std::vector<double> last = zem_test::accessor_values(
        glb, glb.json.at("meshes").back().at("primitives")[0].at("attributes").at("POSITION"));
    EXPECT_EQ(last.at(2), many_nodes - 1);
}

TEST(GltfWriter, CubeKeepsItsGeometryAndSplitsItByMaterial) {
    const Glb glb = written(cube_scene());
    const json& j = glb.json;
    // cube_scene built its mesh with the same call, so this is an exact copy of what the builder
    // was given.
    const Mesh given = cube(3);
    ASSERT_EQ(j["meshes"].size(), 1u);
    const json& mesh = j["meshes"][0];
    EXPECT_EQ(mesh["name"], "Box");
    EXPECT_EQ(j["nodes"][0]["mesh"], 0);
    EXPECT_EQ(j["scenes"][0]["nodes"], json::array({0}));
    EXPECT_EQ(j["scene"], 0);

    // The points and normals as float32, with the points' bounds.
    const json& primitives = mesh["primitives"];
    ASSERT_EQ(primitives.size(), 2u);
    const std::size_t positions = primitives[0]["attributes"]["POSITION"];
    const std::size_t normals = primitives[0]["attributes"]["NORMAL"];
    EXPECT_EQ(primitives[1]["attributes"], primitives[0]["attributes"]);  // shared, held once
    std::vector<double> expected_points, expected_normals;
    for (std::size_t i = 0; i < given.positions.size(); ++i) {
        for (const double v : {given.positions[i].x, given.positions[i].y, given.positions[i].z}) {
            // Rounds through float32 as the file does, so that the lists can be compared for
            // equality and no tolerance could hide a mistake.
            expected_points.push_back(static_cast<float>(v));
        }
        for (const double v : {given.normals[i].x, given.normals[i].y, given.normals[i].z}) {
            expected_normals.push_back(static_cast<float>(v));
        }
    }
    EXPECT_EQ(zem_test::accessor_values(glb, positions), expected_points);
    EXPECT_EQ(zem_test::accessor_values(glb, normals), expected_normals);
    // glTF requires the bounds for points. They are those of the unit cube.
    EXPECT_EQ(j["accessors"][positions]["min"], json::array({0, 0, 0}));
    EXPECT_EQ(j["accessors"][positions]["max"], json::array({1, 1, 1}));

    // Table entries 0 and 2 are both red: one primitive for faces 0, 2, 3
    // and 5, in their order, then glass for faces 1 and 4.
    std::vector<double> red_indices, glass_indices;
    for (std::size_t t = 0; t < given.triangle_count(); ++t) {
        // Entries 0 and 2 both go into the red list, in the order of the triangles. Red ends up
        // with 8 triangles and glass with 4.
        auto& list = given.materials[t] == 1 ? glass_indices : red_indices;
        for (int k = 0; k < 3; ++k) list.push_back(given.indices[3 * t + k]);
    }
    // Materials are numbered in the order they were added: red 0, glass 1.
    EXPECT_EQ(primitives[0]["material"], 0);
    EXPECT_EQ(primitives[1]["material"], 1);
    // The indices are compared with those of the whole cube, not renumbered, since both primitives
    // share the full set of points.
    EXPECT_EQ(zem_test::accessor_values(glb, primitives[0]["indices"]), red_indices);
    EXPECT_EQ(zem_test::accessor_values(glb, primitives[1]["indices"]), glass_indices);
    EXPECT_EQ(j["accessors"][primitives[0]["indices"].get<std::size_t>()]["componentType"], 5123);  // uint16
    // glTF reads a missing mode as 4, separate triangles.
    EXPECT_FALSE(primitives[0].contains("mode"));                                                   // triangles

    // The materials as given, each factor and extension.
    const json expected_materials = json::parse(R"([
        {"name": "Red",
         "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.1, 0.1, 1], "metallicFactor": 0.25, "roughnessFactor": 0.5},
         "emissiveFactor": [0.2, 0, 0]},
        {"name": "Glass",
         "pbrMetallicRoughness": {"baseColorFactor": [0.9, 0.95, 1, 0.4], "metallicFactor": 0, "roughnessFactor": 0.05},
         "alphaMode": "BLEND", "doubleSided": true,
         "extensions": {"KHR_materials_ior": {"ior": 1.45}, "KHR_materials_transmission": {"transmissionFactor": 0.9}}}])");
    // The comparison takes in the whole objects, so a property too many fails as surely as one
    // that is missing or wrong. Integers and floats of the same value count as equal.
    EXPECT_EQ(j["materials"], expected_materials) << j["materials"].dump(1);
    EXPECT_EQ(j["extensionsUsed"], json::array({"KHR_materials_ior", "KHR_materials_transmission"}));
    EXPECT_FALSE(j.contains("extensionsRequired"));  // a viewer without them still shows the cube
    EXPECT_EQ(j["asset"], json::parse(R"({"version": "2.0", "generator": "zem_rd"})"));
}

TEST(GltfWriter, MeshOfTwoNodesIsWrittenOnce) {
    const Glb glb = written(instanced_scene());
    const json& j = glb.json;
    ASSERT_EQ(j["meshes"].size(), 1u);
    EXPECT_EQ(j["nodes"][0]["mesh"], 0);
    EXPECT_EQ(j["nodes"][1]["mesh"], 0);
    // 4 points of 12 bytes, no normals, 12 uint16 indices.
    EXPECT_EQ(j["buffers"], json::parse(R"([{"byteLength": 72}])"));
    EXPECT_EQ(glb.binary.size(), 72u);
    EXPECT_FALSE(j["meshes"][0]["primitives"][0]["attributes"].contains("NORMAL"));
    EXPECT_FALSE(j["meshes"][0]["primitives"][0].contains("material"));  // glTF's default material
    // The matrix is compared with a tolerance: cos(pi / 2) is about 6e-17 in doubles, not 0, and
    // the writer turns the matrix into a quaternion that is multiplied out again here.
    expect_near_matrix(node_matrix(j["nodes"][1]), transform({0, 1, 0}, pi / 2, {1, 1, 1}, {2, 0, 0}), 1e-15);
}

TEST(GltfWriter, NodesKeepTheirTreeAndTransforms) {
    const json j = written(nested_scene()).json;
    const json& nodes = j["nodes"];
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0]["name"], "Root");
    // Children are listed in the order they were added. Node 2 is missing because Hand belongs to
    // Arm.
    EXPECT_EQ(nodes[0]["children"], json::array({1, 3}));
    EXPECT_EQ(nodes[1]["children"], json::array({2}));
    EXPECT_FALSE(nodes[2].contains("children"));
    EXPECT_EQ(j["scenes"][0]["nodes"], json::array({0}));  // the root alone
    EXPECT_EQ(j["scenes"][0]["name"], "Scene");
    expect_near_matrix(node_matrix(nodes[0]), translation(0, 1, 0), 1e-15);
    expect_near_matrix(node_matrix(nodes[1]), transform({0, 0, 1}, pi / 6, {2, 2, 2}, {0, 0, 0}), 1e-15);
    expect_near_matrix(node_matrix(nodes[2]), transform({1, 0, 0}, 0.3, {1, 1, -1}, {0.5, 0, 0}), 1e-15);
    // The identity is no property at all; a plain move is a translation only.
    for (const char* property : {"matrix", "translation", "rotation", "scale"})
        EXPECT_FALSE(nodes[3].contains(property));
    // Counting the properties catches any that the checks above do not name, such as a scale of 1
    // written without need.
    EXPECT_EQ(nodes[0].size(), 3u) << nodes[0].dump();  // name, children, translation
}

// Many rotations, scales (some mirrored) and moves: what glTF reads back is
// the matrix given, to rounding.
TEST(GltfWriter, MatricesReadBackFromTranslationRotationAndScale) {
    // The seed fixes the generator, but the standard leaves the algorithm of
    // uniform_real_distribution to the library, so the same case number may hold other values on
    // another platform.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    GlbBuilder builder;
    std::vector<Matrix> given;
    for (int i = 0; i < 300; ++i) {
        const Vec3 axis = zem::geometry::normalized({unit(random), unit(random), unit(random)});
        const double angle = pi * unit(random);
        // Scales from 1e-3 to 1e3, each axis possibly mirrored.
        const auto scale = [&] { return std::pow(10.0, 3 * unit(random)) * (random() % 4 == 0 ? -1 : 1); };
        // The lambda draws anew at each call, so the three axes get scales of their own. Large and
        // small ones meet in one matrix, at worst nearly a million apart.
        const Vec3 scales{scale(), scale(), scale()};
        given.push_back(transform(axis, angle, scales, {1e3 * unit(random), unit(random), unit(random)}));
        // The nodes have no mesh and belong to no scene; they are written all the same, in the
        // order added.
        builder.add_node({"", given.back(), {}, {}, {}});
    }
    const json nodes = written(builder).json["nodes"];
    ASSERT_EQ(nodes.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(i);
        const json& node = nodes[i];
        // A matrix made from a move, a rotation and scales is expected as those properties. The
        // "matrix" form would pass the comparison below without testing the decomposition at all.
        EXPECT_FALSE(node.contains("matrix"));
        const auto q = node["rotation"].get<std::array<double, 4>>();
        // glTF requires rotations of length 1, and node_matrix relies on it.
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1, 1e-15);
        // The product is compared and not the single properties, as several sets of them give the
        // same matrix: mirroring two axes equals half a turn about the third, and q and -q are the
        // same rotation.
        const Matrix read = node_matrix(node);
        // Each column to rounding of its own length.
        for (int column = 0; column < 4; ++column) {
            // The columns can differ in length by a factor of up to a million, so a limit taken
            // from the largest would hide errors in the smallest. A column of length 1000 may be
            // off by about 1e-10, one of length 0.001 by about 1e-13.
            const double length = std::hypot(given[i][4 * column], given[i][4 * column + 1], given[i][4 * column + 2]);
            for (int row = 0; row < 4; ++row) {
                EXPECT_NEAR(read[4 * column + row], given[i][4 * column + row], 1e-13 * (1 + length));
            }
        }
    }
}

TEST(GltfWriter, CamerasAndLightsAreWrittenAsGiven) {
    const json cameras = written(camera_scene()).json;
    EXPECT_EQ(cameras["cameras"], json::parse(R"([
        {"name": "Persp", "type": "perspective",
         "perspective": {"yfov": 0.8, "aspectRatio": 1.5, "znear": 0.1, "zfar": 100}},
        {"name": "Ortho", "type": "orthographic",
         "orthographic": {"xmag": 2, "ymag": 1.5, "znear": 0.1, "zfar": 50}}])"))
        << cameras["cameras"].dump(1);
    EXPECT_EQ(cameras["nodes"][0]["camera"], 0);
    EXPECT_EQ(cameras["nodes"][1]["camera"], 1);
    // Cameras are part of core glTF, unlike the lights below, which need an extension to be
    // declared.
    EXPECT_FALSE(cameras.contains("extensionsUsed"));

    // Without an aspect ratio or a far plane: neither is written (the
    // viewport's ratio, an infinite projection).
    GlbBuilder open;
    // Added without a node or a scene: the builder writes every camera it was given, whether or
    // not something uses it.
    open.add_camera({"Open", PerspectiveCamera{1.0, std::nullopt, 0.5, std::nullopt}});
    EXPECT_EQ(written(open).json["cameras"][0]["perspective"], json::parse(R"({"yfov": 1.0, "znear": 0.5})"));

    const json lights = written(light_scene()).json;
    EXPECT_EQ(lights["extensionsUsed"], json::array({"KHR_lights_punctual"}));
    EXPECT_EQ(lights["extensions"]["KHR_lights_punctual"]["lights"], json::parse(R"([
        {"name": "Lamp", "type": "point", "color": [1, 0.5, 0.25], "intensity": 100, "range": 20},
        {"name": "Spot", "type": "spot", "color": [0.2, 0.4, 1], "intensity": 5,
         "spot": {"innerConeAngle": 0.2, "outerConeAngle": 0.5}},
        {"name": "Sun", "type": "directional", "color": [1, 1, 1], "intensity": 3}])"))
        << lights["extensions"].dump(1);
    for (int n = 0; n < 3; ++n) {
        // The nested braces form an object of one extension, which holds an object with the
        // light's number.
        EXPECT_EQ(lights["nodes"][n]["extensions"], json({{"KHR_lights_punctual", {{"light", n}}}}));
    }
}

// An empty builder writes the header and the asset, and no BIN chunk.
TEST(GltfWriter, EmptySceneIsTheAssetAlone) {
    // The raw bytes are kept beside the parsed file, because the length check below is about the
    // bytes.
    const std::string bytes = empty_scene().write_to_string();
    const Glb glb = zem_test::parse_glb(bytes);
    EXPECT_FALSE(glb.has_binary);
    EXPECT_EQ(glb.json, json::parse(R"({"asset": {"version": "2.0", "generator": "zem_rd"}})"));
    // The chunks of a .glb end on multiples of 4 bytes, so the file does too. The JSON has to be
    // padded for it.
    EXPECT_EQ(bytes.size() % 4, 0u);

    // A scene of no nodes is a scene without "nodes" (glTF allows no empty
    // arrays); a name of no bytes is no name.
    GlbBuilder builder("another generator");
    builder.add_scene("", {});
    const json j = written(builder).json;
    // The scene still takes its place in the list, as an object without properties, so scene
    // numbers stay valid.
    EXPECT_EQ(j["scenes"], json::parse("[{}]"));
    EXPECT_EQ(j["asset"]["generator"], "another generator");
}

TEST(GltfWriter, NamesOfAnyBytesReadAsUtf8) {
    // The names are compared after parsing. How a character was escaped makes no difference here;
    // the GltfJson tests look at the text itself.
    const json j = written(names_scene()).json;
    EXPECT_EQ(j["nodes"][0]["name"], odd_node_name.read);
    EXPECT_EQ(j["meshes"][0]["name"], odd_mesh_name.read);
    EXPECT_EQ(j["materials"][0]["name"], odd_material_name.read);
    EXPECT_EQ(j["cameras"][0]["name"], odd_camera_name.read);
    EXPECT_EQ(j["extensions"]["KHR_lights_punctual"]["lights"][0]["name"], odd_light_name.read);
    EXPECT_EQ(j["scenes"][0]["name"], odd_scene_name.read);
    EXPECT_EQ(j["nodes"][1]["name"], odd_camera_node_name.read);
    EXPECT_EQ(j["nodes"][2]["name"], odd_light_node_name.read);
}

// uint16 indices where every index of the primitive fits, uint32 where one
// does not, in one mesh; both read back as the triangles given.
TEST(GltfWriter, IndexTypeIsChosenPerPrimitive) {
    const Glb glb = written(wide_scene());
    const Mesh given = grid(grid_size, grid_split);
    // Guards the setting: if the grid were made smaller, no index would need uint32 and the second
    // half of the test would have nothing to show.
    ASSERT_GT(given.positions.size(), 65535u);
    const json& primitives = glb.json["meshes"][0]["primitives"];
    ASSERT_EQ(primitives.size(), 2u);
    std::vector<double> expected[2];
    for (std::size_t t = 0; t < given.triangle_count(); ++t) {
        // The material number of a triangle picks the list. It matches the number of the
        // primitive, as the table has two different materials in order.
        for (int k = 0; k < 3; ++k) expected[given.materials[t]].push_back(given.indices[3 * t + k]);
    }
    // glTF's component types: 5123 is an unsigned 16-bit integer, 5125 an unsigned 32-bit one.
    const int types[2] = {5123, 5125};
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const std::size_t indices = primitives[p]["indices"];
        EXPECT_EQ(glb.json["accessors"][indices]["componentType"], types[p]);
        // The second primitive's indices count from the first point of the mesh, not from its own
        // first point.
        EXPECT_EQ(zem_test::accessor_values(glb, indices), expected[p]);
    }
}

TEST(GltfWriter, IndicesAreUint16UpToTheRestartValue) {
    const Glb glb = written(boundary_scene());
    const int types[2] = {5123, 5125};
    const double last[2] = {65534, 65535};
    for (std::size_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const std::size_t indices = glb.json["meshes"][m]["primitives"][0]["indices"];
        EXPECT_EQ(glb.json["accessors"][indices]["componentType"], types[m]);
        // Reading the values back matters as well as the type: 65535 forced into the smaller type
        // would act as a restart in a viewer, and the triangle would be lost.
        EXPECT_EQ(zem_test::accessor_values(glb, indices), (std::vector<double>{0, 1, last[m]}));
    }
}

// The blocks of the binary chunk: many meshes of many sizes, from a few
// bytes to more than a block, and a refused one among them, all read back.
TEST(GltfWriter, ManyMeshesReadBackAcrossTheBufferBlocks) {
    GlbBuilder builder;
    std::vector<Mesh> given;
    std::mt19937 random(3);
    for (int m = 0; m < 60; ++m) {
        // A strip of n triangles over n + 2 points; every seventh mesh is
        // large (near 2.4 MB of points), the others up to 120 kB.
        const std::uint32_t n = m % 7 == 3 ? 100000 : 1 + random() % 5000;
        // The coordinates are whole numbers of at most six digits, which float32 holds exactly, so
        // the points can be compared for equality without rounding.
        Mesh mesh;
        for (std::uint32_t i = 0; i < n + 2; ++i)
            mesh.positions.push_back({double(m), double(i), double(random() % 1000)});
        for (std::uint32_t i = 0; i < n; ++i) mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 2});
        if (m % 10 == 5) {
            Mesh broken = mesh;
            broken.positions.back().z = nan;  // refused after its bytes were placed
            // Only the very last number is bad, so the points before it have been handled by the
            // time it is found. The builder has to take all of them back.
            EXPECT_THROW(builder.add_mesh("broken", broken), std::invalid_argument);
        }
        // The expected number counts only the meshes that were taken: a refused one must not use
        // up an index.
        ASSERT_EQ(builder.add_mesh("strip", mesh)->index, given.size());
        given.push_back(std::move(mesh));
    }
    const Glb glb = written(builder);
    const json& meshes = glb.json["meshes"];
    ASSERT_EQ(meshes.size(), given.size());
    std::size_t bytes = 0;
    for (std::size_t m = 0; m < given.size(); ++m) {
        SCOPED_TRACE(m);
        const json& primitive = meshes[m]["primitives"][0];
        std::vector<double> points, indices;
        for (const Vec3& p : given[m].positions) points.insert(points.end(), {p.x, p.y, p.z});
        indices.assign(given[m].indices.begin(), given[m].indices.end());
        EXPECT_EQ(zem_test::accessor_values(glb, primitive["attributes"]["POSITION"]), points);
        EXPECT_EQ(zem_test::accessor_values(glb, primitive["indices"]), indices);
        // The strip uses all its points, so its highest index is the number of points less 1. A
        // strip of 100002 points takes 4 bytes per index, one of 5002 points takes 2.
        const std::size_t index_bytes = given[m].positions.size() - 1 > 65534 ? 4 : 2;
        EXPECT_EQ(glb.json["accessors"][primitive["indices"].get<std::size_t>()]["componentType"],
                  index_bytes == 4 ? 5125 : 5123);
        // 12 bytes per point, then the indices rounded up to a multiple of 4. A single triangle in
        // uint16 has 6 bytes of indices and takes (6 + 3) / 4 * 4 = 8.
        bytes += 12 * given[m].positions.size() + (index_bytes * given[m].indices.size() + 3) / 4 * 4;
    }
    // The sum leaves out the refused meshes, so bytes left behind by one of them would make the
    // buffer longer than expected.
    EXPECT_EQ(glb.json["buffers"][0]["byteLength"], bytes);  // nothing between the pieces
}

TEST(GltfWriter, MeshOfNoTrianglesIsNoMesh) {
    GlbBuilder builder;
    const std::string before = builder.write_to_string();
    // Points alone make no mesh: what counts is whether there are triangles.
    Mesh points_only;
    points_only.positions = {{0, 0, 0}, {1, 1, 1}};
    EXPECT_FALSE(builder.add_mesh("none", Mesh{}).has_value());
    EXPECT_FALSE(builder.add_mesh("points", points_only).has_value());
    // Equal bytes show that neither the name nor the points left a trace in the builder.
    EXPECT_EQ(builder.write_to_string(), before);
}

// Every way to write gives the same bytes; a file that takes less than it
// is given is an error, not a short file.
TEST(GltfWriter, WritesTheSameBytesToEverySink) {
    const GlbBuilder builder = cube_scene();
    const std::string bytes = builder.write_to_string();
    std::string pieces;
    std::size_t calls = 0;
    builder.write([&](std::span<const std::byte> piece) {
        pieces.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        ++calls;
    });
    EXPECT_EQ(pieces, bytes);
    EXPECT_LE(calls, 3u);  // header and JSON, BIN header, the one block of a small scene

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    builder.write(file);
    // Going back to the start is needed for the comparison, and C also requires a repositioning or
    // a flush between writing to a stream and reading from it.
    std::rewind(file);
    // One byte more than expected, so that a file that is too long is seen. The read count then
    // sets the size, which shows a file that is too short.
    std::string from_file(bytes.size() + 1, '\0');
    from_file.resize(std::fread(from_file.data(), 1, from_file.size(), file));
    std::fclose(file);
    EXPECT_EQ(from_file, bytes);

    // A Linux device on which every write fails as on a full disk. Where it does not exist, fopen
    // returns null and this part is passed over.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full != nullptr) {
        // A small file may sit whole in the stream's buffer, so that the failure appears only when
        // the buffer is flushed. The writer has to find it before it returns, and not leave it to
        // fclose.
        EXPECT_THROW(builder.write(full), std::system_error);
        std::fclose(full);
    }
}

TEST(GltfWriter, FileLengthStopsAtWhatAGlbCanSay) {
    // The length field in the header has 32 bits, so this is the largest number it can state.
    constexpr std::uint64_t most = 0xFFFFFFFF;
    struct Case {
        // The lengths before padding.
        std::uint64_t json, binary;
        // The length of the whole file, or nothing where it does not fit.
        std::optional<std::uint32_t> length;
    };
    // The sums spell out the layout: 12 bytes of header, then for each chunk a header of 8 and the
    // data padded to 4. {5, 6} gives 12 + 8 + 8 + 8 + 8 = 44. A length of 0 leaves out the whole
    // BIN chunk. The largest binary length checks that rounding up does not wrap round to a small
    // number.
    const Case cases[] = {
        {2, 0, 12 + 8 + 4},
        {4, 8, 12 + 8 + 4 + 8 + 8},
        {5, 6, 12 + 8 + 8 + 8 + 8},
        // The longest .glb is 2^32 - 4 bytes, a multiple of 4.
        {most - 3 - 20, 0, static_cast<std::uint32_t>(most - 3)},
        {most - 3 - 19, 0, std::nullopt},
        {4, most - 3 - 32, static_cast<std::uint32_t>(most - 3)},
        {4, most - 3 - 31, std::nullopt},
        {most + 1, 0, std::nullopt},
        {4, std::numeric_limits<std::uint64_t>::max(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.json) + " " + std::to_string(c.binary));
        EXPECT_EQ(glb_file_length(c.json, c.binary), c.length);
    }
}

TEST(GltfWriter, MatricesGltfTakesAreTranslationRotationAndScale) {
    struct Case {
        const char* what;
        Matrix matrix;
        bool taken;
    };
    Matrix sheared = identity_matrix;
    // Element 4 is the x of the y axis. The x and y columns are then no longer perpendicular,
    // which no rotation and scale can give.
    sheared[4] = 1e-3;
    Matrix projective = identity_matrix;
    // Element 3 is in the bottom row, which has to be 0, 0, 0, 1 for a matrix that only rotates,
    // scales and moves.
    projective[3] = 0.1;
    Matrix weighted = identity_matrix;
    weighted[15] = 2;
    Matrix flat = identity_matrix;
    // A column of length zero has no direction left from which a rotation could be read.
    flat[5] = 0;
    Matrix not_a_number = translation(nan, 0, 0);
    // Finite as a double, but past the largest float32, about 3.4e38.
    Matrix huge = translation(1e39, 0, 0);
    const Case cases[] = {
        {"identity", identity_matrix, true},
        {"rotation", transform({0, 0, 1}, pi / 6, {1, 1, 1}, {0, 0, 0}), true},
        {"rotation, scale and move", transform(zem::geometry::normalized({1, 2, 3}), 2.0, {2, 3, 4}, {1e4, -5, 0}),
         true},
        {"mirror", transform({0, 1, 0}, 0.7, {1, 1, -1}, {0, 0, 0}), true},
        {"all mirrored", transform({0, 1, 0}, 0.7, {-1, -1, -1}, {0, 0, 0}), true},
        {"large scale", transform({1, 0, 0}, 0.5, {1e6, 1e-6, 1}, {0, 0, 0}), true},
        {"shear", sheared, false},
        {"projective row", projective, false},
        {"weight", weighted, false},
        {"an axis flattened", flat, false},
        {"NaN", not_a_number, false},
        {"past float32", huge, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_trs(c.matrix), c.taken) << c.what;
}

// ---------------------------------------------------------------------------
// What glTF does not allow is refused, and the builder stays as it was.

struct Baseline {
    // The references below are numbers within this very builder; they mean nothing to another.
    GlbBuilder builder;
    MaterialRef material;
    MeshRef mesh;
    NodeRef root, child;
};

// Holds one material, mesh, scene, camera and light, and the nodes 0 and 1. The refused cases
// build on these counts: MeshRef{1}, CameraRef{1}, LightRef{1}, SceneRef{1} and NodeRef{2} are the
// first numbers that do not exist. Adding an object here would turn such a case into a valid call.
Baseline baseline() {
    Baseline b;
    b.material = b.builder.add_material(red_material());
    const MaterialRef table[] = {b.material};
    // The optional can be unwrapped at once, because the cube has triangles.
    b.mesh = *b.builder.add_mesh("Cube", cube(), table);
    b.root = b.builder.add_node({"Root", identity_matrix, b.mesh, {}, {}});
    b.child = b.builder.add_node({"Child", translation(1, 0, 0), b.mesh, {}, {}}, b.root);
    const NodeRef roots[] = {b.root};
    b.builder.add_scene("Scene", roots);
    b.builder.add_camera({"Camera", PerspectiveCamera{}});
    b.builder.add_light({});
    return b;
}

TEST(GltfWriter, RefusesWhatGltfDoesNotAllow) {
    using Act = std::function<void(Baseline&)>;
    // These helpers turn a small change into a whole call: they start from a valid object, apply
    // the change and hand the object to the builder. The inner lambda captures the change by
    // value, since it runs long after the helper has returned.
    const auto material = [](std::function<void(Material&)> change) -> Act {
        return [change](Baseline& b) {
            Material m;
            change(m);
            b.builder.add_material(m);
        };
    };
    const auto mesh = [](std::function<void(Mesh&)> change) -> Act {
        return [change](Baseline& b) {
            // 24 points, 12 triangles and a table of two entries, so index 24 and material 2 are
            // the first ones out of range in the cases below.
            Mesh m = cube(2);
            change(m);
            const MaterialRef table[] = {b.material, b.material};
            b.builder.add_mesh("m", m, table);
        };
    };
    const auto camera = [](std::variant<PerspectiveCamera, OrthographicCamera> projection) -> Act {
        return [projection](Baseline& b) { b.builder.add_camera({"c", projection}); };
    };
    const auto light = [](std::function<void(Light&)> change) -> Act {
        return [change](Baseline& b) {
            Light l;
            change(l);
            b.builder.add_light(l);
        };
    };
    // The element number goes column by column: 4 is a shear, 7 is in the bottom row, 10 is the
    // scale of z and 13 the move in y.
    const auto node_matrix_element = [](std::size_t k, double value) -> Act {
        return [k, value](Baseline& b) {
            Node n;
            n.matrix[k] = value;
            b.builder.add_node(n);
        };
    };
    // Set up outside the table because zfar is to equal whatever default znear has.
    PerspectiveCamera near_far;
    near_far.zfar = near_far.znear;
    struct Case {
        const char* what;
        Act act;
    };
    // Many values lie on the limit or just past it, to catch a comparison that is off by a little
    // or takes in the wrong end: 1.01 where 1 is the most, a cone of 1.6 where pi / 2 is 1.5708, a
    // zfar equal to znear.
    const Case cases[] = {
        {"base colour above 1", material([](Material& m) { m.base_color[0] = 1.01; })},
        {"alpha below 0", material([](Material& m) { m.base_color[3] = -0.1; })},
        {"metallic NaN", material([](Material& m) { m.metallic = nan; })},
        {"roughness above 1", material([](Material& m) { m.roughness = 1.5; })},
        {"emissive above 1", material([](Material& m) { m.emissive[2] = 2; })},
        {"transmission above 1", material([](Material& m) { m.transmission = 1.1; })},
        {"index of refraction below 1", material([](Material& m) { m.ior = 0.5; })},
        {"index of refraction infinite", material([](Material& m) { m.ior = inf; })},

        {"indices not in threes", mesh([](Mesh& m) { m.indices.pop_back(); })},
        {"index past the points", mesh([](Mesh& m) { m.indices[5] = 24; })},
        {"fewer normals than points", mesh([](Mesh& m) { m.normals.pop_back(); })},
        {"fewer materials than triangles", mesh([](Mesh& m) { m.materials.pop_back(); })},
        {"material past the table", mesh([](Mesh& m) { m.materials[7] = 2; })},
        {"normal not of length 1", mesh([](Mesh& m) { m.normals[3] = {0, 0, 1.01}; })},
        {"zero normal", mesh([](Mesh& m) { m.normals[23] = {0, 0, 0}; })},
        {"NaN normal", mesh([](Mesh& m) { m.normals[0].y = nan; })},
        {"NaN point", mesh([](Mesh& m) { m.positions[23].x = nan; })},
        {"point past float32", mesh([](Mesh& m) { m.positions[0].z = -1e39; })},
        {"unknown material", [](Baseline& b) {
             const MaterialRef table[] = {MaterialRef{7}};
             b.builder.add_mesh("m", cube(), table);
         }},

        {"yfov 0", camera(PerspectiveCamera{0, 1, 0.1, 10.0})},
        {"yfov pi", camera(PerspectiveCamera{pi, 1, 0.1, 10.0})},
        {"yfov NaN", camera(PerspectiveCamera{nan, 1, 0.1, 10.0})},
        {"aspect ratio 0", camera(PerspectiveCamera{1, 0.0, 0.1, 10.0})},
        {"perspective znear 0", camera(PerspectiveCamera{1, 1, 0, 10.0})},
        {"zfar at znear", camera(near_far)},
        {"xmag 0", camera(OrthographicCamera{0, 1, 0, 10})},
        {"ymag negative", camera(OrthographicCamera{1, -1, 0, 10})},
        {"orthographic znear negative", camera(OrthographicCamera{1, 1, -1, 10})},
        {"orthographic zfar before znear", camera(OrthographicCamera{1, 1, 5, 4})},

        {"colour above 1", light([](Light& l) { l.color[1] = 1.5; })},
        {"intensity negative", light([](Light& l) { l.intensity = -1; })},
        {"intensity infinite", light([](Light& l) { l.intensity = inf; })},
        {"range 0", light([](Light& l) { l.range = 0.0; })},
        {"directional with a range", light([](Light& l) { l.type = LightType::directional; l.range = 5.0; })},
        {"spot cones equal", light([](Light& l) { l.type = LightType::spot; l.inner_cone_angle = l.outer_cone_angle = 0.3; })},
        {"spot outer past pi/2", light([](Light& l) { l.type = LightType::spot; l.outer_cone_angle = 1.6; })},
        {"spot inner negative", light([](Light& l) { l.type = LightType::spot; l.inner_cone_angle = -0.1; })},

        {"node sheared", node_matrix_element(4, 0.5)},
        {"node projective", node_matrix_element(7, 0.5)},
        {"node flattened", node_matrix_element(10, 0)},
        {"node NaN", node_matrix_element(13, nan)},
        {"node of an unknown mesh", [](Baseline& b) { b.builder.add_node({"n", identity_matrix, MeshRef{1}, {}, {}}); }},
        {"node of an unknown camera", [](Baseline& b) { b.builder.add_node({"n", identity_matrix, {}, CameraRef{1}, {}}); }},
        {"node of an unknown light", [](Baseline& b) { b.builder.add_node({"n", identity_matrix, {}, {}, LightRef{1}}); }},
        {"node of an unknown parent", [](Baseline& b) { b.builder.add_node({}, NodeRef{2}); }},

        {"scene root with a parent", [](Baseline& b) {
             // The child hangs below the root, and glTF allows only nodes without a parent as the
             // roots of a scene.
             const NodeRef roots[] = {b.child};
             b.builder.add_scene("s", roots);
         }},
        {"scene root twice", [](Baseline& b) {
             const NodeRef roots[] = {b.root, b.root};
             b.builder.add_scene("s", roots);
         }},
        {"scene of an unknown root", [](Baseline& b) {
             const NodeRef roots[] = {NodeRef{2}};
             b.builder.add_scene("s", roots);
         }},
        {"unknown default scene", [](Baseline& b) { b.builder.set_default_scene(SceneRef{1}); }},
    };
    // The comparison works because equal calls give equal bytes; it sees whatever reaches the
    // file, numbering and binary data included.
    const std::string before = baseline().builder.write_to_string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new builder for each case, so that damage done by one cannot show up as the failure of
        // the next.
        Baseline b = baseline();
        EXPECT_THROW(c.act(b), std::invalid_argument);
        // A refused call has to leave no part of the object behind, such as a name, an accessor or
        // some points.
        EXPECT_EQ(b.builder.write_to_string(), before);
    }
    // The same calls with good values are taken (the table above fails for
    // the value it names, not for its setting).
    Baseline b = baseline();
    EXPECT_NO_THROW(material([](Material& m) { m.ior = 0.0; })(b));  // "no index of refraction"
    // The helper's own mesh without any change: if its table or cube were at fault, all the mesh
    // cases above would throw for the wrong reason.
    EXPECT_NO_THROW(mesh([](Mesh&) {})(b));
    // Just below pi, the limit that "yfov pi" reaches.
    EXPECT_NO_THROW(camera(PerspectiveCamera{3.14, 1, 0.1, 10.0})(b));
    EXPECT_NO_THROW(camera(OrthographicCamera{1, 1, 0, 10})(b));
    EXPECT_NO_THROW(light([](Light& l) {
        l.type = LightType::spot;
        l.inner_cone_angle = 0;
        // The outer cone may be exactly pi / 2, and the inner one exactly 0: both ends are
        // allowed.
        l.outer_cone_angle = pi / 2;
    })(b));
    EXPECT_NO_THROW(node_matrix_element(13, 5)(b));
    // A child may itself get children; the depth of the tree has no part in the refusals above.
    EXPECT_NO_THROW(b.builder.add_node({}, b.child));
    EXPECT_NO_THROW(b.builder.set_default_scene(SceneRef{0}));
}

// ---------------------------------------------------------------------------
// The real programs

#define REQUIRE_TOOL(installed, what, install)                                                   \
    if (!(installed)) {                                                                          \
        if (zem_test::running_in_ci()) FAIL() << what << " is missing; tools/setup installs it"; \
        GTEST_SKIP() << what << " is missing (" << install << ")";                               \
    }

// Writes every scene into `dir`, as NAME.glb.
std::vector<std::string> write_scenes(const zem_test::TempDir& dir) {
    std::vector<std::string> files;
    for (const SceneCase& scene : scene_cases) {
        // The bare name is returned and the directory added only for opening, since the tools get
        // the directory and the names separately.
        files.push_back(std::string(scene.name) + ".glb");
        std::FILE* file = std::fopen(dir.file(files.back()).c_str(), "wb");
        scene.build().write(file);
        // Closing flushes what is still buffered. The external programs read the files afterwards
        // and would otherwise find them cut short.
        std::fclose(file);
    }
    return files;
}

TEST(GltfTools, ValidatorFindsNoErrorAndNoWarningInAnyScene) {
    // The macro has to stand directly in the test's body, as FAIL and GTEST_SKIP work by returning
    // from the function. A missing tool skips the test on a developer's machine but fails it in
    // CI, where a skip could go unseen.
    REQUIRE_TOOL(zem_test::validator_installed(), "the glTF validator", "tools/setup, or npm ci in tools/gltf");
    zem_test::TempDir dir;
    std::vector<std::string> files = write_scenes(dir);
    // Two broken files, to show that the validator reads what it is given:
    // a length that is not the file's, and a point moved past its bounds.
    std::string broken = cube_scene().write_to_string();
    // Bytes 8 to 11 of a .glb hold its length, lowest byte first. Flipping this bit changes the
    // length by 4, so it stays a multiple of 4 and the mismatch is the only thing wrong with it.
    broken[8] ^= 4;
    dir.write("bad_length.glb", std::vector<std::uint8_t>(broken.begin(), broken.end()));
    std::string moved = cube_scene().write_to_string();
    const Glb glb = zem_test::parse_glb(moved);
    // The BIN chunk is the last in the file, so its data starts as many bytes before the end as it
    // is long.
    const std::size_t bin_start = moved.size() - glb.binary.size();
    // The byte with the sign and most of the exponent comes last in a little-endian float. The
    // bits 0x7f000000 are 2^127, about 1.7e38: still finite, but far above the stated maximum of
    // 1.
    moved[bin_start + 3] = '\x7f';  // the first x, 0.0f, becomes a large float
    dir.write("bad_point.glb", std::vector<std::uint8_t>(moved.begin(), moved.end()));
    // The two broken files go last. The loop below stops before them, and they are fetched by
    // their place from the end.
    files.insert(files.end(), {"bad_length.glb", "bad_point.glb"});

    const std::vector<json> reports = zem_test::validate(dir, files);
    // An ASSERT, as the reports are matched to the files by position from here on.
    ASSERT_EQ(reports.size(), files.size());
    const auto codes = [](const json& report, const char* severity) {
        std::vector<std::string> list;
        for (const json& message : report["messages"]) {
            if (message["severity"] == severity) list.push_back(message["code"]);
        }
        return list;
    };
    for (std::size_t f = 0; f + 2 < files.size(); ++f) {
        SCOPED_TRACE(files[f]);
        const json& report = reports[f];
        EXPECT_EQ(report["file"], files[f]);
        EXPECT_EQ(report["numErrors"], 0) << report.dump(1);
        EXPECT_EQ(report["numWarnings"], 0) << report.dump(1);
        // The one note it may make: a node of nothing, which the nested
        // scene holds on purpose.
        for (const std::string& info : codes(report, "info")) EXPECT_EQ(info, "NODE_EMPTY") << report.dump(1);
    }
    const auto has = [](const std::vector<std::string>& list, const char* code) {
        return std::find(list.begin(), list.end(), code) != list.end();
    };
    const json& bad_length = reports[files.size() - 2];
    const json& bad_point = reports[files.size() - 1];
    EXPECT_TRUE(has(codes(bad_length, "error"), "GLB_LENGTH_MISMATCH")) << bad_length;
    EXPECT_TRUE(has(codes(bad_point, "error"), "ACCESSOR_MAX_MISMATCH")) << bad_point;
}

// What Blender's importer makes of each scene: objects by their names with
// their parents, meshes with their triangles and material slots, the
// materials' colours and extensions, cameras and lights as glTF defines
// them in Blender's terms.
TEST(GltfTools, BlenderImportsEveryScene) {
    REQUIRE_TOOL(zem_test::blender_installed(), "Blender", "tools/setup, or Debian's blender and python3-numpy");
    zem_test::TempDir dir;
    const std::vector<std::string> files = write_scenes(dir);
    std::string log;
    const std::vector<json> imports = zem_test::import_in_blender(dir, files, log);
    ASSERT_EQ(imports.size(), files.size()) << log;
    std::map<std::string, json> by_scene;
    for (std::size_t f = 0; f < files.size(); ++f) {
        EXPECT_EQ(imports[f]["file"], files[f]);
        EXPECT_FALSE(imports[f].contains("error")) << imports[f];
        // Pairs result and scene by position, which holds because write_scenes goes through the
        // same table in order.
        by_scene[scene_cases[f].name] = imports[f];
    }
    // Builds the whole record expected for an object. A null pointer becomes a JSON null, for an
    // object without a parent or without data.
    const auto object = [](const char* name, const char* type, const char* parent, const char* data) {
        return json{{"name", name},
                    {"type", type},
                    {"parent", parent ? json(parent) : json()},
                    {"data", data ? json(data) : json()}};
    };
    // Compares lists of numbers with a fixed tolerance, since Blender keeps them in float32: 0.8
    // comes back as about 0.80000001. A wrong size ends the loop before it reads any element.
    const auto near = [](const json& actual, std::vector<double> expected, double tolerance) {
        bool same = actual.is_array() && actual.size() == expected.size();
        for (std::size_t k = 0; same && k < expected.size(); ++k)
            same = std::abs(actual[k].get<double>() - expected[k]) <= tolerance;
        return same;
    };
    // Blender's watts from glTF's candela: 4 pi / 683 W per cd.
    const auto watts = [](double candela) { return candela * 4 * pi / 683; };

    {
        SCOPED_TRACE("cube");
        const json& s = by_scene["cube"];
        EXPECT_EQ(s["objects"], json::array({object("Cube", "MESH", nullptr, "Box")}));
        ASSERT_EQ(s["meshes"].size(), 1u);
        EXPECT_EQ(s["meshes"][0]["polygons"], 12);
        // All 24 points are kept: those at the same corner are not merged, as the faces have
        // normals of their own.
        EXPECT_EQ(s["meshes"][0]["vertices"], 24);
        // The mesh's material slots follow the order of the primitives, red first. The scene's
        // list of materials below is in order of names, so there glass comes first.
        EXPECT_EQ(s["meshes"][0]["materials"], json::array({"Red", "Glass"}));
        ASSERT_EQ(s["materials"].size(), 2u);
        const json& glass = s["materials"][0];
        const json& red = s["materials"][1];
        EXPECT_EQ(red["name"], "Red");
        EXPECT_TRUE(near(red["base_color"], {0.8, 0.1, 0.1, 1}, 1e-6)) << red;
        EXPECT_NEAR(red["metallic"].get<double>(), 0.25, 1e-6);
        EXPECT_NEAR(red["roughness"].get<double>(), 0.5, 1e-6);
        // Blender's emission colour has a fourth component, which glTF's emissiveFactor does not
        // give.
        EXPECT_TRUE(near(red["emission"], {0.2, 0, 0, 1}, 1e-6)) << red;
        EXPECT_EQ(glass["name"], "Glass");
        EXPECT_TRUE(near(glass["base_color"], {0.9, 0.95, 1, 1}, 1e-6)) << glass;  // alpha on a socket of its own
        EXPECT_NEAR(glass["alpha"].get<double>(), 0.4, 1e-6);
        EXPECT_NEAR(glass["transmission"].get<double>(), 0.9, 1e-6);
        EXPECT_NEAR(glass["ior"].get<double>(), 1.45, 1e-6);
    }
    {
        SCOPED_TRACE("instanced");
        const json& s = by_scene["instanced"];
        EXPECT_EQ(s["objects"],
                  json::array({object("Left", "MESH", nullptr, "Tetra"), object("Right", "MESH", nullptr, "Tetra")}));
        ASSERT_EQ(s["meshes"].size(), 1u);  // one mesh of two objects
        EXPECT_EQ(s["meshes"][0]["polygons"], 4);
    }
    {
        SCOPED_TRACE("nested");
        const json& s = by_scene["nested"];
        // Objects are listed by name, not in the file's order: Root is node 0 in the file but last
        // here. A node without a mesh, camera or light becomes an EMPTY with no data.
        EXPECT_EQ(s["objects"],
                  json::array({object("Arm", "EMPTY", "Root", nullptr), object("Hand", "MESH", "Arm", "Cube"),
                               object("Leaf", "EMPTY", "Root", nullptr), object("Root", "EMPTY", nullptr, nullptr)}));
        ASSERT_EQ(s["meshes"].size(), 1u);
        EXPECT_EQ(s["meshes"][0]["polygons"], 12);
    }
    {
        SCOPED_TRACE("cameras");
        const json& s = by_scene["cameras"];
        EXPECT_EQ(s["objects"], json::array({object("Ortho camera", "CAMERA", nullptr, "Ortho"),
                                             object("Perspective camera", "CAMERA", nullptr, "Persp")}));
        ASSERT_EQ(s["cameras"].size(), 2u);
        const json& ortho = s["cameras"][0];
        const json& persp = s["cameras"][1];
        EXPECT_EQ(persp["type"], "PERSP");
        EXPECT_NEAR(persp["angle_y"].get<double>(), 0.8, 1e-5) << persp;
        EXPECT_NEAR(persp["clip_start"].get<double>(), 0.1, 1e-6);
        EXPECT_NEAR(persp["clip_end"].get<double>(), 100, 1e-4);
        EXPECT_EQ(ortho["type"], "ORTHO");
        // The magnifications are half the width and height of the view, 2 and 1.5, and Blender
        // stores the full extent of the larger: 2 * 2 = 4.
        EXPECT_NEAR(ortho["ortho_scale"].get<double>(), 4, 1e-5) << ortho;  // twice the larger magnification
        EXPECT_NEAR(ortho["clip_start"].get<double>(), 0.1, 1e-6);
        EXPECT_NEAR(ortho["clip_end"].get<double>(), 50, 1e-4);
    }
    {
        SCOPED_TRACE("lights");
        const json& s = by_scene["lights"];
        EXPECT_EQ(s["objects"], json::array({object("Lamp node", "LIGHT", nullptr, "Lamp"),
                                             object("Spot node", "LIGHT", nullptr, "Spot"),
                                             object("Sun node", "LIGHT", nullptr, "Sun")}));
        ASSERT_EQ(s["lights"].size(), 3u);
        const json& lamp = s["lights"][0];
        const json& spot = s["lights"][1];
        const json& sun = s["lights"][2];
        EXPECT_EQ(lamp["type"], "POINT");
        EXPECT_TRUE(near(lamp["color"], {1, 0.5, 0.25}, 1e-6)) << lamp;
        // 100 cd are 100 * 4 * pi / 683, about 1.84 W.
        EXPECT_NEAR(lamp["energy"].get<double>(), watts(100), 1e-4);
        EXPECT_EQ(spot["type"], "SPOT");
        EXPECT_TRUE(near(spot["color"], {0.2, 0.4, 1}, 1e-6)) << spot;
        EXPECT_NEAR(spot["energy"].get<double>(), watts(5), 1e-5);
        // glTF measures the cone from its axis to its edge, Blender from edge to edge: 0.5 becomes
        // 1.0.
        EXPECT_NEAR(spot["spot_size"].get<double>(), 2 * 0.5, 1e-6);         // the whole cone
        // The share of the cone over which the light fades: 1 - 0.2 / 0.5 = 0.6.
        EXPECT_NEAR(spot["spot_blend"].get<double>(), 1 - 0.2 / 0.5, 1e-6);  // Blender's reading of the inner cone
        EXPECT_EQ(sun["type"], "SUN");
    }
    {
        SCOPED_TRACE("empty");
        const json& s = by_scene["empty"];
        for (const char* list : {"objects", "meshes", "materials", "cameras", "lights"})
            EXPECT_EQ(s[list], json::array()) << list;
    }
    {
        SCOPED_TRACE("names");
        const json& s = by_scene["names"];
        std::vector<std::string> names;
        for (const json& o : s["objects"]) names.push_back(o["name"]);
        std::vector<std::string> expected = {odd_node_name.read, odd_camera_node_name.read, odd_light_node_name.read};
        // The objects are reported in order of their names, so the expected names are sorted the
        // same way, byte by byte, before the comparison.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << s["objects"];
        EXPECT_EQ(s["meshes"][0]["name"], odd_mesh_name.read);
        EXPECT_EQ(s["materials"][0]["name"], odd_material_name.read);
        EXPECT_EQ(s["cameras"][0]["name"], odd_camera_name.read);
        EXPECT_EQ(s["lights"][0]["name"], odd_light_name.read);
    }
    {
        SCOPED_TRACE("wide");
        const json& s = by_scene["wide"];
        ASSERT_EQ(s["meshes"].size(), 1u);
        // Two triangles per square: 2 * 260 * 260 = 135200.
        EXPECT_EQ(s["meshes"][0]["polygons"], 2 * grid_size * grid_size);
        // Blender keeps each primitive's points apart: the row of points
        // that both materials' triangles share comes twice.
        EXPECT_EQ(s["meshes"][0]["vertices"], (grid_size + 1) * (grid_size + 1) + grid_size + 1);
        EXPECT_EQ(s["meshes"][0]["materials"], json::array({"Near", "Far"}));
    }
    {
        SCOPED_TRACE("boundary");
        const json& s = by_scene["boundary"];
        ASSERT_EQ(s["meshes"].size(), 2u);
        // Each mesh keeps its one triangle, also the one that uses index 65535, so the importer
        // did not take that index for a restart.
        for (const json& mesh : s["meshes"]) EXPECT_EQ(mesh["polygons"], 1) << mesh;
    }
}

}  // namespace
