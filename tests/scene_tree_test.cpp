// The scene's tree, as the emitter records it for the POV-Ray 3.7 profile:
// it holds the exact scene text piece by piece, it is charged the text's
// length, and its structure (statements, blocks, lines of their kinds,
// members, a halo's roles) is what the decoders say, not what punctuation
// suggests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emit/scene_tree.h"
#include "scenes.h"
#include "support/plausible_scenes.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

// The text of every piece of the tree, with the scene text's own numbers.
std::string text_of_tree(std::string_view records) {
    std::string text;
    zem::SceneRecord record;
    for (std::size_t at = 0; at < records.size();) {
        at = zem::read_record(records, at, record);
        char piece[4096];
        zem::TextCursor line{piece};
        zem::put_record(line, record, zem::ExactNumbers{});
        text.append(piece, line.at);
    }
    return text;
}

// Every scene the tests and the benchmarks make: a tree whose pieces are
// the exact text, byte for byte, and whose charge is that text's length.
TEST(SceneTree, HoldsTheExactTextAndIsChargedItsLength) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> scenes;
    for (const char* example : {"scene", "shapes", "materials"}) {
        scenes.emplace_back(
            example, zem_test::zem_bytes(zem_test::read_file(std::string(ZEM_EXAMPLES_DIR) + "/" + example + ".zemt")));
    }
    scenes.emplace_back("every kind",
                        zem_test::zem_bytes(zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt")));
    scenes.emplace_back("mesh", zem_bench::mesh_scene(40).bytes);
    scenes.emplace_back("solids", zem_bench::solids_scene(40).bytes);
    scenes.emplace_back("materials bench", zem_bench::materials_scene(60).bytes);
    scenes.emplace_back("csg", zem_bench::csg_scene(6, 20).bytes);
    for (const zem_test::PlausibleScene& plausible : zem_test::plausible_scenes()) {
        scenes.emplace_back(plausible.name, zem_test::zem_bytes(plausible.description));
    }
    for (const auto& [name, bytes] : scenes) {
        SCOPED_TRACE(name);
        const zem::TranslationResult exact = zem::translate_bytes(bytes);
        const zem::TranslationResult tree = zem::translate_bytes_for_pov37(bytes);
        ASSERT_EQ(exact.status, 0);
        EXPECT_EQ(tree.scene_tree_text, exact.scene.size());
        EXPECT_TEXT(text_of_tree(tree.scene_tree), exact.scene);
    }
}

// The nodes of a tree, one a line, indented by depth: what each is, its
// keyword, its row and its role.
std::string structure_of(const zem::SceneTree& tree) {
    static constexpr const char* line_kinds[] = {"value_list", "value_line", "keyword_line",
                                                 "flag_line",  "name_line",  "map_entry",
                                                 "comment",    "matrix",     "declaration_head"};
    static constexpr const char* roles[] = {"", " halo_kind", " halo_type", " halo_mapping"};
    std::string text;
    std::vector<std::uint32_t> ends;
    for (std::uint32_t i = 0; i < tree.size(); ++i) {
        while (!ends.empty() && ends.back() <= i) ends.pop_back();
        const zem::SceneNode& node = tree.node(i);
        text += std::string(2 * ends.size(), ' ');
        switch (node.kind) {
        case zem::NodeKind::line: text += line_kinds[static_cast<int>(node.line)]; break;
        case zem::NodeKind::block: text += "block"; break;
        case zem::NodeKind::members: text += "members"; break;
        case zem::NodeKind::declaration_end: text += "declaration_end"; break;
        }
        if (node.keyword != zem::no_keyword) text += " " + std::string(zem::keyword_name(node.keyword));
        if (const zem::StatementKind* statement = tree.statement_of(i))
            text += " [statement " + std::string(zem::keyword_name(statement->keyword)) + "]";
        if (const zem::DeclarationKind* declaration = tree.declaration_of(i)) {
            text += " [declaration " + std::string(zem::keyword_name(declaration->material)) + "]";
        }
        text += roles[static_cast<int>(node.role)];
        text += "\n";
        if (node.kind == zem::NodeKind::block || node.kind == zem::NodeKind::members) ends.push_back(node.end);
    }
    return text;
}

// A halo declaration and a union of a sphere with a texture, a flag and a
// matrix: the nodes as the decoders made them.
TEST(SceneTree, StructureIsWhatTheDecodersSay) {
    // Keyword tokens: emitting 84, spherical_mapping 240, union 280,
    // sphere 239, matrix 146.
    const zem::TranslationResult result = zem::translate_bytes_for_pov37(zem_test::zem_bytes(R"(
        chunk FILESECTION { word 0x0100
            chunk POVRAYSECTION { word 0x0100 string "scene"
                chunk MATERIALSECTION {
                    chunk SIMPLEHALO { string "Glow"
                        word 84 word HALO_NO_HALO word 240
                        double 10 word 0 double 0.3 double 0 word 1 double 1 double 1 double 0
                        word 1 double 0 double 1 1 1 0 0
                        word 0 double 1 double 0 } }
                chunk OBJECTSECTION {
                    chunk 280 { string "Pair"
                        chunk GROUP {
                            chunk 239 { string "Ball" dvector 0 1 0 double 1
                                chunk TEXTUREREF { string "Wood" }
                                chunk FLAGS { word 0x0800 }
                                chunk 146 { double 1 0 0 0 1 0 0 0 1 0 0 0 } } } } } }
            chunk MODELLERSECTION { word 1 string "m" } })"));
    ASSERT_EQ(result.status, 0) << result.messages;
    EXPECT_TEXT(structure_of(zem::SceneTree(result.scene_tree)), R"(comment
comment
declaration_head declare [declaration halo]
block halo
  keyword_line emitting halo_kind
  keyword_line halo_type
  keyword_line spherical_mapping halo_mapping
  value_line samples
  value_line aa_level
  value_line aa_threshold
  value_line jitter
  value_line dust_type
  value_line max_value
  value_line exponent
  value_line eccentricity
  block color_map
    map_entry
  value_line frequency
  value_line phase
declaration_end
comment
block union [statement union]
  comment
  members
    block sphere [statement sphere]
      comment
      value_list
      block texture
        name_line
      flag_line hollow
      matrix matrix
)");
}

}  // namespace
