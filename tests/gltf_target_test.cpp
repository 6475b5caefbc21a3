// --target=gltf from end to end: ZEM files made into .glb files, read back
// as a viewer reads them, and checked by the real programs a user has: the
// Khronos validator, Blender's importer, and POV-Ray, whose render of the
// --target=3.7 text of the same file the meshes must cover pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "geometry/csg.h"
#include "geometry/mesh.h"
#include "support/cli.h"
#include "support/glb.h"
#include "support/plausible_scenes.h"
#include "support/raster.h"
#include "support/run_checks.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

using json = nlohmann::json;
using zem::geometry::Mesh;
using zem::geometry::Vec3;
using Bytes = std::vector<std::uint8_t>;
namespace g = zem::geometry;
constexpr double pi = std::numbers::pi;

#define REQUIRE_TOOL(installed, what)                                                            \
    if (!(installed)) {                                                                          \
        if (zem_test::running_in_ci()) FAIL() << what << " is missing; tools/setup installs it"; \
        GTEST_SKIP() << what << " is missing (tools/setup installs it)";                         \
    }

std::string example_path(const std::string& name) { return std::string(ZEM_EXAMPLES_BUILD_DIR) + "/" + name; }

Bytes example_bytes(const std::string& name) {
    const std::string text = zem_test::read_file(example_path(name));
    return Bytes(text.begin(), text.end());
}

// The translation into glTF in memory, with a trace, on the cores there are.
zem::TranslationResult into_gltf(const Bytes& bytes, double tolerance = 0.01) {
    zem::TranslationSettings settings;
    settings.target = zem::SceneTarget::gltf;
    settings.tolerance = tolerance;
    return zem::translate_bytes(bytes, settings);
}

// The messages of a run after the banner and the versions: what the glTF
// target said.
std::string gltf_lines(const std::string& messages) {
    std::string lines;
    for (std::size_t begin = 0; begin < messages.size();) {
        const std::size_t end = std::min(messages.find('\n', begin), messages.size() - 1) + 1;
        const std::string line = messages.substr(begin, end - begin);
        if (line.starts_with(zem_test::gltf_note_start) || line.starts_with(zem_test::gltf_warning_start))
            lines += line;
        begin = end;
    }
    return lines;
}

// Every .glb that these tests make goes through the Khronos validator too:
// no error and no warning.
void expect_valid_glbs(const std::vector<std::pair<std::string, std::string>>& glbs) {
    if (!zem_test::validator_installed()) {
        if (zem_test::running_in_ci()) ADD_FAILURE() << "the glTF validator is missing; tools/setup installs it";
        return;
    }
    const zem_test::TempDir dir;
    std::vector<std::string> files;
    for (const auto& [name, bytes] : glbs) {
        if (bytes.empty()) continue;
        files.push_back(name + ".glb");
        dir.write(files.back(), Bytes(bytes.begin(), bytes.end()));
    }
    if (files.empty()) return;
    const std::vector<json> reports = zem_test::validate(dir, files);
    ASSERT_EQ(reports.size(), files.size());
    for (const json& report : reports) {
        EXPECT_EQ(report["numErrors"], 0) << report.dump(1);
        EXPECT_EQ(report["numWarnings"], 0) << report.dump(1);
    }
}

// ---------------------------------------------------------------------------
// The picture: the meshes through the file's camera against POV-Ray

// The 3.7 text on a background of one colour that no object has, with
// nothing else that a miss of every object shows (the sky, fog, a rainbow).
constexpr zem_test::Rgb key_colour{255, 0, 255};

std::string on_plain_background(const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string line = text.substr(at, end - at);
        const bool dropped = line.starts_with("background ") || line.starts_with("sky_sphere ") ||
                             line.starts_with("fog ") || line.starts_with("rainbow ");
        if (!dropped) {
            kept += line;
            at = end;
            continue;
        }
        // The statement runs to the brace that closes its first one.
        int depth = 0;
        bool opened = false;
        for (; at < text.size(); ++at) {
            if (text[at] == '{') {
                ++depth;
                opened = true;
            } else if (text[at] == '}' && --depth == 0 && opened) {
                ++at;
                break;
            }
        }
    }
    return kept + "background { rgb <1, 0, 1> }\n";
}

// The file's camera in POV-Ray's frame, as the rasteriser takes it: glTF's
// camera looks along its -z with +y up, and glTF's frame is POV-Ray's with z
// turned round.
struct SeenCamera {
    zem_test::Camera camera;
    double aspect = 4.0 / 3.0;
};

std::optional<SeenCamera> camera_of(const zem_test::Glb& glb) {
    for (const zem_test::PlacedNode& placed : zem_test::placed_nodes(glb)) {
        const json& node = glb.json["nodes"][placed.node];
        if (!node.contains("camera")) continue;
        const json& camera = glb.json["cameras"][node["camera"].get<std::size_t>()];
        if (camera["type"] != "perspective") return std::nullopt;
        const auto pov = [](Vec3 v) { return Vec3{v.x, v.y, -v.z}; };
        SeenCamera seen;
        seen.aspect = camera["perspective"]["aspectRatio"];
        const double yfov = camera["perspective"]["yfov"];
        seen.camera.location = pov(zem_test::apply_point(placed.world, {0, 0, 0}));
        seen.camera.look_at = seen.camera.location + pov(zem_test::apply_direction(placed.world, {0, 0, -1}));
        seen.camera.sky = pov(zem_test::apply_direction(placed.world, {0, 1, 0}));
        seen.camera.right_up_ratio = seen.aspect;
        seen.camera.angle = 2 * std::atan(std::tan(yfov / 2) * seen.aspect) * 180 / pi;
        return seen;
    }
    return std::nullopt;
}

struct Silhouettes {
    zem_test::Mask ours, povray;
    std::string errors;
};

// The meshes of the .glb through its camera, and POV-Ray's quick render of
// the 3.7 text, at 320 pixels across.
std::optional<Silhouettes> silhouettes(const std::string& glb_bytes, const std::string& pov37,
                                       std::span<const zem_test::SceneFile> files, std::string& why) {
    const zem_test::Glb glb = zem_test::parse_glb(glb_bytes);
    const std::optional<SeenCamera> seen = camera_of(glb);
    if (!seen) {
        why = "the .glb has no perspective camera";
        return std::nullopt;
    }
    const int width = 320;
    const int height = static_cast<int>(std::lround(width / seen->aspect));
    Mesh triangles = zem_test::scene_triangles(glb);
    for (Vec3& p : triangles.positions) p.z = -p.z;
    const zem_test::Placed placed{&triangles, {}};
    Silhouettes result;
    result.ours = zem_test::rasterize(seen->camera, {&placed, 1}, width, height);
    const std::optional<zem_test::Mask> rendered =
        zem_test::render_povray_mask(on_plain_background(pov37), width, height, &result.errors, key_colour, files);
    if (!rendered) {
        why = "POV-Ray failed: " + result.errors;
        return std::nullopt;
    }
    result.povray = *rendered;
    return result;
}

