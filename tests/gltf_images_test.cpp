// Image maps in glTF: the picture of an image map pigment as its material's
// base colour texture, embedded once as PNG, with the texture coordinates
// of POV-Ray's mappings on the meshes that show it; and picture names that
// a hostile file may hold, each refused with a note and a valid file. The
// real binary translates small scenes in a folder of their own; the files
// are read back, checked by the Khronos validator, imported by Blender and
// seen as a viewer would beside POV-Ray 3.7's render of the same scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "gltf/glb.h"
#include "support/cli.h"
#include "support/glb.h"
#include "support/plausible_scenes.h"
#include "support/zem_text.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {

using nlohmann::json;
using zem::geometry::Vec3;
using zem_test::Glb;

constexpr double pi = std::numbers::pi;

#define REQUIRE_TOOL(installed, what, install)                                                   \
    if (!(installed)) {                                                                          \
        if (zem_test::running_in_ci()) FAIL() << what << " is missing; tools/setup installs it"; \
        GTEST_SKIP() << what << " is missing (" << install << ")";                               \
    }

// Image types by their keyword's number, as the file holds them.
constexpr int gif = 106, iff = 119, pgm = 177, png = 186, ppm = 192, sys = 251, tga = 261;

// A scene of these objects and these material declarations.
std::string scene(const std::string& objects, const std::string& materials) {
    return R"(
        define BOX 32  define SPHERE 239  define CYLINDER 69  define TORUS 267  define DIFFERENCE 75
        define MESH 152  define TRIANGLE 272  define MATRIX 146
        chunk FILESECTION { word 0x0100
            chunk POVRAYSECTION { word 0x0200 string "images"
                chunk OBJECTSECTION { )" +
           objects + R"( }
                chunk MATERIALSECTION { )" +
           materials + R"( } } })";
}

// A bitmap pigment P<name> of the picture and a texture <name> of it, its
// reference to the pigment holding `pigment_matrix` (twelve numbers) if any.
std::string image_texture(const std::string& name, int type, const std::string& file, bool once, int interpolate,
                          int map_type, const std::string& pigment_matrix = "") {
    std::string file_text;
    for (const char c : file) {
        if (c == '\\' || c == '"') file_text += '\\';
        file_text += c;
    }
    return "chunk BITMAPPIGMENT { string \"P" + name + "\" word 0 word " + std::to_string(type) + " string \"" +
           file_text + "\" word " + (once ? "1" : "0") + " word " + std::to_string(interpolate) + " word " +
           std::to_string(map_type) + " }\n" + "chunk SIMPLETEXTURE { string \"" + name +
           "\" chunk PIGMENTREF { string \"P" + name + "\"" +
           (pigment_matrix.empty() ? "" : " chunk MATRIX { matrix " + pigment_matrix + " }") + " } }\n";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Translated {
    zem_test::CliRun run;
    Glb glb;
};

// Translates the scene as NAME.zem of the folder into NAME.glb.
Translated translate(const zem_test::TempDir& dir, const std::string& name, const std::string& description) {
    dir.write(name + ".zem", zem_test::zem_bytes(description));
    Translated t;
    t.run = zem_test::run_zem_rd(dir, {"--no-log", "--target=gltf", "-o", name + ".glb", name + ".zem"});
    if (t.run.status == 0) t.glb = zem_test::parse_glb(read_file(dir.file(name + ".glb")));
    return t;
}

// The small pictures of support/plausible_scenes: 8 by 8, red across and
// green down, blue 128; the GIF's 128 greys of a palette by x + y; the
// PGM's grey the mean of red and green.
constexpr unsigned side = 8;
std::array<int, 3> source_pixel(int type, unsigned x, unsigned y) {
    const int red = static_cast<int>(x * 255 / (side - 1)), green = static_cast<int>(y * 255 / (side - 1));
    if (type == gif) {
        const int i = static_cast<int>((x + y) * 127 / (2 * (side - 1)));
        return {2 * i, 255 - 2 * i, 96};
    }
    if (type == pgm) return {(red + green) / 2, (red + green) / 2, (red + green) / 2};
    return {red, green, 128};
}

const char* extension_of(int type) {
    switch (type) {
    case gif: return "gif";
    case pgm: return "pgm";
    case ppm: return "ppm";
    case tga: return "tga";
    default: return "png";
    }
}

// Every point of the first mesh's textured primitive: its place in the
// mesh's frame as POV-Ray's (z back to POV-Ray's direction) and its
// texture coordinate; and its triangles, as indices.
struct MeshPoints {
    std::vector<Vec3> points;
    std::vector<std::array<double, 2>> uvs;
    std::vector<std::uint32_t> indices;
};
MeshPoints textured_points(const Glb& glb, std::size_t mesh = 0) {
    MeshPoints out;
    for (const json& primitive : glb.json.at("meshes").at(mesh).at("primitives")) {
        if (!primitive.at("attributes").contains("TEXCOORD_0")) continue;
        const std::vector<double> p = zem_test::accessor_values(glb, primitive["attributes"]["POSITION"]);
        const std::vector<double> t = zem_test::accessor_values(glb, primitive["attributes"]["TEXCOORD_0"]);
        const std::vector<double> i = zem_test::accessor_values(glb, primitive["indices"]);
        for (std::size_t k = 0; k + 2 < p.size(); k += 3) out.points.push_back({p[k], p[k + 1], -p[k + 2]});
        for (std::size_t k = 0; k + 1 < t.size(); k += 2) out.uvs.push_back({t[k], t[k + 1]});
        for (const double index : i) out.indices.push_back(static_cast<std::uint32_t>(index));
    }
    return out;
}

// Where POV-Ray 3.7 shows point p of the pigment's frame on the picture,
// x across and y up, as renders of it show: longitudes from +x toward +z,
// the torus map's ring of radius 1 from its side toward the axis.
std::array<double, 2> pov_point(int map_type, Vec3 p) {
    const auto turn = [](double angle) { return angle / (2 * pi) - std::floor(angle / (2 * pi)); };
    const double longitude = turn(std::atan2(p.z, p.x));
    switch (map_type) {
    case 1: return {longitude, 0.5 + std::asin(p.y / zem::geometry::length(p)) / pi};
    case 2: return {longitude, p.y};
    case 5: return {longitude, turn(std::atan2(p.y, std::hypot(p.x, p.z) - 1) + pi)};
    default: return {p.x, p.y};
    }
}

// Whether a and b are the same coordinate, or the same up to whole turns
// where the coordinate wraps.
bool same_coordinate(double a, double b, bool wraps) {
    const double d = a - b;
    return std::abs(wraps ? d - std::round(d) : d) < 2e-5;
}

// Checks that every point's texture coordinate is what POV-Ray's mapping
// gives at its place, through `to_pigment` from the mesh's frame, and that
// no triangle spans a seam backward.
void expect_mapped(const MeshPoints& mesh, int map_type, const std::function<Vec3(Vec3)>& to_pigment) {
    ASSERT_FALSE(mesh.points.empty());
    ASSERT_EQ(mesh.points.size(), mesh.uvs.size());
    const bool wraps_u = map_type != 0, wraps_v = map_type == 5;
    int wrong = 0;
    for (std::size_t i = 0; i < mesh.points.size() && wrong < 5; ++i) {
        const Vec3 p = to_pigment(mesh.points[i]);
        const std::array<double, 2> pov = pov_point(map_type, p);
        const bool on_axis = std::hypot(p.x, p.z) < 1e-6;
        const bool right = (on_axis && map_type != 0 ? true : same_coordinate(mesh.uvs[i][0], pov[0], wraps_u)) &&
                           same_coordinate(mesh.uvs[i][1], 1 - pov[1], wraps_v);
        if (!right) {
            ++wrong;
            ADD_FAILURE() << "point (" << p.x << ", " << p.y << ", " << p.z << ") has (" << mesh.uvs[i][0] << ", "
                          << mesh.uvs[i][1] << "), not (" << pov[0] << ", " << 1 - pov[1] << ") up to the wrap";
        }
    }
    if (!wraps_u) return;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        double low = 10, high = -10;
        for (int k = 0; k < 3; ++k) {
            low = std::min(low, mesh.uvs[mesh.indices[t + k]][0]);
            high = std::max(high, mesh.uvs[mesh.indices[t + k]][0]);
        }
        EXPECT_LE(high - low, 0.5) << "triangle " << t / 3 << " spans the seam backward";
    }
}

// ---------------------------------------------------------------------------
// Each readable type under each mapping

struct MapCase {
    const char* name;
    int type;
    int map_type;
    bool once;
    int interpolate;
    const char* object;  // the object, showing texture "T"
    // The sampler that glTF gets: filters, and wraps along u and v.
    int filter;
    int wrap_s, wrap_t;
};

void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

constexpr int nearest = 9728, linear = 9729, repeat = 10497, clamp = 33071;

const MapCase map_cases[] = {
    {"png_planar_box", png, 0, false, 0,
     "chunk BOX { string \"Crate\" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string \"T\" } }", nearest, repeat,
     repeat},
    {"gif_planar_once", gif, 0, true, 2,
     "chunk BOX { string \"Crate\" dvector -1 -1 -1 dvector 2 2 2 chunk TEXTUREREF { string \"T\" } }", linear, clamp,
     clamp},
    {"tga_spherical", tga, 1, false, 4,
     "chunk SPHERE { string \"Globe\" dvector 0 0 0 double 1 chunk TEXTUREREF { string \"T\" } }", linear, repeat,
     repeat},
    {"ppm_cylindrical", ppm, 2, false, 3,
     "chunk CYLINDER { string \"Can\" dvector 0 -1 0 dvector 0 1.5 0 double 1 chunk TEXTUREREF { string \"T\" } }",
     linear, repeat, repeat},
    {"pgm_cylindrical_once", pgm, 2, true, 1,
     "chunk CYLINDER { string \"Can\" dvector 0 0 0 dvector 0 1 0 double 0.5 chunk TEXTUREREF { string \"T\" } }",
     nearest, repeat, clamp},
    {"png_torus", png, 5, false, 2,
     "chunk TORUS { string \"Ring\" double 1 double 0.3 chunk TEXTUREREF { string \"T\" } }", linear, repeat, repeat},
    {"gif_spherical_box", gif, 1, true, 0,
     "chunk BOX { string \"Crate\" dvector -1 -1 -1 dvector 1 1 1 chunk TEXTUREREF { string \"T\" } }", nearest, repeat,
     repeat},
};

class ImageMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(ImageMaps, PictureIsEmbeddedAndLaidWherePovRayPutsIt) {
    const MapCase& c = GetParam();
    zem_test::TempDir dir;
    const std::string file = std::string("pic.") + extension_of(c.type);
    dir.write(file, zem_test::tiny_image(file));
    const Translated t =
        translate(dir, c.name, scene(c.object, image_texture("T", c.type, file, c.once, c.interpolate, c.map_type)));
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    EXPECT_EQ(t.run.err.find("glTF:"), std::string::npos) << t.run.err;
    const json& j = t.glb.json;
    ASSERT_EQ(j["images"].size(), 1u) << j.dump(1);
    EXPECT_EQ(j["images"][0]["mimeType"], "image/png");
    EXPECT_EQ(j["images"][0]["name"], file);

    // The embedded PNG holds the source's pixels; a PNG source is embedded
    // as it is.
    const std::string bytes = zem_test::image_bytes(t.glb, 0);
    if (c.type == png) {
        EXPECT_EQ(bytes, read_file(dir.file(file)));
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    ASSERT_EQ(width, static_cast<int>(side));
    ASSERT_EQ(height, static_cast<int>(side));
    EXPECT_EQ(channels, c.type == pgm ? 1 : 3) << "an alpha that says nothing is left out";
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            const std::array<int, 3> expected = source_pixel(c.type, x, y);
            const stbi_uc* p = pixels + 3 * (y * side + x);
            EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), expected) << "pixel " << x << ", " << y;
        }
    }
    stbi_image_free(pixels);

    // The material's texture, its sampler, the white that multiplies it.
    ASSERT_EQ(j["materials"].size(), 1u);
    const json& pbr = j["materials"][0]["pbrMetallicRoughness"];
    EXPECT_EQ(pbr["baseColorFactor"], json::array({1, 1, 1, 1}));
    ASSERT_TRUE(pbr.contains("baseColorTexture")) << pbr;
    EXPECT_EQ(pbr["baseColorTexture"]["texCoord"], 0);
    const json& texture = j["textures"].at(pbr["baseColorTexture"]["index"].get<std::size_t>());
    EXPECT_EQ(texture["source"], 0);
    const json& sampler = j["samplers"].at(texture["sampler"].get<std::size_t>());
    EXPECT_EQ(sampler["magFilter"], c.filter);
    EXPECT_EQ(sampler["wrapS"], c.wrap_s);
    EXPECT_EQ(sampler["wrapT"], c.wrap_t);

    expect_mapped(textured_points(t.glb), c.map_type, [](Vec3 p) { return p; });
}

