// Height fields as meshes: the surface over a grid of heights (its points,
// its diagonals, the cut at the water level, its normals, the cap on its
// triangles), the heights read from each picture type as POV-Ray 3.7 reads
// them, the silhouettes against POV-Ray's renders of the same pictures, and
// the glTF target from end to end with pictures found, missing and hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "geometry/height_field.h"
#include "geometry/mesh.h"
#include "meshing/height_fields.h"
#include "support/cli.h"
#include "support/glb.h"
#include "support/raster.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

using json = nlohmann::json;
using zem::geometry::HeightFieldOptions;
using zem::geometry::HeightGrid;
using zem::geometry::Mesh;
using zem::geometry::Vec3;
using Bytes = std::vector<std::uint8_t>;
namespace g = zem::geometry;

// The image type keywords as the format numbers them.
constexpr int gif = 106, pgm = 177, png = 186, ppm = 192, tga = 261;

// --- Pictures written here ---------------------------------------------------

void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

void png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32(out.data() + start, out.size() - start));
}

// A PNG of the rows' bytes as they stand (each row's filter byte 0 added),
// its pixels in deflate's stored blocks: no compressor needed.
Bytes png_file(std::uint32_t width, std::uint32_t height, int depth, int colour_type, const std::vector<Bytes>& rows,
               const Bytes& palette = {}) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put_u32(header, width);
    put_u32(header, height);
    header.insert(header.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour_type), 0, 0, 0});
    png_chunk(out, "IHDR", header);
    if (!palette.empty()) png_chunk(out, "PLTE", palette);
    Bytes raw;
    for (const Bytes& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    Bytes z = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(z, b << 16 | a);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return out;
}

Bytes be16(const std::vector<std::uint16_t>& values) {
    Bytes out;
    for (const std::uint16_t v : values)
        out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
    return out;
}

Bytes netpbm(const char* magic, int width, int height, int max, const Bytes& samples) {
    const std::string head = std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                             std::to_string(max) + "\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// A GIF of 256 colours whose palette runs from white (index 0) to black,
// so that an index's height is the reverse of its brightness; each pixel's
// code follows a clear code, which keeps every code 9 bits long.
Bytes gif_file(int width, int height, const Bytes& indices) {
    Bytes out = {'G',
                 'I',
                 'F',
                 '8',
                 '9',
                 'a',
                 static_cast<std::uint8_t>(width),
                 static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(height),
                 static_cast<std::uint8_t>(height >> 8),
                 0xF7,
                 0,
                 0};
    for (int i = 0; i < 256; ++i) out.insert(out.end(), 3, static_cast<std::uint8_t>(255 - i));
    out.insert(out.end(), {',', 0, 0, 0, 0, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                           static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0, 8});
    std::vector<bool> bits;
    const auto code = [&](unsigned c) {
        for (int k = 0; k < 9; ++k) bits.push_back(((c >> k) & 1) != 0);
    };
    for (const std::uint8_t index : indices) {
        code(256);
        code(index);
    }
    code(257);
    Bytes data((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) data[i / 8] = static_cast<std::uint8_t>(data[i / 8] | 1u << (i % 8));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.insert(out.end(), {0, ';'});
    return out;
}

// An uncompressed true-colour TGA, its first row at the top; `rgb` red,
// green, blue a pixel.
Bytes tga_file(int width, int height, const Bytes& rgb) {
    Bytes out = {0,
                 0,
                 2,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 static_cast<std::uint8_t>(width),
                 static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(height),
                 static_cast<std::uint8_t>(height >> 8),
                 24,
                 0x20};
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) out.insert(out.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
    return out;
}

// A palette of 256 colours from white (index 0) to black.
Bytes reversed_palette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), 3, static_cast<std::uint8_t>(255 - i));
    return palette;
}

// --- The surface of a mesh, read back -----------------------------------------

// The highest point of the mesh over (x, z), through the triangles whose
// shadow on the ground holds it; none where no triangle does.
std::optional<double> height_at(const Mesh& mesh, double x, double z) {
    std::optional<double> found;
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const Vec3 a = mesh.positions[mesh.indices[3 * t]], b = mesh.positions[mesh.indices[3 * t + 1]],
                   c = mesh.positions[mesh.indices[3 * t + 2]];
        const double d = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (d == 0) continue;
        const double u = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / d;
        const double v = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / d;
        if (u < -1e-12 || v < -1e-12 || u + v > 1 + 1e-12) continue;
        const double y = a.y + u * (b.y - a.y) + v * (c.y - a.y);
        found = found ? std::max(*found, y) : y;
    }
    return found;
}

