/*
 * Builds synthetic ZEM scene files in memory, as byte buffers with counts of their chunks and
 * statements. Each scene function makes a Writer and a Random with its own seed, hands whole_file
 * a lambda that writes the scene's sections, and takes the result with finish. Random supplies
 * numbers, the helpers turn them into nested chunks, and Writer appends bytes, going back only to
 * fill in lengths. Names are declared before they are referred to: basic_materials runs ahead of
 * the objects, and the materials scene records its names as it goes. A scene's draws share one
 * generator, so adding or removing one changes the values after it.
 */
#include "scenes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem_bench {

namespace {

// Chunk identifiers, written out here from the format's description so that
// the scenes do not depend on the translator's own tables.
namespace id {
constexpr std::uint16_t file_section = 0x5050, povray_section = 0x5060, modeller_section = 0x5070;
constexpr std::uint16_t material_section = 0x2300, object_section = 0x3000;
constexpr std::uint16_t texture_ref = 0x4001, pigment_ref = 0x4002, normal_ref = 0x4003, finish_ref = 0x4004,
                        halo_ref = 0x4005;
// The texture kinds share the upper twelve bits 0x401, the pigments 0x402 and the normals 0x403.
// names_of masks off the low four bits to find the family, so a new kind has to stay inside its
// family's range.
constexpr std::uint16_t simple_texture = 0x4010, layered_texture = 0x4011, material_map_texture = 0x4012,
                        checker_texture = 0x4013, brick_texture = 0x4014, hexagon_texture = 0x4015,
                        pattern_texture = 0x4016;
constexpr std::uint16_t simple_pigment = 0x4020, checker_pigment = 0x4021, brick_pigment = 0x4022,
                        hexagon_pigment = 0x4023, bitmap_pigment = 0x4024, pattern_pigment = 0x4025;
constexpr std::uint16_t simple_normal = 0x4030, checker_normal = 0x4031, brick_normal = 0x4032, hexagon_normal = 0x4033,
                        bitmap_normal = 0x4034, pattern_normal = 0x4035;
constexpr std::uint16_t finish = 0x4040, halo = 0x4050;
// no_halo sits among the chunk identifiers, but here it is written as a Word inside a halo, in the
// place of a density keyword.
constexpr std::uint16_t pattern_mod = 0x4060, wave_type = 0x4061, turbulence_warp = 0x4062, repeat_warp = 0x4063,
                        black_hole_warp = 0x4064, no_halo = 0x4065, map_value = 0x4066;
constexpr std::uint16_t flags = 0x4080, group = 0x4200, group_mod = 0x4210, mesh_data = 0x4300, mesh_mod = 0x4310;
constexpr std::uint16_t blob_component = 0x4100, blob_mod = 0x4110, blob_sphere = 0x4120, blob_cylinder = 0x4130;
}  // namespace id

// Keyword tokens used as chunk kinds and as values.
namespace kw {
// These go to Writer::begin as chunk identifiers, the same way as the values in id. The underscore
// in union_ is there because union is reserved in C++.
constexpr std::uint16_t box = 32, brick_size = 37, cone = 55, cylinder = 69, difference = 75, disc = 78,
                        frequency = 105, intersection = 123, matrix = 146, merge = 151, mesh = 152, mortar = 157,
                        phase = 178, plane = 185, poly = 188, quadric = 197, smooth_triangle = 236, sphere = 239,
                        superellipsoid = 250, torus = 267, triangle = 272, union_ = 280;
constexpr std::uint16_t blob = 29, bounded_by = 31;
// pattern() switches on these five to write the values that follow the keyword; the other entries
// of the table below are written as a bare keyword.
constexpr std::uint16_t agate = 7, gradient = 109, quilted = 201, spiral1 = 242, spiral2 = 243;
// The 26 patterns: the five above take values of their own.
constexpr std::uint16_t patterns[] = {7,   25,  34,  42,  43,  44,  45,  64,  74,  109, 110, 132, 144,
                                      169, 173, 174, 175, 201, 202, 220, 242, 243, 245, 294, 296, 297};
constexpr std::uint16_t wave_types[] = {207, 225, 229, 273};             // ramp, scallop, sine, triangle
constexpr std::uint16_t image_types[] = {106, 119, 186, 192, 251, 261};  // gif, iff, png, ppm, sys, tga
constexpr std::uint16_t halo_types[] = {24, 81, 84, 108};                // attenuating, dust, emitting, glowing
constexpr std::uint16_t halo_densities[] = {58, 67, 134, 188};           // constant, cubic, linear, poly
constexpr std::uint16_t halo_mappings[] = {33, 70, 184, 240};            // box, cylindrical, planar, spherical
}  // namespace kw

// Written as the first Word of the file, Povray and Modeller sections alike.
constexpr std::uint16_t zem_version = 0x0100;

// splitmix64 with a fixed seed: the same values on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state only steps by a constant; the mixing is done on the copy z, so the result never
    // feeds back into the state. The sums and products are meant to wrap modulo 2^64, which
    // unsigned arithmetic guarantees.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    // The shift keeps 53 bits, as many as a double holds exactly, and the factor 2^-53 turns them
    // into a fraction from 0 up to but not including 1. A fraction of 0.25 in uniform(-100, 100)
    // gives -50.
    double uniform(double low, double high) { return low + (high - low) * static_cast<double>(next() >> 11) * 0x1p-53; }
    // Gives 0 to n - 1. n must not be zero, since the remainder would then divide by zero; any_of
    // depends on this when it picks from a list.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    template <class T, std::size_t N>
    T pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

// An aggregate filled from braced lists, which the language evaluates from left to right:
// point(rng) draws x, then y, then z.
struct Vec {
    double x, y, z;
};

// The bytes of a ZEM file: chunks are opened and closed like scopes, and
// each one's length is filled in when it closes.
class Writer {
public:
    // Opens a chunk with a six-byte header: the identifier in two bytes and a length of zero in
    // four, which end() overwrites. The offset is noted before the header is written, so that the
    // length can take in the header too.
    void begin(std::uint16_t identifier) {
        open_.push_back(bytes_.size());
        little_endian(identifier, 2);
        little_endian(0, 4);
        ++chunks_;
    }
    // Closes the innermost open chunk, so calls pair with begin() like brackets; one without an
    // open chunk would read the back of an empty vector. The length counts the header: a chunk
    // from real_chunk has 2 + 4 + 8 = 14 bytes and stores 0E 00 00 00.
    void end() {
        const std::size_t start = open_.back();
        open_.pop_back();
        // Only the low 32 bits are stored below, so a chunk, the file section included, has to
        // stay under 4 GiB.
        const std::uint64_t len = bytes_.size() - start;
        for (int i = 0; i < 4; ++i) bytes_[start + 2 + i] = static_cast<std::uint8_t>(len >> (8 * i));
    }
    void word(std::uint16_t value) { little_endian(value, 2); }
    // The bit pattern is copied out with memcpy, which is defined behaviour where a pointer cast
    // is not, and then written low byte first whatever the host's byte order. 1.0 ends in the
    // bytes F0 3F.
    void real(double value) {
        std::uint64_t bits;
        static_assert(sizeof bits == sizeof value);
        std::memcpy(&bits, &value, sizeof bits);
        little_endian(bits, 8);
    }
    void vector(const Vec& v) {
        real(v.x);
        real(v.y);
        real(v.z);
    }
    void uv(double u, double v) {
        real(u);
        real(v);
    }
    // A length byte, the characters and a pad byte when the length is even.
    void text(std::string_view s) {
        // The length has to fit one byte, so longer text is cut to 255 characters. With the pad
        // the field takes an even number of bytes: "Box" takes 1 + 3 = 4, and an empty text takes
        // 2, a zero length and a zero pad.
        const std::size_t length = s.size() < 255 ? s.size() : 255;
        bytes_.push_back(static_cast<std::uint8_t>(length));
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(length));
        if (length % 2 == 0) bytes_.push_back(0);
    }
    void colour(double r, double g, double b, double f, double t) {
        for (double v : {r, g, b, f, t}) real(v);
    }
    // A chunk holding one value.
    void real_chunk(std::uint16_t identifier, double value) {
        begin(identifier);
        real(value);
        end();
    }
    void text_chunk(std::uint16_t identifier, std::string_view s) {
        begin(identifier);
        text(s);
        end();
    }

