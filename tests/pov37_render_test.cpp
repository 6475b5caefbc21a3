// POV-Ray 3.7 itself over the real binary's translations with --target=3.7:
// plausible scenes of every kind must render, and for each construct that
// 3.7 rejects as the format writes it, a small scene shows the rejection of
// the exact translation and the rendering of the 3.7 one.
//
// POV-Ray runs at a tiny size, without display or messages beyond errors,
// in the scene's directory (it may write only there and in /tmp). Outside
// CI a missing povray skips these tests; in CI it fails them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "support/run_checks.h"
#include "support/cli.h"
#include "support/raster.h"
#include "support/plausible_scenes.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace zem_test {
// A failing scene is named, not dumped as bytes.
void PrintTo(const PlausibleScene& scene, std::ostream* out) { *out << scene.name; }
}  // namespace zem_test

namespace {

bool povray_missing() { return std::system("command -v povray >/dev/null 2>&1") != 0; }

#define REQUIRE_POVRAY()                                                                             \
    do {                                                                                             \
        if (povray_missing()) {                                                                      \
            if (zem_test::running_in_ci()) FAIL() << "povray is not installed; .ci/run installs it"; \
            GTEST_SKIP() << "povray is not installed (Debian: povray povray-includes)";              \
        }                                                                                            \
    } while (false)

// The outcome of one POV-Ray run, as filled in by render(). The tests check status and picture
// separately, because an exit status of 0 does not by itself show that an image file was written.
struct Render {
    // The starting value differs from both statuses that the tests expect, 0 for a rendered scene
    // and 1 for a rejected one, so a Render that was not filled in matches neither.
    int status = -1;
    std::string report;  // the parser's messages
    // True when the output file begins with the first four bytes of the PNG signature; the rest of
    // the image is not looked at.
    bool picture = false;
};

Render render(const zem_test::TempDir& dir, const std::string& scene_text, const std::string& stem) {
    std::ofstream(dir.file(stem + ".pov"), std::ios::binary) << scene_text;
    const zem_test::CliRun run =
        zem_test::run_in(dir, "povray +I" + stem + ".pov +O" + stem + ".png +W32 +H24 -D -GS -GR -GD");
    Render result;
    result.status = run.status;
    result.report = zem_test::povray_parse_report(run.err);
    result.picture = zem_test::read_file(dir.file(stem + ".png")).substr(0, 4) == "\x89PNG";
    return result;
}

// Both translations of one file by the real binary, with the trace log of
// each run.
struct Translations {
    // Exit status, standard output and standard error of the run without a target option, and of
    // the run with --target=3.7. The scene text is what each run wrote to standard output.
    zem_test::CliRun exact, pov37;
    // The contents of zem.log after the matching run. The tests require the two to be equal,
    // because choosing a target must change the scene text and not the trace of how the file was
    // read.
    std::string exact_log, pov37_log;
};

// Writes the bytes as scene.zem and translates that one file twice in the same directory. Both
// runs get the same file name, so their messages and logs can be compared byte for byte. Statuses
// are not checked here; the calling test asserts them before it renders anything.
Translations translate_both(const zem_test::TempDir& dir, const std::vector<std::uint8_t>& bytes) {
    dir.write("scene.zem", bytes);
    Translations t;
    t.exact = zem_test::run_zem_rd(dir, {"scene.zem"});
    // Both runs leave their trace in zem.log, so the first log must be read before the second run
    // starts. Read later, it would be the log of the 3.7 run, and comparing the two would prove
    // nothing.
    t.exact_log = zem_test::read_file(dir.file("zem.log"));
    t.pov37 = zem_test::run_zem_rd(dir, {"--target=3.7", "scene.zem"});
    t.pov37_log = zem_test::read_file(dir.file("zem.log"));
    return t;
}

// Splits at newlines and drops them. A final newline adds no empty last line, but empty lines
// inside the text are kept: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines. Trailing
// blanks stay, which matters because the expected lines in this file are written with them.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline the rest of the text is the last line. For "a\nb" the first
        // round takes "a" and moves start to 2; the second finds no newline, takes "b" and leaves
        // the loop.
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// A line without its comment: "bumps // ..." is "bumps ", a comment line
// is empty. (No quoted text of these scenes holds two slashes.)
std::string without_comment(const std::string& line) { return line.substr(0, line.find("//")); }

// The text that POV-Ray reads: every line without its comment.
std::string live_text(std::string_view text) {
    // Searching this text instead of the translation itself lets a test tell a statement that was
    // commented out from one still in force: "// not in POV-Ray 3.7: track " becomes an empty
    // line, so a search for "track" finds nothing there.
    std::string live;
    // The newline is put back after each line, so that the end of one line and the start of the
    // next cannot join into a text that neither of them holds.
    for (const std::string& line : lines_of(text)) live.append(without_comment(line)).push_back('\n');
    return live;
}

// Checks that every expected line is in the text, in the given order; a
// line that ends in a comment counts without it, so "bumps " is found in
// "bumps // ...".
::testing::AssertionResult has_lines_in_order(std::string_view text, const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = lines_of(text);
    auto from = lines.begin();
    for (const std::string& line : expected) {
        const auto at = std::find_if(from, lines.end(), [&](const std::string& l) {
            return l == line || (!line.empty() && line.rfind("//", 0) != 0 && without_comment(l) == line);
        });
        if (at == lines.end()) {
            return ::testing::AssertionFailure() << "no line \"" << line << "\" (after the lines before it) in:\n"
                                                 << text;
        }
        from = at + 1;
    }
    return ::testing::AssertionSuccess();
}

// The warnings of POV-Ray that a scene's own content draws, not its
// translation, by the start of their text:
constexpr const char* content_warnings[] = {
    "Unnecessary bounding object",  // a bounded_by that 3.7 finds it does not need
    "CSG union unnecessarily",      // the same, on a union
    "Black Hole repeat vector",     // a black hole warp repeated closer than its size
    "Cannot invert a patch",        // inverse on a triangle, mesh or other surface without inside
    "Patch objects not allowed",    // such a surface in an intersection
    "Degenerate triangle",          // a triangle of no area
    "More than one camera",         // the scene's cameras, of which 3.7 keeps the last
    // A finish's refraction other than 1 on an object that lets light
    // through: 3.7 has no other place for it (see the README's 3.7 table).
    "Refraction value unnecessary",
};

// The warnings of a report that the translation draws: each one's text
// after "Warning: ", to the end of its first line.
std::vector<std::string> translation_warnings(const std::string& report) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(report)) {
        const std::size_t at = line.find("Warning: ");
        if (at == std::string::npos) continue;
        const std::string text = line.substr(at + 9);
        if (std::none_of(std::begin(content_warnings), std::end(content_warnings),
                         [&](const char* known) { return text.starts_with(known); }))
            found.push_back(text);
    }
    return found;
}