HeightGrid grid_of(std::uint32_t columns, std::uint32_t rows, std::vector<std::uint16_t> values, double max = 255) {
    HeightGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.values = std::move(values);
    grid.max = max;
    return grid;
}

// --- The surface -------------------------------------------------------------

// Every grid point is a point of the surface at x = c/(W-1), z = 1 - r/(H-1),
// y = value/max exactly, flat or smooth; a cell is split along the diagonal
// from its point (c, r) to (c + 1, r + 1), as POV-Ray's renders show: its
// middle lies halfway between those two corners' heights.
TEST(HeightFieldSurface, GridPointsAndDiagonals) {
    const HeightGrid grid = grid_of(3, 3, {10, 255, 0, 0, 40, 200, 255, 0, 7});
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "flat");
        HeightFieldOptions options;
        options.smooth = smooth;
        const g::HeightFieldMesh made = g::height_field(grid, options);
        const Mesh& mesh = made.mesh;
        EXPECT_EQ(made.stride, 1u);
        EXPECT_EQ(mesh.triangle_count(), 8u);
        EXPECT_EQ(mesh.positions.size(), smooth ? 9u : 24u);
        for (std::uint32_t r = 0; r < 3; ++r)
            for (std::uint32_t c = 0; c < 3; ++c) {
                const Vec3 p{c / 2.0, grid.values[3 * r + c] / 255.0, 1 - r / 2.0};
                EXPECT_NE(std::find(mesh.positions.begin(), mesh.positions.end(), p), mesh.positions.end())
                    << "grid point column " << c << " row " << r;
            }
        for (std::uint32_t r = 0; r < 2; ++r)
            for (std::uint32_t c = 0; c < 2; ++c) {
                const double middle = (grid.values[3 * r + c] + grid.values[3 * (r + 1) + c + 1]) / 255.0 / 2;
                const std::optional<double> y = height_at(mesh, c / 2.0 + 0.25, 1 - r / 2.0 - 0.25);
                ASSERT_TRUE(y);
                EXPECT_NEAR(*y, middle, 1e-12) << "cell column " << c << " row " << r;
            }
        // Every triangle faces up, and the surface covers the unit square once.
        double area = 0;
        for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
            const Vec3 a = mesh.positions[mesh.indices[3 * t]], b = mesh.positions[mesh.indices[3 * t + 1]],
                       c = mesh.positions[mesh.indices[3 * t + 2]];
            const Vec3 n = g::cross(b - a, c - a);
            EXPECT_GT(n.y, 0) << "triangle " << t;
            area += n.y / 2;
        }
        EXPECT_NEAR(area, 1, 1e-12);
        EXPECT_FALSE(g::is_closed(mesh));
    }
}

// The water level cuts the surface exactly: nothing below it, and above it
// the surface as it was; a level above every height leaves nothing.
TEST(HeightFieldSurface, WaterLevelCutsAtItsHeight) {
    std::mt19937 random(7);
    std::vector<std::uint16_t> values(6 * 5);
    for (std::uint16_t& v : values) v = static_cast<std::uint16_t>(random() % 256);
    const HeightGrid grid = grid_of(6, 5, values);
    HeightFieldOptions whole_options;
    const Mesh whole = g::height_field(grid, whole_options).mesh;
    for (const bool smooth : {false, true}) {
        for (const double water : {0.0, 0.3, 0.55, 0.9, 1.01}) {
            SCOPED_TRACE(std::string(smooth ? "smooth" : "flat") + " at " + std::to_string(water));
            HeightFieldOptions options;
            options.smooth = smooth;
            options.water_level = water;
            const Mesh cut = g::height_field(grid, options).mesh;
            if (water > 1) {
                EXPECT_EQ(cut.triangle_count(), 0u);
                continue;
            }
            for (const Vec3& p : cut.positions) EXPECT_GE(p.y, water);
            for (int i = 0; i <= 40; ++i)
                for (int k = 0; k <= 40; ++k) {
                    const double x = (i + 0.37) / 41.5, z = (k + 0.61) / 41.5;
                    const double below = *height_at(whole, x, z);
                    const std::optional<double> above = height_at(cut, x, z);
                    if (below > water + 1e-9) {
                        ASSERT_TRUE(above) << x << ", " << z;
                        EXPECT_NEAR(*above, below, 1e-9);
                    } else if (below < water - 1e-9) {
                        EXPECT_FALSE(above) << x << ", " << z << " at " << *above;
                    }
                }
            for (const Vec3& n : cut.normals) EXPECT_NEAR(g::length(n), 1, 1e-12);
        }
    }
}

