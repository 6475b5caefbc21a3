// Silhouettes of meshes as POV-Ray's perspective camera sees them, and of
// POV-Ray's own renders, as binary masks to compare.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/mesh.h"

namespace zem_test {

using zem::geometry::Mesh;
using zem::geometry::Vec3;

// POV-Ray's perspective camera, as `camera { perspective location L
// look_at A angle ANGLE right x*RATIO up y sky S }` sets it up: the image
// spans `angle` degrees across, and its width over its height is
// right_up_ratio (to match, render at a size of that ratio).
struct Camera {
    Vec3 location{0, 0, -5};
    Vec3 look_at{0, 0, 0};
    Vec3 sky{0, 1, 0};
    double angle = 40;
    double right_up_ratio = 4.0 / 3.0;

    // The camera block of a POV-Ray scene.
    std::string pov_text() const;
};

// An affine map p ↦ linear·p + offset, rows of the 3x3 matrix first.
struct Transform {
    double linear[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 offset{};
    Vec3 apply(Vec3 p) const;
};

// A mesh placed in the scene.
struct Placed {
    const Mesh* mesh = nullptr;
    Transform transform{};
};

// A binary image, row by row from the top.
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bits;  // 1 where something is seen
    std::size_t count() const;
};

// The pixels whose centres see a triangle of any of the meshes: the parts
// of triangles in front of the camera, as a camera sees them (a triangle
// that reaches behind the camera, such as a floor around it, is cut where
// it passes the camera's plane).
Mask rasterize(const Camera& camera, std::span<const Placed> meshes, int width, int height);

// A colour of a picture, 0 to 255 a channel.
struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
};

// The pixels of a binary PPM (P6) file that are not of the background's
// colour (each channel more than 2 levels away); nothing when the file
// cannot be read as one.
std::optional<Mask> read_ppm_mask(const std::string& path, Rgb background = {});

// |a ∩ b| / |a ∪ b|, 1 for two empty masks, 0 for masks of other sizes.
double intersection_over_union(const Mask& a, const Mask& b);

// A number written for POV-Ray's parser so that it reads back the same.
std::string pov_number(double value);

// Whether POV-Ray can be run.
bool povray_available();

// What POV-Ray said once it began to parse, out of all it wrote on standard
// error: the warnings and the error. Its messages come from threads of its
// own, and on a busy machine a parse warning can come before the banner
// that says parsing began.
std::string povray_parse_report(const std::string& messages);

// Renders `scene` with POV-Ray at quality 0 (flat colours, so what is seen
// against a background of one colour is its silhouette) in a temporary
// directory, and returns its mask: the pixels not of the `background`
// colour; nothing when POV-Ray failed, with its messages in `errors`.
// The files that the scene reads (image maps, say) are written beside it.
struct SceneFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
std::optional<Mask> render_povray_mask(const std::string& scene, int width, int height, std::string* errors = nullptr,
                                       Rgb background = {}, std::span<const SceneFile> files = {});

// A camera of 45 degrees that looks at the middle of the mesh's box from
// above, in front and to the left, far enough back that all of it fits.
Camera camera_around(const Mesh& mesh);

// A mesh's silhouette beside POV-Ray's render of the same shape, `object`
// (its text, with its pigment), at 320 by 240 against a black background.
struct SilhouetteMatch {
    bool rendered = false;
    std::string errors;                // POV-Ray's, where it did not render
    std::size_t ours = 0, theirs = 0;  // the pixels each covers
    double iou = 0;
};
SilhouetteMatch match_silhouette(const Camera& camera, const Mesh& mesh, const std::string& object,
                                 std::span<const SceneFile> files = {});

}  // namespace zem_test
