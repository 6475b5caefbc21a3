#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emit/scene_writer.h"
#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/trace.h"
#include "walk/translation.h"
#include "decoders/objects/object_section.h"
#include "output/sink.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::section_text;

constexpr std::string_view kinds = R"(
define BOX 32  define DIFFERENCE 75  define INTERSECTION 123  define MERGE 151
define SPHERE 239  define TORUS 267  define UNION 280  define MATRIX 146
define CAMERA 46  define BOUNDED_BY 31
)";

std::string objects(std::string_view body) {
    return section_text("OBJECTSECTION", std::string(kinds) + std::string(body));
}

TEST(ObjectSection, UnionWithOneTorusInItsGroup) {
    EXPECT_TEXT(objects(R"(chunk UNION { string "Ring" chunk GROUP { chunk TORUS { string "T1" double 1 0.25 } } })"),
                "union \n"
                "{\n"
                "// Ring\n"
                "torus \n"
                "{\n"
                "// T1\n"
                "1.000000 ,0.250000 \n"
                "}\n"
                "}\n");
}

TEST(ObjectSection, EmptyListAndListOfOtherKindsWriteNothing) {
    EXPECT_TEXT(objects(""), "");
    EXPECT_TEXT(objects(R"(
        chunk MATRIX { matrix 1 0 0 0 1 0 0 0 1 0 0 0 }
        chunk CAMERA { string "C" }
        chunk FLAGS { word 0x0800 }
        chunk GROUP { chunk SPHERE { string "hidden" dvector 0 0 0 double 1 } }
    )"),
                "");
}

// Every identifier below 299 and a few system tokens: the 27 object kinds
// write their statement, every other identifier nothing. Each object holds
// its name and zeros, enough for any kind's values.
TEST(ObjectSection, TheTwentySevenObjectKindsAndNoOthers) {
    const std::map<int, std::string> object_kinds = {
        {27, "bicubic_patch"},
        {29, "blob"},
        {32, "box"},
        {55, "cone"},
        {69, "cylinder"},
        {75, "difference"},
        {78, "disc"},
        {113, "height_field"},
        {123, "intersection"},
        {129, "julia_fractal"},
        {131, "lathe"},
        {133, "light_source"},
        {151, "merge"},
        {152, "mesh"},
        {185, "plane"},
        {188, "poly"},
        {189, "polygon"},
        {194, "prism"},
        {197, "quadric"},
        {236, "smooth_triangle"},
        {237, "sor"},
        {239, "sphere"},
        {250, "superellipsoid"},
        {258, "text"},
        {267, "torus"},
        {272, "triangle"},
        {280, "union"},
    };
    std::string zeros = "bytes";
    for (int i = 0; i < 512; ++i) zeros += " 00";
    std::vector<int> identifiers;
    for (int id = 0; id < 299; ++id) identifiers.push_back(id);
    for (int id : {299, 0x1000, 0x3000, 0x4001, 0x4080, 0x4100, 0x4120, 0x4200, 0x4210, 0x4300, 0xFFFF})
        identifiers.push_back(id);

    for (int id : identifiers) {
        SCOPED_TRACE(id);
        // Some kinds read more than 512 bytes from these zeros: short, and told.
        const std::string text = zem_test::section_text(
            "OBJECTSECTION", std::string(kinds) + "chunk " + std::to_string(id) + " { string \"N\" " + zeros + " }",
            zem_test::Damaged::unchecked);
        const auto kind = object_kinds.find(id);
        if (kind == object_kinds.end()) {
            EXPECT_TEXT(text, "");
        } else {
            const std::string head = kind->second + " \n{\n// N\n";
            EXPECT_EQ(text.substr(0, head.size()), head);
            EXPECT_EQ(text.substr(text.size() - 2), "}\n");
        }
    }
}

TEST(ObjectSection, CsgWithoutChildrenAndObjectWithEmptyName) {
    EXPECT_TEXT(objects(R"(chunk MERGE { string "M" })"), "merge \n{\n// M\n}\n");
    EXPECT_TEXT(objects(R"(chunk INTERSECTION { string "" })"), "intersection \n{\n// \n}\n");
}

TEST(ObjectSection, NestedCsgClosesEachStatementBeforeItsParent) {
    EXPECT_TEXT(objects(R"(
        chunk DIFFERENCE { string "D" chunk GROUP {
            chunk UNION { string "U" chunk GROUP {
                chunk BOX { string "B" dvector 0 0 0 dvector 1 1 1 }
            } }
        } }
        chunk SPHERE { string "After" dvector 0 0 0 double 2 }
    )"),
                "difference \n{\n// D\n"
                "union \n{\n// U\n"
                "box \n{\n// B\n<0.000000, 0.000000, 0.000000> ,<1.000000, 1.000000, 1.000000> \n}\n"
                "}\n"
                "}\n"
                "sphere \n{\n// After\n<0.000000, 0.000000, 0.000000> ,2.000000 \n}\n");
}

