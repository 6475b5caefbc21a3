// The measures of a mesh: its volume, area and whether it is closed, on
// meshes small enough to check by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/mesh.h"

namespace {

using zem::geometry::Mesh;
using zem::geometry::Vec3;

// The unit cube, its faces facing outward, each face of four points of
// its own (as a tessellator writes a solid with creases).
Mesh unit_cube() {
    Mesh cube;
    const Vec3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Each face counter-clockwise seen from outside.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    for (const auto& face : faces) {
        const auto first = static_cast<std::uint32_t>(cube.positions.size());
        for (const int corner : face) cube.positions.push_back(corners[corner]);
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) cube.indices.push_back(first + k);
    }
    cube.normals.assign(cube.positions.size(), {0, 0, 1});
    return cube;
}

TEST(Mesh, CubeMeasuresAndIsClosed) {
    const Mesh cube = unit_cube();
    EXPECT_DOUBLE_EQ(zem::geometry::signed_volume(cube), 1.0);
    EXPECT_DOUBLE_EQ(zem::geometry::surface_area(cube), 6.0);
    EXPECT_TRUE(zem::geometry::is_closed(cube));
}

// A face turned inward, a face missing, or a face twice: not closed.
TEST(Mesh, OpenOrInconsistentMeshesAreNotClosed) {
    Mesh flipped = unit_cube();
    std::swap(flipped.indices[1], flipped.indices[2]);
    std::swap(flipped.indices[4], flipped.indices[5]);
    EXPECT_FALSE(zem::geometry::is_closed(flipped));
    Mesh missing = unit_cube();
    missing.indices.resize(missing.indices.size() - 6);
    EXPECT_FALSE(zem::geometry::is_closed(missing));
    Mesh doubled = unit_cube();
    zem::geometry::append(doubled, unit_cube());
    EXPECT_FALSE(zem::geometry::is_closed(doubled));
    EXPECT_DOUBLE_EQ(zem::geometry::signed_volume(doubled), 2.0);
    EXPECT_FALSE(zem::geometry::is_closed(Mesh{}));
}

// What welding the points by their coordinates makes of small changes to
// the cube: the cases where the answer turns on one point or one index.
TEST(Mesh, ClosednessTurnsOnWeldedPointsAndIndices) {
    struct Case {
        const char* what;
        void (*change)(Mesh&);
        bool closed;
    };
    const Case cases[] = {
        {"a face's copy of a corner at -0 instead of 0 is the same point",
         [](Mesh& m) {
             m.positions[0] = {-0.0, 0, -0.0};
         },
         true},
        {"a face's copy of a corner moved a little is another point", [](Mesh& m) { m.positions[0].x = 1e-12; }, false},
        {"a point that is NaN", [](Mesh& m) { m.positions[1].y = std::nan(""); }, false},
        {"an index past the points", [](Mesh& m) { m.indices[4] = static_cast<std::uint32_t>(m.positions.size()); },
         false},
        {"a triangle with two corners at one point", [](Mesh& m) { m.positions[1] = m.positions[0]; }, false},
        {"the points in another order, the indices following them",
         [](Mesh& m) {
             std::reverse(m.positions.begin(), m.positions.end());
             for (std::uint32_t& index : m.indices) index = static_cast<std::uint32_t>(m.positions.size()) - 1 - index;
         },
         true},
    };
    for (const Case& c : cases) {
        Mesh cube = unit_cube();
        c.change(cube);
        EXPECT_EQ(zem::geometry::is_closed(cube), c.closed) << c.what;
    }
}

}  // namespace
