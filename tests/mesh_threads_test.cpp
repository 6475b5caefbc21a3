// The meshes of a scene made on many threads are those made on one: the
// same .glb to the byte, and the same notes in the same order. The threads
// make the objects of the top level, the members of unions and CSG objects
// and the operands of booleans as tasks, which finish in any order; what
// they make is taken in the scene's order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "emit/scene_tree.h"
#include "meshing/gltf_target.h"
#include "meshing/meshing.h"
#include "model/read_scene.h"
#include "scenes.h"
#include "support/glb.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

zem::model::Scene model_of(const std::vector<std::uint8_t>& bytes) {
    zem::TranslationSettings settings;
    settings.target = zem::SceneTarget::pov37;
    settings.trace = false;
    const zem::TranslationResult result = zem::translate_bytes(bytes, settings);
    const zem::SceneTree tree(result.scene_tree);
    return zem::model::read_scene(tree);
}

struct Made {
    std::string glb;
    std::vector<std::string> notes;
    std::uint64_t triangles = 0;
    std::uint64_t left_out = 0;
};

Made made_on(const zem::model::Scene& scene, unsigned threads) {
    zem::meshing::Options options;
    options.threads = threads;
    zem::meshing::GltfTarget target(UINT64_MAX);
    const zem::meshing::Report report = zem::meshing::build_meshes(scene, options, target);
    Made made;
    target.write([&](std::string_view bytes) { made.glb += bytes; });
    for (const zem::meshing::Note& note : report.notes) made.notes.push_back(note.line);
    made.triangles = report.triangles;
    for (const auto& [kind, count] : report.left_out) made.left_out += count;
    return made;
}

TEST(MeshThreads, ManyThreadsMakeWhatOneMakes) {
    const std::string shapes = zem_test::read_file(std::string(ZEM_EXAMPLES_BUILD_DIR) + "/shapes.zem");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        // Differences, intersections and merges whose surfaces cross.
        {"the shapes example", {shapes.begin(), shapes.end()}},
        // One object at the top: a union holding leaves and a CSG six
        // levels deep, each level a boolean of some forty members.
        {"a deep CSG", zem_bench::csg_scene(6, 240).bytes},
        // Many objects at the top, more than the window of those made ahead.
        {"many solids", zem_bench::solids_scene(1500).bytes},
        {"a mesh", zem_bench::mesh_scene(3000).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zem::model::Scene scene = model_of(c.bytes);
        ASSERT_FALSE(scene.objects.empty());
        const Made alone = made_on(scene, 0);
        ASSERT_GT(alone.triangles, 0u);
        if (std::string(c.name) == "a deep CSG") {
            // The notes in the order of the scene, a CSG's after its
            // members': the planes among the top's leaves (planes deeper
            // down are half-spaces, of no note), then each level from the
            // deepest up.
            std::vector<int> levels;
            std::size_t planes = 0;
            for (const std::string& note : alone.notes) {
                if (note.starts_with("plane ")) {
                    ++planes;
                    EXPECT_TRUE(levels.empty()) << note;
                } else if (const std::size_t at = note.find("\"Level_"); at != std::string::npos) {
                    levels.push_back(std::stoi(note.substr(at + 7)));
                }
            }
            EXPECT_GT(planes, 0u);
            EXPECT_EQ(levels, (std::vector<int>{5, 4, 3, 2, 1}));
        }
        for (const unsigned threads : {1u, 3u, 8u}) {
            const Made many = made_on(scene, threads);
            EXPECT_TRUE(many.glb == alone.glb) << threads << " threads: another .glb";
            EXPECT_EQ(many.notes, alone.notes) << threads << " threads";
            EXPECT_EQ(many.triangles, alone.triangles) << threads << " threads";
            EXPECT_EQ(many.left_out, alone.left_out) << threads << " threads";
        }
    }
}