    // Moves the buffer out, so the writer is spent afterwards. Call it once the last chunk is
    // closed: a chunk still open would keep its zero length. The statement count comes from the
    // caller, because the writer sees only chunks.
    Scene finish(std::uint64_t statements) {
        Scene scene;
        scene.bytes = std::move(bytes_);
        scene.chunks = chunks_;
        scene.statements = statements;
        return scene;
    }

private:
    std::vector<std::uint8_t> bytes_;
    // Offsets of the headers of the chunks still open, innermost last. They are offsets and not
    // pointers because bytes_ moves its storage as it grows.
    std::vector<std::size_t> open_;
    // Raised in begin(), so the section chunks and nested modifier chunks count as well.
    std::uint64_t chunks_ = 0;

    void little_endian(std::uint64_t value, int count) {
        // Appends the lowest byte first: 0x4080 in two bytes becomes 80 40. The count may be at
        // most 8, or the shift would reach the width of the value.
        for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
};

std::string numbered(std::string_view stem, std::uint32_t number) {
    char text[32];
    // The stem is a view without a promised terminator, hence the explicit length. Numbers are
    // padded to five digits, as in Paint_00003, and larger ones print in full. The buffer holds 31
    // characters; the longest stem used here, Superellipsoid, needs 20 with a five-digit number.
    std::snprintf(text, sizeof text, "%.*s_%05u", static_cast<int>(stem.size()), stem.data(), number);
    return text;
}

// The values a modeller stores: coordinates and directions in full
// precision, colours and factors between 0 and 1, a few round numbers.
Vec point(Random& rng) { return {rng.uniform(-100, 100), rng.uniform(-100, 100), rng.uniform(-100, 100)}; }
Vec direction(Random& rng) { return {rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)}; }
double size(Random& rng) { return rng.uniform(0.05, 10); }
void random_colour(Writer& w, Random& rng) {
    // The fourth component is 0.5 for about one colour in four and otherwise zero; the fifth is
    // zero throughout.
    w.colour(rng.uniform(0, 1), rng.uniform(0, 1), rng.uniform(0, 1), rng.below(4) == 0 ? 0.5 : 0.0, 0.0);
}

// A rotation about the vertical axis, a scale and a translation.
void matrix_chunk(Writer& w, Random& rng) {
    const double angle = rng.uniform(-3.14159, 3.14159);
    const double scale = rng.uniform(0.5, 2);
    // Both terms carry the scale, and the middle entry of the matrix is the scale itself, so the
    // object grows equally along the three axes. Angle 0 with scale 2 writes 2 0 0, 0 2 0, 0 0 2
    // and then the translation.
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    const Vec move = point(rng);
    w.begin(kw::matrix);
    for (double v : {c, 0.0, -s, 0.0, scale, 0.0, s, 0.0, c, move.x, move.y, move.z}) w.real(v);
    w.end();
}

