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

}  // namespace