// A picture of two masks for a failure's message: '#' both, 'o' ours only,
// 'x' POV-Ray's only, every fourth pixel of every eighth row.
std::string sketch(const zem_test::Mask& ours, const zem_test::Mask& povray) {
    std::string picture;
    for (int y = 0; y < ours.height; y += 8) {
        for (int x = 0; x < ours.width; x += 4) {
            const std::size_t i = static_cast<std::size_t>(y) * ours.width + x;
            const bool a = ours.bits[i] != 0, b = povray.bits[i] != 0;
            picture += a && b ? '#' : a ? 'o' : b ? 'x' : '.';
        }
        picture += '\n';
    }
    return picture;
}

// The nodes whose meshes cover pixels that POV-Ray leaves empty, with how
// many, for a failure's message.
std::string nodes_outside(const std::string& glb_bytes, const zem_test::Mask& povray) {
    const zem_test::Glb glb = zem_test::parse_glb(glb_bytes);
    const std::optional<SeenCamera> seen = camera_of(glb);
    std::string list;
    for (const zem_test::PlacedNode& placed : zem_test::placed_nodes(glb)) {
        const json& node = glb.json["nodes"][placed.node];
        if (!node.contains("mesh")) continue;
        zem_test::Glb one = glb;
        one.json["scenes"] = json::array({json{{"nodes", json::array({placed.node})}}});
        one.json["nodes"][placed.node].erase("children");
        one.json["nodes"][placed.node]["matrix"] = placed.world;
        one.json["nodes"][placed.node].erase("translation");
        one.json["nodes"][placed.node].erase("rotation");
        one.json["nodes"][placed.node].erase("scale");
        one.json["scene"] = 0;
        Mesh triangles = zem_test::scene_triangles(one);
        for (Vec3& p : triangles.positions) p.z = -p.z;
        const zem_test::Placed it{&triangles, {}};
        const zem_test::Mask mask = zem_test::rasterize(seen->camera, {&it, 1}, povray.width, povray.height);
        std::size_t outside = 0;
        for (std::size_t i = 0; i < mask.bits.size(); ++i) outside += mask.bits[i] && !povray.bits[i];
        if (outside > 0) list += "  " + node.value("name", std::string("?")) + ": " + std::to_string(outside) + "\n";
    }
    return list;
}

constexpr double least_overlap = 0.98;

struct PictureCase {
    std::string name;
    Bytes bytes;
    std::vector<zem_test::SceneFile> files;
};

std::vector<PictureCase> picture_cases() {
    std::vector<PictureCase> cases;
    // The examples made only of kinds that become meshes.
    for (const char* name : {"scene", "materials"})
        cases.push_back({name, example_bytes(std::string(name) + ".zem"), {}});
    for (const zem_test::PlausibleScene& scene : zem_test::meshed_scenes()) {
        PictureCase c{scene.name, zem_test::zem_bytes(scene.description), {}};
        for (const std::string& image : scene.images) c.files.push_back({image, zem_test::tiny_image(image)});
        cases.push_back(std::move(c));
    }
    return cases;
}

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class Picture : public testing::TestWithParam<PictureCase> {};

TEST_P(Picture, MeshesCoverWhatPovRaySees) {
    REQUIRE_TOOL(zem_test::povray_available(), "povray");
    const PictureCase& c = GetParam();
    const zem::TranslationResult gltf = into_gltf(c.bytes);
    ASSERT_NE(gltf.status, 1) << gltf.messages;
    expect_valid_glbs({{c.name, gltf.scene}});
    if (gltf.status == 2) {
        // The run said that the meshes are not the whole scene (a CSG that
        // could not be computed: a difference of two solids of one surface,
        // say), and the picture cannot be held to them.
        const std::string lines = gltf_lines(gltf.messages);
        EXPECT_NE(lines.find(zem_test::gltf_warning_start), std::string::npos) << gltf.messages;
        std::printf("%s: not whole, as the run says:\n%s", c.name.c_str(), lines.c_str());
        return;
    }
    const zem::TranslationResult pov37 = zem::translate_bytes_for_pov37(c.bytes);
    ASSERT_EQ(pov37.status, 0) << pov37.messages;
    std::string why;
    const std::optional<Silhouettes> seen = silhouettes(gltf.scene, pov37.scene, c.files, why);
    ASSERT_TRUE(seen) << why;
    ASSERT_GT(seen->povray.count(), 500u) << "something of the scene is in view";
    const double overlap = zem_test::intersection_over_union(seen->ours, seen->povray);
    EXPECT_GE(overlap, least_overlap) << "ours " << seen->ours.count() << " pixels, POV-Ray's " << seen->povray.count()
                                      << "\n"
                                      << sketch(seen->ours, seen->povray) << "pixels only ours, by node:\n"
                                      << nodes_outside(gltf.scene, seen->povray);
}

INSTANTIATE_TEST_SUITE_P(GltfTarget, Picture, testing::ValuesIn(picture_cases()),
                         [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Small scenes described here

// A whole file around these objects: two textures (Red, Blue) and, unless
// `camera` is empty, that camera section's chunks.
std::string scene_of(const std::string& objects, const std::string& camera = "") {
    return R"(
define CAMERA 46  define PERSPECTIVE 176  define ORTHOGRAPHIC 171
define LIGHT_SOURCE 133  define PLANE 185  define SPHERE 239  define TORUS 267  define BOX 32
define CYLINDER 69  define CONE 55  define MERGE 151  define INTERSECTION 123  define DIFFERENCE 75
define UNION 280  define MATRIX 146  define CLIPPED_BY 50  define BOUNDED_BY 31  define MESH 152
define TRIANGLE 272  define DISC 78  define BLOB 29  define TEXT 258  define TTF 274
define NO_SHADOW 0x0001  define OPEN 0x0002  define INVERSE 0x0004
chunk FILESECTION { word 0x0100
  chunk POVRAYSECTION { word 0x0100 string "Test scene"
    chunk CAMERASECTION { )" +
           camera + R"( }
    chunk MATERIALSECTION {
      chunk SIMPLEPIGMENT { string "RedPaint" colour 0.8 0.1 0.1 0 0 }
      chunk SIMPLEPIGMENT { string "BluePaint" colour 0.1 0.2 0.9 0 0 }
      chunk SIMPLETEXTURE { string "Red" chunk PIGMENTREF { string "RedPaint" } }
      chunk SIMPLETEXTURE { string "Blue" chunk PIGMENTREF { string "BluePaint" } }
    }
    chunk OBJECTSECTION { )" +
           objects + R"( } }
  chunk MODELLERSECTION { word 0x0100 string "Tests" } })";
}

constexpr const char* front_camera = R"(chunk CAMERA { string "Front" word PERSPECTIVE
    dvector 0 2 -6  dvector 0 1 0  dvector 0 1 0  dvector 0 1 0  dvector 0 0 1  dvector 1.333333 0 0
    double 0.9 0.008 0  word 0  double 60  double 0  dvector 0 0 0 })";

