/*
 * Checks the exact scene text written for blobs and meshes. Each test describes chunks in a small
 * text notation, has them translated inside an object section, and compares the result with the
 * full expected text, so order, spacing and number format all count. Most tests go through one
 * helper that returns only the objects' text; the test on dropped words translates a whole file
 * instead, because it also needs the trace and the exit status.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

// Gives names to the numeric chunk identifiers used in the descriptions below. It has to stand in
// front of the body that uses the names; BLOBMOD, MESHDATA and others are used without an entry
// here.
constexpr std::string_view kinds = R"(
define BLOB 29  define MESH 152  define SPHERE 239  define CYLINDER 69  define TRIANGLE 272
define SMOOTH_TRIANGLE 236  define MATRIX 146
)";

// The returned text begins at the first object, without the two heading lines that a whole scene
// carries. Both parts become std::string first because string_view has no operator+ to join them.
std::string objects(std::string_view body) {
    return zem_test::section_text("OBJECTSECTION", std::string(kinds) + std::string(body));
}

TEST(Blob, OneSphericalComponent) {
    // The empty line after the strength belongs to the component even when it has no modifiers;
    // modifiers, where present, follow that line. The Word 7 after the threshold appears nowhere
    // in the expected text.
    EXPECT_TEXT(objects(R"(chunk BLOB { string "Drop" double 0.6 word 7
                               chunk BLOBCOMPONENT { chunk BLOBSPHERE { string "S1" dvector 0 1 0 double 2 double 1.5 } } })"),
                "blob \n"
                "{\n"
                "// Drop\n"
                "threshold 0.600000 \n"
                "sphere \n"
                "{\n"
                "// S1\n"
                "<0.000000, 1.000000, 0.000000> ,2.000000 ,strength 1.500000 \n"
                "\n"
                "}\n"
                "}\n");
}

// Containers and components in file order, the blob's modifiers before its
// components when stored first; each component has modifiers of its own.
// Objects or components standing where they do not belong are skipped.
TEST(Blob, ContainersAndComponentsInFileOrder) {
    // The two bits set in 0x0440 give two lines, hierarchy and sturm. The sphere named "outside"
    // is of a valid component kind but stands directly in the blob, so it is dropped: a component
    // counts only within a BLOBCOMPONENT. The second BLOBMOD is stored last, so its texture comes
    // after S2.
    EXPECT_TEXT(objects(R"(chunk BLOB { string "B" double 0.5 word 0
        chunk BLOBMOD { chunk FLAGS { word 0x0440 } }
        chunk BLOBCOMPONENT {
            chunk BLOBCYLINDER { string "C" dvector 0 0 0 dvector 0 2 0 double 0.5 double -1 chunk FLAGS { word 0x0001 } }
            chunk SPHERE { string "stray" dvector 0 0 0 double 1 }
            chunk BLOBSPHERE { string "S" dvector 1 1 1 double 1 double 2 }
        }
        chunk BLOBSPHERE { string "outside" dvector 0 0 0 double 1 double 1 }
        chunk SPHERE { string "stray" dvector 0 0 0 double 1 }
        chunk BLOBCOMPONENT { chunk BLOBSPHERE { string "S2" dvector 0 0 0 double 3 double 4 } }
        chunk BLOBMOD { chunk TEXTUREREF { string "Slime" } }
    })"),
                "blob \n{\n// B\nthreshold 0.500000 \n"
                "hierarchy \n"
                "sturm \n"
                "cylinder \n{\n// C\n<0.000000, 0.000000, 0.000000> ,<0.000000, 2.000000, 0.000000> ,0.500000 ,"
                "strength -1.000000 \n\nno_shadow \n}\n"
                "sphere \n{\n// S\n<1.000000, 1.000000, 1.000000> ,1.000000 ,strength 2.000000 \n\n}\n"
                "sphere \n{\n// S2\n<0.000000, 0.000000, 0.000000> ,3.000000 ,strength 4.000000 \n\n}\n"
                "texture \n{\nSlime \n}\n"
                "}\n");
}

TEST(BlobAndMesh, WithoutParts) {
    EXPECT_TEXT(objects(R"(chunk BLOB { string "B" double 1 word 0 } chunk MESH { string "M" })"),
                "blob \n{\n// B\nthreshold 1.000000 \n}\nmesh \n{\n// M\n}\n");
}

// The Word after a blob's threshold and the Word of each mesh data chunk
// are read, so they show in the trace, but written nowhere.
TEST(BlobAndMesh, DroppedWordsAreTracedNotWritten) {
    // 0x1234 and 0x5678 are values that occur nowhere else in the input, so finding them in the
    // trace shows that these very Words were read.
    const zem::TranslationResult result =
        zem_test::translate(zem_test::file_with_section("OBJECTSECTION", std::string(kinds) + R"(
        chunk BLOB { string "B" double 1 word 0x1234 }
        chunk MESH { string "M" chunk MESHDATA { word 0x5678 } })"));
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.trace.find("Word: 0x1234\n"), std::string::npos);
    EXPECT_NE(result.trace.find("Word: 0x5678\n"), std::string::npos);
    EXPECT_TEXT(result.scene,
                "// scene\n// Object Section\n"
                "blob \n{\n// B\nthreshold 1.000000 \n}\n"
                "mesh \n{\n// M\n}\n");
}

// Triangles of both data chunks in file order, each a statement of its own
// with its own modifiers, then the mesh's own modifiers; a triangle in a
// mesh writes what the same triangle writes on its own.
TEST(Mesh, TrianglesOfEveryDataChunkThenModifiers) {
    // One description serves both alone and inside the mesh, so both runs can be held against the
    // same expected text.
    constexpr std::string_view triangle =
        R"(chunk TRIANGLE { string "T" dvector 0 0 0 dvector 1 0 0 dvector 0 1 0 chunk FLAGS { word 0x0008 } })";
    const std::string triangle_text =
        "triangle \n{\n// T\n<0.000000, 0.000000, 0.000000> ,<1.000000, 0.000000, 0.000000> ,"
        "<0.000000, 1.000000, 0.000000> \nsmooth \n}\n";
    EXPECT_TEXT(objects(triangle), triangle_text);
    // The Words 2 and 1 equal the number of triangles in their data chunks, but nothing rests on
    // that: the test above stores 0x5678 with no triangle and still ends with status 0. The
    // MESHMOD stands between the two data chunks, so hollow is written after ST and before T2, not
    // at the end of the mesh.
    EXPECT_TEXT(objects(R"(chunk MESH { string "M"
        chunk MESHDATA { word 2
            )" + std::string(triangle) +
                        R"(
            chunk SPHERE { string "stray" dvector 0 0 0 double 1 }
            chunk SMOOTH_TRIANGLE { string "ST" dvector 0 0 0 dvector 0 0 1 dvector 1 0 0 dvector 0 0 1 dvector 0 1 0 dvector 0 0 1 }
        }
        chunk TRIANGLE { string "outside" dvector 0 0 0 dvector 1 0 0 dvector 0 1 0 }
        chunk MESHMOD { chunk FLAGS { word 0x0800 } }
        chunk MESHDATA { word 1
            chunk TRIANGLE { string "T2" dvector 0 0 1 dvector 1 0 1 dvector 0 1 1 }
        }
    })"),
                "mesh \n{\n// M\n" + triangle_text +
                    "smooth_triangle \n{\n// ST\n<0.000000, 0.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> ,"
                    "<1.000000, 0.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> ,<0.000000, 1.000000, 0.000000> ,"
                    "<0.000000, 0.000000, 1.000000> \n}\n"
                    "hollow \n"
                    "triangle \n{\n// T2\n<0.000000, 0.000000, 1.000000> ,<1.000000, 0.000000, 1.000000> ,"
                    "<0.000000, 1.000000, 1.000000> \n}\n"
                    "}\n");
}

}  // namespace
