/*
 * Streams meshes as OBJ text through a callback, while the MTL text and the pictures are gathered
 * in memory for the caller. Materials and parent nodes are looked up by the index returned when
 * they were added, so both must come before the nodes that name them. Running counts of the lines
 * written turn each mesh's own indices into numbers that hold for the whole OBJ. All output is
 * charged against one byte limit. finish() has to be called last, since the tail of the text is
 * still in the buffer.
 */
#include "meshing/obj_target.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "meshing/frames.h"
#include "output/sink.h"

namespace zem::meshing {

namespace {

// The OBJ text is handed on in pieces of about this size.
constexpr std::size_t flush_size = std::size_t{1} << 20;

// A number with 9 significant digits, the shortest of them; no "-0".
void append_number(std::string& out, double value) {
    char text[32];
    // Adding 0.0 turns a negative zero into a plain one and alters no other number. Nine digits
    // with sign, point and exponent fit well within the 32 characters.
    const auto end = std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::general, 9).ptr;
    out.append(text, end);
}

void append_line(std::string& out, std::string_view keyword, std::initializer_list<double> values) {
    out += keyword;
    for (const double value : values) {
        out += ' ';
        append_number(out, value);
    }
    out += '\n';
}

void append_index(std::string& out, std::uint64_t index) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, index).ptr);
}

// The finite test comes first because std::clamp would pass a NaN through.
double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0; }
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0; }

// Compares exactly, so a placement that is off by the smallest rounding is still applied to the
// mesh.
bool is_identity(const Affine& a) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != geometry::identity_affine.m[r][c]) return false;
    return true;
}

// Looks at positions only; normals and texture coordinates that are not finite are written as 0
// instead.
bool finite_points(const Mesh& mesh) {
    return std::all_of(mesh.positions.begin(), mesh.positions.end(),
                       [](Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); });
}

}  // namespace

std::string obj_name(std::string_view name, std::string_view fallback) {
    std::string shown(name.empty() ? fallback : name);
    for (char& c : shown) {
        // As a signed char, a UTF-8 byte above 0x7f would be negative and count as a blank; the
        // cast keeps such letters. "red wall#2" becomes "red_wall_2".
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7f || c == '#') c = '_';
    }
    return shown;
}

ObjTarget::ObjTarget(const std::string& mtl_name, std::string picture_prefix, std::uint64_t most_bytes,
                     std::function<void(std::string_view)> write)
    : write_(std::move(write)), picture_prefix_(std::move(picture_prefix)), most_bytes_(most_bytes) {
    text_ = "# zem_rd: right-handed, +y up\nmtllib " + mtl_name + "\n";
    mtl_ = "# zem_rd: materials of the scene\n";
    charge(text_.size() + mtl_.size());
}

// Reaching the limit exactly is still allowed; one byte more throws.
void ObjTarget::charge(std::uint64_t bytes) {
    bytes_ += bytes;
    if (bytes_ > most_bytes_) throw OutputLimitReached{};
}

// Does not charge, so the buffer must have been charged before this is called.
void ObjTarget::flush_if_full() {
    if (text_.size() < flush_size) return;
    write_(text_);
    text_.clear();
}

std::uint32_t ObjTarget::add_material(const Material& material) {
    // A name of its own: the scene's, numbered where another has it.
    const std::string base = obj_name(material.name, "material");
    std::string name = base;
    // The count kept for each base name saves trying old numbers again: a second "Red" becomes
    // "Red-2", a third "Red-3". If the scene itself had a "Red-2", the failed insert moves on to
    // the next number.
    for (std::uint32_t& seen = names_seen_[base]; !names_taken_.insert(name).second;) {
        name = base + "-" + std::to_string(++seen + 1);
    }
    material_names_.push_back(name);

    std::string text = "\nnewmtl " + name + "\n";
    const double r = unit(material.base[0]), g = unit(material.base[1]), b = unit(material.base[2]);
    const double opacity = unit(material.base[3]);
    const double metallic = unit(material.metallic), roughness = unit(material.roughness);
    append_line(text, "Ka", {0, 0, 0});
    append_line(text, "Kd", {r, g, b});
    // Phong's highlight from the metallic-roughness model, roughly: a
    // dielectric's 4 % or the metal's own colour, and the exponent that
    // Blender reads as this roughness (roughness = 1 - sqrt(Ns / 1000)).
    const auto specular = [metallic](double colour) { return 0.04 + (colour - 0.04) * metallic; };
    append_line(text, "Ks", {specular(r), specular(g), specular(b)});
    // Roughness 0.5 gives 1000 * 0.25 = 250, which reads back as 1 - sqrt(0.25) = 0.5.
    append_line(text, "Ns", {1000 * (1 - roughness) * (1 - roughness)});
    append_line(text, "Ke", {unit(material.emissive[0]), unit(material.emissive[1]), unit(material.emissive[2])});
    append_line(text, "d", {opacity});
    append_line(text, "Tr", {1 - opacity});
    if (material.ior && std::isfinite(*material.ior) && *material.ior >= 1) append_line(text, "Ni", {*material.ior});
    append_line(text, "Pm", {metallic});
    append_line(text, "Pr", {roughness});
    // Transmission gets no line of its own; it shows only in this choice.
    text += opacity < 1 || material.transmission > 0 ? "illum 4\n" : "illum 2\n";
    if (material.base_texture && material.base_texture->picture) {
        const Picture* picture = material.base_texture->picture.get();
        auto known = picture_numbers_.find(picture);
        // Materials that share one picture object share its number, and its bytes are charged
        // once. The shared pointer kept in pictures_ holds the object alive, so its address stays
        // a valid key. The number is taken after the push, hence counts from 1.
        if (known == picture_numbers_.end()) {
            charge(picture->png.size());
            pictures_.push_back(material.base_texture->picture);
            known = picture_numbers_.emplace(picture, pictures_.size()).first;
        }
        text += "map_Kd " + picture_prefix_ + "-" + std::to_string(known->second) + ".png\n";
    }
    charge(text.size());
    mtl_ += text;
    return static_cast<std::uint32_t>(material_names_.size() - 1);
}