zem_test::Glb glb_of(const zem::TranslationResult& run) { return zem_test::parse_glb(run.scene); }

// The glTF of a scene, which must be whole.
zem_test::Glb whole_glb(const std::string& description, double tolerance = 0.01) {
    const zem::TranslationResult run = into_gltf(zem_test::zem_bytes(description), tolerance);
    EXPECT_EQ(run.status, 0) << run.messages;
    expect_valid_glbs({{"scene", run.scene}});
    return glb_of(run);
}

// The area of the triangles of each material.
std::map<int, double> area_by_material(const Mesh& mesh) {
    std::map<int, double> areas;
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const Vec3 a = mesh.positions[mesh.indices[3 * t]], b = mesh.positions[mesh.indices[3 * t + 1]],
                   c = mesh.positions[mesh.indices[3 * t + 2]];
        areas[static_cast<int>(mesh.materials[t])] += g::length(g::cross(b - a, c - a)) / 2;
    }
    return areas;
}

// Volume and area of the whole scene's meshes against their exact values,
// within the bounds that the tolerance gives: no point of a mesh is
// farther than `error` from the surface, so the volume differs by at most
// the area times that, and the area of a surface whose radius of curvature
// is at least `radius` by at most twice its area times error / radius.
struct Measure {
    const char* name;
    std::string objects;  // the object chunks
    double volume;        // NaN for a surface that encloses none
    double area;
    double error;   // the largest distance between mesh and shape, in the scene's units
    double radius;  // the least radius of curvature (infinity: flat)
};

const double sqrt3 = std::sqrt(3.0);

std::vector<Measure> measures() {
    const double t = 0.01;  // the default tolerance, times each shape's size below
    // A prolate spheroid of semi-axes 2, 1, 1.
    const double e = std::sqrt(1 - 1.0 / 4);
    const double spheroid_area = 2 * pi * (1 + 2 / e * std::asin(e));
    return {
        {"sphere scaled into a spheroid",
         R"(chunk SPHERE { string "Egg" dvector 0 0 0 double 1 chunk MATRIX { matrix 2 0 0  0 1 0  0 0 1  0 1 0 } })",
         4.0 / 3 * pi * 2, spheroid_area, 2 * t * 2 * sqrt3, 0.5},
        {"box turned and moved",
         R"(chunk BOX { string "Crate" dvector -1 0 -0.5 dvector 1 1 0.5
              chunk MATRIX { matrix 0.866025 0 -0.5  0 1 0  0.5 0 0.866025  2.5 0 2 } })",
         2, 10, 1e-6, HUGE_VAL},
        {"cylinder", R"(chunk CYLINDER { string "Pipe" dvector 0 0 0 dvector 0 2 0 double 0.5 })", pi * 0.25 * 2,
         2 * pi * 0.5 * 2 + 2 * pi * 0.25, t * std::sqrt(2 * 1.0 + 4), 0.5},
        {"open cone, no volume",
         R"(chunk CONE { string "Funnel" dvector 0 0 0 double 1 dvector 0 1 0 double 0.5 chunk FLAGS { word OPEN } })",
         NAN, pi * 1.5 * std::sqrt(0.25 + 1), t * std::sqrt(8.0 + 1), 0.5},
        {"torus", R"(chunk TORUS { string "Ring" double 1 0.25 })", 2 * pi * pi * 1 * 0.0625, 4 * pi * pi * 0.25,
         t * std::sqrt(2 * 2.5 * 2.5 + 0.25), 0.25},
        {"difference of a box and a ball inside it",
         R"(chunk DIFFERENCE { string "Hollow" chunk GROUP {
              chunk BOX { string "Block" dvector -1 -1 -1 dvector 1 1 1 chunk TEXTUREREF { string "Red" } }
              chunk SPHERE { string "Hole" dvector 0 0 0 double 0.8 chunk TEXTUREREF { string "Blue" } } } })",
         8 - 4.0 / 3 * pi * 0.512, 24 + 4 * pi * 0.64, t * 2 * sqrt3 * 0.8, 0.8},
        {"intersection of two balls, a lens",
         R"(chunk INTERSECTION { string "Lens" chunk GROUP {
              chunk SPHERE { string "A" dvector 0 0 0 double 1 }
              chunk SPHERE { string "B" dvector 1 0 0 double 1 } } })",
         5 * pi / 12, 2 * (2 * pi * 0.5), t * 2 * sqrt3, 1},
        {"merge of two balls",
         R"(chunk MERGE { string "Peanut" chunk GROUP {
              chunk SPHERE { string "A" dvector 0 0 0 double 1 }
              chunk SPHERE { string "B" dvector 1 0 0 double 1 } } })",
         8 * pi / 3 - 5 * pi / 12, 2 * (4 * pi - 2 * pi * 0.5), t * 2 * sqrt3, 1},
        {"intersection with an inverse ball is a difference",
         R"(chunk INTERSECTION { string "Hollow" chunk GROUP {
              chunk BOX { string "Block" dvector -1 -1 -1 dvector 1 1 1 }
              chunk SPHERE { string "Hole" dvector 0 0 0 double 0.8 chunk FLAGS { word INVERSE } } } })",
         8 - 4.0 / 3 * pi * 0.512, 24 + 4 * pi * 0.64, t * 2 * sqrt3 * 0.8, 0.8},
        {"box less a half-space",
         R"(chunk DIFFERENCE { string "Step" chunk GROUP {
              chunk BOX { string "Block" dvector -1 -1 -1 dvector 1 1 1 }
              chunk PLANE { string "Below" dvector 0 1 0 double 0.5 } } })",
         2 * 2 * 0.5, 2 * 2 * 2 + 4 * (2 * 0.5), 1e-6, HUGE_VAL},
        {"ball clipped by a plane, a dome",
         R"(chunk SPHERE { string "Dome" dvector 0 0 0 double 1
              chunk CLIPPED_BY { chunk PLANE { string "Cut" dvector 0 -1 0 double 0 } } })",
         NAN, 2 * pi, t * 2 * sqrt3, 1},
        {"open cylinder in a difference: a bore without ends",
         R"(chunk DIFFERENCE { string "Bored" chunk GROUP {
              chunk BOX { string "Block" dvector -1 -1 -1 dvector 1 1 1 }
              chunk CYLINDER { string "Bore" dvector 0 -2 0 dvector 0 2 0 double 0.5 chunk FLAGS { word OPEN } } } })",
         8 - pi * 0.25 * 2, 24 - 2 * pi * 0.25 + 2 * pi * 0.5 * 2, t * std::sqrt(2.0 + 16), 0.5},
    };
}