// The file section around a scene: the Povray section, whose material and
// object sections `body` writes, and the Modeller section.
template <class Body>
void whole_file(Writer& w, std::string_view title, Body&& body) {
    w.begin(id::file_section);
    w.word(zem_version);
    w.begin(id::povray_section);
    w.word(zem_version);
    w.text(title);
    // Runs with the file and Povray sections open. The body must close each chunk it opens; one
    // left open would take the next end() for itself, and the Modeller section would land inside
    // the wrong chunk.
    body();
    w.end();
    w.begin(id::modeller_section);
    w.word(zem_version);
    w.text("zem_gen benchmark scenes");
    w.end();
    w.end();
}

// Shared by basic_materials, which declares this many textures, and object_modifiers, which draws
// a number below it, so that the names referred to exist.
constexpr std::uint32_t basic_texture_count = 16;

// Textures for the objects to name: each a pigment and a finish under a
// texture of its own.
std::uint64_t basic_materials(Writer& w, Random& rng) {
    w.begin(id::material_section);
    for (std::uint32_t i = 0; i < basic_texture_count; ++i) {
        // The pigment comes first because the texture with the same number names it: Paint_00003
        // is declared just before Texture_00003.
        w.begin(id::simple_pigment);
        w.text(numbered("Paint", i));
        random_colour(w, rng);
        w.end();
        w.begin(id::simple_texture);
        w.text(numbered("Texture", i));
        w.text_chunk(id::pigment_ref, numbered("Paint", i));
        w.end();
    }
    w.end();
    // Two declarations a turn, a pigment and a texture: 32 in all.
    return 2 * basic_texture_count;
}

// The modifiers every benchmark object carries.
void object_modifiers(Writer& w, Random& rng) {
    matrix_chunk(w, rng);
    // Relies on basic_materials having written its section earlier in the same file.
    w.text_chunk(id::texture_ref, numbered("Texture", rng.below(basic_texture_count)));
    w.begin(id::flags);
    // The mask leaves seven bits, 0 to 3, 6, 10 and 11, so there are 128 possible values, zero
    // among them.
    w.word(static_cast<std::uint16_t>(rng.next() & 0x0C4F));  // the meaningful bits, in any mix
    w.end();
}

// The scenes step through this table by index modulo its size. A kind added here needs a case in
// simple_solid, or its chunk would hold modifiers alone, with no name and no values.
constexpr std::uint16_t solid_kinds[] = {kw::box,      kw::cone,           kw::cylinder, kw::disc,           kw::plane,
                                         kw::poly,     kw::quadric,        kw::sphere,   kw::superellipsoid, kw::torus,
                                         kw::triangle, kw::smooth_triangle};

// One simple solid of the given kind, with its name, its values and its modifiers.
void simple_solid(Writer& w, Random& rng, std::uint16_t kind, std::uint32_t number) {
    w.begin(kind);
    // The reals and vectors carry no tags, so their order within a case is the layout of that kind
    // and can't be changed freely.
    switch (kind) {
    case kw::box:
        w.text(numbered("Box", number));
        w.vector(point(rng));
        w.vector(point(rng));
        break;
    case kw::cone:
        w.text(numbered("Cone", number));
        w.vector(point(rng));
        w.real(size(rng));
        w.vector(point(rng));
        w.real(size(rng));
        break;
    case kw::cylinder:
        w.text(numbered("Cylinder", number));
        w.vector(point(rng));
        w.vector(point(rng));
        w.real(size(rng));
        break;
    case kw::disc:
        w.text(numbered("Disc", number));
        w.vector(point(rng));
        w.vector(direction(rng));
        w.real(size(rng));
        w.real(size(rng) / 4);
        break;
    case kw::plane:
        w.text(numbered("Plane", number));
        w.vector(direction(rng));
        w.real(rng.uniform(-50, 50));
        break;
    case kw::poly: {
        w.text(numbered("Poly", number));
        const std::uint16_t order = static_cast<std::uint16_t>(2 + number % 3);
        w.word(order);
        // One coefficient for each term x^a y^b z^c whose exponents add up to at most the order.
        // Number 5 gives order 2 + 5 % 3 = 4 and 5 * 6 * 7 / 6 = 35 coefficients. The product of
        // three consecutive integers is divisible by 6, so nothing is lost.
        const int coefficients = (order + 1) * (order + 2) * (order + 3) / 6;
        // About one coefficient in three is exactly zero, as in polynomials with missing terms.
        for (int k = 0; k < coefficients; ++k) w.real(rng.below(3) == 0 ? 0.0 : rng.uniform(-4, 4));
        break;
    }
    case kw::quadric:
        w.text(numbered("Quadric", number));
        w.vector(direction(rng));
        w.vector(direction(rng));
        w.vector(direction(rng));
        w.real(rng.uniform(-1, 1));
        break;
    case kw::sphere:
        w.text(numbered("Sphere", number));
        w.vector(point(rng));
        w.real(size(rng));
        break;
    case kw::superellipsoid:
        w.text(numbered("Superellipsoid", number));
        w.real(rng.uniform(0.1, 3));
        w.real(rng.uniform(0.1, 3));
        break;
    case kw::torus:
        w.text(numbered("Torus", number));
        w.real(size(rng));
        w.real(size(rng) / 5);
        break;
    case kw::triangle:
        w.text(numbered("Triangle", number));
        for (int corner = 0; corner < 3; ++corner) w.vector(point(rng));
        break;
    case kw::smooth_triangle:
        w.text(numbered("Smooth", number));
        for (int corner = 0; corner < 3; ++corner) {
            w.vector(point(rng));
            w.vector(direction(rng));
        }
        break;
    }
    object_modifiers(w, rng);
    w.end();
}