// The 3.7 text with a finish's lines where the format has them, which 3.7
// reads with a warning: the lines that became comments live again, the
// interiors made of them gone, the colours written as rgb as they were.
std::string with_finish_lines_back(std::string_view text) {
    std::string back;
    bool in_interior = false;
    for (std::string line : lines_of(text)) {
        if (in_interior) {
            in_interior = line != "}";
            continue;
        }
        if (line == "interior ") {
            in_interior = true;
            continue;
        }
        for (const std::string_view note :
             {"// in the interior of each object with this finish: ", "// no effect in this scene: "})
            if (line.starts_with(note)) line.erase(0, note.size());
        if (const std::size_t was = line.find(" // was color rgbft"); was != std::string::npos) {
            line = line.substr(0, line.find("color rgb <")) + line.substr(was + 8);
        }
        back.append(line).push_back('\n');
    }
    return back;
}

// ---- files cut short, with --salvage

// What is left of a file cut short renders: a dozen cuts spread over each
// example, each translated by the real binary with --salvage
// --target=3.7 (status 2) and rendered by POV-Ray 3.7.
class Pov37SalvagedCuts : public ::testing::TestWithParam<std::string> {};

TEST_P(Pov37SalvagedCuts, RenderWithPovRay37) {
    REQUIRE_POVRAY();
    const std::string whole = zem_test::read_file(std::string(ZEM_EXAMPLES_BUILD_DIR) + "/" + GetParam() + ".zem");
    ASSERT_GT(whole.size(), 100u);
    zem_test::TempDir dir;
    constexpr std::size_t cuts = 12;
    std::size_t rendered = 0;
    for (std::size_t i = 1; i <= cuts; ++i) {
        const std::size_t length = 6 + (whole.size() - 6) * i / (cuts + 1);
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        dir.write("cut.zem",
                  std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        const zem_test::CliRun run = zem_test::run_zem_rd(dir, {"--salvage", "--target=3.7", "--no-log", "cut.zem"});
        if (run.err.find(zem_test::nothing_whole_line) != std::string::npos) {
            EXPECT_EQ(run.status, 1) << run.err;  // nothing of the scene to render
            continue;
        }
        ASSERT_EQ(run.status, 2) << run.err;
        ++rendered;
        const Render picture = render(dir, run.out, "cut");
        EXPECT_EQ(picture.status, 0) << picture.report << "\n" << run.out;
        EXPECT_TRUE(picture.picture);
    }
    EXPECT_GE(rendered, cuts - 2);
}

// The values are file names: the test adds ".zem" and looks for them in ZEM_EXAMPLES_BUILD_DIR, so
// a new entry needs an example of that name there.
INSTANTIATE_TEST_SUITE_P(Pov37, Pov37SalvagedCuts, ::testing::Values("scene", "materials", "shapes"));

// ---- the plausible scenes

class Pov37PlausibleScenes : public ::testing::TestWithParam<zem_test::PlausibleScene> {};

// Each scene: status 0, the same standard error and trace log as without
// the option, and a picture from POV-Ray 3.7.
TEST_P(Pov37PlausibleScenes, RendersWithPovRay37) {
    REQUIRE_POVRAY();
    const zem_test::PlausibleScene& scene = GetParam();
    zem_test::TempDir dir;
    for (const std::string& image : scene.images) dir.write(image, zem_test::tiny_image(image));
    const Translations t = translate_both(dir, zem_test::zem_bytes(scene.description));
    ASSERT_EQ(t.exact.status, 0) << t.exact.err;
    ASSERT_EQ(t.pov37.status, 0) << t.pov37.err;
    EXPECT_EQ(t.pov37.err, t.exact.err);
    EXPECT_TRUE(t.pov37_log == t.exact_log) << "the trace log differs with --target=3.7";
    EXPECT_FALSE(t.pov37_log.empty());
    const Render picture = render(dir, t.pov37.out, scene.name);
    EXPECT_EQ(picture.status, 0) << picture.report;
    EXPECT_TRUE(picture.picture) << "no picture was written";
    EXPECT_EQ(translation_warnings(picture.report), std::vector<std::string>{}) << picture.report;
    // The finishes' lines where the format has them give the same picture.
    const Render back = render(dir, with_finish_lines_back(t.pov37.out), "back");
    EXPECT_EQ(back.status, 0) << back.report;
    const zem_test::CliRun same = zem_test::run_in(
        dir, "python3 " + std::string(ZEM_SOURCE_DIR) + "/tools/same_pixels.py " + scene.name + ".png back.png");
    EXPECT_EQ(same.status, 0) << "the picture changed";
}

// The examples' 3.7 texts render without a warning.
TEST(Pov37Examples, RenderWithoutWarnings) {
    REQUIRE_POVRAY();
    for (const char* name : {"scene", "materials", "shapes"}) {
        SCOPED_TRACE(name);
        zem_test::TempDir dir;
        const std::string text = zem_test::read_file(std::string(ZEM_SOURCE_DIR) + "/examples/" + name + "-3.7.pov");
        const Render picture = render(dir, text, name);
        EXPECT_EQ(picture.status, 0) << picture.report;
        EXPECT_EQ(picture.report.find("Warning"), std::string::npos) << picture.report;
    }
}

// GoogleTest accepts only letters, digits and underscores here and requires the names to be
// unique. It checks this while registering the tests, so a bad scene name stops the whole program
// and not just one test.
std::string scene_name(const ::testing::TestParamInfo<zem_test::PlausibleScene>& info) { return info.param.name; }

// The scenes are generated while the tests are registered, before any test body runs and whether
// or not POV-Ray is installed.
INSTANTIATE_TEST_SUITE_P(Pov37, Pov37PlausibleScenes, ::testing::ValuesIn(zem_test::plausible_scenes()), scene_name);

// The scenes are the same on every call, and between them they hold what
// they claim to: every object kind, declaration kind, pattern, environment
// element and camera type, seen in their exact translations.
TEST(Pov37PlausibleScenesCoverage, HoldEveryKindAndAreTheSameOnEveryCall) {
    const std::vector<zem_test::PlausibleScene> scenes = zem_test::plausible_scenes();
    const std::vector<zem_test::PlausibleScene> again = zem_test::plausible_scenes();
    ASSERT_EQ(scenes.size(), again.size());
    std::set<std::string> lines;
    std::set<std::string> names;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(scenes[i].description, again[i].description) << scenes[i].name;
        EXPECT_TRUE(names.insert(scenes[i].name).second) << "two scenes named " << scenes[i].name;
        const zem::TranslationResult translation = zem::translate_bytes(zem_test::zem_bytes(scenes[i].description));
        EXPECT_EQ(translation.status, 0) << scenes[i].name;
        for (const std::string& line : lines_of(translation.scene)) lines.insert(line);
        for (const std::string& image : scenes[i].images) {
            EXPECT_NE(translation.scene.find("\"" + image + "\""), std::string::npos)
                << scenes[i].name << " reads no " << image;
            EXPECT_FALSE(zem_test::tiny_image(image).empty()) << image;
        }
    }
    const std::vector<std::string> keyword_lines = {
        // objects
        "bicubic_patch ", "blob ", "box ", "cone ", "cylinder ", "difference ", "disc ", "height_field ",
        "intersection ", "julia_fractal ", "lathe ", "light_source ", "merge ", "mesh ", "plane ", "poly ", "polygon ",
        "prism ", "quadric ", "smooth_triangle ", "sor ", "sphere ", "superellipsoid ", "text ", "torus ", "triangle ",
        "union ", "linear_spline ", "quadratic_spline ", "cubic_spline ", "linear_sweep ", "conic_sweep ",
        "quaternion ", "hypercomplex ", "log ", "sqr ", "spotlight", "shadowless", "area_light ", "looks_like ",
        "bounded_by ", "clipped_by ", "hollow ", "no_shadow ", "open ", "inverse ", "smooth ", "sturm ", "hierarchy ",
        "track ",
        // materials
        "checker ", "brick ", "hexagon ", "image_map ", "color_map ", "pigment_map ", "normal_map ", "slope_map ",
        "material_map ", "texture_map ", "halo ", "emitting ", "glowing ", "attenuating ", "dust ", "constant ",
        "linear ", "cubic ", "poly ", "spherical_mapping ", "box_mapping ", "cylindrical_mapping ", "planar_mapping ",
        "warp ", "black_hole ", "ramp_wave ", "sine_wave ", "scallop_wave ", "triangle_wave ", "once ",
        // patterns
        "agate ", "average ", "bozo ", "bumps ", "bumpy1 ", "bumpy2 ", "bumpy3 ", "crackle ", "dents ", "granite ",
        "leopard ", "marble ", "onion ", "pattern1 ", "pattern2 ", "pattern3 ", "quilted ", "radial ", "ripples ",
        "spotted ", "waves ", "wood ", "wrinkles ",
        // environment and cameras
        "background ", "sky_sphere ", "fog ", "atmosphere ", "rainbow ", "camera ", "perspective ", "orthographic ",
        "fisheye ", "ultra_wide_angle ", "omnimax ", "panoramic ", "cylinder 1 ", "cylinder 2 ", "cylinder 3 ",
        "cylinder 4 ", "test_camera_1 ", "test_camera_2 ", "test_camera_3 ", "test_camera_4 ",
        "focal_point <0.000000, ", "hf_gray_16 "};
    for (const std::string& line : keyword_lines) {
        const bool found = lines.count(line) != 0 || std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                               return l.rfind(line, 0) == 0;
                           });
        EXPECT_TRUE(found) << "no scene holds a line starting with \"" << line << "\"";
    }
    for (const char* start :
         {"gradient <", "spiral1 ", "spiral2 ", "pwr (", "gif \"", "png \"", "tga \"", "ppm \"", "pgm \"", "sys \"",
          "ttf \"timrom.ttf\"", "ttf \"cyrvetic.ttf\"", "#declare sphere = ", "#declare 1st_Coat = ", "#declare x = ",
          "#declare pi = ", "#declare red = ", "#declare version = "}) {
        const bool found =
            std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        EXPECT_TRUE(found) << "no scene holds a line starting with \"" << start << "\"";
    }
}