INSTANTIATE_TEST_SUITE_P(TypesAndMappings, ImageMaps, ::testing::ValuesIn(map_cases),
                         [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// The corners of a unit box under the planar map: the picture's bottom
// left corner at the origin, its top right at (1, 1), glTF's v down it.
TEST(ImageMapping, PlanarMapPutsThePictureOnTheUnitSquare) {
    zem_test::TempDir dir;
    dir.write("pic.png", zem_test::tiny_image("pic.png"));
    const Translated t =
        translate(dir, "box",
                  scene("chunk BOX { string \"Crate\" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string \"T\" } }",
                        image_texture("T", png, "pic.png", false, 0, 0)));
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    const MeshPoints mesh = textured_points(t.glb);
    std::map<std::array<int, 3>, std::vector<std::array<double, 2>>> at_corner;
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        const Vec3 p = mesh.points[i];
        at_corner[{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)),
                   static_cast<int>(std::lround(p.z))}]
            .push_back(mesh.uvs[i]);
    }
    ASSERT_EQ(at_corner.size(), 8u);
    for (const auto& [corner, uvs] : at_corner) {
        for (const auto& uv : uvs) {
            EXPECT_EQ(uv[0], corner[0]) << "u at " << corner[0] << corner[1] << corner[2];
            EXPECT_EQ(uv[1], 1 - corner[1]) << "v at " << corner[0] << corner[1] << corner[2];
        }
    }
}

