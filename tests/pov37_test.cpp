// The POV-Ray 3.7 profile as a pass over scene text: hand-written scene
// text in the translator's layout in, the 3.7 text out.
#include <gtest/gtest.h>

#include <string>

#include "emit/pov37.h"
#include "support/text_compare.h"

namespace {

using zem::rewrite_for_pov37;

// What every rewritten scene starts with when the text has no global
// settings of its own.
const std::string prologue = "#version 3.7;\nglobal_settings \n{\nassumed_gamma 1.000000 \n}\n";

std::string rewritten(const std::string& body) { return rewrite_for_pov37(body); }

TEST(Pov37, SettingsThat37NoLongerReadsBecomeCommentsOrTheirNewNames) {
    EXPECT_TEXT(rewritten(R"(// Global Section
global_settings 
{
assumed_gamma 2.200000 
max_intersections 64 
hf_gray_16 
radiosity 
{
brightness 0.300000 
distance_maximum 0.000000 
}
}
// Object Section
light_source 
{
// Sun
<0.000000, 5.000000, 0.000000> 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
fade_distance 2.000000 
fade_power 1.000000 
atmospheric_attenuation 1.000000 
atmosphere 0.000000 
track 
}
)"),
                R"(#version 3.7;
// Global Section
global_settings 
{
assumed_gamma 2.200000 
// not in POV-Ray 3.7: max_intersections 64 
// not in POV-Ray 3.7: hf_gray_16 
radiosity 
{
brightness 0.300000 
// not in POV-Ray 3.7: distance_maximum 0.000000 
}
}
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
// not in POV-Ray 3.7: track 
}
)");
}