void PrintTo(const Measure& m, std::ostream* out) { *out << m.name; }

class ShapeMeasures : public testing::TestWithParam<Measure> {};

TEST_P(ShapeMeasures, VolumeAndAreaWithinTheTolerance) {
    const Measure& m = GetParam();
    const zem_test::Glb glb = whole_glb(scene_of(m.objects));
    const Mesh mesh = zem_test::scene_triangles(glb);
    ASSERT_GT(mesh.triangle_count(), 0u);
    const double area = g::surface_area(mesh);
    if (!std::isnan(m.volume)) {
        // Closed, and facing out in glTF's right-handed frame: the mirror
        // of z and the turned windings together keep the volume positive.
        EXPECT_TRUE(g::is_closed(mesh));
        EXPECT_NEAR(g::signed_volume(mesh), m.volume, area * m.error + 1e-9);
    }
    const double area_bound = std::isinf(m.radius) ? 1e-6 * m.area : 2 * m.area * m.error / m.radius;
    EXPECT_NEAR(area, m.area, area_bound);
}

INSTANTIATE_TEST_SUITE_P(GltfTarget, ShapeMeasures, testing::ValuesIn(measures()),
                         [](const testing::TestParamInfo<Measure>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                             return name;
                         });

// The faces of a boolean keep the texture of the object they come from,
// and a finer tolerance brings a CSG's volume within 1% of the exact
// solid's, here estimated by sampling points: a box turned 30 degrees,
// less a ball, less an open cylinder (a bore: its inside is the closed
// cylinder's), cut by a plane.
TEST(GltfTarget, CsgVolumeAgainstSampledSolidAndMaterialsByFace) {
    const std::string objects = R"(chunk DIFFERENCE { string "Carved" chunk GROUP {
        chunk BOX { string "Block" dvector -1 -1 -1 dvector 1 1 1
                    chunk MATRIX { matrix 0.866025 0.5 0  -0.5 0.866025 0  0 0 1  0 0 0 }
                    chunk TEXTUREREF { string "Red" } }
        chunk SPHERE { string "Scoop" dvector 1 1 0 double 0.9 chunk TEXTUREREF { string "Blue" } }
        chunk CYLINDER { string "Bore" dvector 0 0 -2 dvector 0 0 2 double 0.3 chunk FLAGS { word OPEN } }
        chunk PLANE { string "Top" dvector 0 -1 0 double -0.6 } } })";
    const zem_test::Glb glb = whole_glb(scene_of(objects), 0.002);
    const Mesh mesh = zem_test::scene_triangles(glb);
    ASSERT_TRUE(g::is_closed(mesh));
    // In POV-Ray's frame, the points inside the box and none of the others.
    const auto inside = [](Vec3 p) {
        // The box's own frame: the point through the inverse (the
        // transpose) of the row-vector matrix, p·Mᵀ.
        const double c = 0.866025, s = 0.5;
        const Vec3 q{c * p.x + s * p.y, -s * p.x + c * p.y, p.z};
        const bool in_box = std::abs(q.x) <= 1 && std::abs(q.y) <= 1 && std::abs(q.z) <= 1;
        const bool in_ball = g::length(p - Vec3{1, 1, 0}) <= 0.9;
        const bool in_bore = p.x * p.x + p.y * p.y <= 0.09 && std::abs(p.z) <= 2;
        const bool above = p.y > 0.6;  // the plane's half-space is y >= 0.6: removed
        return in_box && !in_ball && !in_bore && !above;
    };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    const int samples = 400000;
    int hits = 0;
    for (int i = 0; i < samples; ++i) {
        const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
        hits += inside(p);
    }
    const double sampled = 27.0 * hits / samples;  // within about 0.3% (one standard error)
    EXPECT_NEAR(g::signed_volume(mesh), sampled, 0.01 * sampled);

    // The ball's faces are blue, the box's red; the bore and the plane take
    // the difference's texture, the default one, which no face here has but
    // those two.
    std::map<std::string, double> by_name;
    for (const auto& [material, area] : area_by_material(mesh))
        by_name[glb.json["materials"][static_cast<std::size_t>(material)]["name"].get<std::string>()] += area;
    EXPECT_EQ(by_name.size(), 3u) << json(by_name).dump();
    EXPECT_GT(by_name["Blue"], 0.1);
    EXPECT_GT(by_name["Red"], 5);
    EXPECT_GT(by_name["default"], 0.5);
}

// ---------------------------------------------------------------------------
// The examples through the real binary, the validator and Blender

const std::string banner = ">>Sample ZEM File reader by Marvek<<\n";
const std::string versions =
    "Zem File version: 0100\nPovray Section version: 0100\nModeller Section version: 0100\n"
    "Modeller Name: Hand-written example\n";