// A pattern keyword and the values of the patterns that take any.
void pattern(Writer& w, Random& rng) {
    const std::uint16_t keyword = rng.pick(kw::patterns);
    w.word(keyword);
    // The number of bytes after the keyword depends on it: 8 for agate and the spirals, 16 for
    // quilted, 24 for gradient and none for the rest. What follows in the chunk starts right after
    // them.
    switch (keyword) {
    case kw::agate: w.real(rng.uniform(0, 1)); break;
    case kw::gradient: w.vector(direction(rng)); break;
    case kw::quilted:
        w.real(rng.uniform(0, 1));
        w.real(rng.uniform(0, 1));
        break;
    case kw::spiral1:
    case kw::spiral2: w.real(static_cast<double>(1 + rng.below(8))); break;
    default: break;
    }
}

// A pattern modifier chunk: frequency and phase, then one of the four
// other kinds in turn.
void pattern_modifiers(Writer& w, Random& rng, std::uint32_t number) {
    w.begin(id::pattern_mod);
    w.real_chunk(kw::frequency, rng.uniform(0.5, 8));
    w.real_chunk(kw::phase, rng.uniform(0, 1));
    // The kind comes from the declaration's number and not from a draw. The materials cycle has 27
    // entries and 27 % 4 is 3, so a given entry meets all four kinds in four cycles: number 15
    // takes case 3, 42 case 2, 69 case 1 and 96 case 0.
    switch (number % 4) {
    case 0:
        w.begin(id::wave_type);
        w.word(rng.pick(kw::wave_types));
        w.end();
        break;
    case 1:
        w.begin(id::turbulence_warp);
        w.vector(direction(rng));
        w.word(static_cast<std::uint16_t>(1 + rng.below(9)));
        w.real(rng.uniform(0, 1));
        w.real(rng.uniform(1, 3));
        w.end();
        break;
    case 2:
        w.begin(id::repeat_warp);
        w.vector(point(rng));
        w.vector(point(rng));
        w.vector({1, 0, 0});
        w.end();
        break;
    case 3: {
        w.begin(id::black_hole_warp);
        w.vector(point(rng));
        w.real(size(rng));
        w.real(rng.uniform(0, 2));
        w.real(rng.uniform(0, 4));
        w.word(static_cast<std::uint16_t>(rng.below(2)));
        w.word(static_cast<std::uint16_t>(rng.below(2)));
        // Kept in a variable because the flag decides whether a vector follows; the turbulence
        // flag below works the same way. The body is 56 bytes with both flags zero and 24 more for
        // each one set.
        const std::uint16_t repeat = static_cast<std::uint16_t>(rng.below(2));
        w.word(repeat);
        if (repeat != 0) w.vector(point(rng));
        const std::uint16_t turbulence = static_cast<std::uint16_t>(rng.below(2));
        w.word(turbulence);
        if (turbulence != 0) w.vector(direction(rng));
        w.end();
        break;
    }
    }
    w.end();
}

// An image file: its type, its name and the once, interpolate and map type Words.
void image_map(Writer& w, Random& rng, std::uint32_t number) {
    w.word(rng.pick(kw::image_types));
    // The name carries the declaration's number, as in maps/image_00011.img, so bitmaps in one
    // scene name different files.
    w.text(numbered("maps/image", number) + ".img");
    w.word(static_cast<std::uint16_t>(rng.below(2)));
    w.word(static_cast<std::uint16_t>(rng.below(5)));
    w.word(static_cast<std::uint16_t>(rng.below(3)));
}

// The names declared so far, by kind, for references to pick from.
struct Declared {
    // material_body reads these lists and materials_scene appends to them between declarations.
    std::vector<std::string> pigments, normals, finishes, halos, textures;
};

// The list must not be empty, as below(0) would divide by zero. The reference points into the
// vector and holds only until a name is next added to it.
const std::string& any_of(Random& rng, const std::vector<std::string>& names) {
    return names[rng.below(static_cast<std::uint32_t>(names.size()))];
}

// A named reference, with a matrix child now and then.
void reference(Writer& w, Random& rng, std::uint16_t identifier, const std::vector<std::string>& names) {
    w.begin(identifier);
    w.text(any_of(rng, names));
    // About one reference in four gains a 102-byte matrix chunk, a 6-byte header and twelve reals,
    // so references differ in length and have to be stepped over by their stored length.
    if (rng.below(4) == 0) matrix_chunk(w, rng);
    w.end();
}

// The body of a simple texture: its pigment, normal, finish and halo by name.
void simple_texture_refs(Writer& w, Random& rng, const Declared& declared) {
    reference(w, rng, id::pigment_ref, declared.pigments);
    reference(w, rng, id::normal_ref, declared.normals);
    // The finish is named by a plain text chunk and gets no matrix child, unlike the other three.
    // The halo is left out about half the time.
    w.text_chunk(id::finish_ref, any_of(rng, declared.finishes));
    if (rng.below(2) == 0) reference(w, rng, id::halo_ref, declared.halos);
}

