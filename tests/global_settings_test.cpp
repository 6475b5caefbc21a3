#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::section_text;

// The record's fields in file order; the colours first and middle.
std::string record(const std::string& gamma_flag, const std::string& max_trace_level, const std::string& waves,
                   const std::string& hf_gray_16, const std::string& count) {
    return "colour 0.25 0.18 0.14 0 0 word " + gamma_flag + " double 2.2 word " + max_trace_level +
           " word 64 double 0.5 word " + waves + " colour 1 1 1 0 0 word " + hf_gray_16 + " double 3.3 word " + count +
           " double 0 double 0.4 double 0.5 double 0.8 double 0.015 word 6 word 1";
}

// The radiosity block of record(), with its count as written.
std::string radiosity_text(const std::string& count) {
    return "radiosity \n{\nbrightness 3.300000 \ncount " + count +
           " \ndistance_maximum 0.000000 \nerror_bound 0.400000 \ngray_threshold 0.500000 \n"
           "low_error_factor 0.800000 \nminimum_reuse 0.015000 \nnearest_count 6 \nrecursion_limit 1 \n}\n";
}

// The text of record("1", "5", "10", "1", "100"), after the section's
// comment line.
const std::string complete_text = R"(global_settings 
{
irid_wavelength color rgbft <0.250, 0.180, 0.140, 0.000, 0.000>
assumed_gamma 2.200000 
max_trace_level 5 
max_intersections 64 
adc_bailout 0.500000 
number_of_waves 10 
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
hf_gray_16 
)" + radiosity_text("100") + "}\n";

TEST(GlobalSettings, CompleteSection) {
    const zem::TranslationResult result =
        zem_test::translate(zem_test::file_with_section("GLOBALSECTION", record("1", "5", "10", "1", "100")));
    EXPECT_TEXT(result.scene, "// scene\n// Global Section\n" + complete_text);
    // Any non-zero flag counts as set.
    for (const char* flag : {"0xFFFF", "0x8000"})
        EXPECT_TEXT(section_text("GLOBALSECTION", record("1", "5", "10", flag, "100")), complete_text) << flag;
}

// The gamma Double is stored with a flag of 0 too; a radiosity count of 0
// is written all the same; Words are signed; the section's children are
// not read.
TEST(GlobalSettings, OptionalLinesAndSignedWords) {
    EXPECT_TEXT(
        section_text("GLOBALSECTION", record("0", "0xFFFF", "0", "0", "0") + " chunk 162 { word 3 } chunk 0x7777 { }"),
        R"(global_settings 
{
irid_wavelength color rgbft <0.250, 0.180, 0.140, 0.000, 0.000>
max_trace_level -1 
max_intersections 64 
adc_bailout 0.500000 
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
)" + radiosity_text("0") +
            "}\n");
}

// A section shorter than its record reads on into the next section; the
// walk then goes on at that section's header, which is decoded in full.
TEST(GlobalSettings, ShortSectionLeavesTheNextSectionWhole) {
    const zem::TranslationResult result = zem_test::translate(R"(
        chunk FILESECTION { word 1 chunk POVRAYSECTION { word 1 string "scene"
          chunk GLOBALSECTION { colour 0 0 0 0 0 word 1 }
          chunk MATERIALSECTION { chunk SIMPLEPIGMENT { string "Red" colour 1 0 0 0 0 } } } })");
    const std::string tail =
        "}\n}\n// Material Section\n#declare Red = \npigment \n{\ncolor rgbft <1.000, 0.000, 0.000, 0.000, 0.000>\n}\n";
    ASSERT_GE(result.scene.size(), tail.size());
    EXPECT_TEXT(result.scene.substr(result.scene.size() - tail.size()), tail);
}

}  // namespace