// Smooth normals follow the surface: over heights sampled from a smooth
// hill, each inner grid point's normal is within a few degrees of the
// hill's; flat normals are each triangle's own.
TEST(HeightFieldSurface, SmoothNormalsFollowTheSurfaceFlatOnesTheTriangles) {
    const std::uint32_t n = 33;
    const auto hill = [](double x, double z) { return 0.5 + 0.4 * std::sin(3 * x) * std::cos(2 * z); };
    std::vector<std::uint16_t> values;
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c)
            values.push_back(static_cast<std::uint16_t>(std::lround(65535 * hill(c / (n - 1.0), 1 - r / (n - 1.0)))));
    const HeightGrid grid = grid_of(n, n, values, 65535);
    HeightFieldOptions options;
    options.smooth = true;
    const Mesh smooth = g::height_field(grid, options).mesh;
    ASSERT_EQ(smooth.positions.size(), std::size_t{n} * n);
    double worst = 0;
    for (std::size_t i = 0; i < smooth.positions.size(); ++i) {
        const Vec3 p = smooth.positions[i];
        if (p.x <= 0 || p.x >= 1 || p.z <= 0 || p.z >= 1) continue;
        const double e = 1e-6;
        const double dx = (hill(p.x + e, p.z) - hill(p.x - e, p.z)) / (2 * e);
        const double dz = (hill(p.x, p.z + e) - hill(p.x, p.z - e)) / (2 * e);
        const Vec3 exact = g::normalized(Vec3{-dx, 1, -dz});
        worst = std::max(worst, std::acos(std::min(1.0, g::dot(exact, smooth.normals[i]))));
    }
    EXPECT_LT(worst * 180 / std::numbers::pi, 1.0);
    options.smooth = false;
    const Mesh flat = g::height_field(grid, options).mesh;
    for (std::size_t t = 0; t < flat.triangle_count(); ++t) {
        const std::uint32_t* c = &flat.indices[3 * t];
        const Vec3 face = g::normalized(
            g::cross(flat.positions[c[1]] - flat.positions[c[0]], flat.positions[c[2]] - flat.positions[c[0]]));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(g::length(flat.normals[c[k]] - face), 0, 1e-12);
    }
}

// A grid too large for the cap is sampled down by the smallest stride that
// fits, keeping its last row and column; grids of one row or column, or
// of values that do not match its size, give no surface.
TEST(HeightFieldSurface, CapSamplesDownAndDegenerateGridsGiveNothing) {
    const std::uint32_t w = 1001, h = 700;
    std::vector<std::uint16_t> values(std::size_t{w} * h);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 16);
    const HeightGrid grid = grid_of(w, h, values, 65535);
    HeightFieldOptions options;
    options.most_triangles = 20000;
    const g::HeightFieldMesh made = g::height_field(grid, options);
    EXPECT_LE(made.mesh.triangle_count(), 20000u);
    EXPECT_GT(made.mesh.triangle_count(), 20000u / 2);
    const std::uint32_t s = made.stride;
    ASSERT_GT(s, 1u);
    const auto cells = [](std::uint32_t count, std::uint32_t stride) { return (count - 1 + stride - 1) / stride; };
    EXPECT_GT(2 * cells(w, s - 1) * cells(h, s - 1), 20000u) << "a smaller stride would fit";
    for (const auto& [c, r] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {w - 1, h - 1}, {s, 2 * s}, {w - 1, s}}) {
        const Vec3 p{c / double(w - 1), values[std::size_t{r} * w + c] / 65535.0, 1 - r / double(h - 1)};
        EXPECT_NE(std::find(made.mesh.positions.begin(), made.mesh.positions.end(), p), made.mesh.positions.end())
            << c << ", " << r;
    }
    for (const HeightGrid& nothing : {grid_of(1, 1, {9}), grid_of(1, 5, {1, 2, 3, 4, 5}), grid_of(4, 1, {1, 2, 3, 4}),
                                      grid_of(3, 3, {1, 2, 3}), grid_of(2, 2, {1, 2, 3, 4}, 0)}) {
        const g::HeightFieldMesh none = g::height_field(nothing, {});
        EXPECT_EQ(none.mesh.triangle_count(), 0u);
        EXPECT_TRUE(none.mesh.positions.empty());
    }
}

