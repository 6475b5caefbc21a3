#include <gtest/gtest.h>

#include <string>

#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/readers.h"
#include "decoders/materials/pattern.h"
#include "support/material_texts.h"
#include "support/input_fixture.h"
#include "support/text_compare.h"

namespace {

class Patterns : public zem_test::InputFixture {
protected:
    // The text of one pattern modifier chunk with the given children.
    std::string modifiers_text(const std::string& children) {
        use("chunk PATTERN_MOD { " + children + " }");
        const zem::ChunkHeader modifiers = zem::open_chunk(nullptr);
        zem::decode_pattern_modifiers(modifiers);
        zem::close_chunk(modifiers);
        EXPECT_EQ(zem::trace_level(), 0);
        return scene();
    }
};

// Each pattern keyword with the values it takes, then a sentinel Word: the
// decoder must stop right before it.
TEST_F(Patterns, EveryPatternKeywordWritesItsLinesAndTakesItsValues) {
    const struct {
        const char* values;
        const char* text;
    } cases[] = {
        {"word 7 double 0.3", "agate \nagate_turb 0.300000 \n"},
        {"word 25", "average \n"},
        {"word 34", "bozo \n"},
        {"word 42", "bumps \n"},
        {"word 43", "bumpy1 \n"},
        {"word 44", "bumpy2 \n"},
        {"word 45", "bumpy3 \n"},
        {"word 64", "crackle \n"},
        {"word 74", "dents \n"},
        {"word 109 dvector 0 1 -0.5", "gradient <0.000000, 1.000000, -0.500000> \n"},
        {"word 110", "granite \n"},
        {"word 132", "leopard \n"},
        {"word 144", "marble \n"},
        {"word 169", "onion \n"},
        {"word 173", "pattern1 \n"},
        {"word 174", "pattern2 \n"},
        {"word 175", "pattern3 \n"},
        {"word 201 double 0.25 double 0.75", "quilted \ncontrol0 0.250000 \ncontrol1 0.750000 \n"},
        {"word 202", "radial \n"},
        {"word 220", "ripples \n"},
        {"word 242 double 3", "spiral1 3.000000 \n"},
        {"word 243 double -2.5", "spiral2 -2.500000 \n"},
        {"word 245", "spotted \n"},
        {"word 294", "waves \n"},
        {"word 296", "wood \n"},
        {"word 297", "wrinkles \n"},
        // Keywords that are no pattern, and Words that are no keyword: the
        // Word alone is read, and nothing is written.
        {"word 0", ""},
        {"word 36", ""},
        {"word 49", ""},
        {"word 114", ""},
        {"word 298", ""},
        {"word 299", ""},
        {"word 0x4060", ""},
        {"word 0xFFFF", ""},
    };
    for (const auto& c : cases) {
        use(std::string(c.values) + " word 0x7E57");
        zem::decode_pattern_type();
        EXPECT_TEXT(scene(), c.text) << c.values;
        EXPECT_EQ(zem::read_word(), 0x7E57) << c.values;
    }
}

TEST_F(Patterns, FrequencyWaveTypeAndTurbulenceWarp) {
    EXPECT_TEXT(modifiers_text(zem_test::turbulence_modifiers), zem_test::turbulence_modifiers_text);
}

// Children come out in file order, as often as they occur; children of
// other kinds, a nested modifier chunk included, are skipped whole.
TEST_F(Patterns, ModifiersInFileOrderOthersSkipped) {
    EXPECT_TEXT(modifiers_text(R"(
        chunk REPEAT_WARP { dvector 1 0 0 dvector 0 0.5 0 dvector 1 1 0 }
        chunk 105 { double 1 }
        chunk MAPVALUE { double 5 }
        chunk PATTERN_MOD { chunk 105 { double 7 } }
        chunk 178 { double -0.25 }
        chunk 105 { double 3 }
        chunk 214 { dvector 1 1 1 })"),
                R"(warp 
{
repeat <1.000000, 0.000000, 0.000000> 
offset <0.000000, 0.500000, 0.000000> 
flip <1.000000, 1.000000, 0.000000> 
}
frequency 1.000000 
phase -0.250000 
frequency 3.000000 
)");
}

TEST_F(Patterns, SignedWordsAndUnknownWaveType) {
    EXPECT_TEXT(modifiers_text(R"(
        chunk WAVE_TYPE { word 0xFFFF }
        chunk WAVE_TYPE { word 229 }
        chunk CLASSIC_TURB_WARP { dvector 1 2 3 word 0xFFFF double 0 double 0 })"),
                R"(unknown_token 
sine_wave 
warp 
{
turbulence <1.000000, 2.000000, 3.000000> 
octaves -1 
omega 0.000000 
lambda 0.000000 
}
)");
}

TEST_F(Patterns, EmptyModifierChunkWritesNothing) { EXPECT_TEXT(modifiers_text(""), ""); }

// The optional vectors are in the file only when their flags are set: a
// decoder that read them regardless would take the next flag from the
// vector's bytes.
TEST_F(Patterns, BlackHoleWarpFlags) {
    const std::string head = "dvector 1 2 3 double 0.5 double 1 double 2 ";
    const std::string lines_before_flags =
        "warp \n{\nblack_hole \n<1.000000, 2.000000, 3.000000> ,0.500000 \n"
        "strength 1.000000 \nfalloff 2.000000 \n";
    const struct {
        const char* flags;  // inverse, type, repeat (and vector), turbulence (and vector)
        const char* lines;  // after falloff
    } cases[] = {
        {"word 0 word 4 word 0 word 0", "type 4 \n"},
        {"word 0xFFFF word 0xFFFF word 0 word 1 dvector 0.1 0.2 0.3",
         "inverse \ntype -1 \nturbulence <0.100000, 0.200000, 0.300000> \n"},
        {"word 0 word 2 word 0xFFFF dvector 4 5 6 word 0", "type 2 \nrepeat <4.000000, 5.000000, 6.000000> \n"},
        {"word 1 word 0 word 1 dvector 4 5 6 word 1 dvector 7 8 9",
         "inverse \ntype 0 \nrepeat <4.000000, 5.000000, 6.000000> \nturbulence <7.000000, 8.000000, 9.000000> \n"},
    };
    for (const auto& c : cases) {
        EXPECT_TEXT(modifiers_text("chunk BLACK_HOLE_WARP { " + head + c.flags + " } chunk 178 { double 1 }"),
                    lines_before_flags + c.lines + "}\nphase 1.000000 \n")
            << c.flags;
    }
}

// A child shorter than its value reads on into the next child's header; the
// next child is decoded all the same. Here the frequency's Double is made of
// the phase chunk's header (B2 00 0E 00 00 00) and two zero bytes: a
// subnormal number, written as zero.
TEST_F(Patterns, ShortChildReadsOnAndTheWalkRecovers) {
    EXPECT_TEXT(modifiers_text("chunk 105 { } chunk 178 { double 0.5 }"), "frequency 0.000000 \nphase 0.500000 \n");
}

}  // namespace
