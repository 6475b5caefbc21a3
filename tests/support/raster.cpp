/*
 * Compares the outline of a mesh with the outline of the same shape as POV-Ray draws it. One path
 * projects triangles through a perspective camera and fills pixels in a mask. The other writes
 * scene text to a temporary directory, runs the povray command there and turns the resulting PPM
 * into a mask by its distance from the background colour. Both paths start from the same Camera,
 * once as a numeric frame and once as scene text, so a change to one form needs the same change in
 * the other. The two masks then meet pixel by pixel as intersection over union.
 */
#include "support/raster.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>

#include "support/cli.h"

namespace zem_test {

namespace {

// The camera's frame as POV-Ray builds it from look_at: direction towards
// the point, right = sky × direction, up = direction × right; right is
// right_up_ratio long, up 1, and direction long enough that right spans
// the angle.
struct View {
    Vec3 location, direction, right, up;  // unit vectors
    double right_length, direction_length;
};

// The sky vector must not be parallel to the line of sight, or its cross product with direction is
// zero and right is undefined. For a view along +z with sky +y, right comes out as +x and up as
// +y.
View view_of(const Camera& camera) {
    View v;
    v.location = camera.location;
    v.direction = zem::geometry::normalized(camera.look_at - camera.location);
    v.right = zem::geometry::normalized(zem::geometry::cross(camera.sky, v.direction));
    v.up = zem::geometry::cross(v.direction, v.right);
    v.right_length = camera.right_up_ratio;
    // Half of right's length over the tangent of half the angle; dividing by 360 halves the angle
    // and turns it into radians at once. For 40 degrees and a ratio of 4/3 this is 0.6667 /
    // 0.3640, about 1.83.
    v.direction_length = 0.5 * v.right_length / std::tan(camera.angle * std::numbers::pi / 360);
    return v;
}

}  // namespace

std::string pov_number(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // and it ignores the locale, so the decimal sign is always a point. 64 bytes are ample for
    // that form.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string Camera::pov_text() const {
    const auto vec = [](Vec3 p) {
        return "<" + pov_number(p.x) + ", " + pov_number(p.y) + ", " + pov_number(p.z) + ">";
    };
    return "camera { perspective location " + vec(location) + " sky " + vec(sky) + " right x*" +
           pov_number(right_up_ratio) + " up y angle " + pov_number(angle) + " look_at " + vec(look_at) + " }\n";
}

Vec3 Transform::apply(Vec3 p) const {
    return {linear[0][0] * p.x + linear[0][1] * p.y + linear[0][2] * p.z + offset.x,
            linear[1][0] * p.x + linear[1][1] * p.y + linear[1][2] * p.z + offset.y,
            linear[2][0] * p.x + linear[2][1] * p.y + linear[2][2] * p.z + offset.z};
}

std::size_t Mask::count() const { return static_cast<std::size_t>(std::count(bits.begin(), bits.end(), 1)); }

// Width and height must be at least 1, since the clamps in fill need an upper bound no lower than
// 0. No depth is compared between triangles: a silhouette is their union, so drawing order does
// not matter.
Mask rasterize(const Camera& camera, std::span<const Placed> meshes, int width, int height) {
    Mask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    const View v = view_of(camera);
    // A point of the camera's frame: along right, up and direction.
    struct Seen {
        double a, b, depth;
    };
    const auto seen = [&](Vec3 p) {
        const Vec3 d = p - v.location;
        return Seen{zem::geometry::dot(d, v.right), zem::geometry::dot(d, v.up), zem::geometry::dot(d, v.direction)};
    };
    // A point seen along location + λ (direction·D + a·right·R + b·up) lies
    // at pixel x = (a + 1/2) width, y = (1/2 - b) height.
    struct Pixel {
        double x, y;
    };
    // Needs a depth above 0, which the cut at the near plane guarantees. A point at the right edge
    // has s.a / depth = tan(angle / 2), which gives a = 0.5 and so x = width.
    const auto project = [&](const Seen& s) {
        const double a = s.a * v.direction_length / (s.depth * v.right_length);
        const double b = s.b * v.direction_length / s.depth;
        return Pixel{(a + 0.5) * width, (0.5 - b) * height};
    };
    const auto fill = [&](Pixel p, Pixel q, Pixel r) {
        // Twice the signed area. Zero means a triangle seen edge-on, which covers nothing.
        const double area = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        if (area == 0 || !std::isfinite(area)) return;
        // The clamp comes before the cast because a point close to the camera's plane can project
        // far beyond the range of int. A triangle wholly outside the picture still gets a strip at
        // the border to scan, but the edge tests reject its pixels.
        const int x0 = static_cast<int>(std::clamp(std::floor(std::min({p.x, q.x, r.x})), 0.0, width - 1.0));
        const int x1 = static_cast<int>(std::clamp(std::ceil(std::max({p.x, q.x, r.x})), 0.0, width - 1.0));
        const int y0 = static_cast<int>(std::clamp(std::floor(std::min({p.y, q.y, r.y})), 0.0, height - 1.0));
        const int y1 = static_cast<int>(std::clamp(std::ceil(std::max({p.y, q.y, r.y})), 0.0, height - 1.0));
        // Multiplying by the sign makes the edge tests positive inside for either winding, so back
        // faces are filled as well.
        const double sign = area > 0 ? 1 : -1;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                // The centre lies inside (or on an edge of) the triangle.
                const double e0 = sign * ((q.x - p.x) * (cy - p.y) - (q.y - p.y) * (cx - p.x));
                const double e1 = sign * ((r.x - q.x) * (cy - q.y) - (r.y - q.y) * (cx - q.x));
                const double e2 = sign * ((p.x - r.x) * (cy - r.y) - (p.y - r.y) * (cx - r.x));
                if (e0 >= 0 && e1 >= 0 && e2 >= 0) mask.bits[static_cast<std::size_t>(y) * width + x] = 1;
            }
        }
    };
    // What lies nearer than this to the camera's plane is cut away: no
    // picture shows it, and its projection is of no finite size.
    constexpr double nearest = 1e-4;
    for (const Placed& placed : meshes) {
        const Mesh& mesh = *placed.mesh;
        std::vector<Seen> points;
        points.reserve(mesh.positions.size());
        for (const Vec3& p : mesh.positions) points.push_back(seen(placed.transform.apply(p)));
        // Writing t + 2 on the left avoids unsigned wrap-around for an empty list and ignores an
        // incomplete last triple. The indices themselves must lie within positions.
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const Seen corners[3] = {points[mesh.indices[t]], points[mesh.indices[t + 1]], points[mesh.indices[t + 2]]};
            // The triangle cut by the plane depth = nearest: a polygon of
            // up to four corners, filled as a fan.
            Seen kept[4];
            int count = 0;
            for (int k = 0; k < 3; ++k) {
                const Seen& from = corners[k];
                const Seen& to = corners[(k + 1) % 3];
                if (from.depth >= nearest) kept[count++] = from;
                // An edge that crosses the plane adds the crossing point. Depths 1, 1, -1 keep two
                // corners and add two crossings, four in all; with two corners behind there are
                // three, and with all behind none, so the fan draws nothing.
                if ((from.depth >= nearest) != (to.depth >= nearest)) {
                    const double f = (nearest - from.depth) / (to.depth - from.depth);
                    // The depth is set to nearest itself, not interpolated, so rounding cannot
                    // bring it close to zero before project divides by it.
                    kept[count++] = {from.a + f * (to.a - from.a), from.b + f * (to.b - from.b), nearest};
                }
            }
            // A triangle cut by a plane stays convex, so a fan from its first corner covers it
            // exactly.
            for (int k = 1; k + 1 < count; ++k) fill(project(kept[0]), project(kept[k]), project(kept[k + 1]));
        }
    }
    return mask;
}