// The frame the picture lies in: the pigment reference's matrices (scale
// 0.5), then the texture reference's (moved by 0.5 along x), put on after
// the object's matrices that come before the texture (moved by 3, which
// moves the shape alone) and moved with it by those after (scaled by 2).
TEST(ImageMapping, PictureFollowsTheTransformsAsPovRayAppliesThem) {
    zem_test::TempDir dir;
    dir.write("pic.png", zem_test::tiny_image("pic.png"));
    const std::string object = R"(chunk BOX { string "Crate" dvector 0 0 0 dvector 1 1 1
        chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  3 0 0 }
        chunk TEXTUREREF { string "T" chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0.5 0 0 } }
        chunk MATRIX { matrix 2 0 0  0 2 0  0 0 2  0 0 0 } })";
    const Translated t = translate(
        dir, "moved", scene(object, image_texture("T", png, "pic.png", false, 0, 0, "0.5 0 0 0 0.5 0 0 0 0.5 0 0 0")));
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    // In the box's own frame: back out of the pigment's scale, the
    // texture's move, the shape's own move.
    expect_mapped(textured_points(t.glb), 0, [](Vec3 p) { return (p + Vec3{3, 0, 0} - Vec3{0.5, 0, 0}) * 2; });
    // A member of a union shows its parent's texture as it lies on the
    // parent: the member's own matrices move the shape alone.
    const std::string members = R"(chunk UNION { string "Pair"
        chunk GROUP {
            chunk SPHERE { string "Left" dvector 0 0 0 double 0.5 chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  -2 0 0 } }
        }
        chunk GROUPMOD { chunk TEXTUREREF { string "T" } } })";
    const Translated u = translate(
        dir, "member", scene("define UNION 280\n" + members, image_texture("T", png, "pic.png", false, 0, 1)));
    ASSERT_EQ(u.run.status, 0) << u.run.err;
    expect_mapped(textured_points(u.glb), 1, [](Vec3 p) { return p + Vec3{-2, 0, 0}; });
}

// A CSG result's coordinates come from its positions; a mesh's triangles
// show the mesh's texture.
TEST(ImageMapping, CsgResultsAndMeshesAreMappedByPosition) {
    zem_test::TempDir dir;
    dir.write("pic.png", zem_test::tiny_image("pic.png"));
    const std::string carved = R"(chunk DIFFERENCE { string "Carved"
        chunk GROUP {
            chunk BOX { string "Block" dvector 0.25 0.25 0.25 dvector 1.25 1.25 1.25 }
            chunk SPHERE { string "Bite" dvector 0 0 0 double 0.5 chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  1.25 1.25 0.25 } }
        }
        chunk GROUPMOD { chunk TEXTUREREF { string "T" } } })";
    const Translated csg = translate(dir, "csg", scene(carved, image_texture("T", png, "pic.png", false, 0, 1)));
    ASSERT_EQ(csg.run.status, 0) << csg.run.err;
    expect_mapped(textured_points(csg.glb), 1, [](Vec3 p) { return p; });

    const std::string tent = R"(chunk MESH { string "Tent"
        chunk MESHDATA { word 2
            chunk TRIANGLE { string "Left" dvector -1 0 0  dvector 0 1 0  dvector 0 0 1 }
            chunk TRIANGLE { string "Right" dvector 1 0 0  dvector 0 1 0  dvector 0 0 1 } }
        chunk MESHMOD { chunk TEXTUREREF { string "T" } } })";
    const Translated mesh = translate(dir, "mesh", scene(tent, image_texture("T", png, "pic.png", false, 0, 0)));
    ASSERT_EQ(mesh.run.status, 0) << mesh.run.err;
    const MeshPoints points = textured_points(mesh.glb);
    EXPECT_EQ(points.indices.size(), 6u);
    expect_mapped(points, 0, [](Vec3 p) { return p; });
}

