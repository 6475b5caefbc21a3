#include <gtest/gtest.h>

#include <string>

#include "support/material_texts.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::section_text;

std::string material(const std::string& body) { return section_text("MATERIALSECTION", body); }
std::string short_material(const std::string& body) {
    return section_text("MATERIALSECTION", body, zem_test::Damaged::short_chunk);
}

TEST(Finish, ShinyFinish) {
    EXPECT_TEXT(material(zem_test::finish_chunk("Shiny", "0.1", "0.6") + " }"),
                zem_test::finish_text("Shiny", "0.100", "0.600000"));
}

// A different value in every field, so that each line shows its own; what
// follows the record is not read.
TEST(Finish, EveryValueOnItsOwnLine) {
    EXPECT_TEXT(material(R"(chunk SIMPLEFINISH { string "F"
                              colour 0.1 0.2 0.3 0.4 0.5 double -1 double 2 colour 0.6 0.7 0.8 0.9 1
                              double 3 double 4 double 5 double 6 double 7 double 8 double 9 double 10 double 11
                              double 12 double 13 dvector 14 15 16 double 17 double 18
                              double 19 chunk PATTERN_MOD { chunk 105 { double 2 } } })"),
                R"(#declare F = 
finish 
{
ambient color rgbft <0.100, 0.200, 0.300, 0.400, 0.500>
brilliance -1.000000 
diffuse 2.000000 
reflection color rgbft <0.600, 0.700, 0.800, 0.900, 1.000>
refraction 3.000000 
ior 4.000000 
phong 5.000000 
phong_size 6.000000 
specular 7.000000 
roughness 8.000000 
metallic 9.000000 
caustics 10.000000 
crand 11.000000 
irid 
{
12.000000 
thickness 13.000000 
turbulence <14.000000, 15.000000, 16.000000> 
}
fade_distance 17.000000 
fade_power 18.000000 
}
)");
}

TEST(Halo, GlowHalo) {
    EXPECT_TEXT(material(R"(chunk SIMPLEHALO { string "Glow" word 84 word HALO_NO_HALO word 240
                              double 10 word 0 double 0.3 double 0 word 1 double 1 double 1 double 0
                              word 1 double 0 colour 1 1 1 0 0
                              word 0 double 1 double 0 })"),
                R"(#declare Glow = 
halo 
{
emitting 

spherical_mapping 
samples 10.000000 
aa_level 0 
aa_threshold 0.300000 
jitter 0.000000 
dust_type 1 
max_value 1.000000 
exponent 1.000000 
eccentricity 0.000000 
color_map 
{
[ 0.000000 color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>] 
}
frequency 1.000000 
phase 0.000000 
}
)");
}

// The no-halo marker counts only in the second keyword Word; Words are
// signed; any non-zero turbulence flag brings the four turbulence values.
TEST(Halo, KeywordWordsSignedWordsAndTurbulence) {
    EXPECT_TEXT(material(R"(chunk SIMPLEHALO { string "H" word HALO_NO_HALO word 108 word HALO_NO_HALO
                              double 1 word -1 double 2 double 3 word -1 double 4 double 5 double 6
                              word 2 double 0.25 colour 1 0 0 0 0 double 0.75 colour 0 0 1 0 0.5
                              word 0xFFFF dvector 0.5 0.25 0 word -1 double 7 double 8
                              double 9 double 10 })"),
                R"(#declare H = 
halo 
{
unknown_token 
glowing 
unknown_token 
samples 1.000000 
aa_level -1 
aa_threshold 2.000000 
jitter 3.000000 
dust_type -1 
max_value 4.000000 
exponent 5.000000 
eccentricity 6.000000 
color_map 
{
[ 0.250000 color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>] 
[ 0.750000 color rgbft <0.000, 0.000, 1.000, 0.000, 0.500>] 
}
turbulence <0.500000, 0.250000, 0.000000> 
octaves -1 
omega 7.000000 
lambda 8.000000 
frequency 9.000000 
phase 10.000000 
}
)");
    // Count 0: no colour map, and the turbulence flag is the next Word.
    EXPECT_TEXT(material(R"(chunk SIMPLEHALO { string "H" word 24 word 291 word 70
                              double 1 word 0 double 0 double 0 word 0 double 0 double 0 double 0
                              word 0 word 0 double 2 double 3 })"),
                R"(#declare H = 
halo 
{
attenuating 
volume_rendered 
cylindrical_mapping 
samples 1.000000 
aa_level 0 
aa_threshold 0.000000 
jitter 0.000000 
dust_type 0 
max_value 0.000000 
exponent 0.000000 
eccentricity 0.000000 
frequency 2.000000 
phase 3.000000 
}
)");
}

// A count of 65535 is written in full. Here the halo ends right after its
// count: every entry, and the turbulence flag after them, is read past the
// end of the file, where each byte is 0xFF (a negative NaN as a Double, a
// set flag, minus one as a Word).
TEST(Halo, CountOf65535IsWrittenInFull) {
    std::string entries;
    for (int i = 0; i < 65535; ++i) entries += "[ -nan color rgbft <-nan, -nan, -nan, -nan, -nan>] \n";
    EXPECT_TEXT(short_material(R"(chunk SIMPLEHALO { string "H" word 84 word 84 word 84
                              double 1 word 0 double 0 double 0 word 0 double 0 double 0 double 0 word 0xFFFF })"),
                "#declare H = \nhalo \n{\nemitting \nemitting \nemitting \nsamples 1.000000 \naa_level 0 \n"
                "aa_threshold 0.000000 \njitter 0.000000 \ndust_type 0 \nmax_value 0.000000 \nexponent 0.000000 \n"
                "eccentricity 0.000000 \ncolor_map \n{\n" +
                    entries +
                    "}\nturbulence <-nan, -nan, -nan> \noctaves -1 \nomega -nan \nlambda -nan \nfrequency -nan \n"
                    "phase -nan \n}\n");
}

}  // namespace