// The 27 declarations of the materials scene's cycle: every declaration
// kind, and every variant of the pigments and normals that have some. The
// first five declare what the others refer to.
enum class Material {
    // The order matters: materials_scene takes the entries in turn from zero, and simple_texture
    // needs a pigment, a normal, a finish and a halo to name. Moving a user ahead of what it names
    // would make any_of pick from an empty list.
    simple_pigment,
    simple_normal,
    finish,
    halo,
    simple_texture,
    checker_pigment_colours,
    checker_pigment_refs,
    brick_pigment_colours,
    brick_pigment_refs,
    hexagon_pigment_colours,
    hexagon_pigment_refs,
    bitmap_pigment,
    pattern_pigment_colours,
    pattern_pigment_refs,
    pattern_pigment_plain,
    checker_normal,
    brick_normal,
    hexagon_normal,
    bitmap_normal,
    pattern_normal_refs,
    pattern_normal_slopes,
    layered_texture,
    material_map_texture,
    checker_texture,
    brick_texture,
    hexagon_texture,
    pattern_texture,
    // The length of the cycle, not a declaration, so it has to stay last.
    count
};

// Several entries may share one identifier: the colours and refs variants differ only in the Word
// that material_body writes first.
constexpr std::uint16_t declaration_kind(Material m) {
    switch (m) {
    case Material::simple_pigment: return id::simple_pigment;
    case Material::simple_normal: return id::simple_normal;
    case Material::finish: return id::finish;
    case Material::halo: return id::halo;
    case Material::simple_texture: return id::simple_texture;
    case Material::checker_pigment_colours:
    case Material::checker_pigment_refs: return id::checker_pigment;
    case Material::brick_pigment_colours:
    case Material::brick_pigment_refs: return id::brick_pigment;
    case Material::hexagon_pigment_colours:
    case Material::hexagon_pigment_refs: return id::hexagon_pigment;
    case Material::bitmap_pigment: return id::bitmap_pigment;
    case Material::pattern_pigment_colours:
    case Material::pattern_pigment_refs:
    case Material::pattern_pigment_plain: return id::pattern_pigment;
    case Material::checker_normal: return id::checker_normal;
    case Material::brick_normal: return id::brick_normal;
    case Material::hexagon_normal: return id::hexagon_normal;
    case Material::bitmap_normal: return id::bitmap_normal;
    case Material::pattern_normal_refs:
    case Material::pattern_normal_slopes: return id::pattern_normal;
    case Material::layered_texture: return id::layered_texture;
    case Material::material_map_texture: return id::material_map_texture;
    case Material::checker_texture: return id::checker_texture;
    case Material::brick_texture: return id::brick_texture;
    case Material::hexagon_texture: return id::hexagon_texture;
    case Material::pattern_texture: return id::pattern_texture;
    case Material::count: break;
    }
    return 0;
}

