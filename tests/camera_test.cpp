/*
 * Checks the scene text of the camera section: cameras, their optional values and the normal
 * declarations beside them. A camera's description is put together from a name and projection
 * written by the test, a shared block of vectors and numbers, and a tail of blur samples, angle,
 * focal switch and focal point, with child chunks last. The values are read by position, so the
 * parts must keep this order. The expected text is built the same way around a matching shared
 * block of lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

std::string camera_section(const std::string& body) { return zem_test::section_text("CAMERASECTION", body); }

// The six vectors and three numbers that every camera stores after its
// projection.
const std::string vectors_and_numbers = R"(
    dvector 0 0 -5 dvector 0 0 0 dvector 0 1 0 dvector 0 1 0 dvector 0 0 1 dvector 1.33 0 0
    double 0.9 double 0.008 double 0)";
// What the shared values above become, in the same order: the sixth vector, 1.33 0 0, is the right
// line. The two constants must change together. Each line ends with a space before its line break,
// which an editor that strips trailing blanks would destroy.
const std::string vector_and_number_lines = R"(location <0.000000, 0.000000, -5.000000> 
look_at <0.000000, 0.000000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.330000, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
)";

TEST(Camera, PerspectiveCameraWithANormal) {
    // Blur samples 0, angle -1 and focal switch 0 each suppress their line, so the normal follows
    // aperture directly although the focal point 1 2 3 is stored.
    EXPECT_TEXT(camera_section(R"(chunk 46 { string "Main" word 176 )" + vectors_and_numbers +
                               R"( word 0 double -1 double 0 dvector 1 2 3
                                   chunk NORMALREF { string "Ripple" } })"),
                "camera \n{\n// Main\nperspective \n" + vector_and_number_lines + "normal \n{\nRipple \n}\n}\n");
}

// Only the cylinder projection stores a cylinder type Word; blur samples
// are signed; an angle above -1 is written, 0 included; the focal point is
// stored always and written when its switch is above 0.
TEST(Camera, OptionalValues) {
    // 0xFFFF read as a signed 16-bit number is -1, and it is written because only 0 leaves the
    // line out. The switch 0.001 is just above 0, which is enough for the focal point.
    EXPECT_TEXT(camera_section(R"(chunk 46 { string "Cyl" word 69 word 2 )" + vectors_and_numbers +
                               " word 0xFFFF double 0 double 0.001 dvector 1 2 3 }"),
                "camera \n{\n// Cyl\ncylinder 2 \n" + vector_and_number_lines +
                    "blur_samples -1 \nangle 0.000000 \nfocal_point <1.000000, 2.000000, 3.000000> \n}\n");
    // An unrecognised projection becomes unknown_token and the camera is still read to its end.
    // The right values after it show that no cylinder type was read: one Word too many would shift
    // everything behind it by two bytes.
    EXPECT_TEXT(camera_section(R"(chunk 46 { string "Odd" word 299 )" + vectors_and_numbers +
                               R"( word 4 double -0.5 double -1 dvector 1 2 3 chunk NORMALREF { string "N" } })"),
                "camera \n{\n// Odd\nunknown_token \n" + vector_and_number_lines +
                    "blur_samples 4 \nangle -0.500000 \nnormal \n{\nN \n}\n}\n");
    // -1 is the limit itself and -2 lies below it; both must leave the angle line out.
    for (const char* angle : {"-1", "-2"}) {
        EXPECT_TEXT(camera_section(R"(chunk 46 { string "Fish" word 94 )" + vectors_and_numbers + " word 0 double " +
                                   angle + " double 0 dvector 1 2 3 }"),
                    "camera \n{\n// Fish\nfisheye \n" + vector_and_number_lines + "}\n")
            << "angle " << angle;
    }
}

// Cameras and normal declarations in file order; every normal reference of
// a camera is a normal block after the camera's values.
TEST(Camera, CamerasAndNormalDeclarationsInFileOrder) {
    // The leading space keeps the tail apart from the last number of the shared block, to which it
    // is appended directly.
    const std::string camera_tail = " word 0 double -1 double 0 dvector 0 0 0";
    // The first camera refers to "Dents" before that normal is declared, and the declaration stays
    // behind it in the output: references are written by name and nothing is reordered. The
    // pigment reference and the pigment declaration write nothing here. The matrix's twelve
    // numbers come out as four rows of three.
    EXPECT_TEXT(camera_section(R"(
        chunk 46 { string "One" word 171 )" +
                               vectors_and_numbers + camera_tail + R"(
          chunk NORMALREF { string "Dents" chunk 146 { matrix 1 0 0 0 1 0 0 0 1 0 1 0 } }
          chunk PIGMENTREF { string "P" }
          chunk NORMALREF { string "Waves" } }
        chunk SIMPLENORMAL { string "Dents" double 0.4 word 74 }
        chunk SIMPLEPIGMENT { string "Red" colour 1 0 0 0 0 }
        chunk 46 { string "Two" word 167 )" +
                               vectors_and_numbers + camera_tail + " }"),
                "camera \n{\n// One\northographic \n" + vector_and_number_lines +
                    "normal \n{\nDents \nmatrix \n"
                    "\t<1.000000,0.000000,0.000000,\n"
                    "\t 0.000000,1.000000,0.000000,\n"
                    "\t 0.000000,0.000000,1.000000,\n"
                    "\t 0.000000,1.000000,0.000000>\n"
                    "}\n"
                    "normal \n{\nWaves \n}\n}\n"
                    "#declare Dents = \nnormal \n{\ndents \nbump_size 0.400000 \n}\n"
                    "camera \n{\n// Two\nomnimax \n" +
                    vector_and_number_lines + "}\n");
}

// Every normal kind may be declared beside the cameras.
TEST(Camera, NormalDeclarationsOfEveryKind) {
    // The bump sizes differ from chunk to chunk (1, 2, 0.5, 3, 4, 5), so a value that ended up in
    // the wrong declaration would show. The brick stores a single number, 0.5, which is expected
    // both as mortar and as bump_size.
    EXPECT_TEXT(camera_section(R"(
        chunk SIMPLENORMAL { string "S" double 1 word 42 }
        chunk CHECKERNORMAL { string "C" double 2 word 0 }
        chunk BRICKNORMAL { string "B" word 0 dvector 1 1 1 double 0.5 }
        chunk HEXAGONNORMAL { string "H" double 3 word 0 }
        chunk BITMAPNORMAL { string "I" double 4 word 106 string "n.gif" word 0 word 0 word 0 }
        chunk PATTERNNORMAL { string "P" double 5 word 296 word 0 })"),
                R"(#declare S = 
normal 
{
bumps 
bump_size 1.000000 
}
#declare C = 
normal 
{
checker 
bump_size 2.000000 
}
#declare B = 
normal 
{
brick 
brick_size <1.000000, 1.000000, 1.000000> 
mortar 0.500000 
bump_size 0.500000 
}
#declare H = 
normal 
{
hexagon 
bump_size 3.000000 
}
#declare I = 
normal 
{
image_map 
{
gif "n.gif"
interpolate 0 
map_type 0 
}
bump_size 4.000000 
}
#declare P = 
normal 
{
wood 
bump_size 5.000000 
}
)");
}

}  // namespace
