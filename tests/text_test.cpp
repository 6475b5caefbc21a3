// Text objects as meshes (meshing/text.h): their silhouettes against
// POV-Ray's renders of the same text, closed solids for every glyph of the
// fonts POV-Ray ships, the font's lookup on a scene's untrusted name, and
// the real binary on a missing font and on hostile text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/csg.h"
#include "geometry/mesh.h"
#include "meshing/gltf_target.h"
#include "meshing/text.h"
#include "support/cli.h"
#include "support/glb.h"
#include "support/raster.h"
#include "support/run_checks.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

namespace g = zem::geometry;
using g::Mesh;
using g::Vec3;
using zem::meshing::TextMesh;

// The text's mesh as a run of its own would make it, with a cache of fonts
// of its own.
TextMesh text_alone(const zem::model::Text& text, const std::string& folder, double tolerance,
                    const zem::meshing::FontFolders& folders = {}) {
    zem::meshing::FontCache cache;
    return zem::meshing::text_mesh(text, folder, tolerance, cache, folders);
}

const std::string povray_fonts = "/usr/share/povray-3.7/include";
const std::string dejavu_folder = "/usr/share/fonts/truetype/dejavu";

#define REQUIRE_TOOL(installed, what)                                                            \
    if (!(installed)) {                                                                          \
        if (zem_test::running_in_ci()) FAIL() << what << " is missing; tools/setup installs it"; \
        GTEST_SKIP() << what << " is missing";                                                   \
    }

zem::model::Text text_of(const std::string& font, const std::string& string, double thickness, Vec3 offset = {}) {
    zem::model::Text text;
    text.font = font;
    text.text = string;
    text.thickness = thickness;
    text.offset = offset;
    return text;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Whether the mesh bounds a solid without a gap: with its points welded
// where they are equal, every edge is run along as often one way as the
// other. A closed mesh (is_closed) does; so does a glyph whose outlines
// cross, where four walls meet at the edge above the crossing.
bool bounds_a_solid(const Mesh& mesh) {
    std::map<std::array<double, 3>, std::uint32_t> welded;
    std::vector<std::uint32_t> id(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3 p = mesh.positions[i];
        id[i] = welded.emplace(std::array<double, 3>{p.x, p.y, p.z}, static_cast<std::uint32_t>(welded.size()))
                    .first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> runs;  // +1 one way, -1 the other
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = id[mesh.indices[t + static_cast<std::size_t>(k)]];
            const std::uint32_t b = id[mesh.indices[t + static_cast<std::size_t>((k + 1) % 3)]];
            if (a == b) return false;
            runs[{std::min(a, b), std::max(a, b)}] += a < b ? 1 : -1;
        }
    }
    for (const auto& [edge, balance] : runs)
        if (balance != 0) return false;
    return !runs.empty();
}

// --- Silhouettes against POV-Ray -------------------------------------------

struct SilhouetteCase {
    const char* name;
    std::string font;      // a file of `folder`
    std::string folder;    // where ours reads it; POV-Ray gets a copy beside its scene
    std::string string;    // the String's bytes
    std::string pov_text;  // the same as POV-Ray 3.7 reads it, under charset utf8
    double thickness;
    Vec3 offset;
};

void PrintTo(const SilhouetteCase& c, std::ostream* out) { *out << c.name; }

