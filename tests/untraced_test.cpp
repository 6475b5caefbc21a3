// A translation without a trace (TranslationSettings::trace off) writes no
// trace at all, and the scene text and messages of the same translation
// with one, but for the trace's limit, which it never meets: a run whose
// trace would stop at its budget ends with status 0 here. The scene's
// budget stops it at the same byte as the run with a trace; for POV-Ray
// 3.7 alike. (The parallel walk without a trace: parallel_walk_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "scenes.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Untraced, WritesTheSceneTextAndMessagesOfATracedRunAndNoTrace) {
    const std::string modeller = R"(chunk FILESECTION { word 1
        chunk POVRAYSECTION { word 2 string "scene"
            chunk OBJECTSECTION { chunk 239 { string "Ball" dvector 1 2 3 double 0.5 } } }
        chunk MODELLERSECTION { word 3 string "Moray" } })";
    const std::string messages_of_modeller = std::string(zem_test::banner) +
                                             "Zem File version: 0001\nPovray Section version: 0002\n"
                                             "Modeller Section version: 0003\nModeller Name: Moray\n";
    const Bytes poly = zem_test::zem_bytes(
        zem_test::file_with_section("OBJECTSECTION", R"(chunk 188 { string "P" word 65535 double 1 2 3 })"));
    const std::string messages_of_poly =
        std::string(zem_test::banner) + "Zem File version: 0001\nPovray Section version: 0001\n";
    const struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::uint64_t> scene_budget, trace_budget;
        int traced_status;
        int status;            // without a trace
        std::string messages;  // without a trace, if not those of the run with one
    } cases[] = {
        {"the scene example",
         zem_test::zem_bytes(zem_test::read_file(ZEM_EXAMPLES_DIR "/scene.zemt")),
         {},
         {},
         0,
         0,
         ""},
        {"every chunk kind",
         zem_test::zem_bytes(zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt")),
         {},
         {},
         0,
         0,
         ""},
        {"a mesh, walked in parallel", zem_bench::mesh_scene(600).bytes, {}, {}, 0, 0, ""},
        {"both sections, the trace stopped between their version lines",
         zem_test::zem_bytes(modeller),
         {},
         200,
         1,
         0,
         messages_of_modeller},
        {"a poly of order 65535, stopped by the scene's budget",
         poly,
         1 << 20,
         {},
         1,
         1,
         messages_of_poly + std::string(zem_test::limit_message) + std::string(zem_test::short_poly_line)},
        {"the same, its trace stopped first", poly, 1 << 20, 1 << 20, 1, 1,
         messages_of_poly + std::string(zem_test::limit_message) + std::string(zem_test::short_poly_line)},
        {"no ZEM file",
         zem_test::zem_bytes("chunk FILESECTION len=9 { word 1 }"),
         {},
         {},
         1,
         1,
         std::string(zem_test::banner) + std::string(zem_test::no_zem_file_message) + zem_test::salvage_hint(8, 9)},
    };
    for (const Case& c : cases) {
        for (const bool pov37 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pov37 ? ", for POV-Ray 3.7" : ""));
            zem::TranslationSettings settings;
            settings.scene_budget = c.scene_budget;
            settings.trace_budget = c.trace_budget;
            settings.target = pov37 ? zem::SceneTarget::pov37 : zem::SceneTarget::exact;
            const zem::TranslationResult traced = zem::translate_bytes(c.bytes, settings);
            EXPECT_EQ(traced.status, c.traced_status) << traced.messages;
            EXPECT_FALSE(traced.trace.empty());
            // Every trace budget set here stops the trace.
            EXPECT_EQ(traced.messages.find(zem_test::trace_limit_message) != std::string::npos,
                      c.trace_budget.has_value());
            settings.trace = false;
            const zem::TranslationResult untraced = zem::translate_bytes(c.bytes, settings);
            EXPECT_EQ(untraced.status, c.status);
            EXPECT_TEXT(untraced.trace, "");
            EXPECT_TRUE(untraced.scene == traced.scene) << "the scene text differs";
            EXPECT_TEXT(untraced.messages, c.messages.empty() ? traced.messages : c.messages);
            EXPECT_EQ(untraced.trace_level, traced.trace_level);
            // The same, as the hostile-input tests and the fuzz target check it.
            EXPECT_EQ(zem_test::untraced_fault(traced, untraced), "");
        }
    }
}

}  // namespace
