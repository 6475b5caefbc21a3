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

// A float's four bytes, little-endian, as STL holds them.
void append_float(std::string& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xff);
}

void append_vec(std::string& out, Vec3 v) {
    append_float(out, static_cast<float>(v.x));
    append_float(out, static_cast<float>(v.y));
    append_float(out, static_cast<float>(v.z));
}

bool fits_float(Vec3 p) {
    constexpr double most = std::numeric_limits<float>::max();
    return std::abs(p.x) <= most && std::abs(p.y) <= most && std::abs(p.z) <= most;  // false for NaN
}

Vec3 as_float(Vec3 p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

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

std::uint32_t StlTarget::add_node(const std::string& name, std::optional<std::uint32_t> parent,
                                  const Affine& transform, const Mesh* mesh, const std::vector<std::uint32_t>&) {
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
    Mesh placed = geometry::transformed(*mesh, placement);
    to_right_handed_z_up(placed);
    for (const Vec3& p : placed.positions) {
        if (!fits_float(p)) {
            ++refused_meshes_;
            return index;
        }
    }
    const std::size_t triangles = placed.triangle_count();
    const std::uint64_t bytes = header_size + 4 + (triangles_ + triangles) * facet_size;
    if (bytes > most_bytes_ || triangles_ + triangles > std::numeric_limits<std::uint32_t>::max()) {
        throw OutputLimitReached{};
    }
    facets_.reserve(facets_.size() + triangles * facet_size);
    for (std::size_t t = 0; t < triangles; ++t) {
        // The corners as the file holds them, and the normal of those.
        const Vec3 a = as_float(placed.positions[placed.indices[3 * t]]);
        const Vec3 b = as_float(placed.positions[placed.indices[3 * t + 1]]);
        const Vec3 c = as_float(placed.positions[placed.indices[3 * t + 2]]);
        const Vec3 normal = geometry::normalized(geometry::cross(b - a, c - a));
        append_vec(facets_, fits_float(normal) ? normal : Vec3{});
        append_vec(facets_, a);
        append_vec(facets_, b);
        append_vec(facets_, c);
        facets_ += std::string_view("\0\0", 2);  // the attribute bytes, unused
    }
    triangles_ += triangles;
    return index;
}

void StlTarget::write(const std::function<void(std::string_view)>& write) const {
    std::string start(stl_header());
    for (int shift = 0; shift < 32; shift += 8) start += static_cast<char>((triangles_ >> shift) & 0xff);
    write(start);
    write(facets_);
}

}  // namespace zem::meshing