std::optional<Mask> read_ppm_mask(const std::string& path, Rgb background) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header: P6, width, height, maximum value, each after blanks and
    // comments, then one blank.
    std::size_t at = 0;
    // Each call moves the shared position on, so the header fields must be read in file order, one
    // to a statement. At the end of the data it returns an empty string, which is how an
    // unreadable file fails the P6 test.
    const auto token = [&]() -> std::string {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    if (token() != "P6") return std::nullopt;
    const int width = std::atoi(token().c_str());
    const int height = std::atoi(token().c_str());
    const int max_value = std::atoi(token().c_str());
    // Skips exactly one byte, since the first pixel bytes may themselves have the value of a
    // blank.
    ++at;
    const std::size_t sample = max_value > 255 ? 2 : 1;
    // atoi gives 0 for text that is not a number, so a broken header ends here too. A 320 by 240
    // picture needs 230400 bytes after the header, or twice that with two-byte samples.
    if (width <= 0 || height <= 0 || max_value <= 0 ||
        bytes.size() < at + static_cast<std::size_t>(width) * height * 3 * sample) {
        return std::nullopt;
    }
    Mask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    const int key[3] = {background.red, background.green, background.blue};
    for (std::size_t i = 0; i < mask.bits.size(); ++i) {
        bool lit = false;
        for (std::size_t k = 0; k < 3; ++k) {
            // The high byte of a sample of two bytes, which is the level.
            const int level = static_cast<unsigned char>(bytes[at + (i * 3 + k) * sample]);
            // One differing channel is enough. Against black, a level of 2 still counts as
            // background and 3 as lit.
            lit = lit || std::abs(level - key[k]) > 2;
        }
        mask.bits[i] = lit ? 1 : 0;
    }
    return mask;
}