// Groups and modifier chunks in file order, each as often as it occurs;
// objects standing directly in the CSG object are skipped.
TEST(ObjectSection, CsgChildrenInFileOrder) {
    EXPECT_TEXT(objects(R"(
        chunk UNION { string "U"
            chunk GROUPMOD { chunk FLAGS { word 0x0800 } }
            chunk GROUP { chunk TORUS { string "T1" double 1 0.5 } }
            chunk SPHERE { string "stray" dvector 0 0 0 double 1 }
            chunk GROUP { chunk TORUS { string "T2" double 2 0.5 } }
            chunk GROUPMOD { chunk FLAGS { word 0x0001 } }
        }
    )"),
                "union \n{\n// U\n"
                "hollow \n"
                "torus \n{\n// T1\n1.000000 ,0.500000 \n}\n"
                "torus \n{\n// T2\n2.000000 ,0.500000 \n}\n"
                "no_shadow \n"
                "}\n");
}

// A poly of order 1 whose chunk holds two of its four coefficients reads the
// next chunk's six header bytes and two zero bytes (a tiny subnormal) and
// then that chunk's Double as the other two.
// The walk still resumes at the poly's end: that chunk is then skipped as an
// unknown kind and the sphere after it is written as usual.
TEST(ObjectSection, ObjectReadingPastItsEndDoesNotDisturbTheNextObject) {
    EXPECT_TEXT(zem_test::section_text("OBJECTSECTION", std::string(kinds) + R"(
        define POLY 188
        chunk POLY { string "P" word 1 double 1 2 }
        chunk 0x4000 { bytes 00 00 double 3 }
        chunk SPHERE { string "S" dvector 0 0 0 double 1 }
    )",
                                       zem_test::Damaged::short_chunk),
                "poly \n{\n// P\n1 ,\n<1.000000 ,2.000000 ,0.000000 ,3.000000 \n>\n}\n"
                "sphere \n{\n// S\n<0.000000, 0.000000, 0.000000> ,1.000000 \n}\n");
}

// The text of one torus per level, each but the innermost holding the next
// in its bounded_by block.
std::string nested_torus_text(int tori) {
    std::string text;
    for (int i = 0; i < tori; ++i) {
        text += "torus \n{\n// \n1.000000 ,0.250000 \n";
        if (i + 1 < tori) text += "bounded_by \n{\n";
    }
    text += "}\n";
    for (int i = 1; i < tori; ++i) text += "}\n}\n";
    return text;
}

// Tori nested through their bounded_by lists as deeply as the walk goes: the
// file, Povray and Object sections enclose the first torus, so tori stand at
// depths 3, 5, ... 255; the bounded_by of the torus at 255 would stand at
// 256, past the walk's depth limit, and is skipped like a damaged chunk.
TEST(ObjectSection, NestingEndsAtTheWalksDepthLimit) {
    std::string chain;
    for (int i = 0; i < 200; ++i) chain += "chunk TORUS { string \"\" double 1 0.25 chunk BOUNDED_BY { ";
    for (int i = 0; i < 200; ++i) chain += "} } ";
    const zem::TranslationResult result =
        zem_test::translate(zem_test::file_with_section("OBJECTSECTION", std::string(kinds) + chain));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.messages.find("!!"), std::string::npos);
    EXPECT_TEXT(result.scene, "// scene\n// Object Section\n" + nested_torus_text(127));
}

// A million bounded_by levels, each inside a torus inside the bounded_by
// above it: 30 MB, too deep for the description compiler, so built here.
// Every chunk of the chain ends where the chain ends.
std::vector<std::uint8_t> million_level_chain() {
    constexpr int levels = 1'000'000;
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> starts;
    auto put = [&](std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto header = [&](std::uint16_t identifier) {
        starts.push_back(bytes.size());
        put(identifier, 2);
        put(0, 4);  // the length, filled in below
    };
    auto put_double = [&](double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits, 8);
    };
    header(0x3000);  // the Object Section
    for (int i = 0; i < levels; ++i) {
        header(267);  // torus
        put(0, 2);    // the empty name and its pad byte
        put_double(1);
        put_double(0.25);
        header(31);  // bounded_by
    }
    for (std::size_t start : starts) {
        const std::uint64_t len = bytes.size() - start;
        for (int i = 0; i < 4; ++i) bytes[start + 2 + i] = static_cast<std::uint8_t>(len >> (8 * i));
    }
    return bytes;
}

// What this proves: the walk's depth limit bounds the recursion of object
// lists inside objects, so a file nested a million levels deep ends normally
// instead of exhausting the stack. The trace is left closed: with it, every
// enclosing chunk would dump the whole 30 MB chain, gigabytes in all.
TEST(ObjectSection, MillionNestedBoundingListsEndWithoutExhaustingTheStack) {
    const std::vector<std::uint8_t> bytes = million_level_chain();
    std::string scene;
    {
        zem::Translation translation;
        zem::open_input_bytes(translation, bytes);
        zem::StringSceneSink scene_sink;
        scene_sink.open(&scene, &translation.walk.scene_budget_left);
        const auto writer = zem::make_scene_writer(zem::SceneForm::text, scene_sink);
        translation.walk.scene = writer.get();
        translation.walk.scene_budget_left = UINT64_MAX;
        const zem::WalkScope scope(translation.walk);
        const zem::ChunkHeader section = zem::open_chunk(nullptr);
        zem::decode_object_section(section);
        zem::close_chunk(section);
        EXPECT_EQ(zem::trace_level(), 0);
        EXPECT_EQ(zem::input_position(), bytes.size());
    }
    // The section at depth 0 holds tori at depths 1, 3, ... 255.
    EXPECT_TEXT(scene, nested_torus_text(128));
}

}  // namespace