// ---- one small scene per construct that 3.7 rejects as the format writes it

// A whole file around the scene sections given (chunks of the description
// language, with the keyword tokens that they use defined).
std::string file_of(const std::string& sections) {
    return "define SPHERE 239  define CYLINDER 69  define BOX 32  define UNION 280  define BLOB 29  define MESH 152\n"
           "define TRIANGLE 272  define LIGHT_SOURCE 133  define CAMERA 46  define SKY_SPHERE 232  define ATMOSPHERE "
           "22\n"
           "define HEIGHT_FIELD 113  define JULIA_FRACTAL 129  define PLANE 185  define MATRIX 146  define BOUNDED_BY "
           "31\n"
           "define CLIPPED_BY 50  define BUMPS 42  define RIPPLES 220  define FREQUENCY 105  define BRICK_SIZE 37\n"
           "define MORTAR 157  define EMITTING 84  define SPHERICAL_MAPPING 240  define PNG 186  define SYS 251\n"
           "define BOZO 34  define CRACKLE 64  define TEXT 258  define TTF 274\n"
           "chunk FILESECTION { word 0x0100 chunk POVRAYSECTION { word 0x0100 string \"case\"\n" +
           sections + "\n} }\n";
}

// A global section of plausible values; `distance_maximum` is the fifth
// Double from the end but two of the radiosity record.
const std::string global_section =
    "chunk GLOBALSECTION { colour 0.25 0.18 0.14 0 0  word 1 double 1  word 5  word 64  double 0.003922  word 0\n"
    "  colour 0.2 0.2 0.2 0 0  word 0  double 0.5 word 10  double 0 0.8 0.2 0.6 0.015  word 2 word 1 }";

// A plain texture named Plain and a sphere wearing it.
const std::string plain_texture =
    "chunk SIMPLEPIGMENT { string \"White\" colour 0.9 0.9 0.9 0 0 }\n"
    "chunk SIMPLETEXTURE { string \"Plain\" chunk PIGMENTREF { string \"White\" } }";

// A light with fixed name, position and colour. The tail completes the record and has to supply
// its remaining values in file order: the callers give four Doubles and then three Words. A last
// Word of 1 is what produces the track line in the LightTrack row.
std::string light(const std::string& tail) {
    return "chunk LIGHT_SOURCE { string \"Lamp\" word 1 dvector 2 8 -6 colour 1 1 1 0 0 word 0 " + tail + " }";
}

// This and objects() wrap one section each and leave their order to the caller, who joins them
// with a newline. OrderObjectsBeforeMaterials relies on that to put an object ahead of the texture
// it uses.
std::string materials(const std::string& body) { return "chunk MATERIALSECTION {\n" + body + "\n}"; }
std::string objects(const std::string& body) { return "chunk OBJECTSECTION {\n" + body + "\n}"; }

struct Construct {
    std::string name;
    std::string sections;                  // the scene sections of the file
    std::vector<std::string> pov37_lines;  // lines of the 3.7 text, in this order
    std::vector<std::string> gone;         // texts that no live line of the 3.7 text holds
    bool exact_rejected = true;            // 3.7 rejects the exact translation
    std::vector<std::string> images = {};  // picture files the scene reads
    std::string exact_warning = {};        // a warning of 3.7 on the exact translation, not on the 3.7 one
};

