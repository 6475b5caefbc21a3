// The POV-Ray 3.7 profile: ZEM files in, each described in a few lines, and
// the whole --target=3.7 scene text out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "emit/pov37.h"
#include "output/sink.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The keyword tokens that the files below use as chunk kinds and as Words.
const std::string keyword_tokens = R"(
define CAMERA 46  define PERSPECTIVE 176  define TEST_CAMERA_3 256
define LIGHT_SOURCE 133  define SPHERE 239  define BOX 32  define CONE 55  define UNION 280  define PLANE 185
define BLOB 29  define MESH 152  define TRIANGLE 272  define TEXT 258  define JULIA_FRACTAL 129  define HEIGHT_FIELD 113
define POLY 188  define ATMOSPHERE 22  define SKY_SPHERE 232  define MATRIX 146  define CLIPPED_BY 50
define BOZO 34  define CRACKLE 64  define BUMPY2 44  define PATTERN3 175
define BRICK_SIZE 37  define MORTAR 157  define PHASE 178
define EMITTING 84  define GLOWING 108  define DUST 81  define LINEAR 134  define CUBIC 67
define CYLINDRICAL_MAPPING 70  define PLANAR_MAPPING 184
define PNG 186  define SYS 251  define TTF 274
define NO_SHADOW 0x0001  define OPEN 0x0002  define STURM 0x0040  define HIERARCHY 0x0400  define HOLLOW 0x0800
)";

// A whole file: a Povray section titled `title` around the scene sections.
std::string file_of(const std::string& sections, const std::string& title = "scene") {
    return keyword_tokens + "chunk FILESECTION { word 0x0100 chunk POVRAYSECTION { word 0x0100 string \"" + title +
           "\"\n" + sections + "\n} }\n";
}

std::string section(const std::string& kind, const std::string& body) {
    return "chunk " + kind + " {\n" + body + "\n}\n";
}

// The 3.7 translation of a file. Its trace and messages are those of the
// exact translation: only the scene text changes.
zem::TranslationResult translated_for_pov37(const std::string& description) {
    const zem::TranslationResult exact = zem_test::translate(description);
    const zem::TranslationResult run = zem::translate_bytes_for_pov37(zem_test::zem_bytes(description));
    EXPECT_EQ(run.status, exact.status);
    EXPECT_EQ(run.messages, exact.messages);
    EXPECT_TRUE(run.trace == exact.trace) << "the trace differs with --target=3.7";
    return run;
}

std::string pov37_scene(const std::string& sections, const std::string& title = "scene") {
    const zem::TranslationResult run = translated_for_pov37(file_of(sections, title));
    EXPECT_EQ(run.status, 0) << run.messages;
    return run.scene;
}

// What every 3.7 text of a file without global settings starts with: the
// version, the gamma that the format's era assumed, and the file's title.
const std::string prologue = "#version 3.7;\nglobal_settings \n{\nassumed_gamma 1.000000 \n}\n// scene\n";
// The same for a file that holds a text object, whose strings 3.7 reads as
// UTF-8 when told so.
const std::string text_prologue =
    "#version 3.7;\nglobal_settings \n{\nassumed_gamma 1.000000 \ncharset utf8 \n}\n// scene\n";

// What stands in for a pigment or a texture that the file refers to and
// never declares.
std::string missing_pigment(const std::string& name) {
    return "// not declared in this file: " + name + "\n#declare " + name +
           " = \npigment \n{\ncolor rgb <1.000, 0.000, 1.000>\n}\n";
}
std::string missing_texture(const std::string& name) {
    return "// not declared in this file: " + name + "\n#declare " + name +
           " = \ntexture \n{\npigment \n{\ncolor rgb <1.000, 0.000, 1.000>\n}\n}\n";
}

// A Global Section of plausible values: a gamma of 2.2 when `gamma` holds,
// none at all otherwise, and 16-bit grey height fields when `hf_gray_16`.
std::string global_section(bool gamma, bool hf_gray_16) {
    return section("GLOBALSECTION", std::string("colour 0.25 0.18 0.14 0 0  word ") + (gamma ? "1" : "0") +
                                        " double 2.2  word 5  word 64  double 0.003922  word 0\n"
                                        "colour 1 1 1 0 0  word " +
                                        (hf_gray_16 ? "1" : "0") +
                                        "\ndouble 0.3 word 35  double 0 0.4 0.5 0.8 0.015  word 5 word 1");
}

// The radiosity block of that Global Section, in the 3.7 text.
const std::string pov37_radiosity = R"(radiosity 
{
brightness 0.300000 
count 35 
// not in POV-Ray 3.7: distance_maximum 0.000000 
error_bound 0.400000 
gray_threshold 0.500000 
low_error_factor 0.800000 
minimum_reuse 0.015000 
nearest_count 5 
recursion_limit 1 
}
)";

// A camera of the given projection Word, and the lines of its values.
std::string camera(const std::string& name, const std::string& projection, double angle) {
    return "chunk CAMERA { string \"" + name + "\" word " + projection +
           " dvector 0 2 -6  dvector 0 1 0  dvector 0 1 0\n"
           "  dvector 0 1 0  dvector 0 0 1  dvector 1.333333 0 0  double 0.9 0.008 0  word 0  double " +
           std::to_string(angle) + "  double 0  dvector 0 0 0 }";
}
const std::string camera_values = R"(location <0.000000, 2.000000, -6.000000> 
look_at <0.000000, 1.000000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.333333, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
)";

TEST(Pov37, SettingsThat37NoLongerReadsBecomeCommentsOrTheirNewNames) {
    EXPECT_TEXT(
        pov37_scene(global_section(true, true) + section("OBJECTSECTION",
                                                         "chunk LIGHT_SOURCE { string \"Sun\" word 1 dvector 0 5 0 "
                                                         "colour 1 1 1 0 0 word 0\n"
                                                         "  double 2 1 1 0  word 0 word 0 word 1 }")),
        R"(#version 3.7;
// scene
// Global Section
global_settings 
{
irid_wavelength color rgbft <0.250, 0.180, 0.140, 0.000, 0.000>
assumed_gamma 2.200000 
max_trace_level 5 
// not in POV-Ray 3.7: max_intersections 64 
adc_bailout 0.003922 
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
// not in POV-Ray 3.7: hf_gray_16 
)" + pov37_radiosity +
            R"(}
// Object Section
light_source 
{
// Sun
<0.000000, 5.000000, 0.000000> 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
fade_distance 2.000000 
fade_power 1.000000 
media_attenuation 1.000000 
media_interaction 0.000000 
adaptive 0 
// not in POV-Ray 3.7: track 
}
)");
}