// The body of one declaration, after its name. `number` counts the
// declarations; the checker, brick and hexagon normals alternate between
// their two layouts from one cycle to the next.
void material_body(Writer& w, Random& rng, Material m, std::uint32_t number, const Declared& d) {
    // Number 15, the first checker normal, lies in cycle 0 and writes a 0 with no references;
    // number 42, the next one, lies in cycle 1 and writes a 1 followed by two.
    const bool odd_cycle = (number / static_cast<std::uint32_t>(Material::count)) % 2 == 1;
    const std::uint16_t references_follow = odd_cycle ? 1 : 0;
    switch (m) {
    case Material::simple_pigment: random_colour(w, rng); break;
    case Material::simple_normal:
        w.real(rng.uniform(0, 1));
        pattern(w, rng);
        break;
    case Material::finish:
        // Fixed layout of 224 bytes after the name, with no flag or count in it, so a value added
        // or dropped shifts the meaning of those after it.
        random_colour(w, rng);                                  // ambient
        w.real(rng.uniform(0, 2));                              // brilliance
        w.real(rng.uniform(0, 1));                              // diffuse
        random_colour(w, rng);                                  // reflection
        w.real(0);                                              // refraction
        w.real(rng.uniform(1, 2.4));                            // ior
        for (int i = 0; i < 7; ++i) w.real(rng.uniform(0, 1));  // phong to crand
        w.real(rng.uniform(0, 1));                              // iridescence
        w.real(rng.uniform(0, 1));                              // thickness
        w.vector(direction(rng));                               // turbulence
        w.real(size(rng));                                      // fade distance
        w.real(2);                                              // fade power
        break;
    case Material::halo: {
        w.word(rng.pick(kw::halo_types));
        w.word(rng.below(3) == 0 ? id::no_halo : rng.pick(kw::halo_densities));
        w.word(rng.pick(kw::halo_mappings));
        w.real(static_cast<double>(10 + rng.below(40)));   // samples
        w.word(static_cast<std::uint16_t>(rng.below(4)));  // aa level
        w.real(rng.uniform(0, 1));
        w.real(rng.uniform(0, 1));
        w.word(static_cast<std::uint16_t>(1 + rng.below(4)));  // dust type
        w.real(1);
        w.real(rng.uniform(0, 3));
        w.real(rng.uniform(0, 1));
        // One to three entries, with the count written ahead so that the end of the list can be
        // found.
        const std::uint16_t entries = static_cast<std::uint16_t>(1 + rng.below(3));
        w.word(entries);
        for (std::uint16_t e = 0; e < entries; ++e) {
            // The cast comes before the division, which would otherwise be done in integers and
            // give zero. Three entries lie at 0, 1/3 and 2/3; the position never reaches 1.
            w.real(static_cast<double>(e) / entries);
            random_colour(w, rng);
        }
        const std::uint16_t turbulence = static_cast<std::uint16_t>(rng.below(2));
        w.word(turbulence);
        // These 42 bytes are there only when the flag is set, so the two reals after them move
        // accordingly.
        if (turbulence != 0) {
            w.vector(direction(rng));
            w.word(6);
            w.real(0.5);
            w.real(2);
        }
        w.real(rng.uniform(0.5, 4));
        w.real(rng.uniform(0, 1));
        break;
    }
    case Material::simple_texture: simple_texture_refs(w, rng, d); break;
    case Material::checker_pigment_colours:
        // The leading Word selects the layout: 0 for colours written in place, 1 for references as
        // child chunks. The brick, hexagon and pattern pigments open the same way.
        w.word(0);
        random_colour(w, rng);
        random_colour(w, rng);
        break;
    case Material::checker_pigment_refs:
        w.word(1);
        for (int i = 0; i < 2; ++i) reference(w, rng, id::pigment_ref, d.pigments);
        break;
    case Material::brick_pigment_colours:
        w.word(0);
        w.vector({0.25, 0.0625, 0.125});
        w.real(0.01);
        random_colour(w, rng);
        random_colour(w, rng);
        break;
    case Material::brick_pigment_refs:
        w.word(1);
        w.vector({0.25, 0.0625, 0.125});
        w.real(0.01);
        for (int i = 0; i < 2; ++i) reference(w, rng, id::pigment_ref, d.pigments);
        break;
    case Material::hexagon_pigment_colours:
        w.word(0);
        for (int i = 0; i < 3; ++i) random_colour(w, rng);
        break;
    case Material::hexagon_pigment_refs:
        w.word(1);
        for (int i = 0; i < 3; ++i) reference(w, rng, id::pigment_ref, d.pigments);
        break;
    case Material::bitmap_pigment:
        w.word(0);
        image_map(w, rng, number);
        break;
    case Material::pattern_pigment_colours:
        w.word(0);
        pattern(w, rng);
        w.word(3);
        for (int e = 0; e < 3; ++e) {
            // Gives the map positions 0, 0.5 and 1, in rising order.
            w.real(e * 0.5);
            random_colour(w, rng);
        }
        break;
    case Material::pattern_pigment_refs:
        w.word(1);
        pattern(w, rng);
        w.word(2);
        for (int e = 0; e < 2; ++e) {
            // In this layout the position is a chunk of its own ahead of each reference, at 0 and
            // 1, whereas the colour map above writes bare reals.
            w.real_chunk(id::map_value, e);
            reference(w, rng, id::pigment_ref, d.pigments);
        }
        break;
    case Material::pattern_pigment_plain:
        // The third layout: the Word is 3 and the pattern stands alone, with no count or map
        // entries after it.
        w.word(3);
        pattern(w, rng);
        break;
    case Material::checker_normal:
        w.real(rng.uniform(0, 1));
        w.word(references_follow);
        if (references_follow) {
            for (int i = 0; i < 2; ++i) reference(w, rng, id::normal_ref, d.normals);
        }
        break;
    case Material::brick_normal:
        w.word(references_follow);
        w.vector({0.25, 0.0625, 0.125});
        w.real(0.02);
        if (references_follow) {
            for (int i = 0; i < 2; ++i) reference(w, rng, id::normal_ref, d.normals);
        }
        break;
    case Material::hexagon_normal:
        w.real(rng.uniform(0, 1));
        w.word(references_follow);
        if (references_follow) {
            for (int i = 0; i < 3; ++i) reference(w, rng, id::normal_ref, d.normals);
        }
        break;
    case Material::bitmap_normal:
        w.real(rng.uniform(0, 1));
        image_map(w, rng, number);
        break;
    case Material::pattern_normal_refs:
        w.real(rng.uniform(0, 1));
        pattern(w, rng);
        // The first Word selects the map's layout, 1 for references and 2 for slopes, and the
        // second is the number of entries.
        w.word(1);
        w.word(2);
        for (int e = 0; e < 2; ++e) {
            w.real_chunk(id::map_value, e);
            reference(w, rng, id::normal_ref, d.normals);
        }
        break;
    case Material::pattern_normal_slopes:
        w.real(rng.uniform(0, 1));
        pattern(w, rng);
        w.word(2);
        w.word(3);
        for (int e = 0; e < 3; ++e) {
            w.real(e * 0.5);
            w.uv(rng.uniform(0, 1), rng.uniform(-1, 1));
        }
        break;
    case Material::layered_texture:
        for (int layer = 0; layer < 2; ++layer) {
            w.begin(id::simple_texture);
            // These inner names repeat in each layered texture and are not added to Declared, so
            // nothing refers to them.
            w.text(numbered("Layer", static_cast<std::uint32_t>(layer)));
            simple_texture_refs(w, rng, d);
            w.end();
        }
        break;
    case Material::material_map_texture:
        image_map(w, rng, number);
        for (int i = 0; i < 2; ++i) reference(w, rng, id::texture_ref, d.textures);
        break;
    case Material::checker_texture:
        for (int i = 0; i < 2; ++i) reference(w, rng, id::texture_ref, d.textures);
        break;
    case Material::brick_texture:
        // Here the brick size and mortar are child chunks, while the brick pigment and brick
        // normal write the same values straight into their bodies.
        w.begin(kw::brick_size);
        w.vector({0.25, 0.0625, 0.125});
        w.end();
        w.real_chunk(kw::mortar, 0.01);
        for (int i = 0; i < 2; ++i) reference(w, rng, id::texture_ref, d.textures);
        break;
    case Material::hexagon_texture:
        for (int i = 0; i < 3; ++i) reference(w, rng, id::texture_ref, d.textures);
        break;
    case Material::pattern_texture:
        pattern(w, rng);
        w.word(3);
        for (int e = 0; e < 3; ++e) {
            w.real(e * 0.5);
            // The textures are named by bare text beside their positions, not by reference chunks,
            // so they can't carry a matrix.
            w.text(any_of(rng, d.textures));
        }
        break;
    case Material::count: break;
    }
    // Pattern modifiers wherever the kind takes them.
    switch (m) {
    // The kinds listed end without modifiers. An entry added to the enum falls to the default and
    // gets them unless it is listed here. They go into the declaration's own chunk, which the
    // caller closes afterwards.
    case Material::simple_pigment:
    case Material::finish:
    case Material::halo:
    case Material::simple_texture:
    case Material::layered_texture:
    case Material::material_map_texture:
    case Material::count: break;
    default: pattern_modifiers(w, rng, number);
    }
}