std::vector<SilhouetteCase> silhouette_cases() {
    return {
        // Holes (B, a, g, &, 8), the first glyph's left edge, thin and deep.
        {"HolesThin", "timrom.ttf", povray_fonts, "Bag&8", "Bag&8", 0.2, {}},
        {"HolesDeep", "timrom.ttf", povray_fonts, "Bag&8", "Bag&8", 2, {}},
        // A kern pair (A V), a descender.
        {"Kerning", "timrom.ttf", povray_fonts, "AVWAg", "AVWAg", 0.5, {}},
        // Leading and inner blanks, and an offset in x and y (and z, which
        // POV-Ray leaves out).
        {"BlanksAndOffset", "cyrvetic.ttf", povray_fonts, " a b8", " a b8", 0.5, {0.15, -0.1, 0.4}},
        // Windows-1252: é in a font that has it; 0x7F and a control byte
        // (a blank in the 3.7 text) in one that draws its missing glyph.
        {"AccentedAndMissing", "cyrvetic.ttf", povray_fonts, "d\xE9\x7F\x01o", "d\xC3\xA9\x7F o", 0.3, {}},
        // Ç: a C and a cedilla whose outlines overlap, filled even-odd.
        {"DejaVu", "DejaVuSans.ttf", dejavu_folder, "Bag&8%\xC7", "Bag&8%\xC3\x87", 0.4, {}},
        {"Crystal", "crystal.ttf", povray_fonts, "R&9", "R&9", 1, {}},
        // A symbol font: its "P" is the logo, its "A" the missing glyph.
        {"SymbolFont", "povlogo.ttf", povray_fonts, "PAP", "PAP", 0.3, {}},
    };
}

class TextSilhouette : public testing::TestWithParam<SilhouetteCase> {};

TEST_P(TextSilhouette, MatchesPovRay) {
    REQUIRE_TOOL(zem_test::povray_available(), "povray");
    const SilhouetteCase& c = GetParam();
    const TextMesh made =
        text_alone(text_of(c.font, c.string, c.thickness, c.offset), c.folder, 1e-4, {c.folder, "/nonexistent"});
    ASSERT_TRUE(made.mesh);
    EXPECT_TRUE(made.notes.empty()) << made.notes.front();
    const Mesh& mesh = *made.mesh;
    ASSERT_GT(mesh.triangle_count(), 0u);
    EXPECT_TRUE(bounds_a_solid(mesh));
    EXPECT_GT(g::signed_volume(mesh), 0);

    const g::Box box = g::bounding_box(mesh);
    const Vec3 middle = (box.min + box.max) / 2;
    const double reach = g::length(box.max - box.min) / 2;
    zem_test::Camera camera;
    camera.angle = 45;
    camera.look_at = middle;
    camera.location =
        middle + g::normalized(Vec3{-0.3, 0.45, -1}) * (1.1 * reach / std::sin(22.5 * std::numbers::pi / 180));
    const int width = 480, height = 360;
    std::string escaped;
    for (const char ch : c.pov_text) escaped += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
    const std::string scene = "#version 3.7;\nglobal_settings { assumed_gamma 1 charset utf8 }\n" + camera.pov_text() +
                              "background { rgb 0 }\ntext { ttf \"" + c.font + "\" \"" + escaped + "\" " +
                              zem_test::pov_number(c.thickness) + ", <" + zem_test::pov_number(c.offset.x) + ", " +
                              zem_test::pov_number(c.offset.y) + ", " + zem_test::pov_number(c.offset.z) +
                              "> pigment { rgb 1 } }\n";
    const std::string font = file_bytes(c.folder + "/" + c.font);
    const zem_test::SceneFile files[] = {{c.font, {font.begin(), font.end()}}};
    std::string errors;
    const auto rendered = zem_test::render_povray_mask(scene, width, height, &errors, {}, files);
    ASSERT_TRUE(rendered) << errors;
    const zem_test::Placed placed{&mesh, {}};
    const zem_test::Mask ours = zem_test::rasterize(camera, {&placed, 1}, width, height);
    ASSERT_GT(ours.count(), 3000u) << "the text fills a fair part of the picture";
    EXPECT_GE(zem_test::intersection_over_union(ours, *rendered), 0.99)
        << "ours " << ours.count() << " pixels, POV-Ray's " << rendered->count();
}