// A PNG that decodes but that a viewer's decoder would refuse (stb_image
// checks no CRC; libpng does) is written anew from its pixels.
TEST(ImageMapping, PngOfAWrongCrcIsWrittenAnew) {
    zem_test::TempDir dir;
    std::vector<std::uint8_t> bytes = zem_test::tiny_image("pic.png");
    bytes[29] ^= 1;  // the header chunk's CRC
    dir.write("pic.png", bytes);
    const Translated t =
        translate(dir, "crc",
                  scene("chunk BOX { string \"Crate\" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string \"T\" } }",
                        image_texture("T", png, "pic.png", false, 0, 0)));
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    const std::string embedded = zem_test::image_bytes(t.glb, 0);
    EXPECT_NE(embedded, std::string(bytes.begin(), bytes.end()));
    // The CRC of the header chunk, after the signature, its length, its
    // type and its 13 bytes.
    std::uint32_t header_crc = 0;
    for (std::size_t k = 29; k < 33; ++k) header_crc = header_crc << 8 | static_cast<unsigned char>(embedded[k]);
    EXPECT_EQ(header_crc, 0x4B6D29DCu) << "the CRC of an IHDR of 8 by 8, 8-bit RGB";
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(embedded.data()),
                                            static_cast<int>(embedded.size()), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            const stbi_uc* p = pixels + 3 * (y * side + x);
            EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), source_pixel(png, x, y));
        }
    stbi_image_free(pixels);
}

// Two textures of one picture: one image, a texture of each sampler; an
// object of a texture without a picture writes no texture coordinates.
TEST(ImageMapping, EachPictureIsEmbeddedOnce) {
    zem_test::TempDir dir;
    dir.write("pic.png", zem_test::tiny_image("pic.png"));
    const std::string objects = R"(
        chunk BOX { string "A" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string "Sharp" } }
        chunk BOX { string "B" dvector 2 0 0 dvector 3 1 1 chunk TEXTUREREF { string "Smooth" } }
        chunk BOX { string "C" dvector 4 0 0 dvector 5 1 1 chunk TEXTUREREF { string "Again" } }
        chunk BOX { string "D" dvector 6 0 0 dvector 7 1 1 chunk TEXTUREREF { string "Plain" } })";
    const std::string materials = image_texture("Sharp", png, "pic.png", false, 0, 0) +
                                  image_texture("Smooth", png, "./pic.png", false, 2, 0) +
                                  image_texture("Again", png, "pic.png", false, 0, 0) +
                                  R"(chunk SIMPLEPIGMENT { string "Red" colour 1 0 0 0 0 }
                                     chunk SIMPLETEXTURE { string "Plain" chunk PIGMENTREF { string "Red" } })";
    const Translated t = translate(dir, "shared", scene(objects, materials));
    ASSERT_EQ(t.run.status, 0) << t.run.err;
    const json& j = t.glb.json;
    EXPECT_EQ(j["images"].size(), 1u);
    EXPECT_EQ(j["samplers"].size(), 2u);
    EXPECT_EQ(j["textures"].size(), 2u);
    ASSERT_EQ(j["materials"].size(), 4u);
    EXPECT_EQ(j["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"],
              j["materials"][2]["pbrMetallicRoughness"]["baseColorTexture"]);
    EXPECT_FALSE(j["materials"][3]["pbrMetallicRoughness"].contains("baseColorTexture"));
    ASSERT_EQ(j["meshes"].size(), 4u);
    EXPECT_FALSE(j["meshes"][3]["primitives"][0]["attributes"].contains("TEXCOORD_0"));
    std::size_t vec2 = 0;
    for (const json& accessor : j["accessors"]) vec2 += accessor["type"] == "VEC2";
    EXPECT_EQ(vec2, 3u);
}

// ---------------------------------------------------------------------------
// Names and files that are not read

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RefusedCase {
    const char* name;
    const char* file;  // as the scene names it; empty: the outside picture's whole path
    int type;
    const char* reason;  // within the note's parentheses
    // Makes what the name reaches in the scene's folder.
    std::function<void(const std::string& folder)> make = [](const std::string&) {};
};

