// --target=obj and --target=stl, end to end through the real binary: the
// files made and refused, read back by Blender and by the checks a slicer
// makes of an STL (its size and count, every edge between exactly two
// triangles, the volume of the solids that glTF's meshes enclose).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "support/cli.h"
#include "support/glb.h"
#include "support/plausible_scenes.h"
#include "support/run_checks.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

using json = nlohmann::json;
using zem::geometry::Mesh;
using zem::geometry::Vec3;
using Bytes = std::vector<std::uint8_t>;

#define REQUIRE_TOOL(installed, what)                                                            \
    if (!(installed)) {                                                                          \
        if (zem_test::running_in_ci()) FAIL() << what << " is missing; tools/setup installs it"; \
        GTEST_SKIP() << what << " is missing (tools/setup installs it)";                         \
    }

const std::string zem_rd = ZEM_RD_PATH;

Bytes example_bytes(const std::string& name) {
    const std::string text = zem_test::read_file(std::string(ZEM_EXAMPLES_BUILD_DIR) + "/" + name + ".zem");
    return Bytes(text.begin(), text.end());
}

// A moved ball and a box, which are solids, and a disc, which is not.
constexpr const char* open_scene = R"(
    define SPHERE 239  define DISC 78  define BOX 32  define MATRIX 146
    chunk FILESECTION { word 0x0100
        chunk POVRAYSECTION { word 0x0200 string "open"
            chunk OBJECTSECTION {
                chunk SPHERE { string "Moved ball" dvector 0 0 0 double 1
                    chunk MATRIX { matrix 1 0 0 0 1 0 0 0 1 1 2 3 } }
                chunk DISC { string "Lid" dvector 1 1 1 dvector 0 1 0 double 2 double 0.5 }
                chunk BOX { string "Crate" dvector 0 0 0 dvector 1 1 1 } }
            chunk MATERIALSECTION { } } })";

// The files of a folder but the runner's own (.stdout, .stderr).
std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".stdout" && name != ".stderr") names.insert(name);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Reading back

struct Stl {
    std::string fault;  // what is wrong with the file, or nothing
    Mesh mesh;          // its triangles, corners welded where they are equal
    std::vector<Vec3> normals;
};

float float_at(const std::string& bytes, std::size_t at) {
    float value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);  // little-endian, as the machine
    return value;
}

Stl read_stl(const std::string& bytes) {
    Stl stl;
    stl.fault = zem_test::stl_fault(bytes);
    if (!stl.fault.empty()) return stl;
    if (bytes.compare(0, 6, "zem_rd") != 0) stl.fault = "a header that does not name zem_rd";
    std::map<std::array<float, 3>, std::uint32_t> welded;
    for (std::size_t at = 84; at + 50 <= bytes.size(); at += 50) {
        stl.normals.push_back({float_at(bytes, at), float_at(bytes, at + 4), float_at(bytes, at + 8)});
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const std::size_t p = at + 12 + 12 * corner;
            const std::array<float, 3> point{float_at(bytes, p), float_at(bytes, p + 4), float_at(bytes, p + 8)};
            const auto [known, fresh] = welded.emplace(point, static_cast<std::uint32_t>(stl.mesh.positions.size()));
            if (fresh) stl.mesh.positions.push_back({point[0], point[1], point[2]});
            stl.mesh.indices.push_back(known->second);
        }
    }
    return stl;
}

// The edges of the STL that are not between exactly two triangles running
// along them in opposite directions, as a slicer checks a solid; where
// solids touch (a cone on a cylinder of its radius), `touching` takes an
// edge of n triangles one way and n the other.
std::size_t edges_not_shared_by_two(const Mesh& mesh, bool touching = false) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k) ++directed[{mesh.indices[t + k], mesh.indices[t + (k + 1) % 3]}];
    }
    std::size_t bad = 0;
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (edge.first == edge.second || back == directed.end() || back->second != count || (count != 1 && !touching))
            ++bad;
    }
    return bad;
}