const std::vector<Construct>& constructs() {
    static const std::vector<Construct> table = {
        {"RadiosityDistanceMaximum",
         global_section,
         {"radiosity ", "{", "// not in POV-Ray 3.7: distance_maximum 0.000000 ", "error_bound 0.800000 "},
         {"distance_maximum"}},
        {"LightAtmosphericAttenuationAndAtmosphere",
         objects(light("double 0 0 1 0  word 0 word 0 word 0")),
         {"media_attenuation 1.000000 ", "media_interaction 0.000000 "},
         {"atmospheric_attenuation", "atmosphere "}},
        {"LightTrack",
         objects(light("double 0 0 0 1  word 0 word 0 word 1")),
         {"// not in POV-Ray 3.7: track "},
         {"track"}},
        {"FinishFade",
         materials("chunk SIMPLEFINISH { string \"Dull\" colour 0.1 0.1 0.1 0 0 double 1 0.6 colour 0 0 0 0 0\n"
                   "  double 0 1 0 40 0 0.05 0 0 0  double 0 0 dvector 0 0 0  double 2 1 }"),
         {"// not in POV-Ray 3.7: fade_distance 2.000000 ", "// not in POV-Ray 3.7: fade_power 1.000000 ", "}"},
         {"fade_distance", "fade_power"}},
        {"HaloDeclaration",
         materials("chunk SIMPLEHALO { string \"Flame\" word EMITTING word HALO_NO_HALO word SPHERICAL_MAPPING\n"
                   "  double 10 word 0 double 0.3 0  word 1 double 1 1 0  word 2\n"
                   "  double 0 colour 1 0.9 0.2 0 0.2  double 1 colour 1 0.2 0 0 1  word 0  double 1 0 }\n" +
                   plain_texture),
         {"#declare Flame = ", "media ", "{", "emission color rgb <1.000, 1.000, 1.000>", "samples 10.000000 ",
          "aa_level 1 ", "density ", "{", "spherical ", "poly_wave 1.000000 ", "color_map "},
         {"halo", "emitting"}},
        {"HaloReferenceInATexture",
         materials("chunk SIMPLEHALO { string \"Flame\" word EMITTING word HALO_NO_HALO word SPHERICAL_MAPPING\n"
                   "  double 10 word 0 double 0.3 0  word 1 double 1 1 0  word 0  word 0  double 1 0 }\n"
                   "chunk SIMPLEPIGMENT { string \"Clear\" colour 1 1 1 0 1 }\n"
                   "chunk SIMPLETEXTURE { string \"Glowing\" chunk PIGMENTREF { string \"Clear\" } chunk HALOREF { "
                   "string \"Flame\" } }") +
             "\n" +
             objects("chunk SPHERE { string \"Ball\" dvector 0 0 0 double 1 chunk TEXTUREREF { string \"Glowing\" } }"),
         {"texture ", "{", "pigment ", "{", "Clear ", "}"},
         {"halo"}},
        {"AtmosphereElement",
         "chunk ENVIRONMENTSECTION { chunk ATMOSPHERE { string \"Haze\" word 1 double 40 word 10 double 0.3\n"
         "  word 3 double 0.3 0.1 0.25 colour 1 1 1 0 0 } }",
         {},
         {"atmosphere"}},
        {"BitmapNormal",
         materials(
             "chunk BITMAPNORMAL { string \"Emboss\" double 1 word PNG string \"bump.png\" word 0 word 2 word 0 }"),
         {"#declare Emboss = ", "normal ", "{", "bump_map ", "{", "png \"bump.png\"", "interpolate 2 ", "map_type 0 ",
          "}", "bump_size 1.000000 "},
         {"image_map"},
         true,
         {"bump.png"}},
        {"BumpyPatterns",
         materials("chunk SIMPLENORMAL { string \"Lumps1\" double 0.5 word 43 }\n"
                   "chunk SIMPLENORMAL { string \"Lumps2\" double 0.5 word 44 }\n"
                   "chunk SIMPLENORMAL { string \"Lumps3\" double 0.5 word 45 }"),
         {"#declare Lumps1 = ", "bumps ", "#declare Lumps2 = ", "bumps ", "#declare Lumps3 = ", "bumps "},
         {"bumpy"}},
        {"NumberedPatterns",
         materials("chunk SIMPLENORMAL { string \"Custom1\" double 0.5 word 173 }\n"
                   "chunk SIMPLENORMAL { string \"Custom2\" double 0.5 word 174 }\n"
                   "chunk PATTERNPIGMENT { string \"Custom3\" word 3 word 175 }"),
         {"#declare Custom1 = ", "bozo ", "#declare Custom2 = ", "bozo ", "#declare Custom3 = ", "bozo "},
         {"pattern1", "pattern2", "pattern3"}},
        {"TestCameras",
         "chunk CAMERASECTION {\n"
         "  chunk CAMERA { string \"T1\" word 254 dvector 0 2 -6 dvector 0 1 0 dvector 0 1 0 dvector 0 1 0 dvector 0 0 "
         "1\n"
         "    dvector 1.333333 0 0 double 0.9 0.008 0 word 0 double -1 double 0 dvector 0 0 0 }\n"
         "  chunk CAMERA { string \"T2\" word 255 dvector 0 2 -6 dvector 0 1 0 dvector 0 1 0 dvector 0 1 0 dvector 0 0 "
         "1\n"
         "    dvector 1.333333 0 0 double 0.9 0.008 0 word 0 double -1 double 0 dvector 0 0 0 }\n"
         "  chunk CAMERA { string \"T3\" word 256 dvector 0 2 -6 dvector 0 1 0 dvector 0 1 0 dvector 0 1 0 dvector 0 0 "
         "1\n"
         "    dvector 1.333333 0 0 double 0.9 0.008 0 word 0 double -1 double 0 dvector 0 0 0 }\n"
         "  chunk CAMERA { string \"T4\" word 257 dvector 0 2 -6 dvector 0 1 0 dvector 0 1 0 dvector 0 1 0 dvector 0 0 "
         "1\n"
         "    dvector 1.333333 0 0 double 0.9 0.008 0 word 0 double -1 double 0 dvector 0 0 0 }\n"
         "}",
         {"// T1", "perspective ", "// T2", "perspective ", "// T3", "perspective ", "// T4", "perspective "},
         {"test_camera"}},
        {"JuliaLog",
         objects("chunk JULIA_FRACTAL { string \"Julia\" double -0.083 0 -0.83 -0.025 word 1 word 1\n"
                 "  word 8 double 15 double 0 0 0 1 double 0 }"),
         {"hypercomplex ", "ln ", "max_iteration 8 "},
         {"log"}},
        {"SysImageType",
         objects("chunk HEIGHT_FIELD { string \"Terrain\" word SYS string \"terrain.png\" double 0.1 }"),
         {"height_field ", "{", "// Terrain", "\"terrain.png\"", "water_level 0.100000 "},
         {"sys"},
         true,
         {"terrain.png"}},
        {"NotANumber",
         objects("chunk SPHERE { string \"Ball\" dvector 0 nan 0 double -nan }"),
         {"<0.000000, 0.000000, 0.000000> ,0.000000 "},
         {"nan"}},
        {"Infinity",
         objects("chunk PLANE { string \"Far\" dvector 0 1 0 double -inf }\n"
                 "chunk SPHERE { string \"Huge\" dvector 0 0 0 double inf }"),
         {"<0.000000, 1.000000, 0.000000> ,-1e30 ", "<0.000000, 0.000000, 0.000000> ,1e30 "},
         {"inf"}},
        {"HugeNumber",
         objects("chunk PLANE { string \"Far\" dvector 0 1 0 double -1e300 }\n"
                 "chunk SPHERE { string \"Ball\" dvector 0 0 1e15 double 1 }"),
         {"<0.000000, 1.000000, 0.000000> ,-1.000000e+300 ", "<0.000000, 0.000000, 1.000000e+15> ,1.000000 "},
         {"0000000000000000"}},
        {"DeclaredNames",
         materials("chunk SIMPLEPIGMENT { string \"red\" colour 0.8 0.1 0.1 0 0 }\n"
                   "chunk SIMPLEPIGMENT { string \"\" colour 0.1 0.1 0.8 0 0 }\n"
                   "chunk SIMPLENORMAL { string \"x\" double 0.4 word BUMPS }\n"
                   "chunk SIMPLETEXTURE { string \"1st_Coat\" chunk PIGMENTREF { string \"red\" } chunk NORMALREF { "
                   "string \"x\" } }\n"
                   "chunk SIMPLETEXTURE { string \"version\" chunk PIGMENTREF { string \"\" } }") +
             "\n" +
             objects("chunk SPHERE { string \"pi\" dvector 0 0 0 double 1 chunk TEXTUREREF { string \"1st_Coat\" } }\n"
                     "chunk BOX { string \"sphere\" dvector -1 -1 -1 dvector 1 1 1 chunk TEXTUREREF { string "
                     "\"version\" } }"),
         {"#declare _red = ", "#declare _unnamed = ", "#declare _x = ", "#declare _1st_Coat = ", "_red ", "_x ",
          "#declare _version = ", "_unnamed ", "// pi", "_1st_Coat ", "// sphere", "_version "},
         {"#declare red", "#declare x", "#declare 1st", "#declare version", "#declare  ="}},
        {"EmptyLayeredTexture",
         materials("chunk LAYEREDTEXTURE { string \"Empty\" }\n" + plain_texture),
         {"#declare Empty = ", "texture ", "{", "}", "#declare White = "},
         {}},
        {"SkySphereExtras",
         "chunk ENVIRONMENTSECTION {\n"
         "  chunk SIMPLEPIGMENT { string \"Night\" colour 0.02 0.02 0.08 0 0 }\n"
         "  chunk SKY_SPHERE { string \"Dome\" chunk PIGMENTREF { string \"Night\" }\n"
         "    chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 0 }\n"
         "    chunk TEXTUREREF { string \"Paint\" }  chunk FLAGS { word 0x0801 }\n"
         "    chunk BOUNDED_BY { chunk SPHERE { string \"Bounds\" dvector 0 0 0 double 100 } }\n"
         "    chunk CLIPPED_BY { chunk PLANE { string \"Cut\" dvector 0 -1 0 double 0 } } }\n"
         "}",
         {"sky_sphere ", "{", "// Dome", "pigment ", "{", "Night ", "}", "matrix "},
         {"Paint", "hollow", "no_shadow", "bounded_by", "clipped_by"}},
        {"SkySphereWithoutPigment",
         "chunk ENVIRONMENTSECTION { chunk SKY_SPHERE { string \"Dome\" chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 "
         "0 } } }",
         {},
         {"sky_sphere", "matrix"}},
        {"FlagsOnKindsThatDoNotTakeThem",
         objects(
             "chunk SPHERE { string \"Ball\" dvector 0 0 0 double 1 chunk FLAGS { word 0x084E } }\n"
             "chunk CYLINDER { string \"Pipe\" dvector 0 0 0 dvector 0 1 0 double 0.2 chunk FLAGS { word 0x0003 } }\n"
             "chunk BLOB { string \"Goo\" double 0.6 word 1 chunk BLOBCOMPONENT {\n"
             "  chunk BLOBSPHERE { string \"Drop\" dvector 0 1 0 double 0.8 1 chunk FLAGS { word 0x0800 } } } }\n"
             "chunk MESH { string \"Tent\" chunk MESHDATA { word 1\n"
             "  chunk TRIANGLE { string \"Left\" dvector -1 0 0 dvector 0 1 0 dvector 0 0 1 chunk FLAGS { word 0x0001 "
             "} } } }"),
         {"// Ball", "// not in POV-Ray 3.7: smooth ", "// not in POV-Ray 3.7: sturm ", "hollow ", "inverse ",
          "// not in POV-Ray 3.7: open ", "// Pipe",
          "<0.000000, 0.000000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,0.200000 ", "open ", "no_shadow ", "// Drop",
          "// not in POV-Ray 3.7: hollow ", "// Left", "// not in POV-Ray 3.7: no_shadow "},
         {"smooth", "sturm"}},
        // Names that the file refers to and never declares, each of the four
        // kinds a reference needs (Oak twice: a pigment, then a texture), and
        // a declaration that refers to its own name.
        {"NamesNeverDeclared",
         materials("chunk SIMPLETEXTURE { string \"Paint\" chunk PIGMENTREF { string \"Oak\" }\n"
                   "  chunk NORMALREF { string \"Grain\" } chunk FINISHREF { string \"Gloss\" } }\n"
                   "chunk PATTERNPIGMENT { string \"Loop\" word 1 word BOZO word 2\n"
                   "  chunk MAPVALUE { double 0 } chunk PIGMENTREF { string \"Oak\" }\n"
                   "  chunk MAPVALUE { double 1 } chunk PIGMENTREF { string \"Loop\" } }\n"
                   "chunk PATTERNTEXTURE { string \"Tiles\" word CRACKLE word 2  double 0 string \"Oak\"  double 1 "
                   "string \"Lost\" }") +
             "\n" +
             objects(
                 "chunk SPHERE { string \"Ball\" dvector 0 0 0 double 1 chunk TEXTUREREF { string \"Paint\" } }\n"
                 "chunk BOX { string \"Crate\" dvector -1 -1 -1 dvector 1 1 1 chunk TEXTUREREF { string \"Tiles\" } }\n"
                 "chunk SPHERE { string \"Swirl\" dvector 0 2 0 double 0.5 chunk TEXTUREREF { string \"Lost\" } }"),
         {"// not declared in this file: Oak",
          "#declare Oak = ",
          "pigment ",
          "// not declared in this file: Grain",
          "#declare Grain = ",
          "normal ",
          "// not declared in this file: Gloss",
          "#declare Gloss = ",
          "finish ",
          "#declare Paint = ",
          "// not declared before this use: Loop",
          "#declare Loop = ",
          "#declare Loop = ",
          "// not declared in this file: Oak",
          "#declare Oak = ",
          "texture ",
          "// not declared in this file: Lost",
          "#declare Lost = ",
          "texture ",
          "#declare Tiles = ",
          "// Ball",
          "// Crate",
          "// Swirl"},
         {}},
        // 3.7 reads escapes in a text object's string: \q is an error, and
        // 255 backslashes, written as 510 by the exact text, are too long.
        {"TextStringBackslashes",
         objects("chunk TEXT { string \"Path\" word TTF string \"timrom.ttf\" string \"C:\\\\quick\\\\\" double 0.2 "
                 "dvector 0 0 0 }\n"
                 "chunk TEXT { string \"Slashes\" word TTF string \"timrom.ttf\" string \"" +
                 std::string(510, '\\') + "\" double 0.2 dvector 0 0 0 }"),
         {"// Path", "ttf \"timrom.ttf\",", "\"C:\\\\quick\\\\\",", "// Slashes",
          "\"" + std::string(254, '\\') + "\", "},
         {}},
        // Bytes above 0x7F in a text object's string: the exact text has
        // them as they stand, each of which 3.7 shows as a blank (with a
        // warning); the 3.7 text has them in UTF-8, with charset utf8.
        {"TextStringAboveAscii",
         objects("chunk TEXT { string \"Sign \\xA9\" word TTF string \"timrom.ttf\"\n"
                 "  string \"\\x93\\xA3\\x85\\x94 \\x99\" double 0.2 dvector 0 0 0 }"),
         {"global_settings ", "{", "charset utf8 ", "// Sign \xC2\xA9",
          "\"\xE2\x80\x9C\xC2\xA3\xE2\x80\xA6\xE2\x80\x9D \xE2\x84\xA2\","},
         {},
         false,
         {},
         "Non-ASCII"},
        // File names with a drive, a folder or a byte above 0x7F, none of
        // which 3.7 can open (the files themselves stand beside the scene,
        // and the font in 3.7's library path).
        {"FileNamesWithPaths",
         materials("chunk BITMAPPIGMENT { string \"Photo\" word 0 word PNG string \"/home/x/photo.png\" word 0 word 2 "
                   "word 0 }\n"
                   "chunk BITMAPPIGMENT { string \"Sign\" word 0 word SYS string \"..\\\\Caf\\xE9.png\" word 0 word 2 "
                   "word 0 }") +
             "\n" +
             objects(
                 "chunk HEIGHT_FIELD { string \"Terrain\" word PNG string \"C:\\\\MAPS\\\\terrain.png\" double 0.1 }\n"
                 "chunk TEXT { string \"Title\" word TTF string \"C:\\\\WINDOWS\\\\FONTS\\\\timrom.ttf\" string "
                 "\"Hi\"\n"
                 "  double 0.2 dvector 0 0 0 }"),
         {"png \"photo.png\" ", "\"Caf_.png\" ", "png \"terrain.png\" ", "ttf \"timrom.ttf\", "},
         {"/home", "MAPS", "WINDOWS", ".."},
         true,
         {"photo.png", "Caf_.png", "terrain.png"}},
        // Not a row of the table: 3.7 takes only 2, 3 and 4 as an image map's
        // interpolate value (the bump map and the material map take 0 too),
        // and the format writes the line whatever its value.
        {"ImageMapInterpolateZero",
         materials(
             "chunk BITMAPPIGMENT { string \"Photo\" word 0 word PNG string \"photo.png\" word 0 word 0 word 0 }"),
         {"#declare Photo = ", "pigment ", "{", "image_map ", "{", "png \"photo.png\"", "map_type 0 "},
         {"interpolate 0"},
         true,
         {"photo.png"}},

        // The order of statements
        {"OrderObjectsBeforeMaterials",
         objects("chunk SPHERE { string \"Ball\" dvector 0 0 0 double 1 chunk TEXTUREREF { string \"Plain\" } }") +
             "\n" + materials(plain_texture),
         {"#declare White = ", "#declare Plain = ", "// Ball", "Plain "},
         {}},
        {"OrderSkyPigmentAfterSkySphere",
         "chunk ENVIRONMENTSECTION {\n"
         "  chunk SKY_SPHERE { string \"Dome\" chunk PIGMENTREF { string \"Night\" } }\n"
         "  chunk SIMPLEPIGMENT { string \"Night\" colour 0.02 0.02 0.08 0 0 }\n"
         "}",
         {"#declare Night = ", "sky_sphere ", "{", "// Dome", "pigment ", "{", "Night "},
         {}},
        {"OrderCameraNormalAfterCamera",
         "chunk CAMERASECTION {\n"
         "  chunk CAMERA { string \"Main\" word 176 dvector 0 2 -6 dvector 0 1 0 dvector 0 1 0 dvector 0 1 0 dvector 0 "
         "0 1\n"
         "    dvector 1.333333 0 0 double 0.9 0.008 0 word 0 double 60 double 0 dvector 0 0 0 chunk NORMALREF { string "
         "\"Heat\" } }\n"
         "  chunk SIMPLENORMAL { string \"Heat\" double 0.05 word RIPPLES }\n"
         "}",
         {"#declare Heat = ", "camera ", "{", "// Main", "normal ", "{", "Heat "},
         {}},
        {"OrderCsgModifiersBeforeMembers",
         materials(plain_texture) + "\n" +
             objects("chunk UNION { string \"Pair\"\n"
                     "  chunk GROUPMOD { chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 1 0 } chunk TEXTUREREF { string "
                     "\"Plain\" } }\n"
                     "  chunk GROUP { chunk SPHERE { string \"Left\" dvector -0.5 0 0 double 0.6 }\n"
                     "                chunk SPHERE { string \"Right\" dvector 0.5 0 0 double 0.6 } } }"),
         {"union ", "{", "// Pair", "sphere ", "// Left", "sphere ", "// Right", "matrix ", "Plain "},
         {}},
        {"OrderBlobAndMeshModifiersBeforeMembers",
         objects("chunk BLOB { string \"Goo\" double 0.6 word 1\n"
                 "  chunk BLOBMOD { chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  -1 0 0 } chunk FLAGS { word 0x0040 } }\n"
                 "  chunk BLOBCOMPONENT { chunk BLOBSPHERE { string \"Drop\" dvector 0 1 0 double 0.8 1 } } }\n"
                 "chunk MESH { string \"Tent\"\n"
                 "  chunk MESHMOD { chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  1 0 0 } chunk FLAGS { word 0x0400 } }\n"
                 "  chunk MESHDATA { word 1 chunk TRIANGLE { string \"Left\" dvector -1 0 0 dvector 0 1 0 dvector 0 0 "
                 "1 } } }"),
         {"blob ", "// Goo", "// Drop", "matrix ", "sturm ", "mesh ", "// Tent", "// Left", "matrix ", "hierarchy "},
         {}},
        {"OrderOpenAndSmoothRightAfterTheValues",
         objects("chunk CYLINDER { string \"Pipe\" dvector 0 0 0 dvector 0 1 0 double 0.2\n"
                 "  chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 1 } chunk FLAGS { word 0x0002 } }\n"
                 "chunk HEIGHT_FIELD { string \"Terrain\" word PNG string \"terrain.png\" double 0\n"
                 "  chunk MATRIX { matrix 4 0 0  0 1 0  0 0 4  -2 0 -2 } chunk FLAGS { word 0x0008 } }"),
         {"// Pipe", "<0.000000, 0.000000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,0.200000 ", "open ", "matrix ",
          "// Terrain", "png \"terrain.png\"", "water_level 0.000000 ", "smooth ", "matrix "},
         {},
         true,
         {"terrain.png"}},
        // 3.7 repeats along one axis: a warp for each axis of the vector,
        // and none for a vector of no axis, which 3.7 refuses.
        {"WarpRepeatAlongSeveralAxes",
         materials(
             "chunk PATTERNPIGMENT { string \"Tiles\" word 0 word BOZO word 2  double 0 colour 1 1 1 0 0"
             "  double 1 colour 0 0 0.5 0 0\n"
             "  chunk PATTERN_MOD { chunk REPEAT_WARP { dvector 0.5 0.25 0  dvector 0 0.1 0  dvector 1 0 0 } } }"),
         {"warp ", "{", "repeat <0.500000, 0.000000, 0.000000> ", "offset <0.000000, 0.100000, 0.000000> ",
          "flip <1.000000, 0.000000, 0.000000> ", "}", "warp ", "{", "repeat <0.000000, 0.250000, 0.000000> ",
          "offset <0.000000, 0.100000, 0.000000> ", "flip <1.000000, 0.000000, 0.000000> ", "}"},
         {"repeat <0.500000, 0.250000"}},
        {"WarpRepeatAlongNoAxis",
         materials("chunk PATTERNPIGMENT { string \"Tiles\" word 0 word BOZO word 2  double 0 colour 1 1 1 0 0"
                   "  double 1 colour 0 0 0.5 0 0\n"
                   "  chunk PATTERN_MOD { chunk REPEAT_WARP { dvector 0 0 0  dvector 0 0 0  dvector 0 0 0 } } }"),
         {"// not in POV-Ray 3.7: warp ", "// not in POV-Ray 3.7: repeat <0.000000, 0.000000, 0.000000> "},
         {"warp", "repeat"}},
        // Colours whose filter and transmit 3.7 ignores, with a warning.
        {"PureRgbColours",
         materials("chunk SIMPLEFINISH { string \"Tinted\" colour 0.1 0.1 0.1 0.5 0 double 1 0.6 colour 0.2 0.2 0.2 0 "
                   "0.25\n"
                   "  double 1 1 0 40 0 0.05 0 0 0  double 0 0 dvector 0 0 0  double 0 0 }") +
             "\n" +
             objects("chunk LIGHT_SOURCE { string \"Lamp\" word 1 dvector 2 8 -6 colour 1 1 1 0.3 0 word 0 "
                     "double 0 0 1 0  word 0 word 0 word 0 }"),
         {"ambient color rgb <0.100, 0.100, 0.100> // was color rgbft <0.100, 0.100, 0.100, 0.500, 0.000>",
          "reflection color rgb <0.200, 0.200, 0.200> // was color rgbft <0.200, 0.200, 0.200, 0.000, 0.250>",
          "color rgb <1.000, 1.000, 1.000> // was color rgbft <1.000, 1.000, 1.000, 0.300, 0.000>"},
         {"rgbft"},
         false,
         {},
         "Expected pure RGB color expression"},
        {"OrderCheckerTextureReferencesBeforeModifiers",
         materials(plain_texture + "\n" +
                   "chunk SIMPLEPIGMENT { string \"Black\" colour 0.05 0.05 0.05 0 0 }\n"
                   "chunk SIMPLETEXTURE { string \"Dark\" chunk PIGMENTREF { string \"Black\" } }\n"
                   "chunk CHECKERTEXTURE { string \"Chess\" chunk PATTERN_MOD { chunk FREQUENCY { double 2 } }\n"
                   "  chunk TEXTUREREF { string \"Plain\" } chunk TEXTUREREF { string \"Dark\" } }\n"
                   "chunk BRICKTEXTURE { string \"Wall\" chunk BRICK_SIZE { dvector 0.75 0.5 0.5 } chunk MORTAR { "
                   "double 0.05 }\n"
                   "  chunk TEXTUREREF { string \"Plain\" } chunk TEXTUREREF { string \"Dark\" } }"),
         {"#declare Chess = ", "checker ", "Plain ", "Dark ", "frequency 2.000000 ", "#declare Wall = ", "brick ",
          "Plain ", "Dark ", "brick_size <0.750000, 0.500000, 0.500000> ", "mortar 0.050000 "},
         {}},
    };
    return table;
}

