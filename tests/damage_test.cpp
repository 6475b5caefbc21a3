// Damage inside a file that is otherwise whole: chunks whose lengths do
// not fit where they stand. Each case is a small scene with one kind of
// damage, set beside the same scene undamaged: what the run tells and its
// status, the scene text without --salvage, and with it the report, the
// scene text it recovers, and that text's lines among the undamaged
// scene's, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

using zem_test::banner;

// Assembles the described bytes and translates them in one call, so each result comes from a fresh
// run over the same input. With `walkers` left at 0 the run serves as the single-threaded
// reference that the parallel run is compared with.
zem::TranslationResult translate(const std::string& description, bool salvage, unsigned walkers = 0) {
    zem::TranslationSettings settings;
    settings.salvage = salvage;
    // Runs of one child each on the workers, where there are any.
    settings.parallel_walk = {walkers, 1, 1 << 16};
    return zem::translate_bytes(zem_test::zem_bytes(description), settings);
}

// These numbers are the identifiers written into the chunk headers. The text has to stand in front
// of any description that uses the names, which is why objects_of puts it first.
constexpr std::string_view names = R"(
define BOX 32  define SPHERE 239  define TORUS 267  define UNION 280  define POLY 188
)";

// A file of one object section holding `objects`: the section starts at
// 0x16 and its first object at 0x1c.
std::string objects_of(std::string_view objects) {
    // The explicit std::string gives the chain of + a string as its left operand; a string_view
    // cannot simply be added to a literal. The three closing braces end the object section, the
    // scene section and the file, so the last object's end is also the end of all three.
    return std::string(names) +
           "chunk FILESECTION { word 0x0100 chunk POVRAYSECTION { word 0x0100 string \"scene\"\n"
           "chunk OBJECTSECTION {\n" +
           std::string(objects) + "\n} } }";
}

// The objects: a ball of 0x2c bytes, a crate of 0x3c, a ring of 0x1c.
std::string ball(std::string_view length = "") {
    // `length` goes between the chunk's name and its brace, for example "len=200", and replaces
    // only the length the header states, header bytes included. The bytes in the braces stay the
    // same, so later chunks keep their offsets whatever length is claimed. Left empty, the header
    // states the true length.
    return "chunk SPHERE " + std::string(length) + R"( { string "Ball" dvector 0 1 0 double 1 })";
}
std::string crate(std::string_view length = "") {
    return "chunk BOX " + std::string(length) + R"( { string "Crate" dvector 0 0 0 dvector 1 1 1 })";
}
std::string ring(std::string_view length = "") {
    return "chunk TORUS " + std::string(length) + R"( { string "Ring" double 1 0.25 })";
}

// Both lines show the word 0x0100 that objects_of writes at the start of the file section and of
// the scene section. Damage here lies further in, so these lines are expected in every run.
const std::string versions = "Zem File version: 0100\nPovray Section version: 0100\n";
const std::string head = "// scene\n// Object Section\n";
// The expected texts must match the values in ball, crate and ring: dvector 0 1 0 and double 1
// come out with six decimals. A change to a builder needs the same change here.
const std::string ball_text = "sphere \n{\n// Ball\n<0.000000, 1.000000, 0.000000> ,1.000000 \n}\n";
const std::string crate_text =
    "box \n{\n// Crate\n<0.000000, 0.000000, 0.000000> ,<1.000000, 1.000000, 1.000000> \n}\n";
const std::string ring_text = "torus \n{\n// Ring\n1.000000 ,0.250000 \n}\n";
// Expected only without --salvage, and only after an overrun. A chunk that is merely shorter than
// its values does not bring it, as the sphere without its radius shows.
const std::string lost =
    "!! Damage: what follows an overrun in its parent is not translated: --salvage looks further\n";

// The table fills this by position, so the order of the fields matters. An empty `scene` does not
// mean that no text is expected: it means the plain run's scene is not compared with a fixed text.
struct Case {
    const char* what;
    std::string damaged, whole;  // descriptions
    int status;                  // without --salvage, and with it
    std::string told;            // the lines after the versions, without --salvage
    std::string scene;           // without --salvage
    int salvage_status;
    std::string salvage_told;  // the lines after the versions, with --salvage
    std::string salvage_scene;
};