const std::vector<RefusedCase>& refused_cases() {
    static const std::vector<RefusedCase> cases = {
        {"missing", "nowhere.png", png, "no such file"},
        {"absolute", "", png, "an absolute name"},
        {"drive", "C:\\MAPS\\pic.png", png, "an absolute name"},
        {"parent", "../outside.png", png, "a name that leaves the input's folder by \"..\""},
        {"parent_backslash", "maps\\..\\..\\outside.png", png, "a name that leaves the input's folder by \"..\""},
        {"symlink_out", "link.png", png, "\"link.png\" is a symbolic link, which is not followed",
         [](const std::string& folder) { std::filesystem::create_symlink("../outside.png", folder + "/link.png"); }},
        {"symlink_in", "same.png", png, "\"same.png\" is a symbolic link, which is not followed",
         [](const std::string& folder) {
             write_bytes(folder + "/pic.png", zem_test::tiny_image("pic.png"));
             std::filesystem::create_symlink("pic.png", folder + "/same.png");
         }},
        {"symlink_folder", "maps/outside.png", png, "\"maps\" is a symbolic link, which is not followed",
         [](const std::string& folder) { std::filesystem::create_directory_symlink("..", folder + "/maps"); }},
        {"folder", "folder.png", png, "a folder, not a file",
         [](const std::string& folder) { std::filesystem::create_directory(folder + "/folder.png"); }},
        {"fifo", "pipe.png", png, "not a regular file",
         [](const std::string& folder) { ASSERT_EQ(::mkfifo((folder + "/pipe.png").c_str(), 0600), 0); }},
        {"huge", "huge.png", png, "larger than 64 MiB",
         [](const std::string& folder) {
             write_bytes(folder + "/huge.png", zem_test::tiny_image("pic.png"));
             std::filesystem::resize_file(folder + "/huge.png", (std::uintmax_t{64} << 20) + 1);
         }},
        {"broken", "broken.png", png, "it does not decode as PNG",
         [](const std::string& folder) {
             std::vector<std::uint8_t> bytes = zem_test::tiny_image("pic.png");
             bytes.resize(bytes.size() / 2);
             write_bytes(folder + "/broken.png", bytes);
         }},
        {"too_wide", "wide.png", png, "20000 by 1 pixels, more than are read",
         [](const std::string& folder) {
             // A PNG's header saying 20000 by 1: refused before anything is
             // decoded, whatever follows.
             std::vector<std::uint8_t> bytes = zem_test::tiny_image("pic.png");
             const std::uint8_t size[8] = {0, 0, 0x4E, 0x20, 0, 0, 0, 1};
             std::copy(std::begin(size), std::end(size), bytes.begin() + 16);
             write_bytes(folder + "/wide.png", bytes);
         }},
        {"wrong_type", "pic.png", gif, "not a GIF file",
         [](const std::string& folder) { write_bytes(folder + "/pic.png", zem_test::tiny_image("pic.png")); }},
        {"text_ppm", "text.ppm", ppm, "a PPM file of text",
         [](const std::string& folder) {
             write_bytes(folder + "/text.ppm", {'P', '3', '\n', '1', ' ', '1', '\n'});
         }},
        {"empty", "empty.tga", tga, "an empty file",
         [](const std::string& folder) { write_bytes(folder + "/empty.tga", {}); }},
        {"iff", "pic.iff", iff, "an IFF picture, which glTF cannot hold",
         [](const std::string& folder) {
             write_bytes(folder + "/pic.iff", {'F', 'O', 'R', 'M'});
         }},
        {"sys", "pic.bmp", sys, "a SYS picture, which glTF cannot hold"},
        {"map_type", "pic.png", png, "map_type 3, which POV-Ray 3.7 does not know",
         [](const std::string& folder) { write_bytes(folder + "/pic.png", zem_test::tiny_image("pic.png")); }},
    };
    return cases;
}

// Each case in a folder of its own beside a picture that the hostile names
// reach for; the names that are read from folders below the scene's.
class ImageNames : public ::testing::Test {
protected:
    // Translates a box of texture "T" of the picture in folder NAME.
    Translated translate_in(const std::string& name, const std::string& file, int type, int map_type = 0) {
        const std::string description =
            scene("chunk BOX { string \"Crate\" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string \"T\" } }",
                  image_texture("T", type, file, false, 0, map_type));
        write_bytes(outer.file(name + "/scene.zem"), zem_test::zem_bytes(description));
        Translated t;
        t.run = zem_test::run_zem_rd(outer, {"--no-log", "--target=gltf", "-o", name + ".glb", name + "/scene.zem"});
        if (t.run.status == 0) t.glb = zem_test::parse_glb(read_file(outer.file(name + ".glb")));
        return t;
    }

    zem_test::TempDir outer;
};

TEST_F(ImageNames, RefusedNamesGiveANoteAndAValidFile) {
    outer.write("outside.png", zem_test::tiny_image("pic.png"));
    std::vector<std::string> files;
    for (const RefusedCase& c : refused_cases()) {
        SCOPED_TRACE(c.name);
        const std::string folder = outer.file(c.name);
        std::filesystem::create_directory(folder);
        c.make(folder);
        const std::string file = *c.file != '\0' ? c.file : outer.file("outside.png");
        const Translated t = translate_in(c.name, file, c.type, std::string(c.name) == "map_type" ? 3 : 0);
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        const std::string note = "glTF: image map \"" + file + "\" of texture \"T\" was not read (" + c.reason;
        EXPECT_NE(t.run.err.find(note), std::string::npos) << t.run.err;
        EXPECT_EQ(t.run.err.find("!! glTF"), std::string::npos) << "the shapes are whole: " << t.run.err;
        const json& j = t.glb.json;
        EXPECT_FALSE(j.contains("images")) << j.dump(1);
        EXPECT_FALSE(j.contains("textures"));
        ASSERT_EQ(j["materials"].size(), 1u);
        EXPECT_EQ(j["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"], json::array({0, 0, 0, 1}));
        EXPECT_FALSE(j["meshes"][0]["primitives"][0]["attributes"].contains("TEXCOORD_0"));
        files.push_back(std::string(c.name) + ".glb");
    }
    if (!zem_test::validator_installed() && !zem_test::running_in_ci()) return;
    const std::vector<json> reports = zem_test::validate(outer, files);
    ASSERT_EQ(reports.size(), files.size());
    for (const json& report : reports) {
        EXPECT_EQ(report["numErrors"], 0) << report.dump(1);
        EXPECT_EQ(report["numWarnings"], 0) << report.dump(1);
    }
}

// Names of folders below the scene's, with either separator, and "."
// components, are read; a picture of standard input's scene is not.
TEST_F(ImageNames, NamesBelowTheScenesFolderAreRead) {
    for (const char* file : {"maps/pic.png", "maps\\pic.png", "./maps//./pic.png"}) {
        SCOPED_TRACE(file);
        const std::string name = "below" + std::to_string(std::hash<std::string>{}(file) % 1000);
        std::filesystem::create_directories(outer.file(name + "/maps"));
        outer.write(name + "/maps/pic.png", zem_test::tiny_image("pic.png"));
        const Translated t = translate_in(name, file, png);
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        EXPECT_EQ(t.run.err.find("glTF:"), std::string::npos) << t.run.err;
        ASSERT_TRUE(t.glb.json.contains("images"));
        EXPECT_EQ(zem_test::image_bytes(t.glb, 0), read_file(outer.file(name + "/maps/pic.png")));
    }
    outer.write("pic.png", zem_test::tiny_image("pic.png"));
    const std::string description =
        scene("chunk BOX { string \"Crate\" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string \"T\" } }",
              image_texture("T", png, "pic.png", false, 0, 0));
    outer.write("piped.zem", zem_test::zem_bytes(description));
    const zem_test::CliRun piped = zem_test::run_in(
        outer, zem_test::shell_quoted(ZEM_RD_PATH) + " --no-log --target=gltf -o piped.glb - < piped.zem");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find("(the input is standard input, which has no folder)"), std::string::npos) << piped.err;
}

