// Height fields as meshes: the heights of the picture a height field names,
// read as POV-Ray 3.7 reads them, and the surface over them.
//
// The picture is read by the rules of pictures.h (the input's folder only,
// the same limits, its type confirmed by its bytes), by the name the scene
// gives and then, where that names no file there, by its last component.
// A height is POV-Ray's:
//   - GIF and palette PNG: the palette index over 255;
//   - grey PNG (of any depth) and PGM (8 or 16 bits): the grey value over
//     the largest the depth holds;
//   - PNG and PPM of 16 bits a channel: the grey of the colour
//     (0.297 red + 0.589 green + 0.114 blue) over 65535;
//   - PNG, PPM and TGA of 8 bits a channel: (256 red + green) / 65535;
//     a grey TGA its grey over 255.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "format/tokens.h"
#include "geometry/height_field.h"
#include "meshing/meshing.h"
#include "model/scene.h"

namespace zem::meshing {

struct HeightsRead {
    std::optional<geometry::HeightGrid> grid;  // none when refused
    std::string refusal;                       // then why
    std::string found_as;                      // the name it was read by, where not the scene's
};

// The heights of the picture `name` of image type `type` (png, gif, tga,
// ppm, pgm) in `folder`, the input's.
HeightsRead read_heights(const std::string& folder, const std::string& name, Token type);

// The most triangles a height field is made of; a larger grid is sampled
// down (geometry/height_field.h), and a note says so. Flat, they take
// about 44 MB of a .glb, within the 64 MiB that a run writes at least.
inline constexpr std::uint64_t most_height_field_triangles = std::uint64_t{1} << 19;

// The object's surface in its own frame, its points flat or smooth as its
// flags say, cut at its water level; none, with a note, where its picture
// is not read or makes no surface.
std::optional<Mesh> height_field_mesh(const model::Object& object, const model::HeightField& field,
                                      const Options& options, std::vector<Note>& notes);

// The object as a solid for CSG, as POV-Ray takes it: what lies between
// its surface and the ground (or the water level), closed below a sheet
// height_field_sheet thin (geometry/height_field.h); its first
// surface_triangles triangles are the surface, the others its walls and
// bottom, which show nowhere. None, with a note, where there is no surface.
inline constexpr double height_field_sheet = 1e-4;
struct HeightFieldSolid {
    Mesh mesh;
    std::size_t surface_triangles = 0;
};
std::optional<HeightFieldSolid> height_field_solid_of(const model::Object& object, const model::HeightField& field,
                                                      const Options& options, std::vector<Note>& notes);

}  // namespace zem::meshing