// The volume that the closed meshes of a .glb enclose, each node's mesh in
// the scene's frame, as a viewer places it.
double closed_volume(const zem_test::Glb& glb) {
    double volume = 0;
    for (const zem_test::PlacedNode& placed : zem_test::placed_nodes(glb)) {
        const json& node = glb.json["nodes"][placed.node];
        if (!node.contains("mesh")) continue;
        Mesh mesh;
        for (const json& primitive : glb.json["meshes"][node["mesh"].get<std::size_t>()]["primitives"]) {
            Mesh part;
            const std::vector<double> p = zem_test::accessor_values(glb, primitive["attributes"]["POSITION"]);
            for (std::size_t k = 0; k + 2 < p.size(); k += 3)
                part.positions.push_back(zem_test::apply_point(placed.world, {p[k], p[k + 1], p[k + 2]}));
            for (const double index : zem_test::accessor_values(glb, primitive["indices"]))
                part.indices.push_back(static_cast<std::uint32_t>(index));
            zem::geometry::append(mesh, part);
        }
        if (zem::geometry::is_closed(mesh)) volume += std::abs(zem::geometry::signed_volume(mesh));
    }
    return volume;
}

// Of an OBJ: the faces under each object's name, and the vertices.
struct ObjCounts {
    std::map<std::string, std::size_t> faces;
    std::vector<Vec3> vertices;
    std::map<std::string, std::vector<Vec3>> vertices_of;
    std::string mtllib;
};

ObjCounts read_obj(const std::string& text) {
    ObjCounts counts;
    std::string object;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "o") words >> object;
        if (keyword == "mtllib") words >> counts.mtllib;
        if (keyword == "f") ++counts.faces[object];
        if (keyword == "v") {
            Vec3 v;
            words >> v.x >> v.y >> v.z;
            counts.vertices.push_back(v);
            counts.vertices_of[object].push_back(v);
        }
    }
    return counts;
}

std::array<double, 6> bounds(const std::vector<Vec3>& points) {
    std::array<double, 6> b{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (const Vec3 p : points) {
        b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y), b[2] = std::min(b[2], p.z);
        b[3] = std::max(b[3], p.x), b[4] = std::max(b[4], p.y), b[5] = std::max(b[5], p.z);
    }
    return b;
}

// ---------------------------------------------------------------------------
// The scene with an open surface