INSTANTIATE_TEST_SUITE_P(Text, TextSilhouette, testing::ValuesIn(silhouette_cases()),
                         [](const testing::TestParamInfo<SilhouetteCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Solids -----------------------------------------------------------------

// Every printable character of Windows-1252 in each font POV-Ray ships and
// in DejaVu Sans, one object each: closed, facing out, and of a volume
// that converges as the tolerance shrinks (the curves' chords cut inside
// and outside the outline by at most the tolerance).
TEST(TextSolids, EveryGlyphOfEveryFontIsClosed) {
    std::string all;
    for (int b = 0x21; b <= 0xFF; ++b) all += static_cast<char>(b);
    const std::pair<std::string, std::string> fonts[] = {{povray_fonts, "timrom.ttf"},
                                                         {povray_fonts, "cyrvetic.ttf"},
                                                         {povray_fonts, "crystal.ttf"},
                                                         {povray_fonts, "povlogo.ttf"},
                                                         {dejavu_folder, "DejaVuSans.ttf"}};
    for (const auto& [folder, font] : fonts) {
        for (const char ch : all) {
            SCOPED_TRACE(font + " byte " + std::to_string(static_cast<unsigned char>(ch)));
            const TextMesh made = text_alone(text_of(font, std::string(1, ch), 0.3), folder, 1e-3, {folder, ""});
            ASSERT_TRUE(made.mesh);
            if (made.mesh->indices.empty()) continue;  // a glyph of no outline
            EXPECT_TRUE(bounds_a_solid(*made.mesh));
            // DejaVu's Ç and ç are a C and a cedilla whose outlines cross.
            const bool outlines_cross = font == "DejaVuSans.ttf" && (ch == '\xC7' || ch == '\xE7');
            EXPECT_EQ(g::is_closed(*made.mesh), !outlines_cross);
            EXPECT_GT(g::signed_volume(*made.mesh), 0);
        }
    }
}

TEST(TextSolids, VolumeConvergesWithTheTolerance) {
    // "o" is two loops of curves, its volume the thickness times its area.
    const auto volume = [](double tolerance) {
        const TextMesh made = text_alone(text_of("timrom.ttf", "oO", 1), "", tolerance);
        return std::make_pair(g::signed_volume(*made.mesh), made.mesh->triangle_count());
    };
    const auto [fine, fine_triangles] = volume(1e-6);
    const auto [coarse, coarse_triangles] = volume(1e-2);
    const auto [medium, medium_triangles] = volume(1e-3);
    EXPECT_LT(coarse_triangles, medium_triangles);
    EXPECT_LT(medium_triangles, fine_triangles);
    // The outlines' length (about 6 em) times the error bounds the change.
    const double size = 1.6;  // about the diagonal of "oO" one deep
    EXPECT_LE(std::abs(coarse - fine), 6 * 1e-2 * size);
    EXPECT_LE(std::abs(medium - fine), 6 * 1e-3 * size);
    EXPECT_LT(std::abs(medium - fine), std::abs(coarse - fine));
}

// A text of one glyph repeated is that glyph's solid moved along by its
// advance: the same count of triangles each, and at the advance POV-Ray
// measures (timrom's "g" is 0.5 em across, its first left edge at 0.02).
TEST(TextSolids, RepeatedGlyphsAreCopiesOneAdvanceApart) {
    const TextMesh one = text_alone(text_of("timrom.ttf", "g", 1), "", 1e-3);
    const TextMesh three = text_alone(text_of("timrom.ttf", "ggg", 1, {0.25, 0.5, 7}), "", 1e-3);
    ASSERT_TRUE(one.mesh && three.mesh);
    const g::Box a = g::bounding_box(*one.mesh), b = g::bounding_box(*three.mesh);
    EXPECT_NEAR(a.min.x, 0, 1e-12);
    EXPECT_NEAR(a.max.x, 0.454, 1e-12);
    EXPECT_NEAR(b.max.x, 2 * (0.5 + 0.25) + 0.454, 1e-12);
    EXPECT_NEAR(b.max.y, a.max.y + 1, 1e-12);
    EXPECT_EQ(b.min.z, 0);
    EXPECT_EQ(b.max.z, 1);  // the offset's z is left out
    // The tolerance is of the whole text's size, so three glyphs may be
    // cut more coarsely than one, never more finely.
    EXPECT_LE(three.mesh->triangle_count(), 3 * one.mesh->triangle_count());
    EXPECT_EQ(three.mesh->triangle_count() % 3, 0u);
}

// --- The font's lookup -------------------------------------------------------

struct LookupCase {
    const char* name;
    std::string font;                                       // as the scene names it
    std::function<void(const zem_test::TempDir&)> prepare;  // the input's folder
    std::string note;                                       // part of the one line expected; empty for none
    bool is_dejavu;                                         // the glyphs are DejaVu Sans's
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

void copy_timrom(const zem_test::TempDir& dir, const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    dir.write(name, as_bytes(file_bytes(povray_fonts + "/timrom.ttf")));
}

std::vector<LookupCase> lookup_cases() {
    const auto none = [](const zem_test::TempDir&) {};
    return {
        {"BesideTheInput", "mine.ttf", [](const auto& d) { copy_timrom(d, "mine.ttf"); }, "", false},
        {"InAFolderBelow", "fonts/mine.ttf", [](const auto& d) { copy_timrom(d, "fonts/mine.ttf"); }, "", false},
        {"ByBaseNameFromAWindowsPath", "C:\\WINDOWS\\FONTS\\mine.ttf",
         [](const auto& d) { copy_timrom(d, "mine.ttf"); }, "", false},
        {"UpAndOutTakesTheBaseName", "../../mine.ttf", [](const auto& d) { copy_timrom(d, "mine.ttf"); }, "", false},
        {"AbsoluteTakesTheBaseName", "/etc/mine.ttf", [](const auto& d) { copy_timrom(d, "mine.ttf"); }, "", false},
        {"AmongPovRaysFonts", "C:\\FONTS\\timrom.ttf", none, "", false},
        {"Missing", "nosuch.ttf", none, "names the font \"nosuch.ttf\", not read (no such file): ", true},
        {"SymbolicLink", "linked.ttf",
         [](const auto& d) {
             ASSERT_EQ(::symlink((povray_fonts + "/timrom.ttf").c_str(), d.file("linked.ttf").c_str()), 0);
         },
         "is a symbolic link, which is not followed", true},
        {"Folder", "folder.ttf", [](const auto& d) { std::filesystem::create_directory(d.file("folder.ttf")); },
         "a folder, not a file", true},
        {"Garbage", "garbage.ttf",
         [](const auto& d) {
             std::string bytes(5000, '\0');
             for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
             d.write("garbage.ttf", as_bytes(bytes));
         },
         "FreeType cannot read it as a font", true},
        {"TruncatedFont", "cut.ttf",
         [](const auto& d) { d.write("cut.ttf", as_bytes(file_bytes(povray_fonts + "/timrom.ttf").substr(0, 300))); },
         "FreeType cannot read it as a font", true},
        {"Huge", "huge.ttf",
         [](const auto& d) {
             // Sparse: a size past the bound costs no disk.
             std::FILE* f = std::fopen(d.file("huge.ttf").c_str(), "wb");
             ASSERT_NE(f, nullptr);
             ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(zem::meshing::most_font_bytes + 1)), 0);
             std::fclose(f);
         },
         "larger than 32 MiB", true},
        {"ControlBytesInTheName", "no\nsuch\x1b.ttf", none, "names the font \"no?such?.ttf\"", true},
    };
}

class TextFont : public testing::TestWithParam<LookupCase> {};

TEST_P(TextFont, IsLookedForSafely) {
    const LookupCase& c = GetParam();
    const zem_test::TempDir dir;
    c.prepare(dir);
    const TextMesh made = text_alone(text_of(c.font, "Bag", 0.5), dir.path(), 1e-3);
    ASSERT_TRUE(made.mesh);
    if (c.note.empty()) {
        EXPECT_TRUE(made.notes.empty()) << made.notes.front();
    } else {
        ASSERT_EQ(made.notes.size(), 1u);
        EXPECT_NE(made.notes[0].find(c.note), std::string::npos) << made.notes[0];
        EXPECT_NE(made.notes[0].find("DejaVuSans.ttf\" is used in its place"), std::string::npos) << made.notes[0];
    }
    const std::string expected_folder = c.is_dejavu ? dejavu_folder : povray_fonts;
    const std::string expected_font = c.is_dejavu ? "DejaVuSans.ttf" : "timrom.ttf";
    const TextMesh expected = text_alone(text_of(expected_font, "Bag", 0.5), expected_folder, 1e-3);
    EXPECT_EQ(made.mesh->positions, expected.mesh->positions);
}

INSTANTIATE_TEST_SUITE_P(Text, TextFont, testing::ValuesIn(lookup_cases()),
                         [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(TextFontFallback, NoFontAtAllLeavesTheObjectOut) {
    const TextMesh made =
        text_alone(text_of("nosuch.ttf", "Bag", 0.5), "", 1e-3, {"/nonexistent", "/nonexistent/DejaVuSans.ttf"});
    EXPECT_FALSE(made.mesh);
    ASSERT_EQ(made.notes.size(), 1u);
    EXPECT_EQ(made.notes[0],
              "names the font \"nosuch.ttf\", not read (no such file), and the font "
              "\"/nonexistent/DejaVuSans.ttf\" is not read either (no such file): it is left out");
}

TEST(TextFontCache, ReadsEachFileOnce) {
    zem::meshing::FontCache cache;
    int reads = 0;
    std::uint64_t asked = 0;
    const auto read = [&](std::uint64_t most_bytes) {
        ++reads;
        asked = most_bytes;
        return zem::meshing::FontRead{std::string(std::size_t{20} << 20, 'x'), ""};
    };
    const auto first = cache.get("a", read);
    EXPECT_EQ(asked, zem::meshing::most_font_bytes);
    EXPECT_EQ(cache.get("a", read), first);
    EXPECT_NE(cache.get("b", read), first);
    EXPECT_EQ(reads, 2);
    // Past the bound of a run, a read may take only what is left.
    for (int i = 0; i < 11; ++i) cache.get("more" + std::to_string(i), read);
    EXPECT_EQ(asked, zem::meshing::most_cached_font_bytes - (std::uint64_t{20} << 20) * 12);
}

// --- Hostile values ---------------------------------------------------------

TEST(TextHostile, ValuesThatMakeNoSurfaceGiveAnEmptyMesh) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        zem::model::Text text;
    } cases[] = {
        {"NaN thickness", text_of("timrom.ttf", "Bag", nan)},
        {"infinite thickness", text_of("timrom.ttf", "Bag", inf)},
        {"no thickness", text_of("timrom.ttf", "Bag", 0)},
        {"NaN offset", text_of("timrom.ttf", "Bag", 1, {nan, 0, 0})},
        {"offset past the doubles", text_of("timrom.ttf", "Bag", 1, {1e308, 1e308, 0})},
        {"blanks only", text_of("timrom.ttf", "   ", 1)},
        {"no characters", text_of("timrom.ttf", "", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextMesh made = text_alone(c.text, "", 0.01);
        ASSERT_TRUE(made.mesh);
        EXPECT_TRUE(made.mesh->indices.empty());
        EXPECT_TRUE(made.notes.empty());
    }
    // A negative thickness sweeps from it to 0.
    const TextMesh back = text_alone(text_of("timrom.ttf", "Bag", -0.5), "", 0.01);
    ASSERT_TRUE(back.mesh);
    EXPECT_TRUE(g::is_closed(*back.mesh));
    EXPECT_EQ(g::bounding_box(*back.mesh).min.z, -0.5);
}

// Fonts damaged byte by byte, which FreeType may still open: each ends
// cleanly, with a solid or nothing, and quickly.
TEST(TextHostile, DamagedFontsEndCleanly) {
    const std::string font = file_bytes(povray_fonts + "/timrom.ttf");
    ASSERT_GT(font.size(), 1000u);
    std::mt19937 random(20270102);
    const auto start = std::chrono::steady_clock::now();
    int opened = 0;
    for (int variant = 0; variant < 300; ++variant) {
        SCOPED_TRACE(variant);
        std::string damaged = font;
        // Past the table directory, so that most still open as fonts.
        std::uniform_int_distribution<std::size_t> at(300, damaged.size() - 1);
        for (int k = 0; k < 40; ++k) damaged[at(random)] = static_cast<char>(random());
        const zem_test::TempDir dir;
        dir.write("damaged.ttf", as_bytes(damaged));
        const TextMesh made = text_alone(text_of("damaged.ttf", "Bag&8 AVWg%", 0.5), dir.path(), 1e-4);
        ASSERT_TRUE(made.mesh);
        if (made.notes.empty()) ++opened;
        if (!made.mesh->indices.empty()) {
            EXPECT_TRUE(bounds_a_solid(*made.mesh));
        }
    }
    EXPECT_GT(opened, 100) << "most damaged fonts still open, so that their glyphs are read";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60);
}

// A text that would pass the triangle bound keeps its first characters.
TEST(TextHostile, LongTextIsCutAtTheTriangleBound) {
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "Bag&8@%W"[i % 8];
    const auto start = std::chrono::steady_clock::now();
    // A tolerance as fine as the floor: every glyph as fine as it can be.
    const TextMesh made = text_alone(text_of("DejaVuSans.ttf", many, 1), dejavu_folder, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(made.mesh);
    EXPECT_LE(made.mesh->triangle_count(), zem::meshing::most_text_triangles);
    EXPECT_GT(made.mesh->triangle_count(), zem::meshing::most_text_triangles / 2);
    ASSERT_EQ(made.notes.size(), 1u);
    EXPECT_NE(made.notes[0].find("has 20000 characters with outlines, of which the first "), std::string::npos)
        << made.notes[0];
    EXPECT_LT(seconds, 20);
}

// Ten thousand characters (more than a String of the format holds, as a
// scene built otherwise could give them) end quickly, and their glTF stays
// within the least budget a run has, 64 MiB, at the default tolerance and
// at the finest.
TEST(TextHostile, TenThousandCharactersFitTheGltfBudget) {
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "Bag&8 WM%"[i % 9];
    for (const double tolerance : {zem::meshing::default_tolerance, 0.0}) {
        SCOPED_TRACE(tolerance);
        const auto start = std::chrono::steady_clock::now();
        TextMesh made = text_alone(text_of("timrom.ttf", many, 0.25), "", tolerance);
        ASSERT_TRUE(made.mesh);
        ASSERT_GT(made.mesh->triangle_count(), 10000u);
        constexpr std::uint64_t budget = std::uint64_t{64} << 20;
        zem::meshing::GltfTarget target(budget);
        const std::uint32_t material = target.add_material({});
        target.add_node("Long", std::nullopt, g::identity_affine, std::move(*made.mesh), {material});
        std::string glb;
        target.write([&](std::string_view bytes) { glb += bytes; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LE(glb.size(), budget);
        EXPECT_LT(seconds, 20);
    }
}

// --- Through the real binary --------------------------------------------------

std::string scene_with(const std::string& objects) {
    return R"(
define CAMERA 46  define PERSPECTIVE 176  define TEXT 258  define TTF 274  define DIFFERENCE 75  define BOX 32
chunk FILESECTION { word 0x0100
  chunk POVRAYSECTION { word 0x0100 string "Test scene"
    chunk CAMERASECTION { chunk CAMERA { string "Front" word PERSPECTIVE
      dvector 0 2 -6  dvector 0 1 0  dvector 0 1 0  dvector 0 1 0  dvector 0 0 1  dvector 1.333333 0 0
      double 0.9 0.008 0  word 0  double 60  double 0  dvector 0 0 0 } }
    chunk MATERIALSECTION { }
    chunk OBJECTSECTION { )" +
           objects + R"( } }
  chunk MODELLERSECTION { word 0x0100 string "Tests" } })";
}

void expect_valid(const zem_test::TempDir& dir, const std::string& file) {
    if (!zem_test::validator_installed()) {
        if (zem_test::running_in_ci()) ADD_FAILURE() << "the glTF validator is missing; tools/setup installs it";
        return;
    }
    const std::vector<nlohmann::json> reports = zem_test::validate(dir, {file});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["numErrors"], 0) << reports[0].dump(1);
    EXPECT_EQ(reports[0]["numWarnings"], 0) << reports[0].dump(1);
}

// The triangles of the .glb's meshes.
std::size_t glb_triangles(const std::string& bytes) {
    return zem_test::scene_triangles(zem_test::parse_glb(bytes)).triangle_count();
}

TEST(TextBinary, MissingFontTellsItsFallbackInOneLine) {
    const zem_test::TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(scene_with(R"(
        chunk TEXT { string "Title" word TTF string "C:\\FONTS\\nosuch.ttf" string "Bag&8" double 0.25 dvector 0 0 0 }
        chunk TEXT { string "Found" word TTF string "timrom.ttf" string "Bag&8" double 0.25 dvector 0 0 0 })")));
    const zem_test::CliRun run = zem_test::run_zem_rd(dir, {"--target=gltf", "-o", "out.glb", "scene.zem"});
    EXPECT_EQ(run.status, 2) << run.err;  // the scene is shown otherwise than it says
    std::string lines;
    for (std::size_t at = 0; at < run.err.size();) {
        const std::size_t end = std::min(run.err.find('\n', at), run.err.size() - 1) + 1;
        const std::string line = run.err.substr(at, end - at);
        if (line.find("glTF: ") != std::string::npos) lines += line;
        at = end;
    }
    EXPECT_EQ(lines,
              "!! glTF: text \"Title\" names the font \"C:\\FONTS\\nosuch.ttf\", not read (no such file): "
              "\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" is used in its place\n");
    const std::string glb = zem_test::read_file(dir.file("out.glb"));
    const zem_test::Glb parsed = zem_test::parse_glb(glb);
    EXPECT_EQ(parsed.json["meshes"].size(), 2u);
    expect_valid(dir, "out.glb");
}

// Many text objects that name a large font beside the input: the file is
// opened and read once, not once an object (strace counts the opens).
TEST(TextBinary, ManyObjectsOfALargeFontReadItOnce) {
    const zem_test::TempDir dir;
    REQUIRE_TOOL(zem_test::run_script(dir, "command -v strace").status == 0, "strace");
    std::string font = file_bytes(povray_fonts + "/timrom.ttf");
    font.resize(std::size_t{30} << 20, '\0');  // a font still, its tables where they were
    dir.write("big.ttf", as_bytes(font));
    std::string objects;
    for (int i = 0; i < 2000; ++i)
        objects += "chunk TEXT { string \"T" + std::to_string(i) +
                   "\" word TTF string \"big.ttf\" string \"ab\" double 0.25 dvector 0 0 0 }\n";
    dir.write("scene.zem", zem_test::zem_bytes(scene_with(objects)));
    const auto start = std::chrono::steady_clock::now();
    // LeakSanitizer cannot run under ptrace.
    const zem_test::CliRun run = zem_test::run_script(
        dir,
        "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"; strace -f -qq -e trace=openat -o calls.txt "
        "\"$ZEM_RD\" --target=gltf -o out.glb scene.zem; status=$?; grep -c '\"big.ttf\".*= [0-9]' calls.txt; "
        "exit $status");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1\n");
    EXPECT_LT(seconds, 20);
    EXPECT_EQ(zem_test::parse_glb(zem_test::read_file(dir.file("out.glb"))).json["meshes"].size(), 2000u);
}

// A text cut out of a slab through the real binary: the .glb's triangles
// (in glTF's frame, z mirrored back) cover what POV-Ray shows of the same
// difference, the letters cut through the slab.
TEST(TextBinary, TextInCsgMatchesPovRay) {
    REQUIRE_TOOL(zem_test::povray_available(), "povray");
    const zem_test::TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(scene_with(R"(
        chunk DIFFERENCE { string "Plate" chunk GROUP {
            chunk BOX { string "Slab" dvector -0.5 -0.5 0.1  dvector 3.5 1 1 }
            chunk TEXT { string "Cut" word TTF string "timrom.ttf" string "Bag&8" double 2 dvector 0 0 0 } } })")));
    const zem_test::CliRun run =
        zem_test::run_zem_rd(dir, {"--target=gltf", "--tolerance=0.0005", "-o", "out.glb", "scene.zem"});
    ASSERT_EQ(run.status, 0) << run.err;
    expect_valid(dir, "out.glb");
    Mesh mesh = zem_test::scene_triangles(zem_test::parse_glb(zem_test::read_file(dir.file("out.glb"))));
    for (Vec3& p : mesh.positions) p.z = -p.z;
    zem_test::Camera camera;
    camera.location = {1.2, 1.2, -3.2};
    camera.look_at = {1.5, 0.25, 0.5};
    camera.angle = 60;
    const int width = 400, height = 300;
    std::string errors;
    const auto rendered =
        zem_test::render_povray_mask("#version 3.7;\nglobal_settings { assumed_gamma 1 }\n" + camera.pov_text() +
                                         "background { rgb 0 }\ndifference { box { <-0.5, -0.5, 0.1>, <3.5, 1, 1> } "
                                         "text { ttf \"timrom.ttf\" \"Bag&8\" 2, 0 } pigment { rgb 1 } }\n",
                                     width, height, &errors);
    ASSERT_TRUE(rendered) << errors;
    const zem_test::Placed placed{&mesh, {}};
    const zem_test::Mask ours = zem_test::rasterize(camera, {&placed, 1}, width, height);
    ASSERT_GT(ours.count(), 3000u);
    EXPECT_GE(zem_test::intersection_over_union(ours, *rendered), 0.99)
        << "ours " << ours.count() << " pixels, POV-Ray's " << rendered->count();
}

// A String holds at most 255 bytes: the longest text a file can give, of
// the glyphs with the most curves, at the finest tolerance.
TEST(TextBinary, LongestStringAtTheFinestToleranceIsQuickAndValid) {
    std::string longest;
    for (int i = 0; i < 255; ++i) longest += "Bag&8@%WM"[i % 9];
    const zem_test::TempDir dir;
    dir.write("scene.zem",
              zem_test::zem_bytes(scene_with(R"(chunk TEXT { string "Long" word TTF string "timrom.ttf" string ")" +
                                             longest + R"(" double 0.25 dvector 0 0 0 })")));
    const auto start = std::chrono::steady_clock::now();
    const zem_test::CliRun run =
        zem_test::run_zem_rd(dir, {"--target=gltf", "--tolerance=0.0000001", "-o", "out.glb", "scene.zem"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(seconds, 30);
    const std::string glb = zem_test::read_file(dir.file("out.glb"));
    EXPECT_LE(glb.size(), std::uint64_t{64} << 20);
    EXPECT_GT(glb_triangles(glb), 255u * 50);
    expect_valid(dir, "out.glb");
}

}  // namespace
