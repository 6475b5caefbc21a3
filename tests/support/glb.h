// Binary glTF files read back for tests, as a viewer reads them, and the
// real programs that check them: the Khronos glTF validator and Blender's
// glTF importer (tools/gltf).
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "support/cli.h"

namespace zem_test {

// A .glb taken apart.
struct Glb {
    nlohmann::json json;
    std::string binary;  // the BIN chunk, padding included; empty when absent
    bool has_binary = false;
};

// Reads a .glb, checking its container as a careful reader does: the magic,
// version 2, a length that is the file's, a JSON chunk first and a BIN
// chunk at most, each a multiple of 4 bytes, the JSON padded with blanks
// and parsing as UTF-8 JSON, no bytes after the last chunk. Throws
// std::runtime_error naming what is wrong.
Glb parse_glb(const std::string& bytes);

// The components of every element of accessor `index`, in order: float32
// values widened to double, unsigned integers as they are. Reads through
// the accessor's buffer view (offset, stride) into the BIN chunk, as a
// viewer does; throws std::runtime_error where the view leaves the chunk.
std::vector<double> accessor_values(const Glb& glb, std::size_t index);

// The bytes of image `index`, read through its buffer view into the BIN
// chunk; throws std::runtime_error where the view leaves the chunk or the
// image has none.
std::string image_bytes(const Glb& glb, std::size_t index);

// A matrix of glTF's, column by column, for column vectors.
using Matrix4 = std::array<double, 16>;
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
zem::geometry::Vec3 apply_point(const Matrix4& m, zem::geometry::Vec3 p);
zem::geometry::Vec3 apply_direction(const Matrix4& m, zem::geometry::Vec3 d);

// A node of the scene and the matrix that takes its frame to the scene's.
struct PlacedNode {
    std::size_t node = 0;
    Matrix4 world{};
};
// Every node of the default scene (or of the first), parents before their
// children, each through its matrix or its translation, rotation and scale
// as glTF composes them.
std::vector<PlacedNode> placed_nodes(const Glb& glb);

// The triangles of every mesh of the scene in the scene's frame, as a
// viewer draws them; `materials` of each triangle its material's index
// (-1 for none).
zem::geometry::Mesh scene_triangles(const Glb& glb);

// Whether node and the validator (tools/gltf/node_modules, which tools/setup
// installs) are there.
bool validator_installed();
// Runs tools/gltf/validate.js over files of `dir`: one summary per file, in
// order (numErrors, numWarnings, messages...).
std::vector<nlohmann::json> validate(const TempDir& dir, const std::vector<std::string>& files);

// Whether blender is on the PATH.
bool blender_installed();
// Imports files of `dir` in one run of Blender with tools/gltf/blender_import.py:
// one summary per file, in order (objects, meshes, materials, cameras,
// lights). `log` receives Blender's whole output, for a failure's message.
std::vector<nlohmann::json> import_in_blender(const TempDir& dir, const std::vector<std::string>& files,
                                              std::string& log);

}  // namespace zem_test