// Inside CSG a field is the solid between its surface and the ground (or
// the water), as POV-Ray takes it: closed, facing out, of the volume under
// the surface, and a sheet height_field_sheet thin where the surface
// touches the ground or the water.
TEST(HeightFieldSurface, SolidIsClosedAndHoldsTheVolumeUnderTheSurface) {
    std::mt19937 random(5);
    std::vector<std::uint16_t> values(7 * 6);
    for (std::uint16_t& v : values) v = static_cast<std::uint16_t>(random() % 4 == 0 ? 0 : random() % 256);
    const HeightGrid grid = grid_of(7, 6, values);
    HeightFieldOptions uncut;
    uncut.smooth = true;
    const Mesh whole = g::height_field(grid, uncut).mesh;
    const double sheet = 1e-3;
    for (const double water : {0.0, 0.35, 0.8}) {
        SCOPED_TRACE(water);
        HeightFieldOptions options;
        options.smooth = true;
        options.water_level = water;
        const Mesh surface = g::height_field(grid, options).mesh;
        const Mesh solid = g::height_field_solid(surface, water, sheet);
        EXPECT_TRUE(g::is_closed(solid));
        EXPECT_TRUE(std::equal(surface.indices.begin(), surface.indices.end(), solid.indices.begin()))
            << "the surface's triangles come first";
        // The volume over the water by the midpoint rule on a fine grid,
        // and the sheet under the part of the square that is over it.
        const int n = 600;
        double above = 0, wet = 0;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) {
                const double h = *height_at(whole, (i + 0.5) / n, (k + 0.5) / n);
                above += std::max(h - water, 0.0) / (double(n) * n);
                if (water > 0 && h <= water) wet += 1.0 / (double(n) * n);
            }
        EXPECT_NEAR(g::signed_volume(solid), above + sheet * (1 - wet), 2e-4);
    }
    EXPECT_TRUE(g::height_field_solid(Mesh{}, 0, sheet).indices.empty());
}

// --- Heights of each picture type --------------------------------------------

struct PictureCase {
    const char* name;
    int type;
    Bytes bytes;                    // a picture 2 wide and 2 high
    std::array<double, 4> heights;  // row by row from the top
};

std::vector<PictureCase> picture_cases() {
    const Bytes palette = reversed_palette();
    const auto rg = [](int r, int g) { return (256.0 * r + g) / 65535; };
    const auto grey = [](double r, double g, double b) {
        return std::round(0.297 * r + 0.589 * g + 0.114 * b) / 65535;
    };
    return {
        {"Pgm8", pgm, netpbm("P5", 2, 2, 255, {0, 255, 17, 128}), {0, 1, 17 / 255.0, 128 / 255.0}},
        {"Pgm16",
         pgm,
         netpbm("P5", 2, 2, 65535, be16({30000, 65535, 0, 1000})),
         {30000 / 65535.0, 1, 0, 1000 / 65535.0}},
        {"Ppm8",
         ppm,
         netpbm("P6", 2, 2, 255, {128, 0, 9, 0, 255, 0, 64, 128, 200, 255, 255, 255}),
         {rg(128, 0), rg(0, 255), rg(64, 128), 1}},
        {"Ppm16",
         ppm,
         netpbm("P6", 2, 2, 65535, be16({30000, 2000, 1000, 0, 0, 0, 0, 1000, 0, 65535, 65535, 65535})),
         {grey(30000, 2000, 1000), 0, grey(0, 1000, 0), 1}},
        {"PngGrey8", png, png_file(2, 2, 8, 0, {{0, 200}, {33, 255}}), {0, 200 / 255.0, 33 / 255.0, 1}},
        {"PngGrey16",
         png,
         png_file(2, 2, 16, 0, {be16({30000, 65535}), be16({0, 1000})}),
         {30000 / 65535.0, 1, 0, 1000 / 65535.0}},
        {"PngRgb8",
         png,
         png_file(2, 2, 8, 2, {{128, 0, 0, 0, 255, 0}, {64, 128, 0, 255, 255, 255}}),
         {rg(128, 0), rg(0, 255), rg(64, 128), 1}},
        {"PngRgb16",
         png,
         png_file(2, 2, 16, 2, {be16({30000, 2000, 1000, 0, 0, 0}), be16({0, 1000, 0, 65535, 65535, 65535})}),
         {grey(30000, 2000, 1000), 0, grey(0, 1000, 0), 1}},
        // Palette pictures: the index, not the brightness (index 0 is white).
        {"PngPalette",
         png,
         png_file(2, 2, 8, 3, {{200, 0}, {100, 50}}, palette),
         {200 / 255.0, 0, 100 / 255.0, 50 / 255.0}},
        {"Gif", gif, gif_file(2, 2, {200, 0, 100, 50}), {200 / 255.0, 0, 100 / 255.0, 50 / 255.0}},
        {"Tga",
         tga,
         tga_file(2, 2, {128, 0, 0, 0, 255, 0, 64, 128, 0, 255, 255, 255}),
         {rg(128, 0), rg(0, 255), rg(64, 128), 1}},
    };
}

