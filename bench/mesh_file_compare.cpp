// One OBJ (with its MTL) or one binary STL of a closed mesh (a torus of
// COLUMNS by ROWS quads, 2 triangles each) written by the program's own
// writers (meshing/obj_target.h, meshing/stl_target.h) or, where Debian's
// libassimp-dev is installed, by Assimp's exporters, the library they were
// weighed against; for measuring time and peak memory from outside:
//
//   zem_mesh_file_compare ours|assimp obj|stl OUT [COLUMNS ROWS]   default 1000 500
//
// It prints the file's length, the seconds from the mesh in doubles to the
// file's last byte, and the resident memory (MiB) once the mesh is made and
// at the process's peak.
//
// On the default torus (1,000,000 triangles), best of 3, Assimp 5.2.5:
//   OBJ  ours 0.35 s, peak 56 MiB, 85 MB   Assimp 2.50 s, peak 450 MiB, 75 MB
//   STL  ours 0.49 s, peak 101 MiB         Assimp 0.45 s, peak 271 MiB
// Assimp's OBJ holds floats' digits and its own order of the vertices, and
// its MTL only what aiMaterial kept (no Pm/Pr); its STL checks nothing of
// the solid. The program keeps its own writers: no library to link, and
// the OBJ 7 times as fast in a ninth of the memory.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "memory.h"
#include "meshing/frames.h"
#include "meshing/obj_target.h"
#include "meshing/stl_target.h"

#if ZEM_HAVE_ASSIMP
#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#endif

namespace {

using zem::geometry::Mesh;
using zem::geometry::Vec3;

// A torus of radii 2 and 0.5, closed: every edge between two triangles.
Mesh torus(std::uint32_t columns, std::uint32_t rows) {
    Mesh mesh;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const double v = 2 * std::numbers::pi * r / rows;
        for (std::uint32_t c = 0; c < columns; ++c) {
            const double u = 2 * std::numbers::pi * c / columns;
            const Vec3 normal{std::cos(u) * std::cos(v), std::sin(v), std::sin(u) * std::cos(v)};
            mesh.positions.push_back(Vec3{2 * std::cos(u), 0, 2 * std::sin(u)} + normal * 0.5);
            mesh.normals.push_back(normal);
        }
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::uint32_t a = r * columns + c, b = r * columns + (c + 1) % columns;
            const std::uint32_t d = (r + 1) % rows * columns + c, e = (r + 1) % rows * columns + (c + 1) % columns;
            mesh.indices.insert(mesh.indices.end(), {a, d, b, b, d, e});
        }
    }
    return mesh;
}

bool write_ours(const Mesh& mesh, const std::string& format, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const auto write = [file](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), file); };
    zem::meshing::Material material;
    material.name = "Torus";
    if (format == "obj") {
        zem::meshing::ObjTarget target("out.mtl", "out", UINT64_MAX, write);
        const std::vector<std::uint32_t> materials{target.add_material(material)};
        target.add_node("torus", std::nullopt, zem::geometry::identity_affine, &mesh, materials);
        target.finish();
        std::FILE* mtl = std::fopen((std::filesystem::path(path).replace_extension(".mtl")).c_str(), "wb");
        if (mtl != nullptr) {
            std::fwrite(target.mtl().data(), 1, target.mtl().size(), mtl);
            std::fclose(mtl);
        }
    } else {
        zem::meshing::StlTarget target(UINT64_MAX);
        target.add_node("torus", std::nullopt, zem::geometry::identity_affine, &mesh, {});
        target.write(write);
    }
    return std::fclose(file) == 0;
}

#if ZEM_HAVE_ASSIMP
// The same mesh as an Assimp scene (which takes floats), in the frames the
// program writes: +y up for OBJ, +z up for STL.
bool write_assimp(const Mesh& mesh, const std::string& format, const std::string& path) {
    aiScene scene;
    scene.mRootNode = new aiNode("root");
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned[1]{0};
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial* [1] { new aiMaterial() };
    aiString name("Torus");
    scene.mMaterials[0]->AddProperty(&name, AI_MATKEY_NAME);
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh* [1] { new aiMesh() };
    aiMesh& out = *scene.mMeshes[0];
    out.mName = "torus";
    out.mMaterialIndex = 0;
    out.mNumVertices = static_cast<unsigned>(mesh.positions.size());
    out.mVertices = new aiVector3D[out.mNumVertices];
    out.mNormals = new aiVector3D[out.mNumVertices];
    const bool z_up = format == "stlb";
    for (unsigned v = 0; v < out.mNumVertices; ++v) {
        Vec3 p = zem::meshing::to_right_handed_y_up(mesh.positions[v]);
        Vec3 n = zem::meshing::to_right_handed_y_up(mesh.normals[v]);
        if (z_up) p = zem::meshing::y_up_to_z_up(p), n = zem::meshing::y_up_to_z_up(n);
        out.mVertices[v] = aiVector3D(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
        out.mNormals[v] = aiVector3D(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
    }
    out.mNumFaces = static_cast<unsigned>(mesh.triangle_count());
    out.mFaces = new aiFace[out.mNumFaces];
    out.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    for (unsigned f = 0; f < out.mNumFaces; ++f) {
        out.mFaces[f].mNumIndices = 3;
        // the mirror into the right-handed frame turns the winding
        out.mFaces[f].mIndices = new unsigned[3]{mesh.indices[3 * f], mesh.indices[3 * f + 2], mesh.indices[3 * f + 1]};
    }
    Assimp::Exporter exporter;
    return exporter.Export(&scene, format, path) == AI_SUCCESS;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: zem_mesh_file_compare ours|assimp obj|stl OUT [COLUMNS ROWS]\n");
        return 2;
    }
    const std::string writer = argv[1], format = argv[2], path = argv[3];
    const auto columns = static_cast<std::uint32_t>(argc == 6 ? std::atol(argv[4]) : 1000);
    const auto rows = static_cast<std::uint32_t>(argc == 6 ? std::atol(argv[5]) : 500);
    const Mesh mesh = torus(columns, rows);
    const double baseline = resident_mib();
    const auto start = std::chrono::steady_clock::now();
    bool written = false;
    if (writer == "ours") {
        written = write_ours(mesh, format, path);
#if ZEM_HAVE_ASSIMP
    } else if (writer == "assimp") {
        written = write_assimp(mesh, format == "stl" ? "stlb" : "obj", path);
#endif
    } else {
        std::fprintf(stderr, "zem_mesh_file_compare: no writer '%s' here\n", writer.c_str());
        return 2;
    }
    if (!written) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto length = std::filesystem::file_size(path);
    std::printf(
        "%s %s: %zu triangles, %ju bytes in %.3f s (%.0f MB/s); resident %.1f MiB with the mesh, peak %.1f MiB\n",
        writer.c_str(), format.c_str(), mesh.triangle_count(), static_cast<std::uintmax_t>(length), seconds,
        static_cast<double>(length) / seconds / 1e6, baseline, peak_mib());
    return 0;
}
