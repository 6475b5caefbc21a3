#include "meshing/stl_target.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "meshing/frames.h"
#include "output/sink.h"

namespace zem::meshing {

namespace {

constexpr std::size_t header_size = 80;
constexpr std::size_t facet_size = 50;
constexpr std::size_t facets_per_block = 20000;  // a megabyte

// A float's four bytes, little-endian, as STL holds them, at `out`.
char* put_float(char* out, double value) {
    const auto f = static_cast<float>(value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<char>((bits >> shift) & 0xff);
    return out;
}

char* put_vec(char* out, Vec3 v) { return put_float(put_float(put_float(out, v.x), v.y), v.z); }

bool is_identity(const Affine& a) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != geometry::identity_affine.m[r][c]) return false;
    return true;
}

bool fits_float(Vec3 p) {
    constexpr double most = std::numeric_limits<float>::max();
    return std::abs(p.x) <= most && std::abs(p.y) <= most && std::abs(p.z) <= most;  // false for NaN
}

Vec3 as_float(Vec3 p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}; }

}  // namespace

std::string_view stl_header() {
    static const std::string header = [] {
        std::string text = "zem_rd binary STL: closed solids, 1 unit = 1 mm, right-handed, +z up";
        text.resize(header_size, ' ');
        return text;
    }();
    return header;
}

StlTarget::StlTarget(std::uint64_t most_bytes) : most_bytes_(most_bytes) {}

std::uint32_t StlTarget::add_node(const std::string& name, std::optional<std::uint32_t> parent, const Affine& transform,
                                  const Mesh* mesh, const std::vector<std::uint32_t>&) {
    const Affine placement =
        parent && *parent < placements_.size() ? geometry::then(transform, placements_[*parent]) : transform;
    placements_.push_back(placement);
    const auto index = static_cast<std::uint32_t>(placements_.size() - 1);
    if (mesh == nullptr || mesh->triangle_count() == 0) return index;
    // A transform keeps a mesh closed or open, unless it flattens it to nothing.
    if (!geometry::is_closed(*mesh)) {
        open_surfaces_.push_back(name);
        return index;
    }
    // The points alone, in STL's frame: the winding is turned as they are written.
    const Affine& to_scene = placement;
    const bool moved = !is_identity(to_scene);
    const double determinant = geometry::determinant(to_scene);
    if (!(determinant != 0 && std::isfinite(determinant))) return index;  // flattened: no solid left
    const bool mirrored = determinant < 0;
    std::vector<Vec3> points(mesh->positions.size());
    for (std::size_t v = 0; v < points.size(); ++v) {
        const Vec3 p = to_right_handed_z_up(moved ? geometry::apply(to_scene, mesh->positions[v]) : mesh->positions[v]);
        if (!fits_float(p)) {
            ++refused_meshes_;
            return index;
        }
        points[v] = as_float(p);
    }
    const std::size_t triangles = mesh->triangle_count();
    const std::uint64_t bytes = header_size + 4 + (triangles_ + triangles) * facet_size;
    if (bytes > most_bytes_ || triangles_ + triangles > std::numeric_limits<std::uint32_t>::max()) {
        throw OutputLimitReached{};
    }
    // POV-Ray's frame is left-handed, STL's right-handed: the mirror turns
    // each triangle, and a mirroring transform turns it back.
    const std::size_t second = mirrored ? 1 : 2, third = mirrored ? 2 : 1;
    for (std::size_t t = 0; t < triangles; ++t) {
        // The corners as the file holds them, and the normal of those.
        const Vec3 a = points[mesh->indices[3 * t]];
        const Vec3 b = points[mesh->indices[3 * t + second]];
        const Vec3 c = points[mesh->indices[3 * t + third]];
        const Vec3 normal = geometry::normalized(geometry::cross(b - a, c - a));
        // Held in blocks, so that the bytes are never copied as they grow.
        if (blocks_.empty() || blocks_.back().size() == facets_per_block * facet_size) {
            blocks_.emplace_back();
            blocks_.back().reserve(facets_per_block * facet_size);
        }
        std::string& block = blocks_.back();
        const std::size_t at = block.size();
        block.resize(at + facet_size);
        char* out = block.data() + at;
        out = put_vec(out, fits_float(normal) ? normal : Vec3{});
        out = put_vec(put_vec(put_vec(out, a), b), c);
        out[0] = out[1] = 0;  // the attribute bytes, unused
    }
    triangles_ += triangles;
    return index;
}

void StlTarget::write(const std::function<void(std::string_view)>& write) const {
    std::string start(stl_header());
    for (int shift = 0; shift < 32; shift += 8) start += static_cast<char>((triangles_ >> shift) & 0xff);
    write(start);
    for (const std::string& block : blocks_) write(block);
}

}  // namespace zem::meshing