TEST(HeightFieldPictures, HeightsOfEachTypeAsPovRayReadsThem) {
    const zem_test::TempDir dir;
    for (const PictureCase& c : picture_cases()) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        const zem::meshing::HeightsRead read =
            zem::meshing::read_heights(dir.path(), c.name, static_cast<zem::Token>(c.type));
        ASSERT_TRUE(read.grid) << read.refusal;
        ASSERT_EQ(read.grid->columns, 2u);
        ASSERT_EQ(read.grid->rows, 2u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(read.grid->values[i] / read.grid->max, c.heights[i], 1e-12) << i;
    }
}

// A name of another machine's folders is found by its last component beside
// the input; refused and broken files say why, and nothing is made of them.
TEST(HeightFieldPictures, LookupAndRefusals) {
    const zem_test::TempDir dir;
    const Bytes good = netpbm("P5", 2, 2, 255, {0, 255, 17, 128});
    dir.write("hills.pgm", good);
    for (const char* name :
         {"hills.pgm", "C:\\terrain\\hills.pgm", "/home/someone/hills.pgm", "gone/hills.pgm", "../hills.pgm"}) {
        SCOPED_TRACE(name);
        const zem::meshing::HeightsRead read = zem::meshing::read_heights(dir.path(), name, pgm);
        ASSERT_TRUE(read.grid) << read.refusal;
        EXPECT_EQ(read.found_as, std::string(name) == "hills.pgm" ? "" : "hills.pgm");
    }
    Bytes huge = png_file(2, 2, 8, 0, {{0, 1}, {2, 3}});
    huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;  // 20000 wide
    Bytes broken_png = png_file(8, 8, 8, 0, std::vector<Bytes>(8, Bytes(8, 7)));
    broken_png.resize(broken_png.size() - 30);
    Bytes broken_gif = gif_file(4, 4, Bytes(16, 3));
    broken_gif.resize(broken_gif.size() - 12);
    Bytes wide_gif = gif_file(2, 2, {1, 2, 3, 4});
    wide_gif[13 + 768 + 5] = 0xFF, wide_gif[13 + 768 + 6] = 0xFF;  // the image 65535 wide
    const struct {
        const char* name;
        int type;
        Bytes bytes;
        const char* reason;
    } refused[] = {
        {"missing.png", png, {}, "no such file"},
        {"huge.png", png, huge, "20000 by 2 pixels, more than are read"},
        {"broken.png", png, broken_png, "it does not decode as PNG"},
        {"broken.gif", gif, broken_gif, "it does not decode as GIF"},
        {"wide.gif", gif, wide_gif, "65535 by 2 pixels, more than are read"},
        {"lies.gif", gif, png_file(2, 2, 8, 0, {{0, 1}, {2, 3}}), "not a GIF file"},
        {"lies.pgm", pgm, netpbm("P6", 2, 2, 255, Bytes(12, 1)), "not a PGM file"},
        {"empty.tga", tga, {}, "an empty file"},
        {"text.pgm", pgm, {'P', '2', '\n', '1', ' ', '1', '\n', '1', '\n', '1', '\n'}, "a PGM file of text"},
        {"no.iff", 119, {}, "a picture of a type that is not read here"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty() || std::string(c.name) == "empty.tga") dir.write(c.name, c.bytes);
        const zem::meshing::HeightsRead read =
            zem::meshing::read_heights(dir.path(), c.name, static_cast<zem::Token>(c.type));
        EXPECT_FALSE(read.grid);
        EXPECT_NE(read.refusal.find(c.reason), std::string::npos) << read.refusal;
    }
    const zem::meshing::HeightsRead piped = zem::meshing::read_heights("", "hills.pgm", pgm);
    EXPECT_FALSE(piped.grid);
    EXPECT_EQ(piped.refusal, "the input is standard input, which has no folder");
}

// --- Silhouettes against POV-Ray ------------------------------------------------

struct SilhouetteCase {
    const char* name;
    const char* keyword;  // the image type as POV-Ray reads it
    int type;
    Bytes bytes;
    double water_level = 0;
    bool smooth = false;
};