// Holds no state of its own. Each test makes its own temporary directory, so rows do not see each
// other's files and can be run alone or in any order.
class Pov37Constructs : public ::testing::TestWithParam<Construct> {};

// The exact translation: status 0 and rejected by 3.7 (status 1); the 3.7
// translation: the same messages and trace, the lines that show the
// rewriting, and a picture.
TEST_P(Pov37Constructs, ExactTextIsRejectedAnd37TextRenders) {
    REQUIRE_POVRAY();
    const Construct& c = GetParam();
    zem_test::TempDir dir;
    for (const std::string& image : c.images) dir.write(image, zem_test::tiny_image(image));
    const Translations t = translate_both(dir, zem_test::zem_bytes(file_of(c.sections)));
    ASSERT_EQ(t.exact.status, 0) << t.exact.err;
    ASSERT_EQ(t.pov37.status, 0) << t.pov37.err;
    EXPECT_EQ(t.pov37.err, t.exact.err);
    EXPECT_TRUE(t.pov37_log == t.exact_log) << "the trace log differs with --target=3.7";

    if (c.exact_rejected || !c.exact_warning.empty()) {
        const Render exact = render(dir, t.exact.out, "exact");
        if (c.exact_rejected) {
            EXPECT_EQ(exact.status, 1) << "POV-Ray 3.7 took the exact translation:\n" << t.exact.out;
        }
        if (!c.exact_warning.empty()) {
            EXPECT_NE(exact.report.find(c.exact_warning), std::string::npos) << "no warning in:\n" << exact.report;
        }
    }
    const Render pov37 = render(dir, t.pov37.out, "pov37");
    EXPECT_EQ(pov37.status, 0) << pov37.report << "\n" << t.pov37.out;
    EXPECT_TRUE(pov37.picture) << "no picture was written";
    if (!c.exact_warning.empty()) {
        EXPECT_EQ(pov37.report.find(c.exact_warning), std::string::npos) << pov37.report;
    }

    EXPECT_TRUE(has_lines_in_order(t.pov37.out, c.pov37_lines));
    const std::string live = live_text(t.pov37.out);
    for (const std::string& gone : c.gone) {
        EXPECT_EQ(live.find(gone), std::string::npos) << "\"" << gone << "\" is still read by POV-Ray in:\n"
                                                      << t.pov37.out;
    }
}