std::vector<std::string>& names_of(Declared& d, Material m) {
    // Clearing the low four bits folds the variants into their family: 0x4014, the brick texture,
    // becomes 0x4010. What matches none of the four cases is filed under the halos.
    switch (declaration_kind(m) & 0xFFF0) {
    case 0x4010: return d.textures;
    case 0x4020: return d.pigments;
    case 0x4030: return d.normals;
    case 0x4040: return d.finishes;
    default: return d.halos;
    }
}

}  // namespace

Scene mesh_scene(std::uint32_t triangles) {
    Writer w;
    Random rng(0x5EED0001);
    std::uint64_t statements = 0;
    whole_file(w, "Benchmark: a mesh", [&] {
        basic_materials(w, rng);
        w.begin(id::object_section);
        w.begin(kw::mesh);
        w.text("Statue");
        w.begin(id::mesh_data);
        w.word(0);
        for (std::uint32_t i = 0; i < triangles; ++i) {
            // Odd triangles are smooth and have a direction after each corner. A plain one takes 6
            // + 2 + 72 = 80 bytes and a smooth one 152, so a pair takes 232.
            const bool smooth = i % 2 == 1;
            w.begin(smooth ? kw::smooth_triangle : kw::triangle);
            w.text("");
            for (int corner = 0; corner < 3; ++corner) {
                w.vector(point(rng));
                if (smooth) w.vector(direction(rng));
            }
            w.end();
        }
        w.end();
        // One set of modifiers for the whole mesh, in a chunk beside the mesh data; the triangles
        // have none of their own.
        w.begin(id::mesh_mod);
        object_modifiers(w, rng);
        w.end();
        w.end();
        w.end();
        // The mesh and its triangles. The lambda holds the variable by reference, so the value is
        // ready once whole_file returns.
        statements = 1 + triangles;
    });
    return w.finish(statements);
}

Scene solids_scene(std::uint32_t count) {
    Writer w;
    Random rng(0x5EED0002);
    whole_file(w, "Benchmark: simple solids", [&] {
        basic_materials(w, rng);
        w.begin(id::object_section);
        // The kinds take turns and the index numbers the names: solid 12 is the second box,
        // Box_00012.
        for (std::uint32_t i = 0; i < count; ++i) simple_solid(w, rng, solid_kinds[i % std::size(solid_kinds)], i);
        w.end();
    });
    return w.finish(count);
}

Scene materials_scene(std::uint32_t count) {
    Writer w;
    Random rng(0x5EED0003);
    whole_file(w, "Benchmark: materials", [&] {
        w.begin(id::material_section);
        Declared declared;
        for (std::uint32_t i = 0; i < count; ++i) {
            // A count below 27 stops partway through the first cycle; 27 or more covers each entry
            // at least once.
            const auto m = static_cast<Material>(i % static_cast<std::uint32_t>(Material::count));
            const std::string name = numbered("Material", i);
            w.begin(declaration_kind(m));
            w.text(name);
            material_body(w, rng, m, i, declared);
            w.end();
            // Added only after the chunk is closed, so a declaration can't refer to itself. It
            // also keeps the lists unchanged while material_body holds references into them.
            names_of(declared, m).push_back(name);
        }
        w.end();
    });
    return w.finish(count);
}

Scene csg_scene(std::uint32_t depth, std::uint32_t leaves) {
    constexpr std::uint16_t csg_kinds[] = {kw::union_, kw::intersection, kw::difference, kw::merge};
    Writer w;
    Random rng(0x5EED0004);
    whole_file(w, "Benchmark: a deep CSG tree", [&] {
        basic_materials(w, rng);
        w.begin(id::object_section);
        // Runs on across the levels, so that the kinds and the numbers in the names continue from
        // one group to the next.
        std::uint32_t leaf = 0;
        // Each level: the CSG object, its group with this level's leaves and
        // the next level, then, once the levels below are closed, its modifiers.
        for (std::uint32_t level = 0; level < depth; ++level) {
            w.begin(csg_kinds[level % std::size(csg_kinds)]);
            w.text(numbered("Level", level));
            w.begin(id::group);
            // Spreads the leaves evenly and gives the remainder to the outermost levels: 10 leaves
            // over 4 levels make 3, 3, 2 and 2. A depth of zero never gets here, so it does not
            // divide by zero.
            const std::uint32_t here = leaves / depth + (level < leaves % depth ? 1 : 0);
            for (std::uint32_t i = 0; i < here; ++i, ++leaf) {
                simple_solid(w, rng, solid_kinds[leaf % std::size(solid_kinds)], leaf);
            }
        }
        // Counts down without taking the unsigned level below zero in the body: depth 3 runs for
        // 2, 1 and 0. The levels close from the innermost outwards, as the writer's stack demands.
        for (std::uint32_t level = depth; level-- > 0;) {
            w.end();  // the group
            // The modifiers follow the group inside the same CSG object, so the group has to be
            // closed before they are written.
            w.begin(id::group_mod);
            object_modifiers(w, rng);
            w.end();
            w.end();  // the CSG object
        }
        w.end();
    });
    return w.finish(std::uint64_t{depth} + leaves);
}