TEST(GltfTarget, ExamplesPassTheValidatorAndBlenderReadsThem) {
    REQUIRE_TOOL(zem_test::validator_installed(), "the glTF validator");
    REQUIRE_TOOL(zem_test::blender_installed(), "Blender");
    zem_test::TempDir dir;
    struct Example {
        std::string name;
        int status;
        std::string lines;  // after the banner and the versions
    };
    const std::vector<Example> examples = {
        {"scene", 0,
         "glTF: plane \"Ground\" is infinite: it is written as a square 3911.39 wide around the camera, which reaches "
         "the horizon within a pixel of a picture 1024 wide\n"},
        {"materials", 0,
         "glTF: plane \"Floor\" is infinite: it is written as a square 7040.5 wide around the camera, which reaches "
         "the horizon within a pixel of a picture 1024 wide\n"},
        {"shapes", 0,
         "glTF: plane \"Floor\" is infinite: it is written as a square 10667.4 wide around the camera, which reaches "
         "the horizon within a pixel of a picture 1024 wide\n"},
    };
    std::vector<std::string> files;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name);
        std::filesystem::copy_file(example_path(example.name + ".zem"), dir.file(example.name + ".zem"));
        const zem_test::CliRun run =
            zem_test::run_zem_rd(dir, {"--target=gltf", "-o", example.name + ".glb", example.name + ".zem"});
        EXPECT_EQ(run.status, example.status);
        EXPECT_TEXT(run.out, "");
        EXPECT_TEXT(run.err, banner + versions + example.lines);
        // The trace is the exact translation's, whatever the target.
        EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")),
                    zem::translate_bytes(example_bytes(example.name + ".zem")).trace);
        files.push_back(example.name + ".glb");
    }
    std::vector<std::pair<std::string, std::string>> made;
    for (const std::string& file : files) made.push_back({file, zem_test::read_file(dir.file(file))});
    expect_valid_glbs(made);

    std::string log;
    const std::vector<json> imports = zem_test::import_in_blender(dir, files, log);
    ASSERT_EQ(imports.size(), files.size()) << log;
    for (const json& imported : imports) EXPECT_FALSE(imported.contains("error")) << imported;
    const auto objects = [](const json& imported) {
        std::vector<std::string> list;
        for (const json& o : imported["objects"]) {
            list.push_back(o["name"].get<std::string>() + " " + o["type"].get<std::string>() +
                           (o["parent"].is_null() ? "" : " in " + o["parent"].get<std::string>()));
        }
        return list;
    };
    const auto names = [](const json& list) {
        std::vector<std::string> kept;
        for (const json& item : list) kept.push_back(item["name"]);
        return kept;
    };
    using Names = std::vector<std::string>;
    // Blender names objects as the nodes are named: the objects' names in
    // the file; a union is an empty holding its members.
    EXPECT_EQ(objects(imports[0]), (Names{"Ball MESH", "Crate MESH", "Ground MESH", "Main camera CAMERA", "Post EMPTY",
                                          "Ring MESH", "Shaft MESH in Post", "Sun LIGHT", "Tip MESH in Post"}));
    EXPECT_EQ(names(imports[0]["materials"]), (Names{"Floor", "Lacquer"}));
    EXPECT_EQ(objects(imports[1]),
              (Names{"Column MESH", "Cushion MESH", "Fill light LIGHT", "Floor MESH", "Key light LIGHT", "Marble MESH",
                     "Overview CAMERA", "Ring MESH", "Spire MESH", "Wall MESH"}));
    EXPECT_EQ(names(imports[1]["materials"]), (Names{"Brick_Wall", "Floor_Tiles", "Glazed_Gold", "Marble_Ball",
                                                     "Patchwork", "Spotted_Stone", "Woodwork"}));
    EXPECT_EQ(objects(imports[2]).size(), 22u);  // 18 shapes, the floor, the camera and two lights
    // Each camera's vertical field from its angle across and the ratio of
    // right to up, 4:3: 2 atan(tan(angle / 2) / (4/3)).
    const double angles[] = {60, 50, 55};
    for (std::size_t e = 0; e < imports.size(); ++e) {
        ASSERT_EQ(imports[e]["cameras"].size(), 1u);
        const json& camera = imports[e]["cameras"][0];
        EXPECT_EQ(camera["type"], "PERSP");
        EXPECT_NEAR(camera["angle_y"].get<double>(), 2 * std::atan(std::tan(angles[e] * pi / 360) / 1.333333), 1e-5);
        for (const json& mesh : imports[e]["meshes"]) EXPECT_GT(mesh["polygons"].get<int>(), 0) << mesh;
    }
}

// ---------------------------------------------------------------------------
// The scene around the meshes, read from the JSON

const json& node_named(const zem_test::Glb& glb, const std::string& name) {
    for (const json& node : glb.json["nodes"])
        if (node.value("name", "") == name) return node;
    static const json none;
    ADD_FAILURE() << "no node " << name;
    return none;
}

// The camera stands where POV-Ray puts it, in glTF's frame (z turned
// round), looking along -z of its node; a sphere's centre at (1, 2, 3) is
// at (1, 2, -3); the lights are KHR_lights_punctual: a point light, a spot
// with its radius and falloff as the cone's angles, an area light as a
// point, colours above 1 as intensity.
TEST(GltfTarget, CameraLightsAndFrame) {
    const std::string lights = R"(
        chunk LIGHT_SOURCE { string "Lamp" word 1  dvector 0 10 0  colour 2 2 1 0 0  word 0
                             double 0 0 0 1  word 0 word 0 word 0 }
        chunk LIGHT_SOURCE { string "Spot" word 2  dvector 0 5 -5  colour 1 0.9 0.8 0 0
                             dvector 0 0 0  double 10 15 25  word 0  double 0 0 0 1  word 0 word 0 word 0 }
        chunk LIGHT_SOURCE { string "Panel" word 1  dvector 3 4 -2  colour 0.5 0.5 0.5 0 0
                             word 1  dvector 2 0 0  dvector 0 0 2  word 3  word 3
                             double 0 0 0 1  word 0 word 0 word 0 }
        chunk SPHERE { string "Ball" dvector 1 2 3 double 0.5 chunk TEXTUREREF { string "Red" } })";
    const zem_test::Glb glb = whole_glb(scene_of(lights, front_camera));
    // The camera: at (0, 2, -6) looking at (0, 1, 0), 60 degrees across.
    const json& camera = node_named(glb, "Front");
    const json& projection = glb.json["cameras"][camera["camera"].get<std::size_t>()];
    EXPECT_EQ(projection["type"], "perspective");
    EXPECT_NEAR(projection["perspective"]["yfov"].get<double>(), 2 * std::atan(std::tan(pi / 6) / 1.333333), 1e-9);
    EXPECT_NEAR(projection["perspective"]["aspectRatio"].get<double>(), 1.333333, 1e-9);
    for (const zem_test::PlacedNode& placed : zem_test::placed_nodes(glb)) {
        if (glb.json["nodes"][placed.node].value("name", "") != "Front") continue;
        const Vec3 at = zem_test::apply_point(placed.world, {0, 0, 0});
        const Vec3 looking = g::normalized(zem_test::apply_direction(placed.world, {0, 0, -1}));
        const Vec3 up = g::normalized(zem_test::apply_direction(placed.world, {0, 1, 0}));
        EXPECT_NEAR(at.x, 0, 1e-9);
        EXPECT_NEAR(at.y, 2, 1e-9);
        EXPECT_NEAR(at.z, 6, 1e-9);
        const Vec3 toward = g::normalized(Vec3{0, 1, 0} - Vec3{0, 2, 6});
        EXPECT_NEAR(g::dot(looking, toward), 1, 1e-9);
        EXPECT_GT(up.y, 0.9);
    }
    // The ball, in the frame whose z is POV-Ray's turned round.
    const g::Box box = g::bounding_box(zem_test::scene_triangles(glb));
    const Vec3 centre = (box.min + box.max) / 2;
    EXPECT_NEAR(centre.x, 1, 0.01);  // within the tessellation's error
    EXPECT_NEAR(centre.y, 2, 0.01);
    EXPECT_NEAR(centre.z, -3, 0.01);

    const json& punctual = glb.json["extensions"]["KHR_lights_punctual"]["lights"];
    ASSERT_EQ(punctual.size(), 3u);
    std::map<std::string, json> by_name;
    for (const json& light : punctual) by_name[light["name"]] = light;
    // The lamp's colour (2, 2, 1) is white-yellow at twice the strength.
    EXPECT_EQ(by_name["Lamp"]["type"], "point");
    EXPECT_EQ(by_name["Lamp"]["color"], json::array({1, 1, 0.5}));
    EXPECT_EQ(by_name["Spot"]["type"], "spot");
    EXPECT_NEAR(by_name["Spot"]["spot"]["innerConeAngle"].get<double>(), 15 * pi / 180, 1e-9);
    EXPECT_NEAR(by_name["Spot"]["spot"]["outerConeAngle"].get<double>(), 25 * pi / 180, 1e-9);
    EXPECT_EQ(by_name["Panel"]["type"], "point");
    // Each light gives at the scene's middle (the ball's, as far as its mesh
    // is round) what POV-Ray's gives there: glTF's light falls with the
    // square of the distance, POV-Ray's does not. The lamp's colour 2 is
    // intensity; the panel's 0.5 is its colour.
    EXPECT_EQ(by_name["Panel"]["color"], json::array({0.5, 0.5, 0.5}));
    const auto distance_squared = [](Vec3 light) { return std::pow(g::length(light - Vec3{1, 2, 3}), 2); };
    const double lamp = by_name["Lamp"]["intensity"].get<double>() / distance_squared({0, 10, 0});
    const double panel = by_name["Panel"]["intensity"].get<double>() / distance_squared({3, 4, -2});
    EXPECT_NEAR(lamp / panel, 2, 0.01);
    // The spot shines from its place toward (0, 0, 0), in glTF's frame.
    for (const zem_test::PlacedNode& placed : zem_test::placed_nodes(glb)) {
        if (glb.json["nodes"][placed.node].value("name", "") != "Spot") continue;
        const Vec3 shines = g::normalized(zem_test::apply_direction(placed.world, {0, 0, -1}));
        EXPECT_NEAR(g::dot(shines, g::normalized(Vec3{0, -5, -5})), 1, 1e-9);
    }
}