// Heights of a checkerboard (each cell's diagonal a ridge or a valley, so
// that the diagonal chosen shows in the outline) and random ones.
std::vector<SilhouetteCase> silhouette_cases() {
    Bytes checker, random8;
    std::vector<std::uint16_t> random16;
    std::mt19937 random(11);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c) checker.push_back((r + c) % 2 == 0 ? 255 : 20);
    for (int i = 0; i < 9 * 8; ++i) random8.push_back(static_cast<std::uint8_t>(random() % 256));
    for (int i = 0; i < 12 * 10; ++i) random16.push_back(static_cast<std::uint16_t>(random() % 65536));
    Bytes rgb;
    for (int i = 0; i < 8 * 8; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(random() % 256), static_cast<std::uint8_t>(random() % 256),
                               static_cast<std::uint8_t>(random() % 256)});
    std::vector<Bytes> palette_rows;
    for (int r = 0; r < 8; ++r) palette_rows.emplace_back(random8.begin() + 8 * r, random8.begin() + 8 * r + 8);
    return {
        {"CheckerPgm", "pgm", pgm, netpbm("P5", 7, 6, 255, checker)},
        {"Random16Pgm", "pgm", pgm, netpbm("P5", 12, 10, 65535, be16(random16))},
        {"RandomPpm", "ppm", ppm, netpbm("P6", 8, 8, 255, rgb)},
        {"PaletteGif", "gif", gif, gif_file(9, 8, random8)},
        {"PalettePng", "png", png, png_file(8, 8, 8, 3, palette_rows, reversed_palette())},
        {"WaterLevel", "pgm", pgm, netpbm("P5", 12, 10, 65535, be16(random16)), 0.45},
        {"SmoothWaterLevel", "gif", gif, gif_file(9, 8, random8), 0.3, true},
    };
}

void PrintTo(const SilhouetteCase& c, std::ostream* out) { *out << c.name; }

class HeightFieldSilhouette : public testing::TestWithParam<SilhouetteCase> {};

TEST_P(HeightFieldSilhouette, MatchesPovRay) {
    if (!zem_test::povray_available()) {
        if (zem_test::running_in_ci()) FAIL() << "povray is missing";
        GTEST_SKIP() << "povray is missing";
    }
    const SilhouetteCase& c = GetParam();
    const std::string file = std::string("field.") + c.keyword;
    const zem_test::TempDir dir;
    dir.write(file, c.bytes);
    const zem::meshing::HeightsRead read =
        zem::meshing::read_heights(dir.path(), file, static_cast<zem::Token>(c.type));
    ASSERT_TRUE(read.grid) << read.refusal;
    HeightFieldOptions options;
    options.water_level = c.water_level;
    options.smooth = c.smooth;
    const Mesh mesh = g::height_field(*read.grid, options).mesh;
    ASSERT_GT(mesh.triangle_count(), 0u);
    // Low and from the front left, so that the ridges and valleys of the
    // cells show in the outline.
    zem_test::Camera camera;
    camera.angle = 50;
    camera.look_at = {0.5, 0.35, 0.5};
    camera.location = {-0.35, 0.95, -1.0};
    std::string object = std::string("height_field { ") + c.keyword + " \"" + file + "\"";
    if (c.water_level != 0) object += " water_level " + zem_test::pov_number(c.water_level);
    if (c.smooth) object += " smooth";
    object += " pigment { rgb 1 } }\n";
    const zem_test::SceneFile files[] = {{file, c.bytes}};
    const zem_test::SilhouetteMatch match = zem_test::match_silhouette(camera, mesh, object, files);
    ASSERT_TRUE(match.rendered) << match.errors;
    ASSERT_GT(match.ours, 3000u) << "the field fills a fair part of the picture";
    EXPECT_GE(match.iou, 0.98) << "ours " << match.ours << " pixels, POV-Ray's " << match.theirs;
}

INSTANTIATE_TEST_SUITE_P(HeightField, HeightFieldSilhouette, testing::ValuesIn(silhouette_cases()),
                         [](const testing::TestParamInfo<SilhouetteCase>& info) {
                             return std::string(info.param.name);
                         });

// --- The glTF target from end to end -----------------------------------------------

// A scene of height fields (each `chunk HEIGHT_FIELD { ... }`), described.
Bytes scene_of(const std::string& objects) {
    return zem_test::zem_bytes(R"(
        define HEIGHT_FIELD 113  define SPHERE 239  define BOX 32  define DIFFERENCE 75
        chunk FILESECTION { word 0x0100
            chunk POVRAYSECTION { word 0x0200 string "fields"
                chunk OBJECTSECTION { )" +
                               objects + R"( }
                chunk MATERIALSECTION { } } })");
}