// A line's rewriting depends on the block it stands in: the same keyword
// elsewhere is left alone.
TEST(Pov37, RetiredWordsAreReplacedOnlyInTheirBlocks) {
    struct Case {
        const char* name;
        std::string scene;
        std::string expected;
    };
    const Case cases[] = {
        {"finish fades",
         "#declare F = \nfinish \n{\ndiffuse 0.600000 \nfade_distance 0.000000 \nfade_power 2.000000 \n}\n",
         "#declare F = \nfinish \n{\ndiffuse 0.600000 \n// not in POV-Ray 3.7: fade_distance 0.000000 \n"
         "// not in POV-Ray 3.7: fade_power 2.000000 \n}\n"},
        {"bumpy and custom patterns",
         "#declare N = \nnormal \n{\nbumpy2 \nbump_size 0.500000 \n}\n#declare P = \npigment \n{\npattern3 \n}\n",
         "#declare N = \nnormal \n{\nbumps // POV-Ray 3.7 has no bumpy2\nbump_size 0.500000 \n}\n"
         "#declare P = \npigment \n{\nbozo // POV-Ray 3.7 has no pattern3\n}\n"},
        {"test camera",
         "camera \n{\n// Test\ntest_camera_3 \nangle 60.000000 \n}\n",
         "camera \n{\n// Test\nperspective // POV-Ray 3.7 has no test_camera_3\nangle 60.000000 \n}\n"},
        {"julia log",
         "julia_fractal \n{\n// J\n<0.1,0.2,0.3,0.4>\nquaternion \nlog \nmax_iteration 8 \n}\n",
         "julia_fractal \n{\n// J\n<0.1,0.2,0.3,0.4>\nquaternion \nln \nmax_iteration 8 \n}\n"},
        {"image of type sys, and other types",
         "#declare P = \npigment \n{\nimage_map \n{\nsys \"photo.bmp\"\nonce \n}\n}\n"
         "height_field \n{\n// H\npng \"sys.png\"\nwater_level 0.000000 \n}\n",
         "#declare P = \npigment \n{\nimage_map \n{\n\"photo.bmp\"\nonce \n}\n}\n"
         "height_field \n{\n// H\npng \"sys.png\"\nwater_level 0.000000 \n}\n"},
        {"bitmap normal, and interpolation, which a pigment's image map takes only as 2 to 4",
         "#declare B = \nnormal \n{\nimage_map \n{\npng \"b.png\"\ninterpolate 0 \n}\nbump_size 1.000000 \n}\n"
         "#declare P = \npigment \n{\nimage_map \n{\npng \"b.png\"\ninterpolate 0 \n}\n}\n"
         "#declare Q = \npigment \n{\nimage_map \n{\npng \"b.png\"\ninterpolate 4 \n}\n}\n",
         "#declare B = \nnormal \n{\nbump_map \n{\npng \"b.png\"\ninterpolate 0 \n}\nbump_size 1.000000 \n}\n"
         "#declare P = \npigment \n{\nimage_map \n{\npng \"b.png\"\n// not in POV-Ray 3.7: interpolate 0 \n}\n}\n"
         "#declare Q = \npigment \n{\nimage_map \n{\npng \"b.png\"\ninterpolate 4 \n}\n}\n"},
        {"same words elsewhere",
         "camera \n{\n// track\nperspective \n}\nlight_source \n{\n// L\n<0.000000, 1.000000, 0.000000> \n"
         "fade_distance 1.000000 \n}\n",
         "camera \n{\n// track\nperspective \n}\nlight_source \n{\n// L\n<0.000000, 1.000000, 0.000000> \n"
         "fade_distance 1.000000 \n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT(rewritten(c.scene), prologue + c.expected);
    }
}

TEST(Pov37, NumbersThat37CannotReadAreRewrittenOutsideQuotesAndComments) {
    EXPECT_TEXT(rewritten("sphere \n{\n// nan inf 1e300\n<nan, -nan, inf> ,-inf \n}\n"
                          "box \n{\n// B\n<1000000000000000.000000, -2500000000000000000.000000, 999999999999999.875000> ,"
                          "<0.000000, 0.000000, 0.000000> \nmatrix \n\t<nan,0.000000,0.000000,\n"
                          "\t 0.000000,1.000000,0.000000,\n\t 0.000000,0.000000,1.000000,\n\t 0.000000,0.000000,-inf>\n}\n"
                          "text \n{\n// T\nttf \"nan.ttf\",\n\"inf \\\" -nan\",\n0.250000 ,\n<0.000000, 0.000000, 0.000000> \n}\n"
                          "#declare C = \npigment \n{\ncolor rgbft <inf, 0.500, 1000000000000000000000.000, 0.000, 0.000>\n}\n"),
                prologue + "sphere \n{\n// nan inf 1e300\n<0.000000, 0.000000, 1e30> ,-1e30 \n}\n"
                           "box \n{\n// B\n<1.000000e+15, -2.500000e+18, 999999999999999.875000> ,"
                           "<0.000000, 0.000000, 0.000000> \nmatrix \n\t<0.000000,0.000000,0.000000,\n"
                           "\t 0.000000,1.000000,0.000000,\n\t 0.000000,0.000000,1.000000,\n\t 0.000000,0.000000,-1e30>\n}\n"
                           "text \n{\n// T\nttf \"nan.ttf\",\n\"inf \\\" -nan\",\n0.250000 ,\n<0.000000, 0.000000, 0.000000> \n}\n"
                           "#declare C = \npigment \n{\ncolor rgbft <1e30, 0.500, 1.000000e+21, 0.000, 0.000>\n}\n");
}

// A declared name that 3.7 cannot take is prefixed at its declaration and
// at every reference: reference blocks and map entries alike.
TEST(Pov37, NamesThatAreWordsOfTheLanguageOrStartWithADigitArePrefixed) {
    EXPECT_TEXT(rewritten(R"(// Material Section
#declare sphere = 
pigment 
{
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>
}
#declare _sphere = 
pigment 
{
color rgbft <0.000, 1.000, 0.000, 0.000, 0.000>
}
#declare 1st_Coat = 
texture 
{
pigment 
{
sphere 
}
}
#declare  = 
texture 
{
pigment 
{
_sphere 
}
}
#declare Mix = 
pigment 
{
bozo 
pigment_map 
{
[ 0.000000 sphere 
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
[ 0.000000 1st_Coat ] 
[ 1.000000  ] 
}
}
)"),
                R"(#version 3.7;
global_settings 
{
assumed_gamma 1.000000 
}
// Material Section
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
#declare Mix = 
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
    EXPECT_TEXT(rewritten(R"(// Scene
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
// Environment Section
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
#declare Blue = 
pigment 
{
color rgbft <0.000, 0.000, 1.000, 0.000, 0.000>
}
// Global Section
global_settings 
{
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
}
)"),
                R"(#version 3.7;
// Scene
// Global Section
global_settings 
{
assumed_gamma 1.000000 
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
}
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

TEST(Pov37, ObjectsPutShapeFlagsAfterTheirValuesAndMembersBeforeModifiers) {
    const std::string matrix = "matrix \n\t<1.000000,0.000000,0.000000,\n\t 0.000000,1.000000,0.000000,\n"
                               "\t 0.000000,0.000000,1.000000,\n\t 0.000000,0.000000,0.000000>\n";
    EXPECT_TEXT(rewritten("cone \n{\n// Funnel\n<0.000000, 0.000000, 0.000000> ,0.500000 ,"
                          "<0.000000, 1.000000, 0.000000> ,0.100000 \n" +
                          matrix + "texture \n{\nPaint \n}\nno_shadow \nopen \n}\n"
                                   "union \n{\n// Pair\n" +
                          matrix + "hollow \nhierarchy \nsphere \n{\n// A\n<0.000000, 0.000000, 0.000000> ,1.000000 \n"
                                   "open \n}\nbox \n{\n// B\n<0.000000, 0.000000, 0.000000> ,<1.000000, 1.000000, 1.000000> \n}\n}\n"),
                prologue + "cone \n{\n// Funnel\n<0.000000, 0.000000, 0.000000> ,0.500000 ,"
                           "<0.000000, 1.000000, 0.000000> ,0.100000 \nopen \n" +
                    matrix + "texture \n{\nPaint \n}\nno_shadow \n}\n"
                             "union \n{\n// Pair\nsphere \n{\n// A\n<0.000000, 0.000000, 0.000000> ,1.000000 \n"
                             "// not in POV-Ray 3.7: open \n}\n"
                             "box \n{\n// B\n<0.000000, 0.000000, 0.000000> ,<1.000000, 1.000000, 1.000000> \n}\n" +
                    matrix + "hollow \n// not in POV-Ray 3.7: hierarchy \n}\n");
}

TEST(Pov37, BlobComponentsAndMeshTrianglesKeepOnlyWhat37TakesThere) {
    const std::string matrix = "matrix \n\t<2.000000,0.000000,0.000000,\n\t 0.000000,2.000000,0.000000,\n"
                               "\t 0.000000,0.000000,2.000000,\n\t 0.000000,0.000000,0.000000>\n";
    const std::string commented_matrix =
        "// not in POV-Ray 3.7: matrix \n// not in POV-Ray 3.7: \t<2.000000,0.000000,0.000000,\n"
        "// not in POV-Ray 3.7: \t 0.000000,2.000000,0.000000,\n"
        "// not in POV-Ray 3.7: \t 0.000000,0.000000,2.000000,\n"
        "// not in POV-Ray 3.7: \t 0.000000,0.000000,0.000000>\n";
    EXPECT_TEXT(rewritten("blob \n{\n// Goo\nthreshold 0.600000 \nsturm \n" + matrix +
                          "sphere \n{\n// Drop\n<0.000000, 1.000000, 0.000000> ,0.800000 ,strength 1.000000 \n\n" + matrix +
                          "hollow \nclipped_by \n{\nplane \n{\n// Cut\n<0.000000, 1.000000, 0.000000> ,0.000000 \n}\n}\n}\n}\n"
                          "mesh \n{\n// Tent\nhierarchy \ntriangle \n{\n// Left\n<-1.000000, 0.000000, 0.000000> ,"
                          "<0.000000, 1.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> \n" +
                          matrix + "texture \n{\nPaint \n" + matrix + "}\nno_shadow \n}\n}\n"),
                prologue + "blob \n{\n// Goo\nthreshold 0.600000 \n"
                           "sphere \n{\n// Drop\n<0.000000, 1.000000, 0.000000> ,0.800000 ,strength 1.000000 \n\n" + matrix +
                    "// not in POV-Ray 3.7: hollow \n// not in POV-Ray 3.7: clipped_by \n// not in POV-Ray 3.7: {\n"
                    "// not in POV-Ray 3.7: plane \n// not in POV-Ray 3.7: {\n// not in POV-Ray 3.7: // Cut\n"
                    "// not in POV-Ray 3.7: <0.000000, 1.000000, 0.000000> ,0.000000 \n// not in POV-Ray 3.7: }\n"
                    "// not in POV-Ray 3.7: }\n}\nsturm \n" + matrix +
                    "}\nmesh \n{\n// Tent\ntriangle \n{\n// Left\n<-1.000000, 0.000000, 0.000000> ,"
                    "<0.000000, 1.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> \n" +
                    commented_matrix + "texture \n{\nPaint \n" + commented_matrix +
                    "}\n// not in POV-Ray 3.7: no_shadow \n}\nhierarchy \n}\n");
}

TEST(Pov37, TiledTexturesNameTheirTexturesBeforeTheirModifiers) {
    EXPECT_TEXT(rewritten("#declare Wall = \ntexture \n{\nbrick \nbrick_size <0.750000, 0.500000, 0.500000> \n"
                          "mortar 0.050000 \ntexture \n{\nA \n}\ntexture \n{\nB \n}\nphase 0.100000 \n}\n"),
                prologue + "#declare Wall = \ntexture \n{\nbrick \ntexture \n{\nA \n}\ntexture \n{\nB \n}\n"
                           "brick_size <0.750000, 0.500000, 0.500000> \nmortar 0.050000 \nphase 0.100000 \n}\n");
}

TEST(Pov37, HalosAtmosphereAndSkySphereExtrasGiveWay) {
    EXPECT_TEXT(rewritten(R"(// Environment Section
atmosphere 
{
// Haze
type 1 
distance 40.000000 
scattering 0.300000 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
}
sky_sphere 
{
// Dome
pigment 
{
Night 
}
texture 
{
Stars 
}
hollow 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,0.000000,0.000000>
}
sky_sphere 
{
// Bare
hollow 
}
// Material Section
#declare Flame = 
halo 
{
emitting 
}
#declare Glow = 
texture 
{
pigment 
{
Clear 
}
halo 
{
Flame 
}
}
#declare Empty = 
)"),
                R"(#version 3.7;
global_settings 
{
assumed_gamma 1.000000 
}
// Environment Section
fog 
{
// Haze
// not in POV-Ray 3.7: type 1 
distance 40.000000 
// not in POV-Ray 3.7: scattering 0.300000 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
fog_type 1 
}
sky_sphere 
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
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,0.000000,0.000000>
}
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
// not in POV-Ray 3.7: }
#declare Glow = 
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
    EXPECT_TEXT(rewritten(R"(#declare Flame = 
halo 
{
glowing 

cylindrical_mapping 
samples 0.000000 
aa_level 0 
aa_threshold 0.000000 
jitter 0.100000 
dust_type 5 
max_value 1.000000 
exponent 1.500000 
eccentricity 0.200000 
color_map 
{
[ 0.000000 color rgbft <1.000, 0.900, nan, 0.000, 0.200>] 
}
frequency 1.000000 
phase 0.000000 
}
#declare Smoke = 
halo 
{
dust 
cubic 
planar_mapping 
samples 20.000000 
aa_level 2 
aa_threshold 0.200000 
jitter 0.000000 
dust_type 5 
max_value 0.500000 
exponent 2.000000 
eccentricity 0.300000 
turbulence <0.500000, 0.500000, 0.500000> 
octaves 4 
omega 0.600000 
lambda 2.000000 
frequency 2.000000 
phase 0.100000 
}
#declare Odd = 
halo 
{
dust 
cubic 
cubic 
samples 20.000000 
}
)"),
                prologue + R"(#declare Flame = 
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
// not in POV-Ray 3.7: }
)");
}

// Text cut short by the output limit, a stray brace and nesting deeper than
// the pass rewrites: all written out, none of it lost.
TEST(Pov37, DamagedAndDeepTextIsWrittenWhole) {
    EXPECT_TEXT(rewritten("}\nunion \n{\n// Cut\nsphere \n{\n// S\n<nan, 0.000000, 0.000000> ,1.0"),
                prologue + "}\nunion \n{\n// Cut\nsphere \n{\n// S\n<0.000000, 0.000000, 0.000000> ,1.0\n");

    std::string deep, expected_tail;
    const int depth = zem::pov37_deepest_rewritten_block + 50;
    for (int level = 0; level < depth; ++level) deep += "union \n{\n// U\n";
    for (int level = 0; level < depth; ++level) deep += "hierarchy \n}\n";
    const std::string out = rewritten(deep);
    ASSERT_TRUE(out.starts_with(prologue));
    // Rewritten down to the deepest level, copied as it stands below it.
    const std::string body = out.substr(prologue.size());
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), std::count(deep.begin(), deep.end(), '\n'));
    std::size_t rewritten_flags = 0, kept_flags = 0;
    for (std::size_t at = 0; (at = body.find("hierarchy \n", at)) != std::string::npos; ++at)
        ++(at >= 23 && body.compare(at - 23, 23, "// not in POV-Ray 3.7: ") == 0 ? rewritten_flags : kept_flags);
    EXPECT_EQ(rewritten_flags, static_cast<std::size_t>(zem::pov37_deepest_rewritten_block));
    EXPECT_EQ(kept_flags, static_cast<std::size_t>(depth - zem::pov37_deepest_rewritten_block));
}

}  // namespace