// An orthographic camera keeps the size of its view: half of right and of
// up.
TEST(GltfTarget, OrthographicCamera) {
    const std::string camera = R"(chunk CAMERA { string "Plan" word ORTHOGRAPHIC
        dvector 0 10 0  dvector 0 0 0  dvector 0 0 1  dvector 0 6 0  dvector 0 0 1  dvector 8 0 0
        double 0.9 0.008 0  word 0  double -1  double 0  dvector 0 0 0 })";
    const zem_test::Glb glb = whole_glb(scene_of(R"(chunk SPHERE { string "Ball" dvector 0 0 0 double 1 })", camera));
    ASSERT_EQ(glb.json["cameras"].size(), 1u);
    const json& projection = glb.json["cameras"][0];
    EXPECT_EQ(projection["type"], "orthographic");
    EXPECT_NEAR(projection["orthographic"]["xmag"].get<double>(), 4, 1e-9);
    EXPECT_NEAR(projection["orthographic"]["ymag"].get<double>(), 3, 1e-9);
}

// A union is a node of its members, each with its own material; a
// declared texture is one material named after it, used by every object
// that names it.
TEST(GltfTarget, UnionKeepsItsMembersAndTheirMaterials) {
    const std::string objects = R"(chunk UNION { string "Pair" chunk GROUP {
            chunk SPHERE { string "Left" dvector -1 0 0 double 0.5 chunk TEXTUREREF { string "Red" } }
            chunk SPHERE { string "Right" dvector 1 0 0 double 0.5 chunk TEXTUREREF { string "Blue" } }
            chunk BOX { string "Middle" dvector -0.2 -0.2 -0.2 dvector 0.2 0.2 0.2 } }
          chunk GROUPMOD { chunk TEXTUREREF { string "Red" } } }
        chunk TORUS { string "Ring" double 1 0.1 chunk TEXTUREREF { string "Blue" } })";
    const zem_test::Glb glb = whole_glb(scene_of(objects));
    const json& pair = node_named(glb, "Pair");
    ASSERT_EQ(pair["children"].size(), 3u);
    const auto material_of = [&](const std::string& name) {
        const json& node = node_named(glb, name);
        const json& primitives = glb.json["meshes"][node["mesh"].get<std::size_t>()]["primitives"];
        EXPECT_EQ(primitives.size(), 1u);
        return glb.json["materials"][primitives[0]["material"].get<std::size_t>()]["name"].get<std::string>();
    };
    EXPECT_EQ(material_of("Left"), "Red");
    EXPECT_EQ(material_of("Right"), "Blue");
    EXPECT_EQ(material_of("Middle"), "Red");  // the union's texture
    EXPECT_EQ(material_of("Ring"), "Blue");
    EXPECT_EQ(glb.json["materials"].size(), 2u);
}

// glTF's colours are linear: a scene that gives its assumed gamma has its
// colours taken back to linear light by that power, as POV-Ray does; one
// that gives none is POV-Ray 3.7's linear already.
TEST(GltfTarget, ColoursOfTheScenesGammaBecomeLinear) {
    const std::string ball =
        R"(chunk SPHERE { string "Ball" dvector 0 0 0 double 1 chunk TEXTUREREF { string "Red" } })";
    std::string with_gamma = scene_of(ball);
    const std::string global = R"(chunk GLOBALSECTION {
            colour 0.25 0.18 0.14 0 0  word 1  double 2.2  word 5  word 64  double 0.003922  word 0
            colour 1 1 1 0 0  word 0  double 0.3  word 35  double 0 0.4 0.5 0.8 0.015  word 5  word 1 }
        chunk CAMERASECTION)";
    with_gamma.replace(with_gamma.find("chunk CAMERASECTION"), std::string("chunk CAMERASECTION").size(), global);
    for (const auto& [description, gamma] : {std::pair{scene_of(ball), 1.0}, std::pair{with_gamma, 2.2}}) {
        SCOPED_TRACE(gamma);
        const zem_test::Glb glb = whole_glb(description);
        const json& colour = glb.json["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"];
        EXPECT_NEAR(colour[0].get<double>(), std::pow(0.8, gamma), 1e-9);
        EXPECT_NEAR(colour[1].get<double>(), std::pow(0.1, gamma), 1e-9);
        EXPECT_NEAR(colour[3].get<double>(), 1, 1e-9);
    }
}