double intersection_over_union(const Mask& a, const Mask& b) {
    if (a.width != b.width || a.height != b.height) return 0;
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < a.bits.size(); ++i) {
        // Works as a count because the bits are only ever 0 or 1.
        both += a.bits[i] & b.bits[i];
        either += a.bits[i] | b.bits[i];
    }
    return either == 0 ? 1 : static_cast<double>(both) / static_cast<double>(either);
}

bool povray_available() { return std::system("command -v povray >/dev/null 2>&1") == 0; }

std::string povray_parse_report(const std::string& messages) {
    // npos is the largest size_t, so min picks whichever marker is present, or the earlier of the
    // two.
    const std::size_t start = std::min(messages.find("[Parsing...]"), messages.find("File '"));
    return start == std::string::npos ? messages : messages.substr(start);
}

std::optional<Mask> render_povray_mask(const std::string& scene, int width, int height, std::string* errors,
                                       Rgb background, std::span<const SceneFile> files) {
    const TempDir dir;
    for (const SceneFile& file : files) dir.write(file.name, file.bytes);
    { std::ofstream(dir.file("scene.pov")) << scene; }
    // Debian's POV-Ray reads and writes only in the current directory and
    // /tmp, so it runs in the scene's directory with relative names.
    const CliRun run = run_in(dir, "povray +Iscene.pov +Oout.ppm +FP +W" + std::to_string(width) + " +H" +
                                       std::to_string(height) + " -D -GA +Q0");
    // Set before the status is tested, so the caller also gets the messages of a successful run.
    if (errors != nullptr) *errors = run.err;
    if (run.status != 0) return std::nullopt;
    return read_ppm_mask(dir.file("out.ppm"), background);
}

Camera camera_around(const Mesh& mesh) {
    Vec3 lo = mesh.positions.empty() ? Vec3{} : mesh.positions[0], hi = lo;
    for (const Vec3& p : mesh.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec3 middle = (lo + hi) / 2;
    // Half the diagonal of the box, the radius of the sphere around it.
    const double reach = zem::geometry::length(hi - lo) / 2;
    Camera camera;
    camera.angle = 45;
    camera.look_at = middle;
    // At reach / sin(22.5°) that sphere would just touch the sides of the 45 degree view; the
    // factor 1.25 moves the camera back to about 3.27 times reach. The mesh needs some extent,
    // since a reach of 0 puts location on look_at.
    camera.location = middle + zem::geometry::normalized(Vec3{-0.45, 0.8, -1}) *
                                   (1.25 * reach / std::sin(22.5 * std::numbers::pi / 180));
    return camera;
}

SilhouetteMatch match_silhouette(const Camera& camera, const Mesh& mesh, const std::string& object,
                                 std::span<const SceneFile> files) {
    // The 4:3 size agrees with the camera's default right_up_ratio; another ratio would stretch
    // both pictures.
    const int width = 320, height = 240;
    SilhouetteMatch match;
    // The object's colour must differ from black by more than the mask's tolerance, or its pixels
    // count as background.
    const std::optional<Mask> rendered = render_povray_mask(camera.pov_text() + "background { rgb 0 }\n" + object,
                                                            width, height, &match.errors, {}, files);
    if (!rendered) return match;
    match.rendered = true;
    // The identity transform leaves the mesh in the coordinates that the object's text uses.
    const Placed placed{&mesh, {}};
    const Mask ours = rasterize(camera, {&placed, 1}, width, height);
    match.ours = ours.count();
    match.theirs = rendered->count();
    match.iou = intersection_over_union(ours, *rendered);
    return match;
}

}  // namespace zem_test