std::uint32_t ObjTarget::add_node(const std::string& name, std::optional<std::uint32_t> parent, const Affine& transform,
                                  const Mesh* mesh, const std::vector<std::uint32_t>& materials) {
    // The parent's stored placement already leads into the scene's frame, so one composition is
    // enough at any depth. A parent index not yet known makes the node a root.
    const Affine placement =
        parent && *parent < placements_.size() ? geometry::then(transform, placements_[*parent]) : transform;
    // Stored before any early return: a node without a mesh still needs an index and a placement
    // for its children.
    placements_.push_back(placement);
    const auto index = static_cast<std::uint32_t>(placements_.size() - 1);
    if (mesh == nullptr || mesh->triangle_count() == 0) return index;
    // The mesh in the scene's frame: a copy only where it moves.
    Mesh moved;
    const Mesh* placed = mesh;
    if (!is_identity(placement)) {
        moved = geometry::transformed(*mesh, placement);
        placed = &moved;
    }
    if (placed->triangle_count() == 0) return index;
    // Tested after the placement, which can itself overflow finite points. A refused mesh has
    // written nothing, so the line counts stay right.
    if (!finite_points(*placed)) {
        ++refused_meshes_;
        return index;
    }
    // The text is charged as it is handed on, and at the end.
    std::size_t charged = text_.size();
    // Charges only what was added since the last charge: with 1000 bytes charged earlier and
    // 1048600 now in the buffer, 1047600 are charged. The limit is thus tested before the text is
    // handed on.
    const auto spill = [&] {
        if (text_.size() < flush_size) return;
        charge(text_.size() - charged);
        write_(text_);
        text_.clear();
        charged = 0;
    };
    text_ += "o " + obj_name(name, "object") + "\n";
    // Normals and texture coordinates are used only when there is one for each position; otherwise
    // the faces leave them out.
    const bool normals = placed->normals.size() == placed->positions.size();
    const bool texcoords = placed->texcoords.size() == placed->positions.size();
    for (std::size_t v = 0; v < placed->positions.size(); ++v) {
        const Vec3 p = to_right_handed_y_up(placed->positions[v]);
        append_line(text_, "v", {p.x, p.y, p.z});
        if (normals) {
            const Vec3 n = to_right_handed_y_up(placed->normals[v]);
            append_line(text_, "vn", {finite_or_zero(n.x), finite_or_zero(n.y), finite_or_zero(n.z)});
        }
        if (texcoords) {
            const geometry::TexCoord t = placed->texcoords[v];
            append_line(text_, "vt", {finite_or_zero(t.u), finite_or_zero(1 - t.v)});
        }
        spill();
    }
    // The triangles by material, each group under its usemtl, in their
    // order within it.
    const std::size_t triangles = placed->triangle_count();
    // Maps a triangle to the target's material index, through the node's own list. Without one
    // entry per triangle, all take the list's first material. UINT32_MAX marks an index that leads
    // nowhere, which keeps the name lookup below in range.
    const auto material_of = [&](std::size_t t) -> std::uint32_t {
        const std::uint32_t local = placed->materials.size() == triangles ? placed->materials[t] : 0;
        return local < materials.size() && materials[local] < material_names_.size() ? materials[local] : UINT32_MAX;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order(triangles);
    for (std::size_t t = 0; t < triangles; ++t) order[t] = {material_of(t), static_cast<std::uint32_t>(t)};
    std::stable_sort(order.begin(), order.end(), [](auto a, auto b) { return a.first < b.first; });
    // Differs from the UINT32_MAX marker too, so the first triangle counts as a change of material
    // whichever it has.
    std::uint32_t current = UINT32_MAX - 1;
    for (const auto& [material, t] : order) {
        if (material != current) {
            current = material;
            if (material != UINT32_MAX) text_ += "usemtl " + material_names_[material] + "\n";
        }
        text_ += 'f';
        // The mirror into OBJ's frame turns the winding: a, c, b.
        for (const std::size_t corner : {std::size_t{0}, std::size_t{2}, std::size_t{1}}) {
            // Each list numbered on its own: a mesh before may have had
            // no texture coordinates, or no normals.
            const std::uint64_t index = placed->indices[3 * t + corner] + 1;
            text_ += ' ';
            // With 8 vertices written by earlier meshes, this mesh's vertex 0 is written as 9.
            append_index(text_, vertices_ + index);
            // The four forms are "9", "9/5", "9//9" and "9/5/9"; the empty place between two
            // slashes tells a reader that the second number is a normal.
            if (texcoords || normals) {
                text_ += '/';
                if (texcoords) append_index(text_, texcoords_ + index);
                if (normals) {
                    text_ += '/';
                    append_index(text_, normals_ + index);
                }
            }
        }
        text_ += '\n';
        spill();
    }
    // Advanced only after the faces, which need the counts as they stood before this mesh. Each
    // list grows only if its lines were written.
    vertices_ += placed->positions.size();
    if (texcoords) texcoords_ += placed->positions.size();
    if (normals) normals_ += placed->positions.size();
    charge(text_.size() - charged);
    flush_if_full();
    return index;
}

void ObjTarget::finish() {
    // This text was charged when it was added. A second call finds the buffer empty and writes
    // nothing.
    if (!text_.empty()) write_(text_);
    text_.clear();
}

}  // namespace zem::meshing