// Pictures of every readable type damaged as a hostile file might be: cut
// anywhere, bytes flipped, sizes and counts in their headers set to
// extremes. Each is read or refused with a note, in one run, which ends
// well (the sanitizer builds watch the decoders' every access), and the
// file is valid.
TEST_F(ImageNames, DamagedPicturesAreReadOrRefused) {
    std::mt19937 random(0x1A6E5u);
    std::string objects, materials;
    const int types[] = {png, gif, tga, ppm, pgm};
    int count = 0;
    std::filesystem::create_directory(outer.file("damaged"));
    for (const int type : types) {
        const std::string extension = extension_of(type);
        const std::vector<std::uint8_t> whole = zem_test::tiny_image("x." + extension);
        for (int variant = 0; variant < 40; ++variant) {
            std::vector<std::uint8_t> bytes = whole;
            if (variant < 10) {
                bytes.resize(random() % bytes.size());
            } else if (variant < 30) {
                for (int flips = 1 + variant % 4; flips > 0; --flips)
                    bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            } else {
                // A header field (the first 32 bytes) set to 0 or to all ones.
                const std::size_t at = random() % std::min<std::size_t>(32, bytes.size());
                bytes[at] = variant % 2 == 0 ? 0 : 0xFF;
                if (at + 1 < bytes.size()) bytes[at + 1] = bytes[at];
            }
            const std::string name = "t" + std::to_string(count);
            const std::string file = name + "." + extension;
            write_bytes(outer.file("damaged/" + file), bytes);
            objects += "chunk BOX { string \"B" + std::to_string(count) + "\" dvector 0 0 0 dvector 1 1 1 " +
                       "chunk TEXTUREREF { string \"" + name + "\" } }\n";
            materials += image_texture(name, type, file, false, 2, count % 3 == 2 ? 5 : count % 3);
            ++count;
        }
    }
    write_bytes(outer.file("damaged/scene.zem"), zem_test::zem_bytes(scene(objects, materials)));
    const zem_test::CliRun run =
        zem_test::run_zem_rd(outer, {"--no-log", "--target=gltf", "-o", "damaged.glb", "damaged/scene.zem"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Glb glb = zem_test::parse_glb(read_file(outer.file("damaged.glb")));
    const std::size_t images = glb.json.contains("images") ? glb.json["images"].size() : 0;
    std::size_t notes = 0;
    for (std::size_t at = run.err.find("was not read ("); at != std::string::npos;
         at = run.err.find("was not read (", at + 1))
        ++notes;
    EXPECT_EQ(images + notes, static_cast<std::size_t>(count)) << run.err;
    for (std::size_t i = 0; i < images; ++i) {
        const std::string png_bytes = zem_test::image_bytes(glb, i);
        int width = 0, height = 0, channels = 0;
        EXPECT_EQ(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png_bytes.data()),
                                        static_cast<int>(png_bytes.size()), &width, &height, &channels),
                  1)
            << "image " << i << " is a PNG";
    }
    if (!zem_test::validator_installed() && !zem_test::running_in_ci()) return;
    const std::vector<json> reports = zem_test::validate(outer, {"damaged.glb"});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["numErrors"], 0) << reports[0].dump(1);
    EXPECT_EQ(reports[0]["numWarnings"], 0) << reports[0].dump(1);
}

// ---------------------------------------------------------------------------
// The real programs

// Every case of the table, and the shared pictures, as the validator and
// Blender read them: no error and no warning, and in Blender a material
// whose base colour comes from an image texture node, a mesh of a UV map.
TEST(ImageTools, ValidatorAndBlenderReadEveryPicture) {
    const bool validator = zem_test::validator_installed(), blender = zem_test::blender_installed();
    REQUIRE_TOOL(validator, "the glTF validator", "tools/setup, or npm ci in tools/gltf");
    REQUIRE_TOOL(blender, "Blender", "tools/setup, or Debian's blender and python3-numpy");
    zem_test::TempDir dir;
    std::vector<std::string> files;
    for (const MapCase& c : map_cases) {
        const std::string file = std::string(c.name) + "." + extension_of(c.type);
        dir.write(file, zem_test::tiny_image(file));
        const Translated t = translate(
            dir, c.name, scene(c.object, image_texture("T", c.type, file, c.once, c.interpolate, c.map_type)));
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        files.push_back(std::string(c.name) + ".glb");
    }
    const std::vector<json> reports = zem_test::validate(dir, files);
    ASSERT_EQ(reports.size(), files.size());
    for (const json& report : reports) {
        EXPECT_EQ(report["numErrors"], 0) << report.dump(1);
        EXPECT_EQ(report["numWarnings"], 0) << report.dump(1);
    }
    std::string log;
    const std::vector<json> imports = zem_test::import_in_blender(dir, files, log);
    ASSERT_EQ(imports.size(), files.size()) << log;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f]);
        const MapCase& c = map_cases[f];
        EXPECT_FALSE(imports[f].contains("error")) << imports[f];
        ASSERT_EQ(imports[f]["materials"].size(), 1u) << imports[f];
        const json& image = imports[f]["materials"][0]["base_color_image"];
        ASSERT_TRUE(image.is_object()) << imports[f];
        EXPECT_EQ(image["size"], json::array({side, side}));
        EXPECT_EQ(image["interpolation"], c.filter == linear ? "Linear" : "Closest");
        // One wrap for both directions: Blender's clamps where either does.
        EXPECT_EQ(image["extension"], c.wrap_s == repeat && c.wrap_t == repeat ? "REPEAT" : "EXTEND");
        ASSERT_EQ(imports[f]["meshes"].size(), 1u);
        EXPECT_EQ(imports[f]["meshes"][0]["uv_layers"].size(), 1u);
    }
}