// The ball moved to (1, 2, 3) in POV-Ray's frame lies at (1, 2, -3) in
// OBJ's (right-handed, +y up) and at (1, 3, 2) in STL's (+z up); the disc
// is in the OBJ and left out of the STL, with one line that names it.
TEST(ObjStlTarget, FramesNamesAndOpenSurfaces) {
    zem_test::TempDir dir;
    dir.write("open.zem", zem_test::zem_bytes(open_scene));
    const zem_test::CliRun obj = zem_test::run_zem_rd(dir, {"--target=obj", "--no-log", "-o", "open.obj", "open.zem"});
    ASSERT_EQ(obj.status, 0) << obj.err;
    const zem_test::CliRun stl = zem_test::run_zem_rd(dir, {"--target=stl", "--no-log", "-o", "open.stl", "open.zem"});
    ASSERT_EQ(stl.status, 0) << stl.err;
    EXPECT_NE(stl.err.find("STL: 1 open surface left out, as STL holds closed solids: \"Lid\"\n"), std::string::npos)
        << stl.err;
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"open.zem", "open.obj", "open.mtl", "open.stl"}));

    const std::string obj_text = zem_test::read_file(dir.file("open.obj"));
    const std::string mtl_text = zem_test::read_file(dir.file("open.mtl"));
    EXPECT_EQ(zem_test::obj_fault(obj_text, mtl_text), "");
    const ObjCounts counts = read_obj(obj_text);
    EXPECT_EQ(counts.mtllib, "open.mtl");
    ASSERT_EQ(counts.faces.size(), 3u) << obj_text.substr(0, 400);
    EXPECT_TRUE(counts.faces.count("Moved_ball") && counts.faces.count("Lid") && counts.faces.count("Crate"));
    const std::array<double, 6> ball = bounds(counts.vertices_of.at("Moved_ball"));
    const std::array<double, 6> ball_expected{0, 1, -4, 2, 3, -2};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(ball[k], ball_expected[k], 0.05) << "OBJ bound " << k;

    const Stl solid = read_stl(zem_test::read_file(dir.file("open.stl")));
    ASSERT_EQ(solid.fault, "");
    EXPECT_EQ(solid.mesh.triangle_count(), counts.faces.at("Moved_ball") + counts.faces.at("Crate"));
    EXPECT_EQ(edges_not_shared_by_two(solid.mesh), 0u);
    // The ball and the box [0, 1]³ together, +z up.
    const std::array<double, 6> all = bounds(solid.mesh.positions);
    const std::array<double, 6> all_expected{0, 0, 0, 2, 4, 3};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(all[k], all_expected[k], 0.05) << "STL bound " << k;
    // Each facet's normal is its triangle's, outward: the solids' volume
    // is positive, a little under a ball's and a box's.
    const double volume = zem::geometry::signed_volume(solid.mesh);
    EXPECT_GT(volume, 0.95 * (4.0 / 3 * std::numbers::pi + 1));
    EXPECT_LT(volume, 4.0 / 3 * std::numbers::pi + 1);
    for (std::size_t t = 0; t < solid.normals.size(); ++t) {
        const Vec3 a = solid.mesh.positions[solid.mesh.indices[3 * t]];
        const Vec3 b = solid.mesh.positions[solid.mesh.indices[3 * t + 1]];
        const Vec3 c = solid.mesh.positions[solid.mesh.indices[3 * t + 2]];
        const Vec3 n = zem::geometry::normalized(zem::geometry::cross(b - a, c - a));
        ASSERT_NEAR(zem::geometry::dot(n, solid.normals[t]), 1, 1e-5) << "facet " << t;
    }
}

// ---------------------------------------------------------------------------
// The examples, read back

struct Example {
    std::string name;
    ObjCounts obj;
    std::size_t materials = 0;  // newmtl lines of the MTL
};

// Each example as STL holds the solids that glTF's meshes enclose, watertight;
// as OBJ, Blender's importer finds its objects, their faces and materials.
TEST(ObjStlTarget, ExamplesReadBack) {
    zem_test::TempDir dir;
    std::vector<Example> examples;
    std::vector<std::string> objs;
    for (const char* name : {"scene", "shapes", "materials"}) {
        SCOPED_TRACE(name);
        const std::string zem = std::string(name) + ".zem";
        dir.write(zem, example_bytes(name));
        const std::string stem = name;
        const zem_test::CliRun gltf =
            zem_test::run_zem_rd(dir, {"--target=gltf", "--no-log", "-o", stem + ".glb", zem});
        const zem_test::CliRun stl = zem_test::run_zem_rd(dir, {"--target=stl", "--no-log", "-o", stem + ".stl", zem});
        const zem_test::CliRun obj = zem_test::run_zem_rd(dir, {"--target=obj", "--no-log", "-o", stem + ".obj", zem});
        // The same objects left out by all three: the same status.
        ASSERT_NE(gltf.status, 1) << gltf.err;
        EXPECT_EQ(stl.status, gltf.status) << stl.err;
        EXPECT_EQ(obj.status, gltf.status) << obj.err;

        const std::string stl_bytes = zem_test::read_file(dir.file(stem + ".stl"));
        const Stl solid = read_stl(stl_bytes);
        ASSERT_EQ(solid.fault, "");
        EXPECT_GT(solid.mesh.triangle_count(), 100u);
        EXPECT_EQ(edges_not_shared_by_two(solid.mesh, true), 0u);
        const double glb_volume = closed_volume(zem_test::parse_glb(zem_test::read_file(dir.file(stem + ".glb"))));
        EXPECT_NEAR(zem::geometry::signed_volume(solid.mesh), glb_volume, 1e-5 * glb_volume);

        Example example{stem, read_obj(zem_test::read_file(dir.file(stem + ".obj"))), 0};
        const std::string mtl = zem_test::read_file(dir.file(stem + ".mtl"));
        EXPECT_EQ(zem_test::obj_fault(zem_test::read_file(dir.file(stem + ".obj")), mtl), "");
        for (std::size_t at = mtl.find("newmtl "); at != std::string::npos; at = mtl.find("newmtl ", at + 1))
            ++example.materials;
        examples.push_back(example);
        objs.push_back(stem + ".obj");
    }
    REQUIRE_TOOL(zem_test::blender_installed(), "blender");
    std::string log;
    const std::vector<json> imported = zem_test::import_in_blender(dir, objs, log);
    ASSERT_EQ(imported.size(), examples.size()) << log;
    for (std::size_t k = 0; k < examples.size(); ++k) {
        SCOPED_TRACE(examples[k].name);
        const json& summary = imported[k];
        ASSERT_FALSE(summary.contains("error")) << summary.dump(1);
        EXPECT_EQ(summary["objects"].size(), examples[k].obj.faces.size()) << summary["objects"].dump();
        EXPECT_EQ(summary["materials"].size(), examples[k].materials);
        std::size_t polygons = 0, faces = 0;
        for (const json& mesh : summary["meshes"]) polygons += mesh["polygons"].get<std::size_t>();
        for (const auto& [object, count] : examples[k].obj.faces) faces += count;
        EXPECT_EQ(polygons, faces);
    }
}