Scene blobs_scene(std::uint32_t count) {
    Writer w;
    Random rng(0x5EED0005);
    std::uint64_t statements = 0;
    whole_file(w, "Benchmark: blobs", [&] {
        basic_materials(w, rng);
        w.begin(id::object_section);
        for (std::uint32_t i = 0; i < count; ++i) {
            w.begin(kw::blob);
            w.text(numbered("Blob", i));
            w.real(rng.uniform(0.3, 0.7));
            w.word(0);
            w.begin(id::blob_component);
            // A few components about one place, one in four a cylinder and
            // one in six taking away.
            const Vec centre = point(rng);
            const double scale = rng.uniform(0.5, 3);
            // Two to six components.
            const std::uint32_t components = 2 + static_cast<std::uint32_t>(rng.below(5));
            // Draws a point in a cube around the centre that reaches one scale each way. The radii
            // below are 0.6 to 1.4 times the same scale, so the components tend to overlap
            // whatever the size of the blob.
            const auto near = [&] {
                return Vec{centre.x + scale * rng.uniform(-1, 1), centre.y + scale * rng.uniform(-1, 1),
                           centre.z + scale * rng.uniform(-1, 1)};
            };
            for (std::uint32_t c = 0; c < components; ++c) {
                const bool cylinder = rng.below(4) == 0;
                w.begin(cylinder ? id::blob_cylinder : id::blob_sphere);
                w.text("");
                w.vector(near());
                // The second end of the cylinder comes before the radius, making its chunk 72
                // bytes against 48 for a sphere.
                if (cylinder) w.vector(near());
                w.real(scale * rng.uniform(0.6, 1.4));
                w.real(rng.below(6) == 0 ? -1.0 : rng.uniform(0.8, 2));
                w.end();
            }
            w.end();
            w.begin(id::blob_mod);
            object_modifiers(w, rng);
            w.end();
            w.end();
            // The blob itself and its components, whose number differs from blob to blob, so the
            // total is gathered here and not worked out from count.
            statements += 1 + components;
        }
        w.end();
    });
    return w.finish(statements);
}

Scene polys_scene(std::uint32_t count) {
    Writer w;
    Random rng(0x5EED0006);
    whole_file(w, "Benchmark: polys", [&] {
        basic_materials(w, rng);
        w.begin(id::object_section);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Cubics, quartics and quintics: a torus of radii R and r,
            // (x²+y²+z²+R²-r²)² - 4R²(x²+z²), with a few terms of its order
            // and below added, in a box around it.
            const int order = 3 + static_cast<int>(i % 3);
            // q stands for R² - r², the constant inside the squared bracket. With R = 2 and r =
            // 0.5 it is 3.75.
            const double R = rng.uniform(1, 3), r = R * rng.uniform(0.15, 0.45), q = R * R - r * r;
            w.begin(kw::poly);
            w.text(numbered("Poly", i));
            w.word(static_cast<std::uint16_t>(order));
            // Visits each exponent triple with a sum up to the order, highest power of x first,
            // then y, then z. That makes 20 terms for order 3, 35 for order 4 and 56 for order 5;
            // the sequence fixes which coefficient belongs to which term.
            for (int a = order; a >= 0; --a)
                for (int b = order - a; b >= 0; --b)
                    for (int c = order - a - b; c >= 0; --c) {
                        const auto is = [&](int x, int y, int z) { return a == x && b == y && c == z; };
                        double v = 0;
                        if (order >= 4) {
                            if (is(4, 0, 0) || is(0, 4, 0) || is(0, 0, 4)) v = 1;
                            if (is(2, 2, 0) || is(2, 0, 2) || is(0, 2, 2)) v = 2;
                            // Squaring the bracket gives 2q for each square, and the subtracted
                            // part takes 4R² from x² and z² but not from y². With R = 2 and r =
                            // 0.5, x² and z² get 7.5 - 16 = -8.5, y² gets 7.5 and the constant is
                            // 14.0625.
                            if (is(2, 0, 0) || is(0, 0, 2)) v = 2 * q - 4 * R * R;
                            if (is(0, 2, 0)) v = 2 * q;
                            if (is(0, 0, 0)) v = q * q;
                        } else {  // a sphere of radius R with a twist: x²+y²+z²-R²
                            if (is(2, 0, 0) || is(0, 2, 0) || is(0, 0, 2)) v = 1;
                            if (is(0, 0, 0)) v = -R * R;
                        }
                        // Only terms of the full order are disturbed, about one in four, so at
                        // order 5 the torus terms stay exact. The draw is skipped for lower terms,
                        // and changing the condition would therefore shift the random values that
                        // follow.
                        if (a + b + c == order && rng.below(4) == 0) v += rng.uniform(-0.05, 0.05);
                        w.real(v);
                    }
            // The torus reaches R + r from its centre, and the half unit leaves room for the added
            // terms: R = 2 and r = 0.5 give a box from -3 to 3.
            const double reach = R + r + 0.5;
            w.begin(kw::bounded_by);
            w.begin(kw::box);
            w.text("");
            w.vector({-reach, -reach, -reach});
            w.vector({reach, reach, reach});
            w.end();
            w.end();
            object_modifiers(w, rng);
            w.end();
        }
        w.end();
    });
    // Each poly counts twice, once for itself and once for the box in its bounded_by chunk.
    return w.finish(2 * std::uint64_t{count});
}

std::uint64_t checksum(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325;
    // FNV-1a in 64 bits: the byte is mixed in before the multiplication, which wraps modulo 2^64.
    // The result depends on the order of the bytes, and an empty buffer gives the starting value.
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3;
    return hash;
}

}  // namespace zem_bench