// Each case runs four times: damaged on one thread, damaged on two workers, damaged with
// --salvage, and whole. Status, messages and scene are checked separately, since a run can report
// damage with status 2 and still give usable scene text.
TEST(Damage, ToldAndReadPastWithSalvage) {
    // The crate stands in the middle so that damage to it has a whole object on either side: the
    // ball shows what is kept before the damage, the ring what is found again after it.
    const std::string three = ball() + crate() + ring();
    // The offsets follow from the sizes. The ball fills 0x1c to 0x48, the crate 0x48 to 0x84, the
    // ring 0x84 to 0xa0. A crate claiming 200 bytes would end at 0x110, past the section's end at
    // 0xa0; one claiming 20 ends at 0x5c, inside its own values. Inside the union, two headers and
    // the name move the ball to 0x2e and the crate to 0x5a. Changing a builder's size shifts these
    // numbers.
    const Case cases[] = {
        {"a length too long: the box overruns the section, the ring after it is lost",
         objects_of(ball() + crate("len=200") + ring()), objects_of(three), 2,
         "!! Damage: 1 chunk overruns its parent: box at 0x48\n" + lost, head + ball_text, 2,
         "!! Salvage: 60 bytes skipped at 0x48: ZEM_OBJECTSECTION_TAG at 0x16 goes on at 0x84\n"
         "!! Damage: 1 chunk overruns its parent: box at 0x48\n",
         head + ball_text + ring_text},
        {"a length of zero, then one below a header's: the chain goes on past both",
         objects_of(ball() + crate("len=0") + ring("len=5") + ball()), objects_of(three + ball()), 2,
         "!! Damage: 1 chunk overruns its parent: box at 0x48\n" + lost, head + ball_text, 2,
         "!! Salvage: 88 bytes skipped at 0x48: ZEM_OBJECTSECTION_TAG at 0x16 goes on at 0xa0\n"
         "!! Damage: 1 chunk overruns its parent: box at 0x48\n",
         head + ball_text + ball_text},
        {"a length too short: the box reads on past its end, the next header lies in its own bytes",
         objects_of(ball() + crate("len=20") + ring()), objects_of(three), 2,
         "!! Damage: 1 chunk overruns its parent: aa_level at 0x5c\n" + lost +
             "!! Damage: 1 chunk is shorter than its values: box at 0x48\n",
         head + ball_text + crate_text, 2,
         "!! Salvage: 1 chunk left out: box at 0x48\n"
         "!! Salvage: 60 bytes skipped at 0x48: ZEM_OBJECTSECTION_TAG at 0x16 goes on at 0x84\n"
         "!! Damage: 1 chunk is shorter than its values: box at 0x48\n",
         head + ball_text + ring_text},
        {"a length a byte too long: the box's own walk meets the ring, where the section goes on",
         objects_of(ball() + crate("len=61") + ring()), objects_of(three), 2,
         "!! Damage: 2 chunks overrun their parent: torus at 0x84, unknown_system_token at 0x85\n" + lost,
         head + ball_text + crate_text, 2,
         "!! Salvage: box at 0x48 ends 1 byte before its header says: ZEM_OBJECTSECTION_TAG at 0x16 goes on at "
         "0x84\n"
         "!! Damage: 1 chunk overruns its parent: torus at 0x84\n",
         head + ball_text + crate_text + ring_text},
        {"a sphere without its radius reads it from the next header: short, and taken back with --salvage",
         objects_of(ball() + R"(chunk SPHERE { string "Tiny" dvector 0 0 0 })" + ring()),
         objects_of(ball() + R"(chunk SPHERE { string "Tiny" dvector 0 0 0 double 1 })" + ring()), 2,
         "!! Damage: 1 chunk is shorter than its values: sphere at 0x48\n", "", 2,
         "!! Salvage: 1 chunk left out: sphere at 0x48\n"
         "!! Damage: 1 chunk is shorter than its values: sphere at 0x48\n",
         head + ball_text + ring_text},
        {"an identifier of no known kind is skipped without a word, as chunks of later versions are",
         objects_of(ball() + R"(chunk 0x7777 { string "Crate" dvector 0 0 0 dvector 1 1 1 })" + ring()),
         objects_of(ball() + ring()), 0, "", head + ball_text + ring_text, 0, "", head + ball_text + ring_text},
        {"damage among a CSG's members: the union's walk ends there, the object after the union is whole",
         objects_of(R"(chunk UNION { string "Pair" chunk GROUP { )" + ball() + crate("len=300") + ring() + " } }" +
                    ball()),
         objects_of(R"(chunk UNION { string "Pair" chunk GROUP { )" + three + " } }" + ball()), 2,
         "!! Damage: 1 chunk overruns its parent: box at 0x5a\n" + lost,
         head + "union \n{\n// Pair\n" + ball_text + "}\n" + ball_text, 2,
         "!! Salvage: 60 bytes skipped at 0x5a: GROUP_ZEM_TOKEN at 0x28 goes on at 0x96\n"
         "!! Damage: 1 chunk overruns its parent: box at 0x5a\n",
         head + "union \n{\n// Pair\n" + ball_text + ring_text + "}\n" + ball_text},
        {"nothing whole is left: with --salvage a failure",
         objects_of(crate("len=0") + R"(chunk POLY { string "P" word 2 })"), objects_of(crate()), 2,
         "!! Damage: 1 chunk overruns its parent: box at 0x1c\n" + lost, head, 1,
         "!! Salvage: 1 chunk left out: poly at 0x58\n"
         "!! Salvage: 60 bytes skipped at 0x1c: ZEM_OBJECTSECTION_TAG at 0x16 goes on at 0x58\n"
         "!! Salvage: nothing whole is left\n"
         "!! Damage: 1 chunk overruns its parent: box at 0x1c\n"
         "!! Damage: 1 chunk is shorter than its values: poly at 0x58\n",
         head},
    };
    for (const Case& c : cases) {
        // Adds the case's description to any failure inside the loop, which the shared line
        // numbers alone could not tell apart.
        SCOPED_TRACE(c.what);
        const zem::TranslationResult plain = translate(c.damaged, false);
        EXPECT_EQ(plain.status, c.status);
        // Damage met on the workers of a parallel walk is told as on one thread.
        const zem::TranslationResult parallel = translate(c.damaged, false, 2);
        EXPECT_EQ(parallel.status, plain.status);
        EXPECT_EQ(parallel.messages, plain.messages);
        // Compared even where the case gives no scene of its own, so the sphere that takes its
        // radius from the next header must still come out alike on both runs.
        EXPECT_EQ(parallel.scene, plain.scene);
        EXPECT_TEXT(plain.messages, std::string(banner) + versions + c.told);
        // The sphere without its radius leaves this empty: its plain text would hold a number made
        // from the ring's header bytes.
        if (!c.scene.empty()) {
            EXPECT_TEXT(plain.scene, c.scene);
        }

        const zem::TranslationResult salvaged = translate(c.damaged, true);
        EXPECT_EQ(salvaged.status, c.salvage_status);
        EXPECT_TEXT(salvaged.messages, std::string(banner) + versions + c.salvage_told);
        EXPECT_TEXT(salvaged.scene, c.salvage_scene);
        // The undamaged scene must translate with status 0, or it could not serve as the measure
        // for the recovered text; its messages are printed if it does not.
        const zem::TranslationResult whole = translate(c.whole, false);
        EXPECT_EQ(whole.status, 0) << whole.messages;
        // Lines may be absent from the salvaged scene but not added or reordered: ball and ring
        // pass against ball, crate and ring, while ring before ball would not.
        EXPECT_EQ(zem_test::line_out_of_order(salvaged.scene, whole.scene), std::nullopt);
        // An empty string means no fault was found between the plain run, the salvaged run and the
        // whole scene; otherwise the text returned shows up in the failure.
        EXPECT_EQ(zem_test::salvage_fault(plain, salvaged, &whole.scene), "");
    }
}

}  // namespace