// Passes the row's name on unchanged, so a single construct can be picked with a test filter such
// as *LightTrack.
std::string construct_name(const ::testing::TestParamInfo<Construct>& info) { return info.param.name; }

// A failing case is named, not dumped as bytes.
void PrintTo(const Construct& construct, std::ostream* out) { *out << construct.name; }

// ValuesIn copies the rows, so each test has its own Construct. A row added to the table becomes a
// test without any change here.
INSTANTIATE_TEST_SUITE_P(Pov37, Pov37Constructs, ::testing::ValuesIn(constructs()), construct_name);

// ---- a finish's ior, caustics and refraction

// Where 3.7 takes an interior from a texture's finish, and where not: a
// plain texture, the last layer of a layered one (not the first), a union's
// texture, none from a checker's textures; a refraction that dims the light
// through a clear object stays in its finish, one on an opaque object and
// one of 1 go. Each picture is the one the finish's own lines give.
TEST(Pov37Interiors, FinishLinesMoveAndThePictureStaysTheSame) {
    REQUIRE_POVRAY();
    const auto finish = [](const char* name, const char* refraction_ior, const char* caustics) {
        return std::string("chunk SIMPLEFINISH { string \"") + name +
               "\" colour 0.1 0.1 0.1 0 0 double 1 0.6 colour 0 0 0 0 0\n  double " + refraction_ior +
               " 0 40 0 0.05 0 " + caustics + " 0  double 0 0 dvector 0 0 0  double 0 0 }\n";
    };
    const auto texture = [](const char* name, const char* pigment, const char* finish) {
        return std::string("chunk SIMPLETEXTURE { string \"") + name + "\" chunk PIGMENTREF { string \"" + pigment +
               "\" } chunk FINISHREF { string \"" + finish + "\" } }\n";
    };
    const auto sphere = [](const char* name, const char* centre, const char* texture) {
        return std::string("chunk SPHERE { string \"") + name + "\" dvector " + centre +
               " double 0.9 chunk TEXTUREREF { string \"" + texture + "\" } }\n";
    };
    const std::string sections =
        materials(
            "chunk SIMPLEPIGMENT { string \"Glass\" colour 1 0.9 0.8 0.85 0 }\n"
            "chunk SIMPLEPIGMENT { string \"Stone\" colour 0.6 0.5 0.4 0 0 }\n"
            "chunk CHECKERPIGMENT { string \"Tiles\" word 0 colour 1 1 1 0 0 colour 0.1 0.2 0.8 0 0 }\n" +
            finish("Crystal", "1 1.5", "0.6") + finish("Dim", "0 1.3", "0") + finish("Matte", "0 1.2", "0") +
            texture("Clear", "Glass", "Crystal") + texture("Smoke", "Glass", "Dim") +
            texture("Rock", "Stone", "Matte") + texture("Wall", "Tiles", "Matte") +
            "chunk LAYEREDTEXTURE { string \"Coats\"\n"
            "  chunk SIMPLETEXTURE { string \"under\" chunk PIGMENTREF { string \"Glass\" } chunk FINISHREF { "
            "string \"Dim\" } }\n"
            "  chunk SIMPLETEXTURE { string \"over\" chunk PIGMENTREF { string \"Glass\" } chunk FINISHREF { "
            "string \"Crystal\" } } }\n"
            "chunk CHECKERTEXTURE { string \"Chess\" chunk TEXTUREREF { string \"Clear\" } chunk TEXTUREREF { "
            "string \"Smoke\" } }\n") +
        "\n" +
        objects(light("double 0 0 1 0  word 0 word 0 word 0") +
                "chunk PLANE { string \"Back\" dvector 0 0 -1 double -12 chunk TEXTUREREF { string \"Wall\" } }\n" +
                sphere("Lens", "-3 1 7", "Clear") + sphere("Haze", "-1 1 7", "Smoke") +
                sphere("Pebble", "1 1 7", "Rock") + sphere("Coated", "3 1 7", "Coats") +
                sphere("Board", "-2 -1 7", "Chess") +
                "chunk UNION { string \"Pair\" chunk GROUPMOD { chunk TEXTUREREF { string \"Clear\" } }\n"
                "  chunk GROUP { chunk SPHERE { string \"Left\" dvector 0.5 -1 7 double 0.6 }\n"
                "    chunk SPHERE { string \"Right\" dvector 1.5 -1 7 double 0.6 } } }");
    zem_test::TempDir dir;
    const Translations t = translate_both(dir, zem_test::zem_bytes(file_of(sections)));
    ASSERT_EQ(t.pov37.status, 0) << t.pov37.err;
    // Lens, Coated and Pair get Crystal's; Haze keeps Dim's refraction, so its
    // ior is in its interior too; Pebble gets Matte's ior; Board gets none.
    const std::string crystal = "interior \n{\nior 1.500000 \ncaustics 0.600000 / 45 \n}\n";
    const std::string text = t.pov37.out;
    for (const char* object : {"// Lens\n", "// Coated\n", "// Pair\n"}) {
        const std::size_t at = text.find(object);
        ASSERT_NE(at, std::string::npos) << object;
        EXPECT_NE(text.find(crystal, at), std::string::npos) << object << text;
    }
    EXPECT_TRUE(has_lines_in_order(
        text,
        {"#declare Dim = ", "refraction 0.000000 ", "// in the interior of each object with this finish: ior 1.300000 ",
         "#declare Matte = ", "// no effect in this scene: refraction 0.000000 ",
         "// in the interior of each object with this finish: ior 1.200000 ", "// Haze", "interior ", "{",
         "ior 1.300000 ", "caustics 0.000000 / 45 ", "// Pebble", "interior ", "{", "ior 1.200000 "}));
    const std::size_t board = text.find("// Board\n");
    ASSERT_NE(board, std::string::npos);
    EXPECT_EQ(text.substr(board, text.find("\n}\n", board) - board).find("interior"), std::string::npos) << text;

    const Render moved = render(dir, text, "moved");
    const Render back = render(dir, with_finish_lines_back(text), "back");
    ASSERT_EQ(moved.status, 0) << moved.report;
    ASSERT_EQ(back.status, 0) << back.report;
    EXPECT_NE(back.report.find("Index of refraction value"), std::string::npos) << back.report;
    for (const char* warning : {"Index of refraction value", "Caustics value"})
        EXPECT_EQ(moved.report.find(warning), std::string::npos) << moved.report;
    // Dim's refraction, the one 3.7 has no other place for, warns once.
    const std::string refraction = "Refraction value unnecessary";
    const std::size_t first = moved.report.find(refraction);
    EXPECT_NE(first, std::string::npos) << moved.report;
    EXPECT_EQ(moved.report.find(refraction, first + 1), std::string::npos) << moved.report;
    const zem_test::CliRun same =
        zem_test::run_in(dir, "python3 " + std::string(ZEM_SOURCE_DIR) + "/tools/same_pixels.py moved.png back.png");
    EXPECT_EQ(same.status, 0) << "the picture changed";
}

}  // namespace