// ---------------------------------------------------------------------------
// Pictures

// An image map's picture goes beside the OBJ as NAME-1.png, byte for byte
// the PNG it read, which the MTL names and Blender finds, on a box after a
// ball without texture coordinates (whose faces number the vt lines
// apart from the v lines); a picture's name that is a symbolic link is
// refused, and then nothing is written.
TEST(ObjStlTarget, PicturesBesideTheObj) {
    zem_test::TempDir dir;
    const std::vector<std::uint8_t> png = zem_test::tiny_image("pic.png");
    dir.write("pic.png", png);
    dir.write("boxed.zem", zem_test::zem_bytes(R"(
        define BOX 32  define SPHERE 239
        chunk FILESECTION { word 0x0100
            chunk POVRAYSECTION { word 0x0200 string "images"
                chunk OBJECTSECTION {
                    chunk SPHERE { string "Plain" dvector 3 0 0 double 1 }
                    chunk BOX { string "Crate" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string "T" } } }
                chunk MATERIALSECTION {
                    chunk BITMAPPIGMENT { string "PT" word 0 word 186 string "pic.png" word 0 word 0 word 0 }
                    chunk SIMPLETEXTURE { string "T" chunk PIGMENTREF { string "PT" } } } } })"));
    std::filesystem::create_directory(dir.file("out"));
    const zem_test::CliRun run =
        zem_test::run_zem_rd(dir, {"--target=obj", "--no-log", "-o", "out/boxed.obj", "boxed.zem"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files_in(dir.file("out")), (std::set<std::string>{"boxed.obj", "boxed.mtl", "boxed-1.png"}));
    EXPECT_NE(zem_test::read_file(dir.file("out/boxed.mtl")).find("\nmap_Kd boxed-1.png\n"), std::string::npos);
    EXPECT_TRUE(zem_test::read_file(dir.file("out/boxed-1.png")) == std::string(png.begin(), png.end()));
    const std::string obj = zem_test::read_file(dir.file("out/boxed.obj"));
    EXPECT_EQ(zem_test::obj_fault(obj, zem_test::read_file(dir.file("out/boxed.mtl"))), "");
    EXPECT_NE(obj.find("\nvt "), std::string::npos);

    if (zem_test::blender_installed()) {
        std::string log;
        const std::vector<json> imported = zem_test::import_in_blender(dir, {"out/boxed.obj"}, log);
        ASSERT_EQ(imported.size(), 1u) << log;
        ASSERT_FALSE(imported[0].contains("error")) << imported[0].dump(1);
        std::size_t pictured = 0;
        for (const json& material : imported[0]["materials"]) pictured += !material["base_color_image"].is_null();
        EXPECT_EQ(pictured, 1u) << imported[0].dump(1);
        EXPECT_EQ(imported[0]["objects"].size(), 2u) << imported[0].dump(1);
    }

    std::filesystem::create_directory(dir.file("linked"));
    std::filesystem::create_symlink("../pic.png", dir.file("linked/boxed-1.png"));
    const zem_test::CliRun refused =
        zem_test::run_zem_rd(dir, {"--target=obj", "--no-log", "-o", "linked/boxed.obj", "boxed.zem"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Cannot open linked/boxed-1.png (a symbolic link)\n"), std::string::npos) << refused.err;
    EXPECT_EQ(files_in(dir.file("linked")), std::set<std::string>{"boxed-1.png"});
    EXPECT_TRUE(zem_test::read_file(dir.file("pic.png")) == std::string(png.begin(), png.end()));
}

// ---------------------------------------------------------------------------
// The command line

struct Refusal {
    const char* name;
    std::string script;  // run in a folder that holds scene.zem
    int status;
    std::string message;          // a line of standard error (or output, for a terminal)
    std::set<std::string> files;  // what the folder holds after it
};

// Where an OBJ and its companions, or an STL, may not go: nothing is made,
// no temporary file is left, and the run says why.
TEST(ObjStlTarget, RefusedOutputs) {
    const bool has_script = std::system("command -v script >/dev/null 2>&1") == 0;
    const std::string run = "set -o pipefail; " + zem_rd + " ";
    const std::vector<Refusal> cases = {
        {"obj to a pipe",
         run + "--target=obj --no-log scene.zem | cat > piped",
         1,
         "OBJ is two files, the .obj and its .mtl: use -o FILE or --out-dir=DIR\n",
         {"scene.zem", "piped"}},
        {"obj to standard output named",
         run + "--target=obj --no-log -o /dev/stdout scene.zem > piped",
         1,
         "Cannot write OBJ to /dev/stdout: its .mtl goes beside it, and -o names no regular file\n",
         {"scene.zem", "piped"}},
        {"obj over its input",
         "cp scene.zem x.mtl && " + zem_rd + " " + "--target=obj --no-log -o x.obj x.mtl",
         1,
         "Cannot open x.mtl (it is the input file)\n",
         {"scene.zem", "x.mtl"}},
        {"mtl through a link in --out-dir",
         "mkdir out && ln -s ../kept out/scene.mtl && echo kept > kept && " + zem_rd + " " +
             "--target=obj --out-dir=out scene.zem",
         1,
         "scene.zem: Cannot open out/scene.mtl (a symbolic link)\n",
         {"scene.zem", "out", "kept"}},
        {"trace over the mtl",
         run + "--target=obj --log=x.mtl -o x.obj scene.zem",
         1,
         "Cannot open x.mtl (it is the output x.mtl)\n",
         {"scene.zem", "x.obj", "x.mtl"}},
        {"stl to a terminal",
         "script -qec '" + zem_rd +
             " --target=stl --no-log scene.zem; echo status $?' /dev/null > seen; cat seen >&2; "
             "grep -q 'status 1' seen || exit 3; grep -q 'binary STL' seen && exit 4; exit 1",
         1,
         "STL is binary: use -o FILE",
         {"scene.zem", "seen"}},
        {"obj to a terminal",
         "script -qec '" + zem_rd +
             " --target=obj --no-log scene.zem; echo status $?' /dev/null > seen; cat seen >&2; "
             "grep -q 'status 1' seen || exit 3; exit 1",
         1,
         "OBJ is two files",
         {"scene.zem", "seen"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).ends_with("terminal") && !has_script) continue;
        zem_test::TempDir dir;
        dir.write("scene.zem", example_bytes("scene"));
        const zem_test::CliRun result = zem_test::run_script(dir, c.script);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(files_in(dir.path()), c.files);
        if (dir.exists("out")) {
            EXPECT_EQ(files_in(dir.file("out")), std::set<std::string>{"scene.mtl"});
        }
        if (dir.exists("kept")) {
            EXPECT_EQ(zem_test::read_file(dir.file("kept")), "kept\n");
        }
    }
}

// STL goes to a pipe as to a file; OBJ and STL in a batch, a salvage and
// the budget as glTF: DIR/NAME.obj with NAME.mtl, status 2 for what is
// whole of a file cut short, "!! Output limit reached" and no file.
TEST(ObjStlTarget, PipesBatchesSalvageAndBudget) {
    zem_test::TempDir dir;
    dir.write("scene.zem", example_bytes("scene"));
    dir.write("shapes.zem", example_bytes("shapes"));
    const zem_test::CliRun piped = zem_test::run_script(
        dir,
        "\"$ZEM_RD\" --target=stl --no-log scene.zem | cat > piped.stl && \"$ZEM_RD\" --target=stl --no-log "
        "-o named.stl scene.zem");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(zem_test::read_file(dir.file("piped.stl")) == zem_test::read_file(dir.file("named.stl")));

    // The every-kind scene's height field names a picture that is not there.
    dir.write("kinds.zem", zem_test::zem_bytes(zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt")));
    const zem_test::CliRun batch =
        zem_test::run_zem_rd(dir, {"--target=obj", "--out-dir=all", "scene.zem", "shapes.zem", "kinds.zem"});
    EXPECT_EQ(batch.status, 2) << batch.err;
    EXPECT_NE(batch.err.find("3 files translated (1 with objects left out), 0 failed"), std::string::npos) << batch.err;
    EXPECT_EQ(files_in(dir.file("all")),
              (std::set<std::string>{"scene.obj", "scene.mtl", "scene.log", "shapes.obj", "shapes.mtl", "shapes.log",
                                     "kinds.obj", "kinds.mtl", "kinds.log"}));
    EXPECT_EQ(read_obj(zem_test::read_file(dir.file("all/shapes.obj"))).mtllib, "shapes.mtl");

    Bytes cut = example_bytes("scene");
    cut.resize(cut.size() * 3 / 4);
    dir.write("cut.zem", cut);
    for (const char* target : {"obj", "stl"}) {
        SCOPED_TRACE(target);
        const std::string out = std::string("cut.") + target;
        const zem_test::CliRun plain =
            zem_test::run_zem_rd(dir, {std::string("--target=") + target, "--no-log", "-o", "no" + out, "cut.zem"});
        EXPECT_EQ(plain.status, 1);
        EXPECT_FALSE(dir.exists("no" + out));
        const zem_test::CliRun salvaged = zem_test::run_zem_rd(
            dir, {std::string("--target=") + target, "--no-log", "--salvage", "-o", out, "cut.zem"});
        EXPECT_EQ(salvaged.status, 2) << salvaged.err;
        EXPECT_TRUE(dir.exists(out));

        zem::TranslationSettings settings;
        settings.target = std::string(target) == "obj" ? zem::SceneTarget::obj : zem::SceneTarget::stl;
        settings.scene_budget = 20000;
        const zem::TranslationResult limited = zem::translate_bytes(example_bytes("shapes"), settings);
        EXPECT_EQ(limited.status, 1);
        EXPECT_NE(limited.messages.find("!! Output limit reached\n"), std::string::npos) << limited.messages;
        const zem::TranslationResult whole = zem::translate_bytes(example_bytes("shapes"), [&] {
            zem::TranslationSettings unlimited = settings;
            unlimited.scene_budget.reset();
            return unlimited;
        }());
        EXPECT_EQ(zem_test::mesh_file_fault(UINT64_MAX, UINT64_MAX, zem::translate_bytes(example_bytes("shapes")),
                                            whole, settings.target),
                  "");
    }
}

}  // namespace