std::string field(const std::string& name, int type, const std::string& file, double water = 0, bool smooth = false) {
    std::string text = "chunk HEIGHT_FIELD { string \"" + name + "\" word " + std::to_string(type) + " string \"";
    for (const char c : file) {
        if (c == '\\' || c == '"') text += '\\';
        text += c;
    }
    text += "\" double " + std::to_string(water);
    if (smooth) text += " chunk FLAGS { word 0x0008 }";
    return text + " }";
}

struct GltfRun {
    zem_test::CliRun cli;
    std::optional<zem_test::Glb> glb;
    std::string bytes;
};

GltfRun translate(const zem_test::TempDir& dir, const std::string& name, const Bytes& scene) {
    dir.write(name + ".zem", scene);
    GltfRun run;
    run.cli = zem_test::run_zem_rd(dir, {"--no-log", "--target=gltf", "-o", name + ".glb", name + ".zem"});
    // 2: written, with shapes left out or changed.
    if ((run.cli.status == 0 || run.cli.status == 2) && dir.exists(name + ".glb")) {
        run.bytes = zem_test::read_file(dir.file(name + ".glb"));
        run.glb = zem_test::parse_glb(run.bytes);
    }
    return run;
}

void expect_valid(const zem_test::TempDir& dir, const std::vector<std::string>& files) {
    if (!zem_test::validator_installed()) {
        if (zem_test::running_in_ci()) ADD_FAILURE() << "the glTF validator is missing; tools/setup installs it";
        return;
    }
    const std::vector<json> reports = zem_test::validate(dir, files);
    ASSERT_EQ(reports.size(), files.size());
    for (const json& report : reports) {
        EXPECT_EQ(report["numErrors"], 0) << report.dump(1);
        EXPECT_EQ(report["numWarnings"], 0) << report.dump(1);
    }
}

// A field beside the scene becomes a mesh of its picture's heights (glTF's
// z turned round), flat or smooth; one whose picture is missing, broken or
// of one pixel is left out with one line, and the rest of the scene is
// written.
TEST(HeightFieldGltf, FieldsThroughTheBinary) {
    const zem_test::TempDir dir;
    dir.write("hills.pgm", netpbm("P5", 3, 2, 255, {0, 255, 51, 102, 0, 255}));
    dir.write("dot.pgm", netpbm("P5", 1, 1, 255, {9}));
    Bytes broken = gif_file(4, 4, Bytes(16, 3));
    broken.resize(broken.size() - 12);
    dir.write("broken.gif", broken);

    const GltfRun flat = translate(dir, "flat", scene_of(field("Hills", pgm, "C:\\maps\\hills.pgm")));
    ASSERT_EQ(flat.cli.status, 0) << flat.cli.err;
    EXPECT_EQ(flat.cli.err.find("glTF:"), std::string::npos) << flat.cli.err;
    ASSERT_TRUE(flat.glb);
    const Mesh seen = zem_test::scene_triangles(*flat.glb);
    EXPECT_EQ(seen.triangle_count(), 4u);
    EXPECT_EQ(seen.positions.size(), 12u) << "flat triangles have points of their own";
    for (const Vec3 p : {Vec3{0, 0, -1}, Vec3{0.5, 1, -1}, Vec3{1, 0.2, -1}, Vec3{0, 0.4, 0}, Vec3{1, 1, 0}}) {
        const bool found = std::any_of(seen.positions.begin(), seen.positions.end(),
                                       [&](const Vec3& q) { return g::length(q - p) < 1e-6; });
        EXPECT_TRUE(found) << p.x << ", " << p.y << ", " << p.z;
    }

    const GltfRun smooth = translate(dir, "smooth", scene_of(field("Hills", pgm, "hills.pgm", 0.1, true)));
    ASSERT_EQ(smooth.cli.status, 0) << smooth.cli.err;
    ASSERT_TRUE(smooth.glb);
    const Mesh shared = zem_test::scene_triangles(*smooth.glb);
    EXPECT_GT(shared.triangle_count(), 4u) << "cut at the water level";
    for (const Vec3& p : shared.positions) EXPECT_GE(p.y, 0.1 - 1e-6);

    const GltfRun left_out = translate(
        dir, "left_out",
        scene_of(field("Gone", pgm, "gone.pgm") + field("Dot", pgm, "dot.pgm") + field("Broken", gif, "broken.gif") +
                 "chunk SPHERE { string \"Ball\" dvector 0 0 0 double 1 }"));
    EXPECT_EQ(left_out.cli.status, 2) << "shapes were left out: " << left_out.cli.err;
    const std::string& err = left_out.cli.err;
    for (const char* line :
         {"height_field \"Gone\" was not made: its picture \"gone.pgm\" was not read (no such file): it is left out\n",
          "height_field \"Dot\"'s picture \"dot.pgm\" is 1 by 1 pixels, which make no surface: it is left out\n",
          "height_field \"Broken\" was not made: its picture \"broken.gif\" was not read (it does not decode as GIF"}) {
        EXPECT_NE(err.find(line), std::string::npos) << line << "\nin\n" << err;
    }
    ASSERT_TRUE(left_out.glb);
    EXPECT_GT(zem_test::scene_triangles(*left_out.glb).triangle_count(), 0u) << "the spheres are written";
    expect_valid(dir, {"flat.glb", "smooth.glb", "left_out.glb"});
}