// Each member of a CSG is made on its own, with textures of its own, then
// taken in order: each face keeps the texture of the member it came from,
// and the materials come in the order the scene first uses them. A block
// with a ball scooped from one corner and a merge of two bars notched into
// two of its sides, each of the four with a texture of its own.
TEST(MeshThreads, CsgFacesKeepTheTexturesOfTheirMembers) {
    const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(R"(
        define BOX 32  define SPHERE 239  define DIFFERENCE 75  define MERGE 151
        chunk FILESECTION { word 0x0100
            chunk POVRAYSECTION { word 0x0100 string "scene"
                chunk OBJECTSECTION {
                    chunk DIFFERENCE { string "Cut"
                        chunk GROUP {
                            chunk BOX { string "Block" dvector -1 -1 -1 dvector 1 1 1
                                chunk TEXTUREREF { string "A_Tex" } }
                            chunk SPHERE { string "Scoop" dvector 1 1 1 double 0.8
                                chunk TEXTUREREF { string "B_Tex" } }
                            chunk MERGE { string "Notches"
                                chunk GROUP {
                                    chunk BOX { string "Left" dvector -1.5 -0.2 -0.2 dvector -0.5 0.2 0.2
                                        chunk TEXTUREREF { string "C_Tex" } }
                                    chunk BOX { string "Right" dvector 0.5 -0.2 -0.2 dvector 1.5 0.2 0.2
                                        chunk TEXTUREREF { string "D_Tex" } } }
                                chunk GROUPMOD { } } }
                        chunk GROUPMOD { } } } } })");
    const zem::model::Scene scene = model_of(bytes);
    for (const unsigned threads : {0u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Made made = made_on(scene, threads);
        EXPECT_TRUE(made.notes.empty());
        const zem_test::Glb glb = zem_test::parse_glb(made.glb);
        std::vector<std::string> names;
        for (const auto& material : glb.json.at("materials")) names.push_back(material.at("name"));
        EXPECT_EQ(names, (std::vector<std::string>{"A_Tex", "B_Tex", "C_Tex", "D_Tex"}));
        // glTF's frame: z turned around.
        const zem::geometry::Mesh mesh = zem_test::scene_triangles(glb);
        ASSERT_GT(mesh.triangle_count(), 0u);
        std::vector<int> seen(4, 0);
        for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
            zem::geometry::Vec3 c{};
            for (int k = 0; k < 3; ++k) c = c + mesh.positions[mesh.indices[3 * t + static_cast<std::size_t>(k)]] / 3;
            c.z = -c.z;
            const auto on = [](double v, double at) { return std::abs(v - at) < 1e-6; };  // float32 in the .glb
            const auto within = [](double v, double low, double high) { return v > low - 1e-6 && v < high + 1e-6; };
            const std::uint32_t material = mesh.materials[t];
            ASSERT_LT(material, 4u);
            ++seen[material];
            const bool where[] = {
                // the block's sides
                on(std::abs(c.x), 1) || on(std::abs(c.y), 1) || on(std::abs(c.z), 1),
                // the ball, inside the block: its tessellation lies within a hundredth of its size of it
                std::abs(zem::geometry::length(c - zem::geometry::Vec3{1, 1, 1}) - 0.8) < 0.04 && c.x < 1 && c.y < 1 &&
                    c.z < 1,
                // the left bar's sides, inside the block
                within(c.x, -1, -0.5) && (on(c.x, -0.5) || on(std::abs(c.y), 0.2) || on(std::abs(c.z), 0.2)),
                within(c.x, 0.5, 1) && (on(c.x, 0.5) || on(std::abs(c.y), 0.2) || on(std::abs(c.z), 0.2)),
            };
            EXPECT_TRUE(where[material]) << "a triangle of " << names[material] << " at " << c.x << " " << c.y << " "
                                         << c.z;
        }
        for (int k = 0; k < 4; ++k) EXPECT_GT(seen[static_cast<std::size_t>(k)], 0) << names[k] << " shows nowhere";
    }
}

}  // namespace