// What a viewer shows against what POV-Ray 3.7 renders of the same scene
// (its --target=3.7 translation, at quality 0: the pigment's colours, no
// light), seen by an orthographic camera along +z: each pixel's ray meets
// the glTF meshes, the texture coordinate there (interpolated across the
// triangle, as a viewer does) picks the nearest pixel of the embedded
// picture, which must be the colour POV-Ray shows. Edges of the picture's
// pixels and of the silhouettes, where a mesh within its tolerance of the
// shape meets another pixel, may differ: most pixels must agree.
struct Seen {
    std::vector<std::array<int, 3>> colours;  // row by row from the top; -1 for nothing seen
};

constexpr int view_size = 48;
constexpr double view_width = 3.2;
// Off the origin by a little, so that no pixel's centre lies on an edge
// of the picture's pixels, where rounding alone decides.
constexpr double view_x = 0.0123, view_y = 0.0271;

Seen seen_in_glb(const Glb& glb) {
    std::vector<std::array<Vec3, 3>> triangles;
    std::vector<std::array<std::array<double, 2>, 3>> uvs;
    for (const zem_test::PlacedNode& placed : zem_test::placed_nodes(glb)) {
        const json& node = glb.json["nodes"][placed.node];
        if (!node.contains("mesh")) continue;
        for (const json& primitive : glb.json["meshes"][node["mesh"].get<std::size_t>()]["primitives"]) {
            if (!primitive["attributes"].contains("TEXCOORD_0")) continue;
            const std::vector<double> p = zem_test::accessor_values(glb, primitive["attributes"]["POSITION"]);
            const std::vector<double> t = zem_test::accessor_values(glb, primitive["attributes"]["TEXCOORD_0"]);
            const std::vector<double> index = zem_test::accessor_values(glb, primitive["indices"]);
            for (std::size_t k = 0; k + 2 < index.size(); k += 3) {
                std::array<Vec3, 3> corners;
                std::array<std::array<double, 2>, 3> corner_uvs;
                for (int c = 0; c < 3; ++c) {
                    const auto i = static_cast<std::size_t>(index[k + c]);
                    const Vec3 world = zem_test::apply_point(placed.world, {p[3 * i], p[3 * i + 1], p[3 * i + 2]});
                    corners[c] = {world.x, world.y, -world.z};  // POV-Ray's frame
                    corner_uvs[c] = {t[2 * i], t[2 * i + 1]};
                }
                triangles.push_back(corners);
                uvs.push_back(corner_uvs);
            }
        }
    }
    const std::string png_bytes = zem_test::image_bytes(glb, 0);
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png_bytes.data()),
                                            static_cast<int>(png_bytes.size()), &width, &height, &channels, 3);
    Seen seen;
    seen.colours.assign(view_size * view_size, {-1, -1, -1});
    for (int row = 0; row < view_size; ++row) {
        for (int column = 0; column < view_size; ++column) {
            const double x = view_x + ((column + 0.5) / view_size - 0.5) * view_width;
            const double y = view_y + (0.5 - (row + 0.5) / view_size) * view_width;
            double nearest = 1e30;
            for (std::size_t t = 0; t < triangles.size(); ++t) {
                const auto& [a, b, c] = triangles[t];
                // Barycentric coordinates of (x, y) in the triangle's
                // projection on the xy plane.
                const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
                if (std::abs(area) < 1e-12) continue;
                const double wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
                const double wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
                const double wa = 1 - wb - wc;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const double z = wa * a.z + wb * b.z + wc * c.z;
                if (z >= nearest) continue;
                nearest = z;
                const double u = wa * uvs[t][0][0] + wb * uvs[t][1][0] + wc * uvs[t][2][0];
                const double v = wa * uvs[t][0][1] + wb * uvs[t][1][1] + wc * uvs[t][2][1];
                const int px = std::clamp(static_cast<int>((u - std::floor(u)) * width), 0, width - 1);
                const int py = std::clamp(static_cast<int>((v - std::floor(v)) * height), 0, height - 1);
                const stbi_uc* pixel = pixels + 3 * (py * width + px);
                seen.colours[row * view_size + column] = {pixel[0], pixel[1], pixel[2]};
            }
        }
    }
    stbi_image_free(pixels);
    return seen;
}

// A binary PPM as POV-Ray writes it (a comment may follow the magic).
Seen seen_in_ppm(const std::string& bytes) {
    std::size_t at = 0;
    std::vector<int> header;
    while (header.size() < 4 && at < bytes.size()) {
        if (bytes[at] == '#') {
            at = bytes.find('\n', at);
        } else if (std::isspace(static_cast<unsigned char>(bytes[at])) != 0) {
            ++at;
        } else {
            const std::size_t end = bytes.find_first_of(" \t\r\n", at);
            header.push_back(header.empty() ? 0 : std::stoi(bytes.substr(at, end - at)));
            at = end;
        }
    }
    ++at;
    Seen seen;
    if (header.size() < 4 || header[1] != view_size || header[2] != view_size ||
        bytes.size() < at + 3 * view_size * view_size)
        return seen;
    for (int i = 0; i < view_size * view_size; ++i) {
        const auto channel = [&](int c) { return static_cast<int>(static_cast<unsigned char>(bytes[at + 3 * i + c])); };
        const std::array<int, 3> colour{channel(0), channel(1), channel(2)};
        seen.colours.push_back(colour == std::array<int, 3>{0, 0, 0} ? std::array<int, 3>{-1, -1, -1} : colour);
    }
    return seen;
}