// A field inside CSG cuts as POV-Ray's solid does: a box less a field,
// through the binary, against POV-Ray's render of the same difference.
TEST(HeightFieldGltf, DifferenceCutsTheSolidUnderTheSurface) {
    if (!zem_test::povray_available()) {
        if (zem_test::running_in_ci()) FAIL() << "povray is missing";
        GTEST_SKIP() << "povray is missing";
    }
    const zem_test::TempDir dir;
    std::mt19937 random(3);
    Bytes heights;
    for (int i = 0; i < 9 * 7; ++i) heights.push_back(static_cast<std::uint8_t>(random() % 256));
    const Bytes picture = netpbm("P5", 9, 7, 255, heights);
    dir.write("dunes.pgm", picture);
    const GltfRun run =
        translate(dir, "carved",
                  scene_of("chunk DIFFERENCE { string \"Carved\" chunk GROUP { "
                           "chunk BOX { string \"Block\" dvector -0.2 -0.3 -0.2 dvector 1.2 0.6 1.2 } " +
                           field("Dunes", pgm, "dunes.pgm", 0.2) + " } }"));
    ASSERT_EQ(run.cli.status, 0) << run.cli.err;
    EXPECT_EQ(run.cli.err.find("glTF:"), std::string::npos) << run.cli.err;
    ASSERT_TRUE(run.glb);
    Mesh seen = zem_test::scene_triangles(*run.glb);
    for (Vec3& p : seen.positions) p.z = -p.z;  // glTF's frame back into POV-Ray's
    zem_test::Camera camera;
    camera.angle = 50;
    camera.look_at = {0.5, 0.2, 0.5};
    camera.location = {-0.4, 1.6, -1.1};
    const int width = 320, height = 240;
    const std::string pov = camera.pov_text() + "background { rgb 0 }\n" +
                            "difference { box { <-0.2, -0.3, -0.2>, <1.2, 0.6, 1.2> } "
                            "height_field { pgm \"dunes.pgm\" water_level 0.2 } pigment { rgb 1 } }\n";
    const zem_test::SceneFile files[] = {{"dunes.pgm", picture}};
    std::string errors;
    const auto rendered = zem_test::render_povray_mask(pov, width, height, &errors, {}, files);
    ASSERT_TRUE(rendered) << errors;
    const zem_test::Placed placed{&seen, {}};
    const zem_test::Mask ours = zem_test::rasterize(camera, {&placed, 1}, width, height);
    ASSERT_GT(ours.count(), 3000u);
    EXPECT_GE(zem_test::intersection_over_union(ours, *rendered), 0.98)
        << "ours " << ours.count() << " pixels, POV-Ray's " << rendered->count();
    expect_valid(dir, {"carved.glb"});
}

// A picture of as many pixels as are read makes at most the cap of
// triangles, and says that its heights were sampled; the run stays within
// a bounded time and memory whatever the picture's size.
TEST(HeightFieldGltf, LargePictureIsSampledDownWithALine) {
    const zem_test::TempDir dir;
    const int side = 2000;
    Bytes samples(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 7 + i / side) % 256);
    dir.write("big.pgm", netpbm("P5", side, side, 255, samples));
    const GltfRun run = translate(dir, "big", scene_of(field("Big", pgm, "big.pgm")));
    EXPECT_EQ(run.cli.status, 2) << "the field is coarser than its picture: " << run.cli.err;
    EXPECT_NE(run.cli.err.find("height_field \"Big\"'s picture \"big.pgm\" of 2000 by 2000 pixels would make more "
                               "than 524288 triangles: its heights are taken at every 4 rows and columns"),
              std::string::npos)
        << run.cli.err;
    ASSERT_TRUE(run.glb);
    const std::size_t triangles = zem_test::scene_triangles(*run.glb).triangle_count();
    EXPECT_LE(triangles, zem::meshing::most_height_field_triangles);
    EXPECT_EQ(triangles, 2u * 500 * 500);
    expect_valid(dir, {"big.glb"});
}

}  // namespace