// A line's rewriting depends on the block it stands in: the same keyword
// elsewhere is left alone.
TEST(Pov37, RetiredWordsAreReplacedOnlyInTheirBlocks) {
    struct Case {
        const char* name;
        std::string sections;
        std::string expected;  // after the prologue
    };
    const std::string finish_values =
        "ambient color rgbft <0.100, 0.100, 0.100, 0.000, 0.000>\nbrilliance 1.000000 \ndiffuse 0.600000 \n"
        "reflection color rgbft <0.000, 0.000, 0.000, 0.000, 0.000>\n"
        "// no effect in this scene: refraction 0.000000 \n"
        "// no effect in this scene: ior 1.000000 \n"
        "phong 0.000000 \nphong_size 40.000000 \nspecular 0.000000 \nroughness 0.050000 \nmetallic 0.000000 \n"
        "// no effect in this scene: caustics 0.000000 \ncrand 0.000000 \nirid \n{\n0.000000 \nthickness 0.000000 \n"
        "turbulence <0.000000, 0.000000, 0.000000> \n}\n";
    const Case cases[] = {
        {"finish fades",
         section("MATERIALSECTION",
                 "chunk SIMPLEFINISH { string \"F\" colour 0.1 0.1 0.1 0 0 double 1 0.6 colour 0 0 0 0 0\n"
                 "  double 0 1 0 40 0 0.05 0 0 0  double 0 0 dvector 0 0 0  double 0 2 }"),
         "// Material Section\n#declare F = \nfinish \n{\n" + finish_values +
             "// not in POV-Ray 3.7: fade_distance 0.000000 \n// not in POV-Ray 3.7: fade_power 2.000000 \n}\n"},
        {"bumpy and custom patterns",
         section("MATERIALSECTION",
                 "chunk SIMPLENORMAL { string \"N\" double 0.5 word BUMPY2 }\n"
                 "chunk PATTERNPIGMENT { string \"P\" word 3 word PATTERN3 }"),
         "// Material Section\n#declare N = \nnormal \n{\nbumps // POV-Ray 3.7 has no bumpy2\nbump_size 0.500000 \n}\n"
         "#declare P = \npigment \n{\nbozo // POV-Ray 3.7 has no pattern3\n}\n"},
        {"test camera", section("CAMERASECTION", camera("Test", "TEST_CAMERA_3", 60)),
         "// Camera Section\ncamera \n{\n// Test\nperspective // POV-Ray 3.7 has no test_camera_3\n" + camera_values +
             "angle 60.000000 \n}\n"},
        {"julia log",
         section("OBJECTSECTION",
                 "chunk JULIA_FRACTAL { string \"J\" double 0.1 0.2 0.3 0.4  word 0  word 1  word 8"
                 "  double 15  double 0 0 0 1  double 0 }"),
         "// Object Section\njulia_fractal \n{\n// J\n<0.100000,0.200000,0.300000,0.400000>\nquaternion \nln \n"
         "max_iteration 8 \nprecision 15.000000 \nslice <0.000000,0.000000,0.000000,1.000000>,0.000000 \n}\n"},
        {"image of type sys, and other types",
         section("MATERIALSECTION",
                 "chunk BITMAPPIGMENT { string \"P\" word 0 word SYS string \"photo.bmp\" word 1 word 2 word 0 }") +
             section("OBJECTSECTION", "chunk HEIGHT_FIELD { string \"H\" word PNG string \"sys.png\" double 0 }"),
         "// Material Section\n#declare P = \npigment \n{\nimage_map \n{\n\"photo.bmp\"\nonce \ninterpolate 2 \n"
         "map_type 0 \n}\n}\n"
         "// Object Section\nheight_field \n{\n// H\npng \"sys.png\"\nwater_level 0.000000 \n}\n"},
        {"bitmap normal, and interpolation, which a pigment's image map takes only as 2 to 4",
         section("MATERIALSECTION",
                 "chunk BITMAPNORMAL { string \"B\" double 1 word PNG string \"b.png\" word 0 word 0 word 0 }\n"
                 "chunk BITMAPPIGMENT { string \"P\" word 0 word PNG string \"b.png\" word 0 word 0 word 0 }\n"
                 "chunk BITMAPPIGMENT { string \"Q\" word 0 word PNG string \"b.png\" word 0 word 4 word 0 }"),
         "// Material Section\n#declare B = \nnormal \n{\nbump_map \n{\npng \"b.png\"\ninterpolate 0 \nmap_type 0 \n}\n"
         "bump_size 1.000000 \n}\n"
         "#declare P = \npigment \n{\nimage_map \n{\npng \"b.png\"\n// not in POV-Ray 3.7: interpolate 0 \n"
         "map_type 0 \n}\n}\n"
         "#declare Q = \npigment \n{\nimage_map \n{\npng \"b.png\"\ninterpolate 4 \nmap_type 0 \n}\n}\n"},
        {"same words elsewhere",
         section("CAMERASECTION", camera("track", "PERSPECTIVE", -1)) +
             section("OBJECTSECTION",
                     "chunk LIGHT_SOURCE { string \"L\" word 1 dvector 0 1 0 colour 1 1 1 0 0 word 0"
                     "  double 1 0 0 1  word 0 word 0 word 0 }"),
         "// Camera Section\ncamera \n{\n// track\nperspective \n" + camera_values +
             "}\n// Object Section\nlight_source \n{\n// L\n<0.000000, 1.000000, 0.000000> \n"
             "color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>\nfade_distance 1.000000 \nfade_power 0.000000 \n"
             "media_attenuation 0.000000 \nmedia_interaction 1.000000 \nadaptive 0 \n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT(pov37_scene(c.sections), prologue + c.expected);
    }
}

TEST(Pov37, NumbersThat37CannotReadAreRewrittenOutsideQuotesAndComments) {
    EXPECT_TEXT(
        pov37_scene(section("OBJECTSECTION",
                            "chunk SPHERE { string \"nan inf 1e300\" dvector nan -nan inf double -inf }\n"
                            "chunk BOX { string \"B\" dvector 1e15 -2.5e18 999999999999999.875  dvector 0 0 0\n"
                            "  chunk MATRIX { matrix nan 0 0  0 1 0  0 0 1  0 0 -inf } }\n"
                            "chunk TEXT { string \"T\" word TTF string \"nan.ttf\" string \"inf \\\" -nan\"\n"
                            "  double 0.25 dvector 0 0 0 }") +
                    section("MATERIALSECTION", "chunk SIMPLEPIGMENT { string \"C\" colour inf 0.5 1e21 0 0 }")),
        text_prologue +
            "// Material Section\n"
            "#declare C = \npigment \n{\ncolor rgbft <1e30, 0.500, 1.000000e+21, 0.000, 0.000>\n}\n"
            "// Object Section\n"
            "sphere \n{\n// nan inf 1e300\n<0.000000, 0.000000, 1e30> ,-1e30 \n}\n"
            "box \n{\n// B\n<1.000000e+15, -2.500000e+18, 999999999999999.875000> ,"
            "<0.000000, 0.000000, 0.000000> \nmatrix \n\t<0.000000,0.000000,0.000000,\n"
            "\t 0.000000,1.000000,0.000000,\n\t 0.000000,0.000000,1.000000,\n\t 0.000000,0.000000,-1e30>\n}\n"
            "text \n{\n// T\nttf \"nan.ttf\",\n\"inf \\\" -nan\",\n0.250000 ,\n<0.000000, 0.000000, 0.000000> \n}\n");
}

// A text object of the given string (as the description language writes
// it), and its 3.7 text around the line of the string.
std::string text_object(const std::string& text) {
    return section("OBJECTSECTION", "chunk TEXT { string \"T\" word TTF string \"timrom.ttf\" string \"" + text +
                                        "\" double 0.25 dvector 0 0 0 }");
}
std::string pov37_text_object(const std::string& string_line) {
    return text_prologue + "// Object Section\ntext \n{\n// T\nttf \"timrom.ttf\",\n" + string_line +
           "\n0.250000 ,\n<0.000000, 0.000000, 0.000000> \n}\n";
}

// 3.7 reads escapes in a text object's string ("\q" is an error, "\n" a
// line break): every backslash is written "\\", so that 3.7 shows it, and
// a quote "\"". 3.7 holds 255 bytes of a string as written, "\"" counting
// one: a string that the backslashes make longer is cut after the last
// byte that fits, the whole of it kept in a comment as the format writes it.
TEST(Pov37, TextObjectStringsShowEveryBackslashWithin255Bytes) {
    struct Case {
        const char* name;
        std::string text;         // in the description language
        std::string string_line;  // of the 3.7 text
    };
    const auto repeated = [](int times, const std::string& piece) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string x255(255, 'x'), x254(254, 'x');
    const std::string quote = R"(\")", backslash = R"(\\)";  // one byte each, in the description and in 3.7's text
    const Case cases[] = {
        {"an escape 3.7 does not know", R"(a\\qb)", R"("a\\qb",)"},
        {"escapes 3.7 knows", R"(\\n\\t\\u0041)", R"("\\n\\t\\u0041",)"},
        {"a path ending in a backslash", R"(C:\\new\\)", R"("C:\\new\\",)"},
        {"quotes after backslashes", R"(say \\\"hi\\\")", R"("say \\\"hi\\\"",)"},
        {"control bytes", R"(two\nlines\t)", R"("two lines ",)"},
        {"255 bytes", x255, "\"" + x255 + "\","},
        {"255 quotes, each held as one", repeated(255, quote), "\"" + repeated(255, quote) + "\","},
        {"255 backslashes", repeated(255, backslash),
         "\"" + repeated(127, backslash) + "\", // was \"" + repeated(255, backslash) + "\""},
        {"254 bytes and a backslash", x254 + backslash, "\"" + x254 + "\", // was \"" + x254 + backslash + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT(pov37_scene(text_object(c.text)), pov37_text_object(c.string_line));
    }
}

// Bytes above 0x7F are Windows-1252, the code page of the Windows that the
// modeller ran on, and the 3.7 text is UTF-8: the string of a text object
// (which 3.7 shows in UTF-8 under "charset utf8", given in the global
// settings of a scene that holds a text object) and comments alike. The
// five bytes that Windows-1252 leaves undefined are blanks; the trace and
// the exact text keep the raw bytes.
TEST(Pov37, BytesAboveAsciiAreWindows1252WrittenInUtf8) {
    // 128 times e acute, which takes two bytes in UTF-8: too long for 3.7.
    std::string long_description, long_raw, long_utf8;
    for (int i = 0; i < 128; ++i) {
        long_description += "\\xE9";
        long_raw += '\xE9';
        long_utf8 += "\xC3\xA9";
    }
    const std::string description = file_of(global_section(true, false) + section("OBJECTSECTION", R"(
chunk TEXT { string "Caf\xE9 sign" word TTF string "timrom.ttf"
    string "\x93Caf\xE9\x94 \x805 \x81\x8D\x8F\x90\x9D \xA0\xFF\\\xE9" double 0.25 dvector 0 0 0 }
chunk TEXT { string "Long" word TTF string "timrom.ttf" string ")" + long_description + R"(" double 0.25 dvector 0 0 0 }
)"));
    const zem::TranslationResult exact = zem_test::translate(description);
    EXPECT_NE(exact.scene.find("// Caf\xE9 sign\n"), std::string::npos) << "the exact text keeps the raw bytes";
    EXPECT_NE(exact.scene.find("\"" + long_raw + "\""), std::string::npos) << "the exact text keeps the raw bytes";

    const zem::TranslationResult run = translated_for_pov37(description);
    EXPECT_EQ(run.status, 0) << run.messages;
    const std::string sign =
        "\xE2\x80\x9C"
        "Caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC"
        "5 "
        "     "  // the five undefined bytes
        " \xC2\xA0\xC3\xBF\\\\\xC3\xA9";
    EXPECT_TEXT(run.scene, R"(#version 3.7;
// scene
// Global Section
global_settings 
{
charset utf8 
irid_wavelength color rgbft <0.250, 0.180, 0.140, 0.000, 0.000>
assumed_gamma 2.200000 
max_trace_level 5 
// not in POV-Ray 3.7: max_intersections 64 
adc_bailout 0.003922 
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
)" + pov37_radiosity +
                               R"(}
// Object Section
text 
{
// Caf)"
                               "\xC3\xA9"
                               R"( sign
ttf "timrom.ttf",
")" + sign + R"(",
0.250000 ,
<0.000000, 0.000000, 0.000000> 
}
text 
{
// Long
ttf "timrom.ttf",
")" + long_utf8.substr(0, 254) +
                               R"(", // was ")" + long_utf8 + R"("
0.250000 ,
<0.000000, 0.000000, 0.000000> 
}
)");
}

// No drive or folder of the modeller's machine exists today, and a file
// may not make the renderer read outside the scene's folders: an image's,
// a height field's and a font's file name is written as its last component,
// after the last '\', '/' or ':', with the name as the format writes it in
// a comment. 3.7 can open no file whose name has a byte above 0x7F: each
// becomes '_'. A bare name of ASCII stays as it is.
TEST(Pov37, FileNamesAreTheirLastComponentWithTheOriginalInAComment) {
    struct Case {
        const char* name;  // in the description language
        std::string line;  // the height field's line of the 3.7 text
    };
    const Case cases[] = {
        {R"(C:\\MAPS\\WOOD.GIF)", R"(png "WOOD.GIF" // was "C:\MAPS\WOOD.GIF")"},
        {R"(/home/x/a.tga)", R"(png "a.tga" // was "/home/x/a.tga")"},
        {R"(..\\a.gif)", R"(png "a.gif" // was "..\a.gif")"},
        {R"(../../etc/hosts)", R"(png "hosts" // was "../../etc/hosts")"},
        {R"(C:a.png)", R"(png "a.png" // was "C:a.png")"},
        {R"(C:\\MAPS/x:y\\z.png)", R"(png "z.png" // was "C:\MAPS/x:y\z.png")"},
        {R"(C:\\MAPS\\)", R"(png "" // was "C:\MAPS\\")"},
        {R"(Caf\xE9.png)", "png \"Caf_.png\" // was \"Caf\xC3\xA9.png\""},
        {R"(D:\\\"hi\"\ttab.png)", R"(png "\"hi\" tab.png" // was "D:\\\"hi\" tab.png")"},
        {R"(terrain.png)", R"(png "terrain.png")"},
        {R"(say\"hi\" tab.png)", R"(png "say\"hi\" tab.png")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT(pov37_scene(section("OBJECTSECTION", "chunk HEIGHT_FIELD { string \"H\" word PNG string \"" +
                                                             std::string(c.name) + "\" double 0 }")),
                    prologue + "// Object Section\nheight_field \n{\n// H\n" + c.line + "\nwater_level 0.000000 \n}\n");
    }
    // The same for a pigment's image map of type sys, whose type 3.7 does not
    // take, a normal's, and a font.
    EXPECT_TEXT(pov37_scene(section("MATERIALSECTION", R"(
chunk BITMAPPIGMENT { string "P" word 0 word SYS string "C:\\PHOTOS\\ME.BMP" word 0 word 2 word 0 }
chunk BITMAPNORMAL { string "B" double 1 word PNG string "maps/bump.png" word 0 word 0 word 0 }
)") + section("OBJECTSECTION", R"(chunk TEXT { string "T" word TTF string "C:\\WINDOWS\\FONTS\\ARIAL.TTF"
    string "Hi" double 0.25 dvector 0 0 0 })")),
                text_prologue + R"(// Material Section
#declare P = 
pigment 
{
image_map 
{
"ME.BMP" // was "C:\PHOTOS\ME.BMP"
interpolate 2 
map_type 0 
}
}
#declare B = 
normal 
{
bump_map 
{
png "bump.png" // was "maps/bump.png"
interpolate 0 
map_type 0 
}
bump_size 1.000000 
}
// Object Section
text 
{
// T
ttf "ARIAL.TTF", // was "C:\WINDOWS\FONTS\ARIAL.TTF"
"Hi",
0.250000 ,
<0.000000, 0.000000, 0.000000> 
}
)");
}

// A declared name that 3.7 cannot take is prefixed at its declaration and
// at every reference: reference blocks and map entries alike.
TEST(Pov37, NamesThatAreWordsOfTheLanguageOrStartWithADigitArePrefixed) {
    EXPECT_TEXT(pov37_scene(section("MATERIALSECTION", R"(
chunk SIMPLEPIGMENT { string "sphere" colour 1 0 0 0 0 }
chunk SIMPLEPIGMENT { string "_sphere" colour 0 1 0 0 0 }
chunk SIMPLETEXTURE { string "1st_Coat" chunk PIGMENTREF { string "sphere" } }
chunk SIMPLETEXTURE { string "" chunk PIGMENTREF { string "_sphere" } }
chunk PATTERNPIGMENT { string "Mix" word 1 word BOZO word 2
    chunk MAPVALUE { double 0 } chunk PIGMENTREF { string "sphere" }
    chunk MAPVALUE { double 1 } chunk PIGMENTREF { string "Red" } }
chunk PATTERNTEXTURE { string "Tiles" word CRACKLE word 2  double 0 string "1st_Coat"  double 1 string "" }
)")),
                prologue + R"(// Material Section
#declare __sphere = 
pigment 
{
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>
}
#declare _sphere = 
pigment 
{
color rgbft <0.000, 1.000, 0.000, 0.000, 0.000>
}
#declare _1st_Coat = 
texture 
{
pigment 
{
__sphere 
}
}
#declare _unnamed = 
texture 
{
pigment 
{
_sphere 
}
}
)" + missing_pigment("Red") +
                    R"(#declare Mix = 
pigment 
{
bozo 
pigment_map 
{
[ 0.000000 __sphere 
] 
[ 1.000000 Red 
] 
}
}
#declare Tiles = 
texture 
{
crackle 
texture_map 
{
[ 0.000000 _1st_Coat ] 
[ 1.000000 _unnamed ] 
}
}
)");
}

TEST(Pov37, EveryWordOfTheLanguageIsKnownAndNamesBesideThemAreNot) {
    for (const char* word : {"sphere", "x", "pi", "red", "version", "t", "media", "ln", "texture_map", "sys"})
        EXPECT_TRUE(zem::is_pov37_word(word)) << word;
    for (const char* name : {"Sphere", "halo", "atmosphere", "track", "bumpy1", "xx", "Red", "_sphere", ""})
        EXPECT_FALSE(zem::is_pov37_word(name)) << name;
}

// Sections in 3.7's order, and a declaration that is used before it stands
// moved before its first use, with what it refers to before it.
TEST(Pov37, SectionsComeInOrderAndDeclarationsBeforeTheirFirstUse) {
    EXPECT_TEXT(
        pov37_scene(section("OBJECTSECTION",
                            "chunk SPHERE { string \"Ball\" dvector 0 0 0 double 1 "
                            "chunk TEXTUREREF { string \"Paint\" } }") +
                        section("ENVIRONMENTSECTION",
                                "chunk SKY_SPHERE { string \"Sky\" chunk PIGMENTREF { string \"Blue\" } }") +
                        section("MATERIALSECTION",
                                "chunk SIMPLETEXTURE { string \"Paint\" chunk PIGMENTREF { string \"Blue\" } }\n"
                                "chunk SIMPLEPIGMENT { string \"Blue\" colour 0 0 1 0 0 }") +
                        global_section(false, false),
                    "Scene"),
        R"(#version 3.7;
// Scene
// Global Section
global_settings 
{
assumed_gamma 1.000000 
irid_wavelength color rgbft <0.250, 0.180, 0.140, 0.000, 0.000>
max_trace_level 5 
// not in POV-Ray 3.7: max_intersections 64 
adc_bailout 0.003922 
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
)" + pov37_radiosity +
            R"(}
// Environment Section
#declare Blue = 
pigment 
{
color rgbft <0.000, 0.000, 1.000, 0.000, 0.000>
}
sky_sphere 
{
// Sky
pigment 
{
Blue 
}
}
// Material Section
#declare Paint = 
texture 
{
pigment 
{
Blue 
}
}
// Object Section
sphere 
{
// Ball
<0.000000, 0.000000, 0.000000> ,1.000000 
texture 
{
Paint 
}
}
)");
}

// A name that the file refers to and never declares (a material kept in
// another file, or lost to damage) gets a placeholder declaration of the
// kind that the reference needs, right before the first statement that
// refers to it, in that statement's section: one for each kind the name is
// needed as, none for a later use of the same kind.
TEST(Pov37, NamesNeverDeclaredGetAPlaceholderOfTheirKindBeforeTheirFirstUse) {
    EXPECT_TEXT(pov37_scene(section("ENVIRONMENTSECTION",
                                    "chunk SKY_SPHERE { string \"Sky\" chunk PIGMENTREF { string \"Night\" } }") +
                            section("CAMERASECTION",
                                    "chunk CAMERA { string \"Main\" word PERSPECTIVE dvector 0 2 -6  "
                                    "dvector 0 1 0  dvector 0 1 0\n  dvector 0 1 0  dvector 0 0 1  "
                                    "dvector 1.333333 0 0  double 0.9 0.008 0  word 0  double -1  "
                                    "double 0  dvector 0 0 0  chunk NORMALREF { string \"Heat\" } }") +
                            section("MATERIALSECTION", R"(
chunk SIMPLETEXTURE { string "Paint" chunk PIGMENTREF { string "Oak" } chunk NORMALREF { string "Grain" }
    chunk FINISHREF { string "Gloss" } }
chunk PATTERNPIGMENT { string "Mix" word 1 word BOZO word 2
    chunk MAPVALUE { double 0 } chunk PIGMENTREF { string "Oak" }
    chunk MAPVALUE { double 1 } chunk PIGMENTREF { string "sphere" } }
chunk PATTERNNORMAL { string "Lumps" double 0.5 word BOZO word 1 word 1
    chunk MAPVALUE { double 0 } chunk NORMALREF { string "Grain" } }
chunk PATTERNTEXTURE { string "Tiles" word CRACKLE word 1  double 0 string "Oak" }
)") + section("OBJECTSECTION", R"(
chunk SPHERE { string "Ball" dvector 0 0 0 double 1 chunk TEXTUREREF { string "Lost" } }
chunk MESH { string "Tent" chunk MESHDATA { word 1
    chunk TRIANGLE { string "Left" dvector -1 0 0 dvector 0 1 0 dvector 0 0 1 chunk TEXTUREREF { string "Lost" } } } }
)")),
                prologue + R"(// Environment Section
// not declared in this file: Night
#declare Night = 
pigment 
{
color rgb <1.000, 0.000, 1.000>
}
sky_sphere 
{
// Sky
pigment 
{
Night 
}
}
// Camera Section
// not declared in this file: Heat
#declare Heat = 
normal 
{
bumps 
bump_size 1.000000 
scale 0.100000 
}
camera 
{
// Main
perspective 
)" + camera_values + R"(normal 
{
Heat 
}
}
// Material Section
// not declared in this file: Oak
#declare Oak = 
pigment 
{
color rgb <1.000, 0.000, 1.000>
}
// not declared in this file: Grain
#declare Grain = 
normal 
{
bumps 
bump_size 1.000000 
scale 0.100000 
}
// not declared in this file: Gloss
#declare Gloss = 
finish 
{
emission 1.000000 
diffuse 0.000000 
}
#declare Paint = 
texture 
{
pigment 
{
Oak 
}
normal 
{
Grain 
}
finish 
{
Gloss 
}
}
// not declared in this file: _sphere
#declare _sphere = 
pigment 
{
color rgb <1.000, 0.000, 1.000>
}
#declare Mix = 
pigment 
{
bozo 
pigment_map 
{
[ 0.000000 Oak 
] 
[ 1.000000 _sphere 
] 
}
}
#declare Lumps = 
normal 
{
bozo 
normal_map 
{
[ 0.000000 Grain 
] 
}
bump_size 0.500000 
}
// not declared in this file: Oak
#declare Oak = 
texture 
{
pigment 
{
color rgb <1.000, 0.000, 1.000>
}
}
#declare Tiles = 
texture 
{
crackle 
texture_map 
{
[ 0.000000 Oak ] 
}
}
// Object Section
// not declared in this file: Lost
#declare Lost = 
texture 
{
pigment 
{
color rgb <1.000, 0.000, 1.000>
}
}
sphere 
{
// Ball
<0.000000, 0.000000, 0.000000> ,1.000000 
texture 
{
Lost 
}
}
mesh 
{
// Tent
triangle 
{
// Left
<-1.000000, 0.000000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> 
texture 
{
Lost 
}
}
}
)");
}

// A placeholder stands only where 3.7 reads the name and has no
// declaration of it there. None for names that the 3.7 text keeps in
// comments (a sky sphere's texture, a halo, a blob component's clipping),
// none for a name declared as another kind (left as it is); one for a
// declaration that refers to its own name, whose declaration cannot come
// before that use, told so.
TEST(Pov37, PlaceholdersStandOnlyWhere37ReadsANameItHasNoDeclarationOf) {
    EXPECT_TEXT(pov37_scene(section("ENVIRONMENTSECTION",
                                    "chunk SKY_SPHERE { string \"Dome\" chunk PIGMENTREF { string "
                                    "\"Red\" } chunk TEXTUREREF { string \"Stars\" } }") +
                            section("MATERIALSECTION", R"(
chunk SIMPLEPIGMENT { string "Red" colour 1 0 0 0 0 }
chunk SIMPLETEXTURE { string "Glow" chunk PIGMENTREF { string "Red" } chunk HALOREF { string "Flame" } }
chunk PATTERNPIGMENT { string "Loop" word 1 word BOZO word 2
    chunk MAPVALUE { double 0 } chunk PIGMENTREF { string "Red" }
    chunk MAPVALUE { double 1 } chunk PIGMENTREF { string "Loop" } }
)") + section("OBJECTSECTION", R"(
chunk BLOB { string "Goo" double 0.6 word 1 chunk BLOBCOMPONENT {
    chunk BLOBSPHERE { string "Drop" dvector 0 1 0 double 0.8 1
        chunk CLIPPED_BY { chunk PLANE { string "Cut" dvector 0 1 0 double 0 chunk TEXTUREREF { string "Hidden" } } } } } }
chunk BOX { string "Crate" dvector 0 0 0 dvector 1 1 1 chunk TEXTUREREF { string "Glow" } chunk TEXTUREREF { string "Red" } }
)")),
                prologue + R"(// Environment Section
#declare Red = 
pigment 
{
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>
}
sky_sphere 
{
// Dome
pigment 
{
Red 
}
// not in POV-Ray 3.7: texture 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: Stars 
// not in POV-Ray 3.7: }
}
// Material Section
#declare Glow = 
texture 
{
pigment 
{
Red 
}
// not in POV-Ray 3.7: halo 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: Flame 
// not in POV-Ray 3.7: }
}
// not declared before this use: Loop
#declare Loop = 
pigment 
{
color rgb <1.000, 0.000, 1.000>
}
#declare Loop = 
pigment 
{
bozo 
pigment_map 
{
[ 0.000000 Red 
] 
[ 1.000000 Loop 
] 
}
}
// Object Section
blob 
{
// Goo
threshold 0.600000 
sphere 
{
// Drop
<0.000000, 1.000000, 0.000000> ,0.800000 ,strength 1.000000 

// not in POV-Ray 3.7: clipped_by 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: plane 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: // Cut
// not in POV-Ray 3.7: <0.000000, 1.000000, 0.000000> ,0.000000 
// not in POV-Ray 3.7: texture 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: Hidden 
// not in POV-Ray 3.7: }
// not in POV-Ray 3.7: }
// not in POV-Ray 3.7: }
}
}
box 
{
// Crate
<0.000000, 0.000000, 0.000000> ,<1.000000, 1.000000, 1.000000> 
texture 
{
Glow 
}
texture 
{
Red 
}
}
)");
}

const std::string identity_matrix =
    "matrix \n\t<1.000000,0.000000,0.000000,\n\t 0.000000,1.000000,0.000000,\n"
    "\t 0.000000,0.000000,1.000000,\n\t 0.000000,0.000000,0.000000>\n";

TEST(Pov37, ObjectsPutShapeFlagsAfterTheirValuesAndMembersBeforeModifiers) {
    EXPECT_TEXT(pov37_scene(section("OBJECTSECTION", R"(
chunk CONE { string "Funnel" dvector 0 0 0 double 0.5 dvector 0 1 0 double 0.1
    chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 0 }
    chunk TEXTUREREF { string "Paint" }
    chunk FLAGS { word 0x0003 } }                        # no_shadow, open
chunk UNION { string "Pair"
    chunk GROUPMOD { chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 0 }
                     chunk FLAGS { word HOLLOW } chunk FLAGS { word HIERARCHY } }
    chunk GROUP {
        chunk SPHERE { string "A" dvector 0 0 0 double 1 chunk FLAGS { word OPEN } }
        chunk BOX { string "B" dvector 0 0 0 dvector 1 1 1 } } }
)")),
                prologue + "// Object Section\n" + missing_texture("Paint") +
                    "cone \n{\n// Funnel\n<0.000000, 0.000000, 0.000000> ,0.500000 ,"
                    "<0.000000, 1.000000, 0.000000> ,0.100000 \nopen \n" +
                    identity_matrix +
                    "texture \n{\nPaint \n}\nno_shadow \n}\n"
                    "union \n{\n// Pair\nsphere \n{\n// A\n<0.000000, 0.000000, 0.000000> ,1.000000 \n"
                    "// not in POV-Ray 3.7: open \n}\n"
                    "box \n{\n// B\n<0.000000, 0.000000, 0.000000> ,<1.000000, 1.000000, 1.000000> \n}\n" +
                    identity_matrix + "hollow \n// not in POV-Ray 3.7: hierarchy \n}\n");
}

TEST(Pov37, BlobComponentsAndMeshTrianglesKeepOnlyWhat37TakesThere) {
    const std::string matrix =
        "matrix \n\t<2.000000,0.000000,0.000000,\n\t 0.000000,2.000000,0.000000,\n"
        "\t 0.000000,0.000000,2.000000,\n\t 0.000000,0.000000,0.000000>\n";
    const std::string commented_matrix =
        "// not in POV-Ray 3.7: matrix \n// not in POV-Ray 3.7: \t<2.000000,0.000000,0.000000,\n"
        "// not in POV-Ray 3.7: \t 0.000000,2.000000,0.000000,\n"
        "// not in POV-Ray 3.7: \t 0.000000,0.000000,2.000000,\n"
        "// not in POV-Ray 3.7: \t 0.000000,0.000000,0.000000>\n";
    EXPECT_TEXT(pov37_scene(section("OBJECTSECTION", R"(
chunk BLOB { string "Goo" double 0.6 word 1
    chunk BLOBMOD { chunk FLAGS { word STURM } chunk MATRIX { matrix 2 0 0  0 2 0  0 0 2  0 0 0 } }
    chunk BLOBCOMPONENT {
        chunk BLOBSPHERE { string "Drop" dvector 0 1 0 double 0.8 1
            chunk MATRIX { matrix 2 0 0  0 2 0  0 0 2  0 0 0 }
            chunk FLAGS { word HOLLOW }
            chunk CLIPPED_BY { chunk PLANE { string "Cut" dvector 0 1 0 double 0 } } } } }
chunk MESH { string "Tent"
    chunk MESHMOD { chunk FLAGS { word HIERARCHY } }
    chunk MESHDATA { word 1
        chunk TRIANGLE { string "Left" dvector -1 0 0 dvector 0 1 0 dvector 0 0 1
            chunk MATRIX { matrix 2 0 0  0 2 0  0 0 2  0 0 0 }
            chunk TEXTUREREF { string "Paint" chunk MATRIX { matrix 2 0 0  0 2 0  0 0 2  0 0 0 } }
            chunk FLAGS { word NO_SHADOW } } } }
)")),
                prologue +
                    "// Object Section\n"
                    "blob \n{\n// Goo\nthreshold 0.600000 \n"
                    "sphere \n{\n// Drop\n<0.000000, 1.000000, 0.000000> ,0.800000 ,strength 1.000000 \n\n" +
                    matrix +
                    "// not in POV-Ray 3.7: hollow \n// not in POV-Ray 3.7: clipped_by \n// not in POV-Ray 3.7: {\n"
                    "// not in POV-Ray 3.7: plane \n// not in POV-Ray 3.7: {\n// not in POV-Ray 3.7: // Cut\n"
                    "// not in POV-Ray 3.7: <0.000000, 1.000000, 0.000000> ,0.000000 \n// not in POV-Ray 3.7: }\n"
                    "// not in POV-Ray 3.7: }\n}\nsturm \n" +
                    matrix + "}\n" + missing_texture("Paint") +
                    "mesh \n{\n// Tent\ntriangle \n{\n// Left\n<-1.000000, 0.000000, 0.000000> ,"
                    "<0.000000, 1.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> \n" +
                    commented_matrix + "texture \n{\nPaint \n" + commented_matrix +
                    "}\n// not in POV-Ray 3.7: no_shadow \n}\nhierarchy \n}\n");
}

TEST(Pov37, TiledTexturesNameTheirTexturesBeforeTheirModifiers) {
    EXPECT_TEXT(pov37_scene(section("MATERIALSECTION",
                                    "chunk BRICKTEXTURE { string \"Wall\"\n"
                                    "  chunk BRICK_SIZE { dvector 0.75 0.5 0.5 } chunk MORTAR { double 0.05 }\n"
                                    "  chunk TEXTUREREF { string \"A\" } chunk TEXTUREREF { string \"B\" }\n"
                                    "  chunk PATTERN_MOD { chunk PHASE { double 0.1 } } }")),
                prologue + "// Material Section\n" + missing_texture("A") + missing_texture("B") +
                    "#declare Wall = \ntexture \n{\nbrick \ntexture \n{\nA \n}\ntexture \n{\nB \n}\n"
                    "brick_size <0.750000, 0.500000, 0.500000> \nmortar 0.050000 \nphase 0.100000 \n}\n");
}

// Every halo the file holds has its three keyword lines and its values; one
// whose mapping is none of the four that a media's density has (here the
// Word of the halo type `linear`) cannot become a media.
TEST(Pov37, HalosAtmosphereAndSkySphereExtrasGiveWay) {
    EXPECT_TEXT(pov37_scene(section("ENVIRONMENTSECTION", R"(
chunk ATMOSPHERE { string "Haze" word 1 double 40 word 10 double 0.3 word 3 double 0.3 0.1 0.25 colour 1 1 1 0 0 }
chunk SKY_SPHERE { string "Dome" chunk PIGMENTREF { string "Night" } chunk TEXTUREREF { string "Stars" }
    chunk FLAGS { word HOLLOW } chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 0 } }
chunk SKY_SPHERE { string "Bare" chunk FLAGS { word HOLLOW } }
)") + section("MATERIALSECTION", R"(
chunk SIMPLEHALO { string "Flame" word EMITTING word HALO_NO_HALO word LINEAR
    double 10 word 0 double 0.3 0  word 1 double 1 1 0  word 0  word 0  double 1 0 }
chunk SIMPLETEXTURE { string "Glow" chunk PIGMENTREF { string "Clear" } chunk HALOREF { string "Flame" } }
chunk LAYEREDTEXTURE { string "Empty" }
)")),
                prologue + R"(// Environment Section
fog 
{
// Haze
// not in POV-Ray 3.7: type 1 
distance 40.000000 
// not in POV-Ray 3.7: samples 10 
// not in POV-Ray 3.7: scattering 0.300000 
// not in POV-Ray 3.7: aa_level 3 
// not in POV-Ray 3.7: aa_threshold 0.300000 
// not in POV-Ray 3.7: jitter 0.100000 
// not in POV-Ray 3.7: eccentricity 0.250000 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
fog_type 1 
}
)" + missing_pigment("Night") +
                    R"(sky_sphere 
{
// Dome
pigment 
{
Night 
}
// not in POV-Ray 3.7: texture 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: Stars 
// not in POV-Ray 3.7: }
// not in POV-Ray 3.7: hollow 
)" + identity_matrix +
                    R"(}
// not in POV-Ray 3.7: sky_sphere 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: // Bare
// not in POV-Ray 3.7: hollow 
// not in POV-Ray 3.7: }
// Material Section
// not in POV-Ray 3.7: #declare Flame = 
// not in POV-Ray 3.7: halo 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: emitting 
// not in POV-Ray 3.7: 
// not in POV-Ray 3.7: linear 
// not in POV-Ray 3.7: samples 10.000000 
// not in POV-Ray 3.7: aa_level 0 
// not in POV-Ray 3.7: aa_threshold 0.300000 
// not in POV-Ray 3.7: jitter 0.000000 
// not in POV-Ray 3.7: dust_type 1 
// not in POV-Ray 3.7: max_value 1.000000 
// not in POV-Ray 3.7: exponent 1.000000 
// not in POV-Ray 3.7: eccentricity 0.000000 
// not in POV-Ray 3.7: frequency 1.000000 
// not in POV-Ray 3.7: phase 0.000000 
// not in POV-Ray 3.7: }
)" + missing_pigment("Clear") +
                    R"(#declare Glow = 
texture 
{
pigment 
{
Clear 
}
// not in POV-Ray 3.7: halo 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: Flame 
// not in POV-Ray 3.7: }
}
#declare Empty = 
texture 
{
}
)");
}

// A halo becomes the media that stands in for it in 3.7: kind, mapping and
// exponent turn into media and density settings; values 3.7 would refuse
// in a media give way.
TEST(Pov37, HaloDeclarationsBecomeMedia) {
    EXPECT_TEXT(pov37_scene(section("MATERIALSECTION", R"(
chunk SIMPLEHALO { string "Flame" word GLOWING word HALO_NO_HALO word CYLINDRICAL_MAPPING
    double 0 word 0 double 0 0.1  word 5 double 1 1.5 0.2     # samples .. jitter, dust type .. eccentricity
    word 1 double 0 colour 1 0.9 nan 0 0.2                   # colour map
    word 0  double 1 0 }                                     # no turbulence, frequency, phase
chunk SIMPLEHALO { string "Smoke" word DUST word CUBIC word PLANAR_MAPPING
    double 20 word 2 double 0.2 0  word 5 double 0.5 2 0.3
    word 0
    word 1 dvector 0.5 0.5 0.5 word 4 double 0.6 2
    double 2 0.1 }
chunk SIMPLEHALO { string "Odd" word DUST word CUBIC word CUBIC
    double 20 word 0 double 0 0  word 1 double 1 1 0  word 0  word 0  double 1 0 }
)")),
                prologue + R"(// Material Section
#declare Flame = 
media 
{
// not in POV-Ray 3.7: glowing 
// not in POV-Ray 3.7: 
// not in POV-Ray 3.7: cylindrical_mapping 
emission color rgb <1.000, 1.000, 1.000>
absorption color rgb <1.000, 1.000, 1.000>
// not in POV-Ray 3.7: samples 0.000000 
aa_level 1 
// not in POV-Ray 3.7: aa_threshold 0.000000 
jitter 0.100000 
// not in POV-Ray 3.7: dust_type 5 
// not in POV-Ray 3.7: max_value 1.000000 
// not in POV-Ray 3.7: eccentricity 0.200000 
density 
{
cylindrical 
poly_wave 1.500000 
color_map 
{
[ 0.000000 color rgbft <1.000, 0.900, 0.000000, 0.000, 0.200>] 
}
frequency 1.000000 
phase 0.000000 
}
}
#declare Smoke = 
media 
{
// not in POV-Ray 3.7: dust 
// not in POV-Ray 3.7: cubic 
// not in POV-Ray 3.7: planar_mapping 
scattering 
{
5, color rgb <1.000, 1.000, 1.000>
eccentricity 0.300000 
}
samples 20.000000 
aa_level 2 
aa_threshold 0.200000 
jitter 0.000000 
// not in POV-Ray 3.7: dust_type 5 
// not in POV-Ray 3.7: max_value 0.500000 
// not in POV-Ray 3.7: eccentricity 0.300000 
density 
{
planar 
poly_wave 2.000000 
turbulence <0.500000, 0.500000, 0.500000> 
octaves 4 
omega 0.600000 
lambda 2.000000 
frequency 2.000000 
phase 0.100000 
}
}
// not in POV-Ray 3.7: #declare Odd = 
// not in POV-Ray 3.7: halo 
// not in POV-Ray 3.7: {
// not in POV-Ray 3.7: dust 
// not in POV-Ray 3.7: cubic 
// not in POV-Ray 3.7: cubic 
// not in POV-Ray 3.7: samples 20.000000 
// not in POV-Ray 3.7: aa_level 0 
// not in POV-Ray 3.7: aa_threshold 0.000000 
// not in POV-Ray 3.7: jitter 0.000000 
// not in POV-Ray 3.7: dust_type 1 
// not in POV-Ray 3.7: max_value 1.000000 
// not in POV-Ray 3.7: exponent 1.000000 
// not in POV-Ray 3.7: eccentricity 0.000000 
// not in POV-Ray 3.7: frequency 1.000000 
// not in POV-Ray 3.7: phase 0.000000 
// not in POV-Ray 3.7: }
)");
}

// How deep the blocks of a scene text nest: the most "{" lines open at once.
int deepest_block(const std::string& text) {
    int open = 0, deepest = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + begin, end - begin);
        if (line == "{") deepest = std::max(deepest, ++open);
        if (line == "}") --open;
        begin = end + 1;
    }
    return deepest;
}

// Objects nested as deep as a file's chunks go (max_chunk_depth), each
// with a flag that 3.7 refuses on it (`hierarchy` on a union and on a
// sphere), around a sphere that wears the declared texture `box`, a word of
// the language: every level is rewritten, the deepest as well as the first,
// and the texture's name is prefixed at both ends. A union's members stand
// in a GROUP chunk, so unions reach half as many blocks as chunks; a sphere
// clipped by a sphere opens a block for every chunk and goes past 250.
TEST(Pov37, ObjectsNestedAsDeepAsChunksGoAreRewrittenAtEveryLevel) {
    const std::string textures = section("MATERIALSECTION",
                                         "chunk SIMPLEPIGMENT { string \"Red\" colour 1 0 0 0 0 }\n"
                                         "chunk SIMPLETEXTURE { string \"box\" chunk PIGMENTREF { string \"Red\" } }");
    const std::string pov37_textures = prologue +
                                       "// Material Section\n#declare Red = \npigment \n{\n"
                                       "color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>\n}\n"
                                       "#declare _box = \ntexture \n{\npigment \n{\nRed \n}\n}\n// Object Section\n";
    const std::string innermost =
        "chunk SPHERE { string \"S\" dvector 0 0 0 double 1 chunk FLAGS { word HIERARCHY }\n"
        "  chunk TEXTUREREF { string \"box\" } }\n";
    const std::string pov37_innermost =
        "sphere \n{\n// S\n<0.000000, 0.000000, 0.000000> ,1.000000 \n"
        "// not in POV-Ray 3.7: hierarchy \ntexture \n{\n_box \n}\n}\n";
    struct Case {
        const char* name;
        int levels;                           // objects around the innermost sphere
        int blocks;                           // how deep the exact text's blocks nest
        std::string open, close;              // one level of the description
        std::string pov37_open, pov37_close;  // and of the 3.7 text
    };
    const Case cases[] = {
        // union, GROUP: chunk depths 3 to 252; the sphere's TEXTUREREF at 254
        {"unions, each the only member of the one above it", 125, 127,
         "chunk UNION { string \"U\" chunk GROUPMOD { chunk FLAGS { word HIERARCHY } } chunk GROUP {\n", "} }\n",
         "union \n{\n// U\n", "// not in POV-Ray 3.7: hierarchy \n}\n"},
        // sphere, CLIPPED_BY: chunk depths 3 to 252; the sphere's TEXTUREREF at 254
        {"spheres, each clipped by the one inside it", 125, 252,
         "chunk SPHERE { string \"S\" dvector 0 0 0 double 1 chunk FLAGS { word HIERARCHY } chunk CLIPPED_BY {\n",
         "} }\n",
         "sphere \n{\n// S\n<0.000000, 0.000000, 0.000000> ,1.000000 \n// not in POV-Ray 3.7: hierarchy \nclipped_by "
         "\n{\n",
         "}\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string objects, expected = pov37_textures;
        for (int level = 0; level < c.levels; ++level) {
            objects += c.open;
            expected += c.pov37_open;
        }
        objects += innermost;
        expected += pov37_innermost;
        for (int level = 0; level < c.levels; ++level) {
            objects += c.close;
            expected += c.pov37_close;
        }
        const std::string description = file_of(textures + section("OBJECTSECTION", objects));
        const zem::TranslationResult exact = zem_test::translate(description);
        ASSERT_EQ(exact.status, 0);
        ASSERT_EQ(deepest_block(exact.scene), c.blocks);
        ASSERT_NE(exact.scene.find("texture \n{\nbox \n}\n"), std::string::npos) << "the innermost sphere is not read";
        const zem::TranslationResult run = translated_for_pov37(description);
        EXPECT_TEXT(run.scene, expected);
    }
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Strings from the file reach the scene text as comments and identifiers,
// never as structure: a title, an object's name or a declared name that
// reads as a section line, a brace or a declaration head changes the lines
// it stands on and nothing else. The file holds its sections out of 3.7's
// order, so that a line taken for a section would move.
TEST(Pov37, StringsFromTheFileCannotPassForStructure) {
    const auto sections = [](const std::string& object, const std::string& declared) {
        return section("OBJECTSECTION", "chunk SPHERE { string \"" + object +
                                            "\" dvector 0 0 0 double 1 chunk TEXTUREREF { string \"" + declared +
                                            "\" } }") +
               section("MATERIALSECTION",
                       "chunk SIMPLEPIGMENT { string \"White\" colour 1 1 1 0 0 }\n"
                       "chunk SIMPLETEXTURE { string \"" +
                           declared + "\" chunk PIGMENTREF { string \"White\" } }") +
               section("CAMERASECTION", camera("Main", "PERSPECTIVE", 60)) + global_section(false, false);
    };
    const std::string title = "Plain title", object = "Plain ball", declared = "Plain_paint";
    const std::string plain = pov37_scene(sections(object, declared), title);
    struct Case {
        std::string text;
        std::string identifier;  // as a declared name
    };
    const Case cases[] = {
        {"Object Section", "Object_Section"},
        {"Global Section", "Global_Section"},
        {"Material Section", "Material_Section"},
        {"Camera Section", "Camera_Section"},
        {"{", "_"},
        {"}", "_"},
        {"#declare X = ", "_declare_X___"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TEXT(pov37_scene(sections(object, declared), c.text),
                    replaced(plain, "// " + title + "\n", "// " + c.text + "\n"))
            << "as the title";
        EXPECT_TEXT(pov37_scene(sections(c.text, declared), title),
                    replaced(plain, "// " + object + "\n", "// " + c.text + "\n"))
            << "as an object's name";
        EXPECT_TEXT(pov37_scene(sections(object, c.text), title), replaced(plain, declared, c.identifier))
            << "as a declared name";
    }
}

// The 3.7 text counts toward the scene's budget as the exact text does: a
// run stops within the budget, with "!! Output limit reached", whichever of
// the two texts would pass it. A poly of high order in a short file reads
// its coefficients past the file's end, where every byte reads as 0xFF:
// each is -nan, "-nan ," in the exact text and "0.000000 ," in the 3.7 text.
// Their trace passes its own budget in both, and stops at the same byte.
// The poly's values lie past its end: the run tells it, after the limit.
TEST(Pov37, TheTextFor37StopsWithinTheSceneBudget) {
    struct Case {
        const char* name;
        int order;
        bool exact_fits;  // the exact text stays within the budget
    };
    const Case cases[] = {
        {"the exact text fits, the 3.7 text does not", 364, true},  // 8,104,460 coefficients
        {"neither fits", 420, false},                               // 12,525,171
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = zem_test::zem_bytes(
            file_of(section("OBJECTSECTION", "chunk POLY { string \"P\" word " + std::to_string(c.order) + " }")));
        const std::uint64_t budget = zem::output_budget_for(bytes.size());
        const zem::TranslationResult exact = zem::translate_bytes(bytes);
        const std::string messages = std::string(zem_test::banner) +
                                     "Zem File version: 0100\nPovray Section version: 0100\n"
                                     "!! Trace limit reached: zem.log stops here\n";
        EXPECT_EQ(exact.status, 1);
        // Its coefficients lie past its own end too: it is shorter than its values.
        const std::string damage = "!! Damage: 1 chunk is shorter than its values: poly at 0x1c\n";
        ASSERT_TRUE(
            zem_test::same_text(exact.messages, messages + (c.exact_fits ? "" : "!! Output limit reached\n") + damage));
        std::uint64_t nans = 0;
        for (std::size_t at = exact.scene.find("-nan "); at != std::string::npos;
             at = exact.scene.find("-nan ", at + 1))
            ++nans;
        ASSERT_GT(exact.scene.size() + 4 * nans, budget) << "the 3.7 text would fit";

        const zem::TranslationResult run = zem::translate_bytes_for_pov37(bytes);
        EXPECT_EQ(run.status, 1);
        EXPECT_TEXT(run.messages, messages + "!! Output limit reached\n" + damage);
        EXPECT_LE(run.scene.size(), budget);
        EXPECT_GT(run.scene.size(), budget - 4096);
        EXPECT_LE(run.trace.size(), budget);
        EXPECT_TRUE(exact.trace == run.trace) << "the trace is not the exact run's";
    }
}

}  // namespace