// ---------------------------------------------------------------------------
// The command line

// The kinds of this target at their limits, in one file through the
// binary: a blob of 65,535 components (the most a Word counts), a poly of
// order 255, a text of the longest String, and a height field whose
// picture says it is 60000 by 60000. Each ends within its bounds (the
// test's time limit holds the run), the poly and the picture with their
// lines, and the .glb is valid.
TEST(GltfTarget, KindsAtTheirLimitsEndCleanly) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-10, 10), size(0.1, 1);
    std::string description =
        "define BLOB 29  define POLY 188  define TEXT 258  define TTF 274  define HEIGHT_FIELD 113  define PNG 186\n"
        "chunk FILESECTION { word 0x0100 chunk POVRAYSECTION { word 0x0100 string \"limits\"\n"
        "chunk OBJECTSECTION {\n"
        "chunk BLOB { string \"Swarm\" double 0.5 word 0 chunk BLOBCOMPONENT {\n";
    for (int i = 0; i < 65535; ++i) {
        description += "chunk BLOBSPHERE { string \"\" dvector " + zem_test::pov_number(place(random)) + " " +
                       zem_test::pov_number(place(random)) + " " + zem_test::pov_number(place(random)) + " double " +
                       zem_test::pov_number(size(random)) + " 1 }\n";
    }
    description += "} }\nchunk POLY { string \"Absurd\" word 255";
    for (int i = 0; i < 20; ++i) description += " double 1";
    description += " }\nchunk TEXT { string \"Long\" word TTF string \"timrom.ttf\" string \"" + std::string(255, 'W') +
                   "\" double 0.25 dvector 0 0 0 }\n"
                   "chunk HEIGHT_FIELD { string \"Huge\" word PNG string \"huge.png\" double 0 }\n"
                   "} }\nchunk MODELLERSECTION { word 0x0100 string \"x\" } }\n";
    zem_test::TempDir dir;
    dir.write("limits.zem", zem_test::zem_bytes(description));
    // A PNG's header that claims 60000 by 60000 pixels, its CRC right.
    const Bytes huge = {0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n', 0,    0,   0,   13,   'I',  'H',  'D',
                        'R',  0,    0,    0xEA, 0x60, 0,    0,    0xEA, 0x60, 8,   0,   0,    0,    0,    0xA5,
                        0xB9, 0x2A, 0x9E, 0,    0,    0,    0,    'I',  'E',  'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    dir.write("huge.png", huge);
    const zem_test::CliRun run =
        zem_test::run_zem_rd(dir, {"--target=gltf", "--no-log", "-o", "limits.glb", "limits.zem"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("!! glTF: poly \"Absurd\" has order 255, where POV-Ray takes 2 to 35: it is left out\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("!! glTF: height_field \"Huge\" was not made: its picture \"huge.png\" was not read "
                           "(60000 by 60000 pixels, more than are read): it is left out\n"),
              std::string::npos)
        << run.err;
    const std::string glb = zem_test::read_file(dir.file("limits.glb"));
    const zem_test::Glb parsed = zem_test::parse_glb(glb);
    std::vector<std::string> names;
    for (const json& node : parsed.json["nodes"]) names.push_back(node.value("name", ""));
    EXPECT_NE(std::find(names.begin(), names.end(), "Swarm"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Long"), names.end());
    expect_valid_glbs({{"limits", glb}});
}

TEST(GltfTarget, CommandLine) {
    zem_test::TempDir dir;
    dir.write("scene.zem", example_bytes("scene.zem"));
    const zem_test::CliRun to_file =
        zem_test::run_zem_rd(dir, {"--target=gltf", "--no-log", "-o", "a.glb", "scene.zem"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const std::string glb = zem_test::read_file(dir.file("a.glb"));
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    // A pipe takes the same bytes; a terminal gets a message and nothing.
    const zem_test::CliRun piped =
        zem_test::run_in(dir, std::string(ZEM_RD_PATH) + " --target=gltf --no-log scene.zem | cat > b.glb");
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(zem_test::read_file(dir.file("b.glb")) == glb);
    if (std::system("command -v script >/dev/null 2>&1") == 0) {
        const zem_test::CliRun terminal =
            zem_test::run_in(dir, "script -qec '" + std::string(ZEM_RD_PATH) +
                                      " --target=gltf --no-log scene.zem; echo status $?' /dev/null");
        EXPECT_NE(terminal.out.find("glTF is binary: use -o FILE"), std::string::npos) << terminal.out;
        EXPECT_NE(terminal.out.find("status 1"), std::string::npos) << terminal.out;
        EXPECT_EQ(terminal.out.find("glTF\x02"), std::string::npos);
    }
    // Standard input makes the same file (the example reads no pictures).
    const zem_test::CliRun streamed =
        zem_test::run_in(dir, std::string(ZEM_RD_PATH) + " --target=gltf --no-log -o c.glb - < scene.zem");
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_TRUE(zem_test::read_file(dir.file("c.glb")) == glb);
    // --salvage makes a file cut short into what is whole of it, status 2.
    Bytes cut = example_bytes("scene.zem");
    cut.resize(cut.size() * 3 / 4);
    dir.write("cut.zem", cut);
    const zem_test::CliRun salvaged =
        zem_test::run_zem_rd(dir, {"--target=gltf", "--salvage", "-o", "cut.glb", "cut.zem"});
    EXPECT_EQ(salvaged.status, 2) << salvaged.err;
    EXPECT_NE(salvaged.err.find("!! Salvage: "), std::string::npos) << salvaged.err;
    const zem_test::Glb part = zem_test::parse_glb(zem_test::read_file(dir.file("cut.glb")));
    EXPECT_GT(part.json["nodes"].size(), 0u);
    // A batch writes NAME.glb beside NAME.log, and counts a file with
    // objects left out apart (the every-kind scene's height field names a
    // picture that is not there).
    dir.write("shapes.zem", example_bytes("shapes.zem"));
    dir.write("kinds.zem", zem_test::zem_bytes(zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt")));
    const zem_test::CliRun batch =
        zem_test::run_zem_rd(dir, {"--target=gltf", "--out-dir=out", "scene.zem", "shapes.zem", "kinds.zem"});
    EXPECT_EQ(batch.status, 2);
    EXPECT_TRUE(batch.err.ends_with("3 files translated (1 with objects left out), 0 failed\n")) << batch.err;
    EXPECT_TRUE(zem_test::read_file(dir.file("out/scene.glb")) == glb);
    EXPECT_TRUE(dir.exists("out/scene.log") && dir.exists("out/shapes.glb") && dir.exists("out/shapes.log") &&
                dir.exists("out/kinds.glb"));
    // --tolerance: a finer one makes more triangles; a value out of its
    // range is a usage error.
    const zem_test::CliRun fine =
        zem_test::run_zem_rd(dir, {"--target=gltf", "--tolerance=0.001", "--no-log", "-o", "fine.glb", "scene.zem"});
    EXPECT_EQ(fine.status, 0);
    EXPECT_GT(zem_test::read_file(dir.file("fine.glb")).size(), 4 * glb.size());
    expect_valid_glbs({{"a", glb},
                       {"cut", zem_test::read_file(dir.file("cut.glb"))},
                       {"fine", zem_test::read_file(dir.file("fine.glb"))},
                       {"shapes", zem_test::read_file(dir.file("out/shapes.glb"))}});
    for (const char* bad : {"0", "-1", "2", "nan", "x"}) {
        const zem_test::CliRun refused = zem_test::run_zem_rd(dir, {"--tolerance", bad, "scene.zem"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.starts_with(banner + "Option --tolerance takes a number above 0 and at most 1, not " +
                                            bad + "\n"))
            << refused.err;
    }
}

// ---------------------------------------------------------------------------
// Hostile input

// Shapes that are no shapes, counts that would flood the output, and
// transforms that crush or blow up space: each run ends by itself with
// status 0, 1 (at the output's budget) or 2 (a line saying what is left
// out), a .glb the validator takes or none, and its trace and messages
// those of the exact run but for the glTF lines.
TEST(GltfTarget, HostileGeometryEndsCleanly) {
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "chunk SPHERE { string \"B\" dvector " + std::to_string(i % 50) + " 0 " + std::to_string(i / 50) +
                " double 0.4 }\n";
    std::string merged = "chunk MERGE { string \"Foam\" chunk GROUP {";
    for (int i = 0; i < 60; ++i)
        merged += " chunk SPHERE { string \"S\" dvector " + std::to_string(i * 0.05) + " 0 0 double 1 }";
    merged += " } }";
    std::string nested = R"(chunk SPHERE { string "Core" dvector 0 0 0 double 1 })";
    for (int i = 0; i < 40; ++i)
        nested =
            "chunk DIFFERENCE { string \"D\" chunk GROUP { chunk BOX { string \"B\" dvector -2 -2 -2 dvector 2 2 2 } " +
            nested + " } }";
    struct Case {
        const char* name;
        std::string objects;
        double tolerance;
    };
    const std::vector<Case> cases = {
        // A prism's outline of points 1e300 away, whose crossings the
        // triangulation of its ends made in doubles (found by the fuzzer).
        {"absurd radii", R"(chunk SPHERE { string "Huge" dvector 0 0 0 double 1e300 }
                            chunk SPHERE { string "Tiny" dvector 0 0 0 double 1e-300 }
                            chunk TORUS { string "Wide" double 1e200 1e-200 }
                            chunk CYLINDER { string "Long" dvector 0 0 0 dvector 0 1e308 0 double 1 }
                            chunk 194 { bytes
                                        05 48 6F 75 73 65 00 00 00 00 00 00 00 00 00 00 00 00 36 36 36 36 36 F3 36 06 3F 00 9A 99 99 99
                                        99 99 E9 BF 9A 99 99 99 99 99 E9 BF 9A 99 99 99 99 99 E9 3F 9A 99 99 99 99 99 E9 BF 9A 99 99 99
                                        99 99 E9 3F 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 00 00 9A 99 99 99 99 99 F1 3F 9A 99 99 99
                                        99 99 E9 BF 00 00 00 00 00 00 E0 3F 9A 99 99 99 99 99 E9 BF 9A 99 99 99 99 99 E9 BF 92 00 66 00
                                        00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
                                        00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
                                        00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 08 C0 00 00 00 00 00 00 00 00 00 00 00 00 00 00
                                        0C 40 01 40 10 00 00 00 09 43 6F 72 61 6C 5F 54 65 78 })",
         0.01},
        {"not a number", R"(chunk SPHERE { string "N" dvector nan 0 0 double 1 }
                            chunk BOX { string "I" dvector -inf 0 0 dvector 1 1 1 }
                            chunk CONE { string "C" dvector 0 0 0 double nan dvector 0 1 0 double 0 }
                            chunk PLANE { string "P" dvector nan 1 0 double 0 })",
         0.01},
        {"degenerate transforms", R"(chunk SPHERE { string "Flat" dvector 0 0 0 double 1
                                       chunk MATRIX { matrix 1 0 0  0 0 0  0 0 1  0 0 0 } }
                                     chunk BOX { string "Gone" dvector 0 0 0 dvector 1 1 1
                                       chunk MATRIX { matrix 0 0 0  0 0 0  0 0 0  0 0 0 } }
                                     chunk TORUS { string "Far" double 1 0.5
                                       chunk MATRIX { matrix 1e300 0 0  0 1e300 0  0 0 1e300  1e300 0 0 } }
                                     chunk DIFFERENCE { string "Crushed" chunk GROUP {
                                       chunk BOX { string "B" dvector -1 -1 -1 dvector 1 1 1 }
                                       chunk SPHERE { string "S" dvector 0 0 0 double 0.5
                                         chunk MATRIX { matrix 0 0 0  0 0 0  0 0 0  0 0 0 } } } }
                                     chunk PLANE { string "Lost" dvector 0 1 0 double 0
                                       chunk MATRIX { matrix nan 0 0  0 1 0  0 0 1  0 0 0 } })",
         0.01},
        {"a count bomb of spheres at the finest tolerance", many, 1e-9},
        {"a merge of sixty overlapping balls", merged, 0.01},
        {"forty nested differences", nested, 0.01},
    };
    std::vector<std::pair<std::string, std::string>> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = zem_test::zem_bytes(scene_of(c.objects, front_camera));
        const zem::TranslationResult gltf = into_gltf(bytes, c.tolerance);
        const std::uint64_t budget = zem::output_budget_for(bytes.size());
        EXPECT_EQ(zem_test::gltf_fault(budget, budget, zem::translate_bytes(bytes), gltf), "");
        EXPECT_LE(gltf.scene.size(), budget);
        std::printf("%s: status %d, %zu bytes\n%s", c.name, gltf.status, gltf.scene.size(),
                    gltf_lines(gltf.messages).c_str());
        if (gltf.status == 1) {
            EXPECT_TRUE(gltf.messages.ends_with(zem_test::limit_message)) << gltf.messages;
        }
        made.push_back({"case" + std::to_string(made.size()), gltf.scene});
    }
    expect_valid_glbs(made);
}

}  // namespace