TEST(ImageTools, ViewerShowsThePictureWherePovRayPutsIt) {
    if (std::system("command -v povray >/dev/null 2>&1") != 0) {
        if (zem_test::running_in_ci()) FAIL() << "povray is not installed; tools/setup installs it";
        GTEST_SKIP() << "povray is not installed (Debian: povray povray-includes)";
    }
    // Nearest pixels, so that colours are the picture's own; the torus
    // turned to face the camera, which its transform must carry.
    const struct {
        const char* name;
        int type, map_type;
        const char* object;
    } views[] = {
        {"planar", png, 0,
         "chunk BOX { string \"Crate\" dvector -1 -1 0 dvector 1.5 1.5 1 chunk TEXTUREREF { string \"T\" } }"},
        {"spherical", png, 1,
         "chunk SPHERE { string \"Globe\" dvector 0 0 0 double 1.4 chunk TEXTUREREF { string \"T\" } }"},
        {"cylindrical", gif, 2,
         "chunk CYLINDER { string \"Can\" dvector 0 -1.5 0 dvector 0 1.5 0 double 1 chunk TEXTUREREF { string \"T\" "
         "} }"},
        {"torus", tga, 5,
         "chunk TORUS { string \"Ring\" double 1 double 0.45 chunk TEXTUREREF { string \"T\" } "
         "chunk MATRIX { matrix 1 0 0  0 0 -1  0 1 0  0 0 0 } }"},
    };
    zem_test::TempDir dir;
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        const std::string file = std::string(view.name) + "." + extension_of(view.type);
        dir.write(file, zem_test::tiny_image(file));
        const std::string description =
            scene(view.object, image_texture("T", view.type, file, false, 0, view.map_type));
        const Translated t = translate(dir, view.name, description);
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        const zem_test::CliRun pov =
            zem_test::run_zem_rd(dir, {"--no-log", "--target=3.7", std::string(view.name) + ".zem"});
        ASSERT_EQ(pov.status, 0) << pov.err;
        const std::string at = std::to_string(view_x) + ", " + std::to_string(view_y);
        const std::string camera = "camera { orthographic location <" + at + ", -10> look_at <" + at + ", 0> right <" +
                                   std::to_string(view_width) + ", 0, 0> up <0, " + std::to_string(view_width) +
                                   ", 0> }\n";
        std::ofstream(dir.file(std::string(view.name) + ".pov")) << pov.out << camera;
        const zem_test::CliRun render = zem_test::run_in(
            dir, "povray +I" + std::string(view.name) + ".pov +O" + view.name + ".ppm +FP +W" +
                     std::to_string(view_size) + " +H" + std::to_string(view_size) + " -D +Q0 -A -GS -GR -GD");
        ASSERT_EQ(render.status, 0) << render.err;
        const Seen expected = seen_in_ppm(read_file(dir.file(std::string(view.name) + ".ppm")));
        ASSERT_EQ(expected.colours.size(), static_cast<std::size_t>(view_size * view_size));
        const Seen actual = seen_in_glb(t.glb);
        int both = 0, same = 0;
        for (std::size_t i = 0; i < expected.colours.size(); ++i) {
            if (expected.colours[i][0] < 0 || actual.colours[i][0] < 0) continue;
            ++both;
            bool close = true;
            for (int c = 0; c < 3; ++c) close = close && std::abs(expected.colours[i][c] - actual.colours[i][c]) <= 2;
            same += close;
        }
        EXPECT_GT(both, view_size * view_size / 4) << "the object fills the view";
        EXPECT_GE(same, both * 9 / 10) << same << " of " << both << " pixels agree";
    }
}

// ---------------------------------------------------------------------------
// The writer

std::vector<std::byte> as_bytes(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::byte> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(), [](std::uint8_t b) { return std::byte{b}; });
    return out;
}

zem::geometry::Mesh square() {
    zem::geometry::Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

// What glTF cannot take is refused, and leaves the builder as it was: bytes
// that are no PNG, coordinates that are not one per point or not finite, a
// textured material on a mesh without coordinates.
TEST(GltfImages, WriterRefusesWhatGltfCannotTake) {
    using namespace zem::gltf;
    GlbBuilder builder;
    const std::vector<std::byte> picture = as_bytes(zem_test::tiny_image("pic.png"));
    std::vector<std::byte> not_png = picture;
    not_png[1] = std::byte{'Q'};
    EXPECT_THROW(builder.add_image("", not_png), std::invalid_argument);
    EXPECT_THROW(builder.add_image("", std::span(picture).first(20)), std::invalid_argument);
    std::vector<std::byte> no_pixels = picture;
    std::fill(no_pixels.begin() + 16, no_pixels.begin() + 20, std::byte{0});
    EXPECT_THROW(builder.add_image("", no_pixels), std::invalid_argument);
    const ImageRef image = builder.add_image("pic", picture);
    EXPECT_THROW(builder.add_texture(image, SamplerRef{0}), std::invalid_argument);
    const TextureRef texture = builder.add_texture(image, builder.add_sampler({}));
    Material textured;
    textured.base_color_texture = texture;
    EXPECT_THROW(builder.add_material([] {
        Material m;
        m.base_color_texture = TextureRef{5};
        return m;
    }()),
                 std::invalid_argument);
    const MaterialRef materials[] = {builder.add_material(textured)};
    EXPECT_THROW(builder.add_mesh("bare", square(), materials), std::invalid_argument);
    zem::geometry::Mesh short_uvs = square();
    short_uvs.texcoords.resize(3);
    EXPECT_THROW(builder.add_mesh("short", short_uvs, materials), std::invalid_argument);
    zem::geometry::Mesh nan_uvs = square();
    nan_uvs.texcoords.assign(4, {0, std::nan("")});
    EXPECT_THROW(builder.add_mesh("nan", nan_uvs, materials), std::invalid_argument);
    zem::geometry::Mesh good = square();
    good.texcoords = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    ASSERT_TRUE(builder.add_mesh("good", good, materials).has_value());
    const Glb glb = zem_test::parse_glb(builder.write_to_string());
    EXPECT_EQ(glb.json["meshes"].size(), 1u);
    EXPECT_EQ(glb.json["accessors"].size(), 3u) << "the refused meshes left nothing";
    EXPECT_EQ(zem_test::image_bytes(glb, 0),
              std::string(reinterpret_cast<const char*>(picture.data()), picture.size()));
    EXPECT_EQ(zem_test::accessor_values(glb, glb.json["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"]),
              (std::vector<double>{0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_FALSE(glb.json["bufferViews"].back().contains("target")) << "an image's view has no target";
}

}  // namespace
