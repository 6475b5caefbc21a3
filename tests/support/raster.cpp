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

View view_of(const Camera& camera) {
    View v;
    v.location = camera.location;
    v.direction = zem::geometry::normalized(camera.look_at - camera.location);
    v.right = zem::geometry::normalized(zem::geometry::cross(camera.sky, v.direction));
    v.up = zem::geometry::cross(v.direction, v.right);
    v.right_length = camera.right_up_ratio;
    v.direction_length = 0.5 * v.right_length / std::tan(camera.angle * std::numbers::pi / 360);
    return v;
}

}  // namespace

std::string pov_number(double value) {
    char buffer[64];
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

Mask rasterize(const Camera& camera, std::span<const Placed> meshes, int width, int height) {
    Mask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    const View v = view_of(camera);
    // A point seen along location + λ (direction·D + a·right·R + b·up) lies
    // at pixel x = (a + 1/2) width, y = (1/2 - b) height.
    struct Pixel {
        double x, y;
        bool in_front;
    };
    const auto project = [&](Vec3 p) {
        const Vec3 d = p - v.location;
        const double depth = zem::geometry::dot(d, v.direction);
        if (!(depth > 0)) return Pixel{0, 0, false};
        const double a = zem::geometry::dot(d, v.right) * v.direction_length / (depth * v.right_length);
        const double b = zem::geometry::dot(d, v.up) * v.direction_length / depth;
        return Pixel{(a + 0.5) * width, (0.5 - b) * height, true};
    };
    for (const Placed& placed : meshes) {
        const Mesh& mesh = *placed.mesh;
        std::vector<Pixel> pixels;
        pixels.reserve(mesh.positions.size());
        for (const Vec3& p : mesh.positions) pixels.push_back(project(placed.transform.apply(p)));
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const Pixel p = pixels[mesh.indices[t]], q = pixels[mesh.indices[t + 1]], r = pixels[mesh.indices[t + 2]];
            if (!p.in_front || !q.in_front || !r.in_front) continue;
            const double area = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
            if (area == 0) continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p.x, q.x, r.x}))));
            const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({p.x, q.x, r.x}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p.y, q.y, r.y}))));
            const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({p.y, q.y, r.y}))));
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
        }
    }
    return mask;
}

std::optional<Mask> read_ppm_mask(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header: P6, width, height, maximum value, each after blanks and
    // comments, then one blank.
    std::size_t at = 0;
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
    ++at;
    const std::size_t sample = max_value > 255 ? 2 : 1;
    if (width <= 0 || height <= 0 || max_value <= 0 ||
        bytes.size() < at + static_cast<std::size_t>(width) * height * 3 * sample) {
        return std::nullopt;
    }
    Mask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    for (std::size_t i = 0; i < mask.bits.size(); ++i) {
        bool lit = false;
        for (std::size_t k = 0; k < 3 * sample; ++k) lit = lit || bytes[at + i * 3 * sample + k] != 0;
        mask.bits[i] = lit ? 1 : 0;
    }
    return mask;
}

double intersection_over_union(const Mask& a, const Mask& b) {
    if (a.width != b.width || a.height != b.height) return 0;
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < a.bits.size(); ++i) {
        both += a.bits[i] & b.bits[i];
        either += a.bits[i] | b.bits[i];
    }
    return either == 0 ? 1 : static_cast<double>(both) / static_cast<double>(either);
}

bool povray_available() { return std::system("command -v povray >/dev/null 2>&1") == 0; }

std::optional<Mask> render_povray_mask(const std::string& scene, int width, int height, std::string* errors) {
    const TempDir dir;
    { std::ofstream(dir.file("scene.pov")) << scene; }
    // Debian's POV-Ray reads and writes only in the current directory and
    // /tmp, so it runs in the scene's directory with relative names.
    const CliRun run = run_in(dir, "povray +Iscene.pov +Oout.ppm +FP +W" + std::to_string(width) + " +H" +
                                       std::to_string(height) + " -D -GA +Q0");
    if (errors != nullptr) *errors = run.err;
    if (run.status != 0) return std::nullopt;
    return read_ppm_mask(dir.file("out.ppm"));
}

}  // namespace zem_test
