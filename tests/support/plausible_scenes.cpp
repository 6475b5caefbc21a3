/*
 * Builds random but repeatable POV-Ray modeller scenes as text, along with the small pictures that
 * such scenes name. A seeded generator feeds a scene builder, which writes each section into its
 * own text buffer, keeps the names declared so far so that later parts can refer to them, and then
 * joins the buffers in a varying order. The result depends on the order of the random draws, so
 * adding, removing or moving one draw changes whatever is drawn after it in that scene. Two
 * families of scenes come out, one free to use every object kind and one held to a fixed list of
 * kinds. The pictures are encoded byte by byte from one shared gradient, and the extension of the
 * requested name picks the format.
 */
#include "support/plausible_scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zem_test {

namespace {

// Keyword tokens under their scene language names, written out here so that
// the descriptions do not depend on the program's table.
constexpr const char* prelude = R"(# Keyword tokens used as chunk kinds or keyword Words
define ATMOSPHERE 22  define BACKGROUND 26  define FOG 101  define RAINBOW 206  define SKY_SPHERE 232
define CAMERA 46  define PERSPECTIVE 176  define ORTHOGRAPHIC 171  define FISHEYE 94
define ULTRA_WIDE_ANGLE 279  define OMNIMAX 167  define PANORAMIC 172  define CYLINDER 69
define TEST_CAMERA_1 254  define TEST_CAMERA_2 255  define TEST_CAMERA_3 256  define TEST_CAMERA_4 257
define AGATE 7  define AVERAGE 25  define BOZO 34  define BUMPS 42  define BUMPY1 43  define BUMPY2 44
define BUMPY3 45  define CRACKLE 64  define DENTS 74  define GRADIENT 109  define GRANITE 110
define LEOPARD 132  define MARBLE 144  define ONION 169  define PATTERN1 173  define PATTERN2 174
define PATTERN3 175  define QUILTED 201  define RADIAL 202  define RIPPLES 220  define SPIRAL1 242
define SPIRAL2 243  define SPOTTED 245  define WAVES 294  define WOOD 296  define WRINKLES 297
define FREQUENCY 105  define PHASE 178  define RAMP_WAVE 207  define SINE_WAVE 229
define SCALLOP_WAVE 225  define TRIANGLE_WAVE 273  define BRICK_SIZE 37  define MORTAR 157
define EMITTING 84  define GLOWING 108  define ATTENUATING 24  define DUST 81
define CONSTANT 58  define LINEAR 134  define CUBIC 67  define POLY_DENSITY 188
define SPHERICAL_MAPPING 240  define BOX_MAPPING 33  define CYLINDRICAL_MAPPING 70  define PLANAR_MAPPING 184
define GIF 106  define PGM 177  define PNG 186  define PPM 192  define SYS 251  define TGA 261
define TTF 274
define BICUBIC_PATCH 27  define BLOB 29  define BOX 32  define CONE 55  define DIFFERENCE 75
define DISC 78  define HEIGHT_FIELD 113  define INTERSECTION 123  define JULIA_FRACTAL 129
define LATHE 131  define LIGHT_SOURCE 133  define MERGE 151  define MESH 152  define PLANE 185
define POLY 188  define POLYGON 189  define PRISM 194  define QUADRIC 197  define SMOOTH_TRIANGLE 236
define SOR 237  define SPHERE 239  define SUPERELLIPSOID 250  define TEXT 258  define TORUS 267
define TRIANGLE 272  define UNION 280
define MATRIX 146  define BOUNDED_BY 31  define CLIPPED_BY 50  define LOOKS_LIKE 140
)";

// Object flag bits.
constexpr unsigned no_shadow = 0x0001, open_flag = 0x0002, inverse = 0x0004, smooth = 0x0008, sturm = 0x0040,
                   hierarchy = 0x0400, hollow = 0x0800;
// some_flags picks one of these seven at random, so a bit added here can turn up on any object
// that passes through it, whether or not it suits the kind.
constexpr std::array<unsigned, 7> every_flag = {no_shadow, open_flag, inverse, smooth, sturm, hierarchy, hollow};

// splitmix64 and distributions of its own: small, and the same numbers
// from every compiler and standard library, whose distributions differ.
//
// Where a line takes several drawn values (or names that count objects),
// each is drawn into a named local first, or into the elements of a braced
// list, which C++ evaluates in turn: as two operands of one `+` or two
// arguments of one call they would come in an order that C++ leaves open,
// and g++ and clang would make different scenes.
class Rng {
public:
    // The seed is the whole starting state, so equal seeds give equal sequences of draws.
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // The state advances by a fixed odd step and the result is a scrambled copy of it. Since the
    // scrambling never feeds back into the state, the sequence runs through all 2^64 states before
    // it repeats. Unsigned overflow wraps by definition and is part of the method.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The shift leaves 53 bits, as many as a double holds exactly, and the factor 2^-53 brings
    // them into the range from 0 up to but not including 1. That fraction is then stretched from
    // lo towards hi.
    double real(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Both ends are included: integer(5, 10) takes the remainder by 6, which is 0 to 5, and adds
    // 5. hi must not be below lo, since hi = lo - 1 would divide by zero.
    int integer(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    // real(0, 1) stays below 1, so chance(1.0) is true on each call and chance(0) is false. Either
    // way one number is drawn, so a certain outcome still moves the sequence on.
    bool chance(double p) { return real(0, 1) < p; }
    // The list must not be empty, because the remainder by its size would divide by zero. Callers
    // either fill the list first or test it. The reference points into the list, so callers that
    // pass a temporary list must copy the element within the same expression, as they do here.
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[next() % items.size()];
    }

private:
    // The only state of the generator. A copied Rng would replay the same draws as the one it was
    // copied from.
    std::uint64_t state_;
};

// Writes a number with at most four decimals and no needless zeros, so that the text stays short:
// 2.2 goes from 2.2000 to 2.2, and 10 goes from 10.0000 to 10. and then to 10. Anything smaller
// than half of 0.0001 comes out as 0.
std::string num(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    // The format leaves a point in the text, and that is what stops the loop: the zeros of 10.0000
    // go only as far as the point, so the zero of the 10 itself is kept.
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative value such as -0.00001 is printed as -0.0000 and cut down to -0, which is
    // turned into a plain 0 here. Cosines and sines of right angles lead to such values in matrix.
    return text == "-0" ? "0" : text;
}

// A plain aggregate, so that V3{r(..), r(..), r(..)} draws x, y and z in that order. A constructor
// called with parentheses would lose that guarantee.
struct V3 {
    double x, y, z;
};

std::string dvector(V3 v) { return "dvector " + num(v.x) + " " + num(v.y) + " " + num(v.z); }
std::string uv(double u, double v) { return "uv " + num(u) + " " + num(v); }
// Puts the text between quotes as it is, without escaping. The names and file names built here
// hold no quote or backslash, and a new one must not either.
std::string quoted(const std::string& text) { return "string \"" + text + "\""; }
// Takes a long, so the ints passed by callers widen without loss. Whole numbers go through here
// with the word keyword, while dbl writes the double keyword even when its value prints as a whole
// number.
std::string word(long value) { return "word " + std::to_string(value); }
std::string dbl(double value) { return "double " + num(value); }

// A rotation about y, a uniform scale and a translation, rows as the format
// stores them: the images of the three axes, then the translation.
std::string matrix(double degrees, double scale, V3 at) {
    // At 90 degrees with scale 2 the cosine term is nearly 0 and the sine term 2, so the rows are
    // 0 0 -2, then 0 2 0, then 2 0 0, followed by the translation. num hides the small remainder
    // that the shortened pi leaves.
    const double a = degrees * 3.14159265358979 / 180.0;
    const double c = std::cos(a) * scale, s = std::sin(a) * scale;
    return "matrix " + num(c) + " 0 " + num(-s) + "  0 " + num(scale) + " 0  " + num(s) + " 0 " + num(c) + "  " +
           num(at.x) + " " + num(at.y) + " " + num(at.z);
}

// Collects indented scene text. open and close must be called in pairs, because the indent is the
// only record of nesting, and nothing checks that each brace is closed.
class Out {
public:
    // The indent counts levels of four spaces. A buffer meant to be appended to another starts at
    // the level of the place it will go to, since append copies its text unchanged.
    explicit Out(int indent = 0) : indent_(indent) {}
    void line(const std::string& text) {
        text_.append(static_cast<std::size_t>(indent_) * 4, ' ').append(text).push_back('\n');
    }
    // The level rises after the opening line is written, and close lowers it before the closing
    // brace, so the two line up and the contents sit one level deeper.
    void open(const std::string& kind) {
        line("chunk " + kind + " {");
        ++indent_;
    }
    void close() {
        --indent_;
        line("}");
    }
    void chunk(const std::string& kind, const std::string& values) { line("chunk " + kind + " { " + values + " }"); }
    // Takes over the finished text as it is, with the indentation it was written with, and leaves
    // the level of this buffer alone. An empty buffer adds nothing, which is how optional parts
    // are left out.
    void append(const Out& other) { text_ += other.text_; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    int indent_;
};

// Declared names that need care in the scene language: words of it, and
// names that start with a digit.
const std::vector<std::string> awkward_names = {
    "sphere", "x",     "pi",   "red",  "version", "box", "rgb",      "clock", "texture", "t",    "u",
    "y",      "z",     "blue", "gray", "filter",  "ior", "colour",   "true",  "on",      "yes",  "no",
    "object", "union", "max",  "sin",  "now",     "log", "1st_Coat", "2Tone", "3D_Wood", "8ball"};

// The 26 pattern numbers agree with the keyword tokens defined in the prelude, so 7 is AGATE and
// 297 is WRINKLES. The position in the list matters too: write_materials derives the form of each
// pigment and normal from it, and rng_.pick chooses by it.
const std::vector<int> every_pattern = {7,   25,  34,  42,  43,  44,  45,  64,  74,  109, 110, 132, 144,
                                        169, 173, 174, 175, 201, 202, 220, 242, 243, 245, 294, 296, 297};
// AVERAGE is singled out because the writers below use it only with a map of other pigments or
// normals. Where there is no such map they put another pattern in its place.
constexpr int average_pattern = 25;

// One way to write a camera. The keyword must be one that the prelude defines, because
// write_camera puts it into the scene as a token and also compares it as text to choose the
// settings.
struct CameraKind {
    const char* keyword;
    int cylinder_type;  // for CYLINDER only
};
// There are 14 entries, with CYLINDER present once for each of its four types.
// write_camera_section takes the index modulo this size, so mix 14 uses the same kind as mix 0.
// The first entry must stay PERSPECTIVE, since meshed_scenes asks for index 0.
const std::vector<CameraKind> every_camera = {
    {"PERSPECTIVE", 0},   {"ORTHOGRAPHIC", 0},  {"FISHEYE", 0},       {"ULTRA_WIDE_ANGLE", 0}, {"OMNIMAX", 0},
    {"PANORAMIC", 0},     {"CYLINDER", 1},      {"CYLINDER", 2},      {"CYLINDER", 3},         {"CYLINDER", 4},
    {"TEST_CAMERA_1", 0}, {"TEST_CAMERA_2", 0}, {"TEST_CAMERA_3", 0}, {"TEST_CAMERA_4", 0}};

// write_objects walks these values as the integers from 0 to count - 1 and also draws them by
// number. They must therefore stay contiguous from 0, and moving one changes which object a given
// seed produces.
enum class ObjectKind {
    bicubic_patch,
    blob,
    box,
    cone,
    cylinder,
    difference,
    disc,
    height_field,
    intersection,
    julia_fractal,
    lathe,
    merge,
    mesh,
    plane,
    poly,
    polygon,
    prism,
    quadric,
    smooth_triangle,
    sor,
    sphere,
    superellipsoid,
    text,
    torus,
    triangle,
    union_,
    // Not a kind but the number of kinds, 26 at present. It has to stay last, so a new kind goes
    // above it and needs its own case in write_object.
    count
};

// Builds one scene. The setters come first and then a single call of make, because the lists of
// names, the used names and the counter are not cleared afterwards: a second scene from the same
// object would refer to names declared in the first.
class SceneMaker {
public:
    // With every_kind set, most choices about which parts to write are fixed and variant, 0 or 1,
    // tells the two such scenes apart. Without it those choices are drawn from the seed and
    // variant has no effect.
    SceneMaker(std::uint64_t seed, bool every_kind, int variant)
        : rng_(seed), every_kind_(every_kind), variant_(variant) {
        // There are 32 names, so the seed modulo 32 gives the start. Mix 1 has a seed that leaves
        // 15 and begins with filter, while the two full scenes leave 21 and 22 and begin with no
        // and object. The rotation draws nothing from rng_.
        awkward_ = awkward_names;
        // A different awkward name first in every scene.
        std::rotate(awkward_.begin(), awkward_.begin() + static_cast<long>(seed % awkward_.size()), awkward_.end());
    }

    // Writes the sections in one fixed order and only then decides where each goes in the file.
    // The writing order carries the dependencies: write_objects picks from the texture names that
    // write_materials has gathered, so it has to run later even when the objects stand first in
    // the text.
    PlausibleScene make(const std::string& name) {
        // Level 2, because each section sits inside POVRAYSECTION, which is itself inside
        // FILESECTION.
        Out global(2), environment(2), camera(2), materials(2), objects(2);
        // When every_kind_ is set, the test stops before the draw. Otherwise about one mix in
        // seven gets no global section, and its empty buffer adds nothing to the text.
        if (every_kind_ || rng_.chance(0.85)) write_global(global);
        write_environment(environment);
        write_camera_section(camera);
        write_materials(materials);
        write_objects(objects);

        // The sections in a modeller's order, or with the objects first, or
        // the camera last: the format leaves the order free.
        std::vector<const Out*> order = {&global, &environment, &camera, &materials, &objects};
        const bool objects_first = every_kind_ ? variant_ == 0 : rng_.chance(0.3);
        // Positions 3 and 4 are the materials and the objects. After the swap the objects refer to
        // textures that are declared further down.
        if (objects_first) std::swap(order[3], order[4]);
        // Turns camera, materials, objects into materials, objects, camera. The rotation starts at
        // position 2, so it works the same way after the swap above and leaves the first two
        // sections in place.
        if (!every_kind_ && rng_.chance(0.2)) std::rotate(order.begin() + 2, order.begin() + 3, order.end());

        std::string text = prelude;
        Out head;
        head.line("chunk FILESECTION {");
        head.line("    word 0x0100");
        head.line("    chunk POVRAYSECTION {");
        head.line("        word 0x0100");
        head.line("        " + quoted("Plausible scene " + name));
        text += head.text();
        // The buffers already carry their own indentation and line ends, so they are joined
        // without any separator. The two closing braces written after them belong to POVRAYSECTION
        // and FILESECTION, which were opened by hand in head.
        for (const Out* section : order) text += section->text();
        text += "    }\n";
        text += "    chunk MODELLERSECTION { word 0x0100 string \"Scene generator of the tests\" }\n";
        text += "}\n";

        PlausibleScene scene;
        scene.name = name;
        scene.description = std::move(text);
        // The set gives the file names sorted and without repeats, so a picture that two chunks
        // share is listed once.
        scene.images.assign(images_.begin(), images_.end());
        return scene;
    }

private:
    Rng rng_;
    bool every_kind_;
    int variant_;
    // The awkward names in the order of this scene. declared scans them from the front and skips
    // those already taken.
    std::vector<std::string> awkward_;
    // Holds the names handed out by declared, awkward and numbered ones alike, so that no two
    // declarations in a scene share a name. Object names are not entered here.
    std::set<std::string> used_;
    std::set<std::string> images_;
    // One counter shared by declared names, object names and picture names. It goes up before each
    // use, so the first number is 1, and it stays put when declared hands out an awkward name.
    int counter_ = 0;
    int camera_index_ = 0;
    bool meshed_only_ = false;
    // Number of the next fractal's function, before the modulo by 20. It moves on by 7 with each
    // fractal.
    int julia_function_ = 0;
    // Functions still to be used, the front one next. While the list has entries it takes
    // precedence over julia_function_.
    std::vector<int> julia_functions_;

    // Names that later chunks may refer to. Each writer adds its own name only after its body is
    // complete, so a chunk can refer to earlier ones but never to itself, and no cycle of
    // references can arise.
    std::vector<std::string> pigments_, normals_, finishes_, halos_, simple_textures_, textures_;
    // Kept apart from the lists above, so that the materials and objects never pick a pigment of
    // the sky or the normal of the camera.
    std::vector<std::string> sky_pigments_, camera_normals_;

    // ---- names and values

    std::string declared(const std::string& stem) {
        if (rng_.chance(every_kind_ ? 0.35 : 0.25)) {
            for (const std::string& candidate : awkward_) {
                if (used_.insert(candidate).second) return candidate;
            }
        }
        std::string name;
        do {
            name = stem + std::to_string(++counter_);
        } while (!used_.insert(name).second);
        return name;
    }

    // The shared counter keeps object names distinct, and the blank between stem and number keeps
    // them apart from the names that declared makes, which have none. After Crate 12, the next
    // numbered pigment is Paint13 or higher.
    std::string object_name(const std::string& stem) { return stem + " " + std::to_string(++counter_); }

    double r(double lo, double hi) { return rng_.real(lo, hi); }

    // Writes red, green, blue, filter and transmit, in that order, although the last two are drawn
    // first. An opaque colour draws three numbers and a see-through one five, so switching the
    // argument shifts all later draws.
    std::string colour(bool see_through = false) {
        const double filter = see_through ? r(0, 0.4) : 0;
        const double transmit = see_through ? r(0.2, 0.8) : 0;
        const double red = r(0.05, 1);
        const double green = r(0.05, 1);
        const double blue = r(0.05, 1);
        return "colour " + num(red) + " " + num(green) + " " + num(blue) + " " + num(filter) + " " + num(transmit);
    }

    // A place within the given distance of the origin in x and z, and up to 1.5 above the floor.
    // The braces fix the order of the three draws.
    V3 spot_on_floor(double spread = 4) { return {r(-spread, spread), r(0, 1.5), r(-spread, spread)}; }

    std::string some_matrix(V3 at) {
        const double degrees = r(-180, 180);
        const double scale = r(0.5, 1.5);
        return matrix(degrees, scale, at);
    }

    // An image file of the given type, with a name that the type reads; a
    // sys file is any kind that POV-Ray knows by its extension.
    std::string image_reference(const std::string& type, const std::string& stem) {
        std::string extension;
        if (type == "GIF") extension = ".gif";
        if (type == "PGM") extension = ".pgm";
        if (type == "PNG") extension = ".png";
        if (type == "PPM") extension = ".ppm";
        if (type == "TGA") extension = ".tga";
        // The choice is among extensions that tiny_image can make, so a SYS picture can be
        // supplied like the others.
        if (type == "SYS") extension = rng_.pick(std::vector<std::string>{".png", ".tga", ".gif"});
        const std::string file = stem + extension;
        images_.insert(file);
        return "word " + type + "  " + quoted(file);
    }

    // PGM is left out here, so pigments, normals and material maps do not use it. Of the objects,
    // the height field has a list of its own that includes it.
    std::string image_type() { return rng_.pick(std::vector<std::string>{"GIF", "PNG", "TGA", "PPM", "SYS"}); }

    // The once flag, the interpolation and the map type of a bitmap.
    std::string bitmap_settings() {
        const int once = rng_.integer(0, 1);
        const int interpolate = rng_.pick(std::vector<int>{0, 2, 4});
        const int map_type = rng_.integer(0, 2);
        return word(once) + "  " + word(interpolate) + "  " + word(map_type);
    }

    // ---- global settings

    void write_global(Out& out) {
        out.open("GLOBALSECTION");
        out.line(colour());
        if (rng_.chance(0.7)) {
            out.line("word 1  " + dbl(rng_.chance(0.5) ? 1.0 : 2.2));
        } else {
            out.line("word 0  double 1");
        }
        out.line(word(rng_.integer(5, 10)) + "  " + word(64) + "  " + dbl(0.003922));
        out.line(word(rng_.chance(0.5) ? 10 : 0));
        out.line(colour());
        out.line(word(rng_.chance(0.3) ? 1 : 0));
        // Radiosity: always written, so a small one.
        const double brightness = r(0.5, 1);
        const int count = rng_.integer(10, 35);
        out.line(dbl(brightness) + "  " + word(count));
        const double error_bound = r(0.5, 1.8);
        const double gray_threshold = r(0, 0.5);
        const double low_error_factor = r(0.5, 0.8);
        out.line("double 0 " + num(error_bound) + " " + num(gray_threshold) + " " + num(low_error_factor) + " 0.015");
        out.line(word(rng_.integer(1, 5)) + "  " + word(1));
        out.close();
    }

    // ---- environment

    void write_sky_pigment(Out& out) {
        const std::string name = declared("Sky");
        if (rng_.chance(0.4)) {
            out.line("chunk SIMPLEPIGMENT { " + quoted(name) + " colour 0.1 0.2 " + num(r(0.4, 0.9)) + " 0 0 }");
        } else {
            out.open("PATTERNPIGMENT");
            out.line(quoted(name));
            out.line("word 0  word " + rng_.pick(std::vector<std::string>{"SPOTTED", "BOZO", "GRANITE"}) + "  word 2");
            out.line("double 0    colour 0.3 0.5 " + num(r(0.7, 1)) + " 0 0");
            out.line("double 0.8  colour 1 1 1 0 0");
            if (rng_.chance(0.5)) {
                out.open("PATTERN_MOD");
                out.line("chunk CLASSIC_TURB_WARP { dvector 0.6 0.6 0.6  word 6  double 0.5 2 }");
                out.close();
            }
            out.close();
        }
        sky_pigments_.push_back(name);
    }

    void write_sky_sphere(Out& out, bool extras) {
        out.open("SKY_SPHERE");
        out.line(quoted(object_name("Sky dome")));
        if (extras) out.line("chunk MATRIX { " + matrix(r(0, 90), 1, {0, 0, 0}) + " }");
        // Each sky pigment is referred to once, in the order of declaration, about half of them
        // with a matrix that shrinks the pattern to between 0.2 and 0.5 of its size.
        for (const std::string& pigment : sky_pigments_) {
            if (rng_.chance(0.5)) {
                out.line("chunk PIGMENTREF { " + quoted(pigment) + " chunk MATRIX { " +
                         matrix(0, r(0.2, 0.5), {0, 0, 0}) + " } }");
            } else {
                out.line("chunk PIGMENTREF { " + quoted(pigment) + " }");
            }
        }
        if (extras) {
            // What only objects take: a texture, flags, bounds and a clip.
            if (!simple_textures_.empty() || rng_.chance(0.5)) {
                out.line("chunk TEXTUREREF { " +
                         quoted(simple_textures_.empty() ? "Sky_Paint" : simple_textures_.front()) + " }");
            }
            // The two bits are joined into one number, 0x0800 + 0x0001 = 2049, because a FLAGS
            // chunk holds a single word.
            out.line("chunk FLAGS { word " + std::to_string(hollow | no_shadow) + " }");
            out.line("chunk BOUNDED_BY { chunk SPHERE { string \"Sky bounds\" dvector 0 0 0  double 1000 } }");
            if (rng_.chance(0.6))
                out.line("chunk CLIPPED_BY { chunk PLANE { string \"Horizon\" dvector 0 -1 0  double 0 } }");
        }
        out.close();
    }

    // Fog type, distance and the other numbers are drawn into locals before they are written. The
    // turbulence begins with a switch: word 1 is followed by its vector and settings, while word 0
    // stands alone.
    void write_fog(Out& out) {
        out.open("FOG");
        out.line(quoted(object_name("Mist")));
        out.line("colour 0.8 0.8 0.85 " + num(r(0, 0.3)) + " 0");
        const double distance = r(8, 40);
        const int fog_type = rng_.integer(1, 2);
        out.line(dbl(distance) + "  " + word(fog_type));
        const double fog_alt = r(0.5, 3);
        const double fog_offset = r(0, 1);
        const double turb_depth = r(0.1, 0.5);
        out.line(dbl(fog_alt) + " " + num(fog_offset) + " " + num(turb_depth));
        if (rng_.chance(0.5)) {
            out.line("word 1  dvector 0.2 0.2 0.2  word 6  double 0.5 2");
        } else {
            out.line("word 0");
        }
        out.line("dvector 0 1 0");
        out.close();
    }

    void write_atmosphere(Out& out) {
        out.open("ATMOSPHERE");
        out.line(quoted(object_name("Haze")));
        // In about one scene in seven the scattering is exactly 0, an edge value that the range
        // from 0.1 to 0.5 would not reach. In that case the second number is not drawn.
        const double scattering = rng_.chance(0.15) ? 0 : r(0.1, 0.5);
        const int type = rng_.integer(1, 5);
        const double distance = r(10, 60);
        const int samples = rng_.integer(4, 12);
        out.line(word(type) + "  " + dbl(distance) + "  " + word(samples) + "  " + dbl(scattering));
        const int aa_level = rng_.integer(1, 3);
        const double aa_threshold = r(0.1, 0.3);
        const double jitter = r(0, 0.3);
        const double eccentricity = r(0, 0.5);
        out.line(word(aa_level) + "  double " + num(aa_threshold) + " " + num(jitter) + " " + num(eccentricity));
        out.line("colour 1 1 1 0 0");
        out.close();
    }

    // The colour map runs evenly from 0 to 1. The number of entries is at least 2, so the division
    // by entries - 1 is never by zero: three entries stand at 0, 0.5 and 1, four at 0, 0.3333,
    // 0.6667 and 1.
    void write_rainbow(Out& out) {
        out.open("RAINBOW");
        out.line(quoted(object_name("Bow")));
        const double angle = r(40, 42.5);
        const double width = r(0.5, 2);
        out.line("dvector 0.2 0 1  double " + num(angle) + " 1000 0.01 " + num(width));
        const double falloff_angle = r(10, 30);
        const double arc_angle = r(120, 180);
        out.line("dvector 0 1 0  double " + num(falloff_angle) + " " + num(arc_angle));
        const int entries = rng_.integer(2, 4);
        out.line(word(entries));
        for (int i = 0; i < entries; ++i) {
            const double red = r(0, 1);
            const double green = r(0, 1);
            const double blue = r(0, 1);
            const double transmit = r(0.3, 0.9);
            out.line("double " + num(static_cast<double>(i) / (entries - 1)) + "  colour " + num(red) + " " +
                     num(green) + " " + num(blue) + " 0 " + num(transmit));
        }
        out.close();
    }

    // The sky pigments are written into a buffer of their own first, so their names are known when
    // the sky sphere is written. Only then is it decided whether the buffer goes before or after
    // the sphere.
    void write_environment(Out& out) {
        out.open("ENVIRONMENTSECTION");
        const bool sky = every_kind_ || rng_.chance(0.6);
        Out pigments(out_indent_inside_section);
        if (sky) {
            const int count = every_kind_ ? 2 : rng_.integer(1, 2);
            for (int i = 0; i < count; ++i) write_sky_pigment(pigments);
        }
        // The sky's pigments before the sky sphere, as a modeller writes
        // them, or after it: the format does not mind.
        const bool pigments_after = every_kind_ ? variant_ == 1 : rng_.chance(0.25);
        if (!pigments_after) out.append(pigments);
        if (every_kind_ || rng_.chance(0.6)) {
            out.line("chunk BACKGROUND { " + quoted(object_name("Backdrop")) + " colour 0.4 0.6 0.9 0 0 }");
        }
        // Without a sky there are no sky pigments either, so a sky sphere is never written with an
        // empty list. In the full scenes variant 0 gets the additional chunks and variant 1 the
        // pigments after the sphere.
        if (sky) write_sky_sphere(out, every_kind_ ? variant_ == 0 : rng_.chance(0.4));
        if (pigments_after) out.append(pigments);
        if (every_kind_ || rng_.chance(0.35)) write_fog(out);
        if (every_kind_ || rng_.chance(0.3)) write_atmosphere(out);
        if (every_kind_ || rng_.chance(0.25)) write_rainbow(out);
        out.close();
    }
    // One level below the section buffers, which start at 2 and have opened their section chunk.
    // It must change with that starting level, or the appended text would be indented wrongly.
    static constexpr int out_indent_inside_section = 3;

    // ---- camera

    void write_camera_normal(Out& out) {
        const std::string name = declared("Heat");
        const double depth = r(0.02, 0.1);
        const std::string pattern = rng_.pick(std::vector<std::string>{"RIPPLES", "WAVES", "BUMPS", "BUMPY2"});
        out.line("chunk SIMPLENORMAL { " + quoted(name) + " double " + num(depth) + "  word " + pattern + " }");
        camera_normals_.push_back(name);
    }

    // Writes a camera of the given kind, looking from in front and above at a point over the
    // origin. It reads camera_normals_, so the normal has to be generated earlier, whatever its
    // place in the text.
    void write_camera(Out& out, const CameraKind& kind) {
        const std::string type = kind.keyword;
        out.open("CAMERA");
        out.line(quoted(object_name("View")));
        // CYLINDER is the one kind that has a second word, its type from 1 to 4.
        out.line(type == "CYLINDER" ? "word CYLINDER  " + word(kind.cylinder_type) : "word " + type);
        const V3 at{0, r(0.5, 1.5), 0};
        const V3 from{r(-3, 3), r(2, 5), r(-12, -8)};
        out.line(dvector(from) + "  " + dvector(at) + "  dvector 0 1 0");
        // Stays at -1 for the kinds that get no angle below, such as ORTHOGRAPHIC and PANORAMIC,
        // and for three in ten perspective cameras.
        double angle = -1;
        bool blur = false;
        if (type == "ORTHOGRAPHIC") {
            // The up and right vectors, 9 by 12, give the size of the orthographic view in scene
            // units. The other kinds use 1 by 1.3333, the same 4 to 3 proportion.
            out.line("dvector 0 9 0  dvector 0 0 1  dvector 12 0 0");
        } else {
            out.line("dvector 0 1 0  dvector 0 0 1  dvector 1.3333 0 0");
            if (type == "PERSPECTIVE") {
                angle = rng_.chance(0.7) ? r(40, 70) : -1;
                blur = every_kind_ ? variant_ == 0 : rng_.chance(0.3);
                // Blur is switched off after the draw rather than instead of it, so the draw takes
                // place for meshed scenes as well. The aperture and sample count below are drawn
                // only if blur is still on.
                if (meshed_only_) blur = false;
            }
            if (type == "FISHEYE") angle = 180;
            if (type == "ULTRA_WIDE_ANGLE") angle = r(120, 170);
            if (type == "CYLINDER") angle = r(60, 120);
        }
        if (blur) {
            const double aperture = r(0.1, 0.3);
            const int blur_samples = rng_.integer(3, 5);
            out.line("double 0.9 0.008 " + num(aperture) + "  word " + std::to_string(blur_samples));
        } else {
            out.line("double 0.9 0.008 0  word 0");
        }
        out.line(dbl(angle));
        // With blur the focus lies on the point looked at. The flag here and the aperture line
        // above depend on the same variable, so they always agree.
        out.line(blur ? "double 1  " + dvector(at) : "double 0  dvector 0 0 0");
        // In the full scenes the chance is 1.0, so a normal that exists is used. The draw is still
        // made, and the meshed-only test comes after it.
        const bool with_normal = !camera_normals_.empty() && rng_.chance(every_kind_ ? 1.0 : 0.7);
        if (with_normal && !meshed_only_) {
            out.line("chunk NORMALREF { " + quoted(rng_.pick(camera_normals_)) + " chunk MATRIX { " +
                     matrix(0, 0.5, {0, 0, 0}) + " } }");
        }
        out.close();
    }

    // Generates the normal before the camera, since write_camera looks for its name, and chooses
    // only the place of its text. Meshed scenes may still declare a normal here, but their camera
    // does not refer to it.
    void write_camera_section(Out& out) {
        out.open("CAMERASECTION");
        // The index wraps around the list of 14 kinds, so set_camera takes any number that is not
        // negative.
        const CameraKind kind = every_camera[static_cast<std::size_t>(camera_index_) % every_camera.size()];
        const bool with_normal = every_kind_ || rng_.chance(0.35);
        const bool normal_after = every_kind_ ? variant_ == 1 : rng_.chance(0.25);
        Out normal(out_indent_inside_section);
        if (with_normal) write_camera_normal(normal);
        if (!normal_after) out.append(normal);
        write_camera(out, kind);
        if (normal_after) out.append(normal);
        out.close();
    }

public:
    // To be called before make, as with the other setters. Without it the camera is the first
    // kind, PERSPECTIVE.
    void set_camera(int index) { camera_index_ = index; }
    // Only objects of the kinds made into meshes, seen as a mesh is: no
    // focal blur and no camera normal, no light that looks like an object.
    void set_meshed_only() { meshed_only_ = true; }
    void set_julia_function(int index) { julia_function_ = index; }
    // The functions of the next fractals, in turn (numbered as above).
    void set_julia_functions(std::vector<int> functions) { julia_functions_ = std::move(functions); }

private:
    // ---- patterns and their modifiers

    // The pattern keyword and its own values.
    std::string pattern(int id) {
        std::string text = "word " + std::to_string(id);
        if (id == 7) text += "  " + dbl(r(0.5, 1));
        if (id == 109)
            text += "  " + rng_.pick(std::vector<std::string>{"dvector 0 1 0", "dvector 1 0 0", "dvector 0 0 1"});
        if (id == 201) {
            const double control0 = r(0, 1);
            const double control1 = r(0, 1);
            text += "  double " + num(control0) + " " + num(control1);
        }
        if (id == 242 || id == 243) text += "  " + dbl(rng_.integer(2, 6));
        return text;
    }

    // Draws again while the result is AVERAGE and the caller cannot use it. The loop ends because
    // the list holds other patterns, but the number of draws varies with the outcome.
    int any_pattern(bool average_too) {
        int id;
        do {
            id = rng_.pick(every_pattern);
        } while (id == average_pattern && !average_too);
        return id;
    }

    // Writes one to three modifiers, and the same kind can come up more than once. Frequency,
    // phase and wave type are cases 3 to 5, so waves_too simply widens the range drawn. Callers
    // pass false for the checker, brick, hexagon and bitmap forms.
    void pattern_modifiers(Out& out, bool waves_too) {
        out.open("PATTERN_MOD");
        const int items = rng_.integer(1, 3);
        for (int i = 0; i < items; ++i) {
            switch (rng_.integer(0, waves_too ? 5 : 2)) {
            case 0: {
                const V3 turbulence{r(0.1, 0.8), r(0.1, 0.8), r(0.1, 0.8)};
                const int octaves = rng_.integer(3, 6);
                out.line("chunk CLASSIC_TURB_WARP { " + dvector(turbulence) + "  word " + std::to_string(octaves) +
                         "  double 0.5 2 }");
                break;
            }
            case 1: {
                // A repeat warp repeats along one axis.
                const int axis = rng_.integer(0, 2);
                V3 repeat{0, 0, 0};
                (axis == 0 ? repeat.x : axis == 1 ? repeat.y : repeat.z) = r(1, 3);
                // The repeat vector is zero except along the drawn axis. The last vector flips
                // every other copy along x, and only when x is the repeated axis, so with y or z
                // it is all zeros.
                out.line("chunk REPEAT_WARP { " + dvector(repeat) + "  dvector 0 0.5 0  dvector " +
                         (axis == 0 ? "1 0 0" : "0 0 0") + " }");
                break;
            }
            case 2: {
                const double radius = r(0.5, 2);
                const double strength = r(0.5, 2);
                const double falloff = r(1, 2);
                const int inverted = rng_.integer(0, 1);
                // The last two parts are optional vectors, each led by its own switch: word 1 with
                // a vector or word 0 without. Both switches are written in either case, because
                // the chunk has no other way to show what follows.
                std::string warp = "chunk BLACK_HOLE_WARP { dvector 0 0 0  double " + num(radius) + " " +
                                   num(strength) + " " + num(falloff) + "  " + word(inverted) + "  word 0";
                warp += rng_.chance(0.5) ? "  word 1  dvector 2 2 2" : "  word 0";
                warp += rng_.chance(0.5) ? "  word 1  dvector 0.1 0.1 0.1" : "  word 0";
                out.line(warp + " }");
                break;
            }
            case 3: out.line("chunk FREQUENCY { " + dbl(rng_.integer(1, 4)) + " }"); break;
            case 4: out.line("chunk PHASE { " + dbl(r(0, 1)) + " }"); break;
            default:
                out.line(
                    "chunk WAVE_TYPE { word " +
                    rng_.pick(std::vector<std::string>{"RAMP_WAVE", "SINE_WAVE", "SCALLOP_WAVE", "TRIANGLE_WAVE"}) +
                    " }");
            }
        }
        out.close();
    }

    // ---- pigments

    std::string pigment_reference() {
        const std::string name = rng_.pick(pigments_);
        if (rng_.chance(0.3))
            return "chunk PIGMENTREF { " + quoted(name) + " chunk MATRIX { " + matrix(0, r(0.3, 2), {0, 0, 0}) + " } }";
        return "chunk PIGMENTREF { " + quoted(name) + " }";
    }

    // kind: 0 simple, 1 checker, 2 brick, 3 hexagon, 4 bitmap, 5 pattern;
    // variant as the format numbers it.
    void write_pigment(Out& out, int kind, int variant, int pattern_id) {
        const std::string name = declared(kind == 0 ? "Paint" : kind == 4 ? "Photo" : "Motif");
        // Three earlier names are required even for the checker and brick forms, which take two
        // references. The same name can still be picked twice.
        const bool references = variant == 1 && pigments_.size() >= 3;
        switch (kind) {
        case 0: out.line("chunk SIMPLEPIGMENT { " + quoted(name) + " " + colour(rng_.chance(0.15)) + " }"); break;
        case 1:
            out.open("CHECKERPIGMENT");
            out.line(quoted(name));
            if (references) {
                const std::string first = pigment_reference();
                const std::string second = pigment_reference();
                out.line("word 1  " + first + "  " + second);
            } else {
                const std::string first = colour();
                const std::string second = colour();
                out.line("word 0  " + first + "  " + second);
            }
            if (rng_.chance(0.4)) pattern_modifiers(out, false);
            out.close();
            break;
        case 2: {
            out.open("BRICKPIGMENT");
            out.line(quoted(name));
            const double brick_length = r(0.5, 1);
            const double mortar = r(0.03, 0.1);
            out.line(std::string(references ? "word 1" : "word 0") + "  dvector " + num(brick_length) + " 0.5 0.5  " +
                     dbl(mortar));
            const std::string first = references ? pigment_reference() : colour();
            const std::string second = references ? pigment_reference() : colour();
            out.line(first + "  " + second);
            if (rng_.chance(0.3)) pattern_modifiers(out, false);
            out.close();
            break;
        }
        case 3:
            out.open("HEXAGONPIGMENT");
            out.line(quoted(name));
            if (references) {
                out.line("word 1");
                for (int i = 0; i < 3; ++i) out.line(pigment_reference());
            } else {
                const std::string first = colour();
                const std::string second = colour();
                const std::string third = colour();
                out.line("word 0  " + first + "  " + second + "  " + third);
            }
            if (rng_.chance(0.3)) pattern_modifiers(out, false);
            out.close();
            break;
        case 4: {
            out.open("BITMAPPIGMENT");
            out.line(quoted(name));
            const std::string type = image_type();
            // The number is the counter as declared left it. If the pigment got an awkward name,
            // the counter did not move, so two pigments can end up with the same picture, which
            // images_ then holds once.
            out.line("word 0  " + image_reference(type, "picture" + std::to_string(counter_)));
            out.line(bitmap_settings());
            if (rng_.chance(0.3)) pattern_modifiers(out, false);
            out.close();
            break;
        }
        default: {
            out.open("PATTERNPIGMENT");
            out.line(quoted(name));
            const bool map_of_pigments = variant == 1 && pigments_.size() >= 2;
            // AVERAGE needs a map of pigments, so without one it becomes 34, BOZO. This has to
            // come before pattern() is called, since that writes the number.
            if (pattern_id == average_pattern && !map_of_pigments) pattern_id = 34;
            if (map_of_pigments) {
                // At least two entries, so the division by entries - 1 is sound. The map values
                // run evenly from 0 to 1.
                const int entries = rng_.integer(2, 3);
                out.line("word 1  " + pattern(pattern_id) + "  " + word(entries));
                for (int i = 0; i < entries; ++i) {
                    out.line("chunk MAPVALUE { " + dbl(static_cast<double>(i) / (entries - 1)) + " }  " +
                             pigment_reference());
                }
            } else if (variant == 3) {
                // This form has neither an entry count nor a map after the pattern.
                out.line("word 3  " + pattern(pattern_id));
            } else {
                const int entries = rng_.integer(2, 4);
                out.line("word 0  " + pattern(pattern_id) + "  " + word(entries));
                for (int i = 0; i < entries; ++i) {
                    out.line("double " + num(static_cast<double>(i) / (entries - 1)) + "  " + colour(rng_.chance(0.2)));
                }
            }
            if (rng_.chance(0.5)) pattern_modifiers(out, true);
            out.close();
        }
        }
        // Added last, so that the references drawn above could not have picked the pigment being
        // written.
        pigments_.push_back(name);
    }

    // ---- normals

    std::string normal_reference() {
        const std::string name = rng_.pick(normals_);
        if (rng_.chance(0.3))
            return "chunk NORMALREF { " + quoted(name) + " chunk MATRIX { " + matrix(0, r(0.3, 2), {0, 0, 0}) + " } }";
        return "chunk NORMALREF { " + quoted(name) + " }";
    }

    // kind: 0 simple, 1 checker, 2 brick, 3 hexagon, 4 bitmap, 5 pattern.
    void write_normal(Out& out, int kind, int variant, int pattern_id) {
        const std::string name = declared(kind == 4 ? "Emboss" : "Relief");
        const bool references = variant == 1 && normals_.size() >= 3;
        // Drawn before the kind is looked at, so each kind uses up one number here, even the brick
        // form, which writes no depth.
        const std::string depth = dbl(r(0.1, 0.8));
        switch (kind) {
        case 0:
            // A simple normal has no map of normals, so AVERAGE is replaced by 42, BUMPS. The
            // pattern form below falls back to 294, WAVES, instead.
            if (pattern_id == average_pattern) pattern_id = 42;
            out.open("SIMPLENORMAL");
            out.line(quoted(name) + "  " + depth + "  " + pattern(pattern_id));
            if (rng_.chance(0.4)) pattern_modifiers(out, true);
            out.close();
            break;
        case 1:
        case 3:
            out.open(kind == 1 ? "CHECKERNORMAL" : "HEXAGONNORMAL");
            out.line(quoted(name) + "  " + depth + "  " + (references ? "word 1" : "word 0"));
            if (references) {
                // Two references for a checker and three for a hexagon, one per line. Without
                // references the chunk ends after word 0, apart from its modifiers, because the
                // depth and pattern need no colours.
                for (int i = 0; i < (kind == 1 ? 2 : 3); ++i) out.line(normal_reference());
            }
            if (rng_.chance(0.3)) pattern_modifiers(out, false);
            out.close();
            break;
        case 2:
            out.open("BRICKNORMAL");
            out.line(quoted(name) + "  " + (references ? "word 1" : "word 0") + "  dvector 0.75 0.5 0.5  " +
                     dbl(r(0.03, 0.1)));
            if (references) {
                const std::string first = normal_reference();
                const std::string second = normal_reference();
                out.line(first + "  " + second);
            }
            out.close();
            break;
        case 4: {
            out.open("BITMAPNORMAL");
            const std::string type = image_type();
            out.line(quoted(name) + "  " + depth + "  " + image_reference(type, "bumps" + std::to_string(counter_)));
            out.line(bitmap_settings());
            out.close();
            break;
        }
        default: {
            out.open("PATTERNNORMAL");
            const bool map_of_normals = variant == 1 && normals_.size() >= 2;
            if (pattern_id == average_pattern && !map_of_normals) pattern_id = 294;
            out.line(quoted(name) + "  " + depth + "  " + pattern(pattern_id));
            if (map_of_normals) {
                const int entries = rng_.integer(2, 3);
                out.line("word 1  " + word(entries));
                for (int i = 0; i < entries; ++i) {
                    out.line("chunk MAPVALUE { " + dbl(static_cast<double>(i) / (entries - 1)) + " }  " +
                             normal_reference());
                }
            } else if (variant == 2) {
                // A slope map: each entry pairs a height from 0 to 1 with a slope from -1 to 1,
                // written as a uv pair after its evenly spaced position.
                const int entries = rng_.integer(2, 4);
                out.line("word 2  " + word(entries));
                for (int i = 0; i < entries; ++i) {
                    const double height = r(0, 1);
                    const double slope = r(-1, 1);
                    out.line("double " + num(static_cast<double>(i) / (entries - 1)) + "  " + uv(height, slope));
                }
            } else {
                out.line("word 0");
            }
            if (rng_.chance(0.4)) pattern_modifiers(out, true);
            out.close();
        }
        }
        normals_.push_back(name);
    }

    // ---- finishes and halos

    void write_finish(Out& out, bool fading) {
        const std::string name = declared("Gloss");
        out.open("SIMPLEFINISH");
        out.line(quoted(name));
        const double ambient = r(0.05, 0.2);
        // The same grey level three times, since the format wants a colour here. The reflection
        // below is written in the same way.
        out.line("colour " + num(ambient) + " " + num(ambient) + " " + num(ambient) + " 0 0");
        const double brilliance = r(0.8, 3);
        const double diffuse = r(0.5, 0.8);
        out.line("double " + num(brilliance) + " " + num(diffuse));
        const double reflection = rng_.chance(0.5) ? r(0, 0.3) : 0;
        out.line("colour " + num(reflection) + " " + num(reflection) + " " + num(reflection) + " 0 0");
        const bool refracting = rng_.chance(0.2);
        const double ior = refracting ? r(1.1, 1.6) : 1;
        const double phong = r(0, 1);
        const double phong_size = r(10, 100);
        const double specular = r(0, 0.6);
        const double roughness = r(0.005, 0.1);
        const double metallic = rng_.chance(0.3) ? 1 : 0;
        const double caustics = rng_.chance(0.2) ? r(0.2, 1) : 0;
        const double crand = rng_.chance(0.2) ? r(0, 0.1) : 0;
        out.line("double " + std::string(refracting ? "1 " : "0 ") + num(ior) + " " + num(phong) + " " +
                 num(phong_size) + " " + num(specular) + " " + num(roughness) + " " + num(metallic) + " " +
                 num(caustics) + " " + num(crand));
        const bool irid = rng_.chance(0.3);
        const double irid_amount = irid ? r(0.1, 0.5) : 0;
        const double thickness = irid ? r(0.2, 0.6) : 0;
        out.line("double " + num(irid_amount) + " " + num(thickness) + "  dvector " + (irid ? "0.1 0.1 0.1" : "0 0 0"));
        if (fading) {
            const double fade_distance = r(2, 10);
            const int fade_power = rng_.integer(1, 2);
            out.line("double " + num(fade_distance) + " " + num(fade_power));
        } else {
            out.line("double 0 0");
        }
        out.close();
        finishes_.push_back(name);
    }

    // Kind, density and mapping are keyword tokens picked by the caller, which lets the full
    // scenes step through the combinations while the mixes draw them.
    void write_halo(Out& out, const std::string& kind, const std::string& density, const std::string& mapping) {
        const std::string name = declared("Glow");
        out.open("SIMPLEHALO");
        out.line(quoted(name));
        out.line("word " + kind + "  word " + density + "  word " + mapping);
        const int samples = rng_.integer(5, 20);
        const int aa_level = rng_.integer(0, 3);
        const double aa_threshold = r(0.1, 0.3);
        const double jitter = r(0, 0.5);
        out.line(dbl(samples) + "  " + word(aa_level) + "  double " + num(aa_threshold) + " " + num(jitter));
        const int dust_type = rng_.integer(1, 4);
        const double exponent = r(0.5, 2);
        const double eccentricity = r(0, 0.5);
        out.line(word(dust_type) + "  double 1 " + num(exponent) + " " + num(eccentricity));
        const int entries = rng_.chance(0.8) ? rng_.integer(1, 3) : 0;
        out.line(word(entries));
        for (int i = 0; i < entries; ++i) {
            // A single entry stands at 0, since dividing by entries - 1 would give 0 / 0. With no
            // entries at all the loop does not run, and the count of 0 is all that is written.
            out.line("double " + num(entries == 1 ? 0 : static_cast<double>(i) / (entries - 1)) + "  " + colour(true));
        }
        if (rng_.chance(0.4)) {
            out.line("word 1  dvector 0.5 0.5 0.5  word 4  double 0.6 2");
        } else {
            out.line("word 0");
        }
        const int frequency = rng_.integer(1, 3);
        const double phase = r(0, 1);
        out.line("double " + num(frequency) + " " + num(phase));
        out.close();
        halos_.push_back(name);
    }

    // ---- textures

    std::string texture_reference() {
        const std::string name = rng_.pick(simple_textures_);
        if (rng_.chance(0.3)) {
            const double degrees = r(0, 90);
            const double scale = r(0.5, 2);
            return "chunk TEXTUREREF { " + quoted(name) + " chunk MATRIX { " + matrix(degrees, scale, {0, 0, 0}) +
                   " } }";
        }
        return "chunk TEXTUREREF { " + quoted(name) + " }";
    }

    // The shared contents of a simple texture, used both for declared ones and for the layers of a
    // layered texture. The pigment is required and the rest optional: the mixes may have no
    // normals, hence the test before picking one.
    void simple_texture_body(Out& out, bool with_halo) {
        out.line(pigment_reference());
        if (!normals_.empty() && rng_.chance(0.5)) out.line(normal_reference());
        if (!finishes_.empty() && rng_.chance(0.7))
            out.line("chunk FINISHREF { " + quoted(rng_.pick(finishes_)) + " }");
        if (with_halo && !halos_.empty()) out.line("chunk HALOREF { " + quoted(rng_.pick(halos_)) + " }");
    }

    void write_simple_texture(Out& out, bool with_halo) {
        const std::string name = declared("Surface");
        out.open("SIMPLETEXTURE");
        out.line(quoted(name));
        simple_texture_body(out, with_halo);
        out.close();
        // The name goes into both lists: simple_textures_ supplies the parts of composite
        // textures, and textures_ holds whatever an object may wear.
        simple_textures_.push_back(name);
        textures_.push_back(name);
    }

    // kind: 1 layered, 2 material map, 3 checker, 4 brick, 5 hexagon, 6 pattern.
    void write_texture(Out& out, int kind) {
        const std::string name = declared(kind == 1 ? "Layers" : "Tiles");
        switch (kind) {
        case 1: {
            out.open("LAYEREDTEXTURE");
            out.line(quoted(name));
            const int layers = rng_.integer(2, 3);
            for (int i = 0; i < layers; ++i) {
                out.open("SIMPLETEXTURE");
                // Layer names are fixed text and are not passed through declared, since nothing
                // refers to a layer from outside.
                out.line(quoted("layer " + std::to_string(i)));
                simple_texture_body(out, false);
                out.close();
            }
            out.close();
            break;
        }
        case 2: {
            out.open("MATERIAL_MAPTEXTURE");
            out.line(quoted(name));
            const std::string type = image_type();
            // The number in the picture's name is the counter after declared, as in write_pigment.
            out.line(image_reference(type, "materials" + std::to_string(counter_)));
            const int once = rng_.integer(0, 1);
            const int interpolate = rng_.pick(std::vector<int>{0, 2});
            out.line(word(once) + "  " + word(interpolate) + "  " + word(0));
            const int entries = rng_.integer(2, 3);
            for (int i = 0; i < entries; ++i) out.line(texture_reference());
            out.close();
            break;
        }
        case 3:
        case 4:
        case 5: {
            out.open(kind == 3 ? "CHECKERTEXTURE" : kind == 4 ? "BRICKTEXTURE" : "HEXAGONTEXTURE");
            out.line(quoted(name));
            // The size, mortar and pattern modifiers before the textures or
            // after them.
            std::vector<std::string> items;
            if (kind == 4) {
                // Each push_back draws in a statement of its own, so the size is drawn before the
                // mortar. Both numbers are fixed here, before it is known on which side of the
                // textures they will be written.
                items.push_back("chunk BRICK_SIZE { dvector " + num(r(0.5, 1)) + " 0.5 0.5 }");
                items.push_back("chunk MORTAR { " + dbl(r(0.03, 0.1)) + " }");
            }
            const bool modifiers = rng_.chance(0.6);
            const bool settings_first = rng_.chance(0.4);
            // The modifiers are generated when this runs, not when it is defined. Writing the
            // settings first therefore also moves their draws ahead of those for the texture
            // references.
            auto write_settings = [&] {
                for (const std::string& item : items) out.line(item);
                if (modifiers) pattern_modifiers(out, false);
            };
            if (settings_first) write_settings();
            for (int i = 0; i < (kind == 5 ? 3 : 2); ++i) out.line(texture_reference());
            if (!settings_first) write_settings();
            out.close();
            break;
        }
        default: {
            out.open("PATTERNTEXTURE");
            out.line(quoted(name));
            const int entries = rng_.integer(2, 3);
            // AVERAGE is excluded, since this form has a map of texture names and no fallback
            // pattern.
            out.line(pattern(any_pattern(false)) + "  " + word(entries));
            for (int i = 0; i < entries; ++i) {
                out.line("double " + num(static_cast<double>(i) / (entries - 1)) + "  " +
                         quoted(rng_.pick(simple_textures_)));
            }
            if (rng_.chance(0.5)) pattern_modifiers(out, true);
            out.close();
        }
        }
        textures_.push_back(name);
    }

    // Pigments, normals, finishes and halos come before the simple textures that refer to them,
    // and those come before the composite ones. Reordering these blocks could leave a list empty
    // when something is picked from it.
    void write_materials(Out& out) {
        out.open("MATERIALSECTION");
        if (every_kind_) {
            // Every kind and variant in turn, and every pattern once in a
            // pigment and once in a normal.
            for (int i = 0; i < 4; ++i) write_pigment(out, 0, 0, 0);
            // The four simple pigments written just above pass the limit of three, so each variant
            // 1 here really gets references. The three simple normals further down do the same for
            // the normals.
            for (int kind = 1; kind <= 3; ++kind) {
                write_pigment(out, kind, 0, 0);
                write_pigment(out, kind, 1, 0);
            }
            write_pigment(out, 4, 0, 0);
            for (std::size_t i = 0; i < every_pattern.size(); ++i) {
                // The offset of 7 moves each pattern to another place in the second scene. AGATE
                // stands at i = 0 in the first and gets a colour map; in the second it stands at i
                // = 19, where i % 3 is 1 and i % 2 is 1, so it gets a map of pigments.
                const int id = every_pattern[(i + static_cast<std::size_t>(variant_) * 7) % every_pattern.size()];
                write_pigment(out, 5, id == average_pattern ? 1 : static_cast<int>(i % 3 == 2 ? 3 : i % 2), id);
            }
            for (int i = 0; i < 3; ++i) write_normal(out, 0, 0, 42);
            for (int kind = 1; kind <= 3; ++kind) {
                write_normal(out, kind, 0, 0);
                write_normal(out, kind, 1, 0);
            }
            write_normal(out, 4, 0, 0);
            for (std::size_t i = 0; i < every_pattern.size(); ++i) {
                const int id = every_pattern[(i + static_cast<std::size_t>(variant_) * 11) % every_pattern.size()];
                if (i % 2 == 0) {
                    write_normal(out, 0, 0, id);
                } else {
                    // Only odd i arrive here, so the form alternates: i = 3 gives variant 0, i = 5
                    // a slope map, i = 7 variant 0 again. AVERAGE always asks for a map of
                    // normals.
                    write_normal(out, 5, id == average_pattern ? 1 : static_cast<int>(i % 4 == 1 ? 2 : 0), id);
                }
            }
            // In the second scene AVERAGE falls at i = 16, as (16 + 11) % 26 = 1. That i is even,
            // and a simple normal replaces AVERAGE by BUMPS. This line writes it as a map of
            // normals whatever the offset.
            write_normal(out, 5, 1, average_pattern);
            write_normal(out, 5, 2, 201);
            write_finish(out, false);
            write_finish(out, true);
            // h starts at the variant and grows by one for each halo kind. In the first scene the
            // density indices are 0 1, 3 4, 1 2 and 4 0, so the eight halos cover all five
            // densities, and the second scene covers them as well. The mapping indices h and h + 2
            // cover all four mappings.
            int h = variant_;
            for (const char* kind : {"EMITTING", "GLOWING", "ATTENUATING", "DUST"}) {
                static const char* densities[] = {"HALO_NO_HALO", "CONSTANT", "LINEAR", "CUBIC", "POLY_DENSITY"};
                static const char* mappings[] = {"SPHERICAL_MAPPING", "BOX_MAPPING", "CYLINDRICAL_MAPPING",
                                                 "PLANAR_MAPPING"};
                write_halo(out, kind, densities[(h * 3 + variant_) % 5], mappings[h % 4]);
                write_halo(out, kind, densities[(h * 3 + 1 + variant_) % 5], mappings[(h + 2) % 4]);
                ++h;
            }
            // Only the second of the four simple textures gets a halo, so textures with and
            // without one are both at hand.
            for (int i = 0; i < 4; ++i) write_simple_texture(out, i == 1);
            for (int kind = 1; kind <= 6; ++kind) write_texture(out, kind);
            write_texture(out, 1);
        } else {
            const int pigments = rng_.integer(3, 7);
            for (int i = 0; i < pigments; ++i) {
                // The first two pigments are simple or patterned, as 0 or 1 times 5 gives 0 or 5.
                // From the third on, any kind may come up. The early ones fall back to colours if
                // variant 1 asks for more names than there are.
                const int kind = i < 2 ? rng_.integer(0, 1) * 5 : rng_.integer(0, 5);
                const int variant = rng_.pick(std::vector<int>{0, 1, 3});
                const int pattern_id = any_pattern(true);
                write_pigment(out, kind, variant, pattern_id);
            }
            const int normals = rng_.integer(0, 4);
            for (int i = 0; i < normals; ++i) {
                // The first normal is a simple one, which needs no earlier normals.
                const int kind = i == 0 ? 0 : rng_.integer(0, 5);
                const int variant = rng_.integer(0, 2);
                const int pattern_id = any_pattern(true);
                write_normal(out, kind, variant, pattern_id);
            }
            const int finishes = rng_.integer(1, 2);
            for (int i = 0; i < finishes; ++i) write_finish(out, rng_.chance(0.3));
            if (rng_.chance(0.3)) {
                static const std::vector<std::string> kinds = {"EMITTING", "GLOWING", "ATTENUATING", "DUST"};
                static const std::vector<std::string> densities = {"HALO_NO_HALO", "CONSTANT", "LINEAR", "CUBIC",
                                                                   "POLY_DENSITY"};
                static const std::vector<std::string> mappings = {"SPHERICAL_MAPPING", "BOX_MAPPING",
                                                                  "CYLINDRICAL_MAPPING", "PLANAR_MAPPING"};
                const std::string kind = rng_.pick(kinds);
                const std::string density = rng_.pick(densities);
                const std::string mapping = rng_.pick(mappings);
                write_halo(out, kind, density, mapping);
            }
            // At least two simple textures, so the composite textures after them always have
            // something to pick from.
            const int simple = rng_.integer(2, 4);
            for (int i = 0; i < simple; ++i) write_simple_texture(out, i == 0 && rng_.chance(0.5));
            const int composite = rng_.integer(1, 3);
            for (int i = 0; i < composite; ++i) write_texture(out, rng_.integer(1, 6));
        }
        out.close();
    }

    // ---- objects

    // Modifiers of an object: a matrix, a texture, flags, bounds and a clip,
    // in a modeller's order or any other.
    void modifiers(Out& out, V3 at, bool transform, unsigned flags, bool texture = true) {
        std::vector<std::string> items;
        if (transform) items.push_back("chunk MATRIX { " + some_matrix(at) + " }");
        if (texture && !textures_.empty() && rng_.chance(0.75)) {
            const std::string name = rng_.pick(textures_);
            if (rng_.chance(0.25)) {
                const double degrees = r(0, 90);
                const double scale = r(0.5, 2);
                items.push_back("chunk TEXTUREREF { " + quoted(name) + " chunk MATRIX { " +
                                matrix(degrees, scale, {0, 0, 0}) + " } }");
            } else {
                items.push_back("chunk TEXTUREREF { " + quoted(name) + " }");
            }
        }
        // A value of 0 writes no chunk at all, which leaves objects without a FLAGS chunk among
        // the test scenes.
        if (flags != 0) items.push_back("chunk FLAGS { word " + std::to_string(flags) + " }");
        if (rng_.chance(0.12)) {
            items.push_back("chunk BOUNDED_BY { chunk BOX { " + quoted(object_name("Bounds")) +
                            " dvector -3 -3 -3  dvector 3 3 3 } }");
        }
        if (rng_.chance(0.12)) {
            const std::string cut = object_name("Cut");
            const double distance = r(0.3, 1);
            items.push_back("chunk CLIPPED_BY { chunk PLANE { " + quoted(cut) + " dvector 0 1 0  double " +
                            num(distance) + " } }");
        }
        if (rng_.chance(0.5)) std::reverse(items.begin(), items.end());
        for (const std::string& item : items) out.line(item);
    }

    // Flags as a modeller sets them: often none, now and then one that the
    // kind does not take.
    unsigned some_flags(unsigned fitting) {
        unsigned flags = 0;
        if (rng_.chance(0.5)) flags |= fitting;
        if (rng_.chance(0.2)) flags |= rng_.chance(0.5) ? hollow : no_shadow;
        if (rng_.chance(0.12)) flags |= every_flag[rng_.next() % every_flag.size()];
        return flags;
    }

    // The nine kinds that may become members of a CSG object. write_member does not write all of
    // them as named: quadric and disc turn into planes, and poly into a superellipsoid.
    ObjectKind any_solid() {
        static const std::vector<ObjectKind> solids = {
            ObjectKind::box,     ObjectKind::cone,  ObjectKind::cylinder,
            ObjectKind::sphere,  ObjectKind::torus, ObjectKind::superellipsoid,
            ObjectKind::quadric, ObjectKind::poly,  ObjectKind::disc};
        return rng_.pick(solids);
    }

    // Writes one object with its modifiers. The place and the transform choice are drawn before
    // the kind is looked at, so each kind begins from the same point in the sequence, even if it
    // uses neither. depth counts the CSG objects around this one.
    void write_object(Out& out, ObjectKind kind, int depth = 0) {
        const V3 at = spot_on_floor();
        const bool transform = rng_.chance(0.6);
        switch (kind) {
        case ObjectKind::box: {
            out.open("BOX");
            const std::string name = object_name("Crate");
            const double height = r(0.5, 1.5);
            // The lower corner lies at y = 0, so the shape rises from the height that its matrix
            // gives it. Cone and cylinder are set up in the same way.
            out.line(quoted(name) + "  dvector -0.5 0 -0.5  dvector 0.5 " + num(height) + " 0.5");
            modifiers(out, at, true, some_flags(hollow));
            out.close();
            break;
        }
        case ObjectKind::cone: {
            out.open("CONE");
            const std::string name = object_name("Funnel");
            const double base_radius = r(0.3, 0.8);
            const double height = r(0.5, 1.5);
            // Half the cones end in a point, with a cap radius of exactly 0, which the range from
            // 0.05 to 0.2 would not give.
            const double cap_radius = rng_.chance(0.5) ? 0 : r(0.05, 0.2);
            out.line(quoted(name) + "  dvector 0 0 0  " + dbl(base_radius) + "  dvector 0 " + num(height) + " 0  " +
                     dbl(cap_radius));
            modifiers(out, at, true, some_flags(open_flag));
            out.close();
            break;
        }
        case ObjectKind::cylinder: {
            out.open("CYLINDER");
            const std::string name = object_name("Pipe");
            const double height = r(0.5, 2);
            const double radius = r(0.1, 0.4);
            out.line(quoted(name) + "  dvector 0 0 0  dvector 0 " + num(height) + " 0  " + dbl(radius));
            modifiers(out, at, true, some_flags(open_flag));
            out.close();
            break;
        }
        case ObjectKind::disc: {
            out.open("DISC");
            const std::string name = object_name("Coaster");
            const double radius = r(0.4, 1);
            const double hole_radius = r(0, 0.3);
            out.line(quoted(name) + "  dvector 0 0.01 0  dvector 0 1 0  double " + num(radius) + " " +
                     num(hole_radius));
            modifiers(out, at, transform, some_flags(0));
            out.close();
            break;
        }
        case ObjectKind::plane:
            out.open("PLANE");
            out.line(quoted(object_name("Floor")) + "  dvector 0 1 0  " + dbl(0));
            // No transform, so the floor stays at y = 0, the level that the other objects are
            // placed from.
            modifiers(out, at, false, some_flags(0));
            out.close();
            break;
        case ObjectKind::poly: {
            out.open("POLY");
            const int order = rng_.pick(std::vector<int>{2, 3, 4});
            // The number of terms of a polynomial of this order in x, y and z: order 2 gives 3 * 4
            // * 5 / 6 = 10, order 3 gives 20 and order 4 gives 35.
            const int count = (order + 1) * (order + 2) * (order + 3) / 6;
            std::vector<double> c(static_cast<std::size_t>(count), 0.0);
            // x^n + y^n + z^n - 1, so a ball, a rounded cube or a cubic saddle.
            const int y_term = order == 2 ? 4 : order == 3 ? 10 : 20;
            const int z_term = order == 2 ? 7 : order == 3 ? 16 : 30;
            c[0] = c[static_cast<std::size_t>(y_term)] = c[static_cast<std::size_t>(z_term)] = 1;
            c.back() = -1;
            out.line(quoted(object_name("Orb")) + "  " + word(order));
            std::string coefficients = "double";
            for (double value : c) coefficients += " " + num(value);
            out.line(coefficients);
            // The surface is centred on the origin, so it is raised by 1, the radius of the order
            // 2 ball, to rest at the drawn height. The superellipsoid and the fractal are raised
            // in the same way.
            modifiers(out, {at.x, at.y + 1, at.z}, true, some_flags(sturm));
            out.close();
            break;
        }
        case ObjectKind::quadric:
            out.open("QUADRIC");
            // The coefficients give x^2 + z^2 = y, a bowl that opens upwards without end. At y = 1
            // its radius is 1, so the box written next fits the part from y = 0 to 1 exactly.
            out.line(quoted(object_name("Bowl")) + "  dvector 1 0 1  dvector 0 0 0  dvector 0 -1 0  double 0");
            out.line("chunk BOUNDED_BY { chunk BOX { " + quoted(object_name("Bowl bounds")) +
                     " dvector -1 0 -1  dvector 1 1 1 } }");
            modifiers(out, at, transform, some_flags(0));
            out.close();
            break;
        case ObjectKind::sphere: {
            out.open("SPHERE");
            const std::string name = object_name("Ball");
            const double height = r(0.3, 1);
            const double radius = r(0.3, 1);
            out.line(quoted(name) + "  dvector 0 " + num(height) + " 0  " + dbl(radius));
            modifiers(out, at, true, some_flags(hollow));
            out.close();
            break;
        }
        case ObjectKind::superellipsoid: {
            out.open("SUPERELLIPSOID");
            const std::string name = object_name("Cushion");
            const double east_west = r(0.2, 1.5);
            const double north_south = r(0.2, 1.5);
            out.line(quoted(name) + "  double " + num(east_west) + " " + num(north_south));
            modifiers(out, {at.x, at.y + 1, at.z}, true, some_flags(0));
            out.close();
            break;
        }
        case ObjectKind::torus: {
            out.open("TORUS");
            const std::string name = object_name("Ring");
            const double major = r(0.6, 1);
            const double minor = r(0.1, 0.3);
            out.line(quoted(name) + "  double " + num(major) + " " + num(minor));
            modifiers(out, at, true, some_flags(sturm));
            out.close();
            break;
        }
        case ObjectKind::triangle: {
            out.open("TRIANGLE");
            const std::string name = object_name("Shard");
            const double lean = r(0, 1);
            out.line(quoted(name) + "  dvector 0 0 0  dvector 1 0 0  dvector 0 1 " + num(lean));
            modifiers(out, at, transform, some_flags(0));
            out.close();
            break;
        }
        case ObjectKind::smooth_triangle:
            out.open("SMOOTH_TRIANGLE");
            out.line(quoted(object_name("Petal")));
            out.line(
                "dvector 0 0 0  dvector 0 0 -1  dvector 1 0 0  dvector 0.2 0 -1  dvector 0.5 1 0  dvector 0 0.2 -1");
            modifiers(out, at, transform, some_flags(0));
            out.close();
            break;
        case ObjectKind::union_:
        case ObjectKind::intersection:
        case ObjectKind::difference:
        case ObjectKind::merge: {
            out.open(kind == ObjectKind::union_         ? "UNION"
                     : kind == ObjectKind::intersection ? "INTERSECTION"
                     : kind == ObjectKind::difference   ? "DIFFERENCE"
                                                        : "MERGE");
            out.line(quoted(object_name("Assembly")));
            // Modifiers before the members, as the format allows, or after.
            const bool modifiers_first = rng_.chance(0.4);
            // Run once, before or after the members. The matrix is written for the outermost
            // object only, so nested ones stay close to their neighbours instead of being moved
            // across the floor.
            auto group_modifiers = [&] {
                out.open("GROUPMOD");
                modifiers(out, at, depth == 0, some_flags(0));
                out.close();
            };
            if (modifiers_first) group_modifiers();
            out.open("GROUP");
            const int members = rng_.integer(2, 3);
            for (int i = 0; i < members; ++i) {
                // Nesting stops at depth 2, so at most three CSG objects lie inside one another.
                // With up to three members each, one assembly holds no more than 27 solids.
                if (depth < 2 && rng_.chance(0.3)) {
                    static const std::vector<ObjectKind> csg = {ObjectKind::union_, ObjectKind::intersection,
                                                                ObjectKind::difference, ObjectKind::merge};
                    write_object(out, rng_.pick(csg), depth + 1);
                } else {
                    write_member(out, any_solid(), i);
                }
            }
            out.close();
            if (!modifiers_first) group_modifiers();
            out.close();
            break;
        }
        case ObjectKind::blob: {
            out.open("BLOB");
            const int components = rng_.integer(2, 4);
            const std::string name = object_name("Goo");
            const double threshold = r(0.3, 0.7);
            // The count written here must equal the number of component chunks below, so both use
            // the same variable. It is drawn before the name, and the threshold after it.
            out.line(quoted(name) + "  " + dbl(threshold) + "  " + word(components));
            const bool modifiers_first = rng_.chance(0.4);
            auto blob_modifiers = [&] {
                out.open("BLOBMOD");
                modifiers(out, at, true, some_flags(rng_.chance(0.5) ? sturm : hierarchy));
                out.close();
            };
            if (modifiers_first) blob_modifiers();
            out.open("BLOBCOMPONENT");
            for (int i = 0; i < components; ++i) {
                // The first component is always a sphere, the others are a sphere or a cylinder
                // with equal chance.
                const bool sphere = i == 0 || rng_.chance(0.5);
                out.open(sphere ? "BLOBSPHERE" : "BLOBCYLINDER");
                if (sphere) {
                    const std::string name = object_name("Drop");
                    const V3 centre{r(-0.6, 0.6), r(0.5, 1.2), r(-0.6, 0.6)};
                    const double radius = r(0.5, 0.9);
                    const double strength = r(1, 2);
                    out.line(quoted(name) + "  " + dvector(centre) + "  double " + num(radius) + " " + num(strength));
                } else {
                    const std::string name = object_name("Stem");
                    const double height = r(0.8, 1.5);
                    const double radius = r(0.2, 0.4);
                    const double strength = r(1, 2);
                    out.line(quoted(name) + "  dvector 0 0 0  dvector 0 " + num(height) + " 0  double " + num(radius) +
                             " " + num(strength));
                }
                // Flags here are the modeller's, not the scene language's.
                std::vector<std::string> items;
                if (rng_.chance(0.3)) {
                    const double degrees = r(0, 90);
                    const double lift = r(0, 0.3);
                    items.push_back("chunk MATRIX { " + matrix(degrees, 1, {0, lift, 0}) + " }");
                }
                // Testing textures_ is enough to pick from simple_textures_: the composite
                // textures are written after the simple ones, so if the first list has a name, the
                // second has one too.
                if (!textures_.empty() && rng_.chance(0.3))
                    items.push_back("chunk TEXTUREREF { " + quoted(rng_.pick(simple_textures_)) + " }");
                if (rng_.chance(0.2))
                    items.push_back("chunk FLAGS { word " + std::to_string(rng_.chance(0.5) ? no_shadow : hollow) +
                                    " }");
                for (const std::string& item : items) out.line(item);
                out.close();
            }
            out.close();
            if (!modifiers_first) blob_modifiers();
            out.close();
            break;
        }
        case ObjectKind::mesh: {
            out.open("MESH");
            out.line(quoted(object_name("Tent")));
            const bool modifiers_first = rng_.chance(0.4);
            auto mesh_modifiers = [&] {
                out.open("MESHMOD");
                modifiers(out, at, true, some_flags(hierarchy));
                out.close();
            };
            if (modifiers_first) mesh_modifiers();
            // A ridge tent: two slopes of a triangle each and two smooth ones.
            out.open("MESHDATA");
            out.line("word 4");
            // Drawn once and used by all four triangles, so that they meet along the ridge. On the
            // left, the front triangle and the back one share the edge from (-1, 0, 1) to (0, h,
            // 0) and form one flat rectangle.
            const double h = r(0.8, 1.5);
            const std::vector<std::string> triangles = {
                "chunk TRIANGLE { " + quoted("Left front") + " dvector -1 0 0  dvector 0 " + num(h) +
                    " 0  dvector -1 0 1",
                "chunk TRIANGLE { " + quoted("Right front") + " dvector 1 0 0  dvector 0 " + num(h) +
                    " 0  dvector 1 0 1",
                "chunk SMOOTH_TRIANGLE { " + quoted("Left back") + " dvector -1 0 1  dvector -0.7 0.7 0  dvector 0 " +
                    num(h) + " 0  dvector 0 1 0  dvector 0 " + num(h) + " 1  dvector 0 1 0",
                "chunk SMOOTH_TRIANGLE { " + quoted("Right back") + " dvector 1 0 1  dvector 0.7 0.7 0  dvector 0 " +
                    num(h) + " 0  dvector 0 1 0  dvector 0 " + num(h) + " 1  dvector 0 1 0"};
            for (const std::string& triangle : triangles) {
                // The strings in the list lack their closing brace, so that a texture and flags
                // can be added inside the chunk. The brace follows when the line is written.
                std::string text = triangle;
                if (!simple_textures_.empty() && rng_.chance(0.25))
                    text += "  chunk TEXTUREREF { " + quoted(rng_.pick(simple_textures_)) + " }";
                if (rng_.chance(0.2)) text += "  chunk FLAGS { word " + std::to_string(no_shadow) + " }";
                out.line(text + " }");
            }
            out.close();
            if (!modifiers_first) mesh_modifiers();
            out.close();
            break;
        }
        case ObjectKind::lathe: {
            out.open("LATHE");
            const int spline = rng_.integer(0, 2);
            // Four points serve the linear form. The quadratic one gets a control point in front,
            // which makes five, and the cubic one a control point at each end, which makes six.
            // The count is taken from the list after these additions.
            std::vector<std::pair<double, double>> points = {{0.5, 0}, {0.6, 0.8}, {0.3, 1.5}, {0.4, 2}};
            if (spline == 1) points.insert(points.begin(), {0, 0});  // the first control point
            if (spline == 2) {
                points.insert(points.begin(), {0, -0.2});
                points.push_back({0.5, 2.2});
            }
            std::string list = word(static_cast<long>(points.size()));
            for (const auto& [u, v] : points) list += "  " + uv(u, v);
            out.line(quoted(object_name("Vase")) + "  " + word(spline));
            out.line(list);
            modifiers(out, at, transform, some_flags(sturm));
            out.close();
            break;
        }
        case ObjectKind::sor: {
            out.open("SOR");
            out.line(quoted(object_name("Goblet")));
            // The leading word 6 is the number of uv pairs that follow and has to change with
            // them.
            out.line("word 6  uv 0 -0.1  uv 0.4 0  uv 0.1 0.6  uv 0.15 1  uv 0.5 1.6  uv 0.55 1.8");
            modifiers(out, at, transform, some_flags(open_flag | sturm));
            out.close();
            break;
        }
        case ObjectKind::prism: {
            out.open("PRISM");
            const int spline = rng_.integer(0, 2);
            const int sweep = rng_.integer(0, 1);
            // A closed square: for a quadratic spline the first point is a
            // control point, for a cubic the first and the last.
            std::vector<std::pair<double, double>> square = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
            if (spline >= 1) square.insert(square.begin(), {-1, 1});
            if (spline == 2) square.push_back({1, -1});
            std::string list = word(static_cast<long>(square.size()));
            for (const auto& [u, v] : square) list += "  " + uv(u * 0.5, v * 0.5);
            out.line(quoted(object_name("Ingot")) + "  " + word(spline) + "  " + word(sweep));
            // The two sweep heights. With sweep 1 they run from 0.2 to 1 and avoid 0, where a
            // conic prism shrinks to a point. With sweep 0 the top is drawn, so only that form
            // uses up a number.
            out.line(sweep == 1 ? "double 0.2 1" : "double 0 " + num(r(0.3, 1)));
            out.line(list);
            modifiers(out, at, transform, some_flags(open_flag | sturm));
            out.close();
            break;
        }
        case ObjectKind::polygon:
            out.open("POLYGON");
            // Five points for four corners, because the outline is closed by repeating the first.
            out.line(quoted(object_name("Sign")) + "  word 5  uv 0 0  uv 2 0  uv 2 1  uv 0 1  uv 0 0");
            modifiers(out, at, transform, some_flags(0));
            out.close();
            break;
        case ObjectKind::bicubic_patch: {
            out.open("BICUBIC_PATCH");
            const std::string name = object_name("Hill");
            const int type = rng_.integer(0, 1);
            const double flatness = r(0.01, 0.1);
            out.line(quoted(name) + "  " + word(type) + "  " + dbl(flatness) + "  word 3  word 3");
            for (int row = 0; row < 4; ++row) {
                std::string points;
                for (int column = 0; column < 4; ++column) {
                    // Only the four control points in the middle of the 4 by 4 grid are raised.
                    // The twelve on the border stay at 0, so the patch is a hill with a flat edge.
                    // The column gives x and the row gives z.
                    const bool inner = row > 0 && row < 3 && column > 0 && column < 3;
                    points += (column ? "  " : "") +
                              dvector({static_cast<double>(column), inner ? r(0.5, 1.5) : 0, static_cast<double>(row)});
                }
                out.line(points);
            }
            modifiers(out, at, transform, some_flags(0));
            out.close();
            break;
        }
        case ObjectKind::height_field: {
            out.open("HEIGHT_FIELD");
            const std::string type = rng_.pick(std::vector<std::string>{"PNG", "PGM", "TGA", "GIF", "PPM", "SYS"});
            // The image is named after the object's number.
            const std::string name = object_name("Terrain");
            const std::string image = image_reference(type, "terrain" + std::to_string(counter_));
            const double water_level = r(0, 0.2);
            out.line(quoted(name) + "  " + image + "  " + dbl(water_level));
            // A height field fills the unit square, so this stretches it to 6 by 6 and shifts it
            // by -3 to centre it on the origin. That is why modifiers is told to write no matrix.
            out.line("chunk MATRIX { matrix 6 0 0  0 1 0  0 0 6  -3 0 -3 }");
            // Both choices include smooth and differ in hierarchy, but some_flags applies the
            // chosen bits only half the time.
            modifiers(out, at, false, some_flags(rng_.chance(0.5) ? smooth : smooth | hierarchy));
            out.close();
            break;
        }
        case ObjectKind::julia_fractal: {
            out.open("JULIA_FRACTAL");
            // Numbers 0 to 17 are the hypercomplex functions; 18 and 19 the
            // two that quaternions take, square and cube.
            int function = julia_function_ % 20;
            julia_function_ += 7;
            // A queued function replaces the computed one. The step above is made in both cases,
            // so when the queue runs out the count goes on from a later number.
            if (!julia_functions_.empty()) {
                function = julia_functions_.front();
                julia_functions_.erase(julia_functions_.begin());
            }
            const bool quaternion = function >= 18;
            // 18 and 19 become indices 15 and 16 with the quaternion algebra, and the smaller
            // numbers are used as they are with the hypercomplex one. Index 14 is the one that has
            // two further numbers after it.
            const int index = quaternion ? 15 + (function - 18) : function;
            out.line(quoted(object_name("Julia")) + "  double -0.083 0 -0.83 -0.025");
            out.line(word(quaternion ? 0 : 1) + "  " + word(index) +
                     (index == 14 ? "  double " + num(rng_.integer(2, 3)) + " 0" : ""));
            // Few iterations and a coarse precision: fractals are slow to render.
            const int max_iteration = rng_.integer(4, 6);
            const int precision = rng_.integer(8, 12);
            out.line(word(max_iteration) + "  " + dbl(precision) + "  double 0 0 0 1  double 0");
            modifiers(out, {at.x, at.y + 1, at.z}, true, some_flags(0));
            out.close();
            break;
        }
        case ObjectKind::text: {
            out.open("TEXT");
            const std::string name = object_name("Title");
            // The font is named in the scene but not entered in images_, which holds pictures
            // only. tiny_image would throw for a .ttf name.
            const std::string font = rng_.chance(0.5) ? "timrom.ttf" : "cyrvetic.ttf";
            const std::string words = rng_.pick(std::vector<std::string>{"ZEM", "Hello", "3.7", "POV"});
            const double thickness = r(0.1, 0.4);
            out.line(quoted(name) + "  word TTF  " + quoted(font) + "  " + quoted(words) + "  " + dbl(thickness) +
                     "  dvector 0 0 0");
            modifiers(out, at, true, some_flags(0));
            out.close();
            break;
        }
        case ObjectKind::count: break;
        }
    }

    // A member of a CSG object: a solid near its neighbours, so that the
    // combination has something to combine.
    void write_member(Out& out, ObjectKind kind, int index) {
        struct Member {
            const char* keyword;
            const char* stem;
            const char* values;
            double height;  // of the place of its modifiers
        };
        Member member{"SPHERE", "Lump", "dvector 0 0.5 0  double 0.6", 0};
        switch (kind) {
        case ObjectKind::box: member = {"BOX", "Block", "dvector -0.5 0 -0.5  dvector 0.5 1 0.5", 0}; break;
        case ObjectKind::cylinder:
            member = {"CYLINDER", "Bore", "dvector -1 0.5 0  dvector 1 0.5 0  double 0.25", 0};
            break;
        case ObjectKind::cone:
            member = {"CONE", "Spike", "dvector 0 0 0  double 0.5  dvector 0 1.2 0  double 0", 0};
            break;
        case ObjectKind::torus: member = {"TORUS", "Band", "double 0.6 0.15", 0}; break;
        case ObjectKind::plane:
        case ObjectKind::disc:
        case ObjectKind::quadric: member = {"PLANE", "Slice", "dvector 0 1 0  double 0.6", 0}; break;
        // The pillow is centred on the origin, so the height 0.5 lifts it to the level of the
        // other members, most of which lie between y = 0 and about 1.
        case ObjectKind::superellipsoid:
        case ObjectKind::poly: member = {"SUPERELLIPSOID", "Pillow", "double 0.3 0.3", 0.5}; break;
        default: break;
        }
        const std::string name = object_name(member.stem);
        // Each member is shifted by 0.4 along x from the one before, giving 0, 0.4 and 0.8. The
        // shift is smaller than the members are wide, so neighbours overlap and an intersection or
        // difference has an effect.
        const std::string modifiers = member_modifiers({index * 0.4, member.height, 0});
        out.line(std::string("chunk ") + member.keyword + " { " + quoted(name) + " " + member.values + modifiers +
                 " }");
    }

    // A member always gets a matrix, with a turn of up to 90 degrees and no scaling. The inverse
    // flag, which turns a solid inside out, is set on purpose only here.
    std::string member_modifiers(V3 at) {
        std::string text = "  chunk MATRIX { " + matrix(r(0, 90), 1, at) + " }";
        if (!textures_.empty() && rng_.chance(0.3))
            text += "  chunk TEXTUREREF { " + quoted(rng_.pick(textures_)) + " }";
        if (rng_.chance(0.15))
            text += "  chunk FLAGS { word " + std::to_string(rng_.chance(0.5) ? inverse : open_flag) + " }";
        return text;
    }

    // type: 1 point, 2 spot, 3 shadowless, 4 cylindrical.
    void write_light(Out& out, int type, bool area, bool looks_like) {
        out.open("LIGHT_SOURCE");
        const V3 at{r(-8, 8), r(6, 15), r(-10, -3)};
        const double brightness = r(0.5, 1);
        // Blue is at most as strong as red and green, so the light is white or slightly yellow.
        const double blue = brightness * r(0.8, 1);
        const std::string name = object_name(type == 2 ? "Spot" : type == 4 ? "Beam" : "Lamp");
        out.line(quoted(name) + "  " + word(type) + "  " + dvector(at) + "  colour " + num(brightness) + " " +
                 num(brightness) + " " + num(blue) + " 0 0");
        if (type == 2 || type == 4) {
            // tightness, radius and falloff of a spot or a beam
            const bool spot = type == 2;
            // The ranges are chosen so that the radius stays below the falloff: at most 20 against
            // at least 22 for a spot, and 3 against 3.5 for a beam. Wider ranges must keep that
            // order.
            const double tightness = spot ? r(0, 20) : r(0, 10);
            const double radius = spot ? r(10, 20) : r(1, 3);
            const double falloff = spot ? r(22, 30) : r(3.5, 5);
            out.line("dvector 0 0 0  double " + num(tightness) + " " + num(radius) + " " + num(falloff));
        }
        if (area) {
            const int size = rng_.integer(2, 3);
            out.line("word 1  dvector 2 0 0  dvector 0 0 2  " + word(size) + "  " + word(size));
        } else {
            out.line("word 0");
        }
        const bool fade = rng_.chance(0.3);
        const double fade_distance = fade ? r(5, 20) : 0;
        const int fade_power = fade ? rng_.integer(1, 2) : 0;
        const int atmospheric_attenuation = rng_.integer(0, 1);
        const int atmosphere = rng_.chance(0.8) ? 1 : 0;
        out.line("double " + num(fade_distance) + " " + num(fade_power) + " " + num(atmospheric_attenuation) + " " +
                 num(atmosphere));
        const int adaptive = area ? rng_.integer(0, 1) : 0;
        // The second operand is evaluated only for an area light, so other lights draw nothing
        // here.
        const int jitter = area && rng_.chance(0.5) ? 1 : 0;
        const int track = rng_.chance(0.2) ? 1 : 0;
        out.line(word(adaptive) + "  " + word(jitter) + "  " + word(track));
        if (looks_like) {
            out.open("LOOKS_LIKE");
            // The bulb is centred on the origin of the LOOKS_LIKE chunk, not at the drawn
            // position, since such a shape is given relative to its light.
            std::string bulb = "chunk SPHERE { " + quoted(object_name("Bulb")) + " dvector 0 0 0  double 0.2";
            if (!simple_textures_.empty()) bulb += "  chunk TEXTUREREF { " + quoted(rng_.pick(simple_textures_)) + " }";
            out.line(bulb + " }");
            out.close();
        }
        out.close();
    }

    // Runs after write_materials, because the objects pick their textures by name. A full scene
    // writes each kind once, while a mix writes one or two lights, perhaps a floor, and five to
    // nine objects.
    void write_objects(Out& out) {
        out.open("OBJECTSECTION");
        if (every_kind_) {
            write_light(out, 1, true, variant_ == 0);
            write_light(out, 2, variant_ == 1, false);
            write_light(out, 3, false, variant_ == 1);
            write_light(out, 4, false, false);
            // Goes through the kinds by number and stops before count. A kind added to the enum is
            // therefore included without a change here. Together with the two below, a full scene
            // has three fractals, one for each function queued by plausible_scenes.
            for (int k = 0; k < static_cast<int>(ObjectKind::count); ++k) write_object(out, static_cast<ObjectKind>(k));
            // Two more fractals, so that between them the two scenes show
            // log, pwr, both quaternion functions and some more.
            for (int i = 0; i < 2; ++i) write_object(out, ObjectKind::julia_fractal);
        } else {
            const int lights = rng_.integer(1, 2);
            for (int i = 0; i < lights; ++i) {
                // The first light is a point or a spot, so there is always one that is neither
                // shadowless nor a beam.
                const int type = i == 0 ? rng_.integer(1, 2) : rng_.integer(1, 4);
                const bool area = rng_.chance(0.3);
                // The draw stands before the test of meshed_only_, so it happens in both families
                // of scenes.
                const bool looks_like = rng_.chance(0.25) && !meshed_only_;
                write_light(out, type, area, looks_like);
            }
            if (rng_.chance(0.7)) write_object(out, ObjectKind::plane);
            const int objects = rng_.integer(5, 9);
            for (int i = 0; i < objects; ++i) {
                if (meshed_only_) {
                    // The members of the four CSG kinds are not drawn from this list but by
                    // write_object itself, through any_solid and write_member.
                    static const std::vector<ObjectKind> meshed = {
                        ObjectKind::box,     ObjectKind::cone,       ObjectKind::cylinder,
                        ObjectKind::disc,    ObjectKind::difference, ObjectKind::intersection,
                        ObjectKind::lathe,   ObjectKind::merge,      ObjectKind::mesh,
                        ObjectKind::polygon, ObjectKind::prism,      ObjectKind::smooth_triangle,
                        ObjectKind::sor,     ObjectKind::sphere,     ObjectKind::superellipsoid,
                        ObjectKind::torus,   ObjectKind::triangle,   ObjectKind::union_};
                    write_object(out, rng_.pick(meshed));
                } else {
                    write_object(out,
                                 static_cast<ObjectKind>(rng_.integer(0, static_cast<int>(ObjectKind::count) - 1)));
                }
            }
        }
        out.close();
    }
};

// ---- tiny pictures

void put16le(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
// High byte first, the order PNG uses for its lengths, sizes and checksums.
void put32be(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}
// Adds the characters without a terminating zero, as the file signatures and chunk types require.
void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Width and height of each picture. It must be at least 2, as pixel divides by side - 1, and the
// GIF writer depends on the pixel count staying small: at 16 the codes would no longer fit in one
// byte.
constexpr unsigned side = 8;

// The colour of pixel (x, y): a gradient, red across and green down.
std::array<std::uint8_t, 3> pixel(unsigned x, unsigned y) {
    // The multiplication comes first, so the integer division loses little: x from 0 to 7 gives 0,
    // 36, 72, 109, 145, 182, 218 and 255. Both ends of the range are reached exactly.
    return {static_cast<std::uint8_t>(x * 255 / (side - 1)), static_cast<std::uint8_t>(y * 255 / (side - 1)), 128};
}

// The checksum that PNG asks for, computed bit by bit without a table, which is fast enough for
// files of this size. It starts with all bits set and is inverted at the end.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones if the lowest bit is set and zero if not, so the polynomial
        // is applied only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void png_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length. The length in turn counts the data alone.
    const std::size_t start = out.size();
    put_text(out, type);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + start, out.size() - start));
}

// Eight-bit RGB, its one deflate block stored without compression.
std::vector<std::uint8_t> png() {
    // Each row is a filter byte and 8 pixels of 3 bytes, 25 in all, so the whole picture is 200
    // bytes.
    std::vector<std::uint8_t> raw;
    for (unsigned y = 0; y < side; ++y) {
        raw.push_back(0);  // no filter
        for (unsigned x = 0; x < side; ++x) {
            const auto p = pixel(x, y);
            raw.insert(raw.end(), p.begin(), p.end());
        }
    }
    // The first two bytes are the zlib header, and the third marks a stored block that is also the
    // last one. Its length follows twice, plain and inverted: 200 is written as C8 00 and then 37
    // FF. A stored block holds at most 65535 bytes.
    std::vector<std::uint8_t> zlib = {0x78, 0x01, 0x01};
    put16le(zlib, static_cast<unsigned>(raw.size()));
    put16le(zlib, static_cast<unsigned>(~raw.size() & 0xFFFF));
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    // The Adler-32 checksum of the uncompressed bytes, which closes the zlib stream. a is one plus
    // the sum of the bytes and b the sum of the successive values of a, both modulo 65521.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(zlib, (b << 16) | a);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32be(header, side);
    put32be(header, side);
    // Eight bits per channel, colour type 2 for RGB, then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", zlib);
    png_chunk(out, "IEND", {});
    return out;
}

// 128 grey levels: with a minimum code size of 7 every LZW code is one
// byte, and 64 pixels never fill the code table, so the codes are the
// pixels themselves after a clear code.
std::vector<std::uint8_t> gif() {
    std::vector<std::uint8_t> out;
    put_text(out, "GIF89a");
    put16le(out, side);
    put16le(out, side);
    out.insert(out.end(), {0xF6, 0, 0});  // global colour table of 128 entries
    for (unsigned i = 0; i < 128; ++i)
        out.insert(out.end(), {static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(255 - i * 2), 96});
    out.push_back(0x2C);
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, side);
    put16le(out, side);
    out.push_back(0);
    out.push_back(7);  // minimum code size
    // Codes start at eight bits, and 128 is the clear code. The 64 pixels add at most 63 table
    // entries, from 130 to 192, so the decoder never reaches 256 and never widens its codes to
    // nine bits.
    std::vector<std::uint8_t> codes = {128};
    // The diagonal sum x + y runs from 0 to 14 and is scaled to 0 to 127, so each pixel is a valid
    // index into the table of 128 colours and stays below the clear code.
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x)
            codes.push_back(static_cast<std::uint8_t>((x + y) * 127 / (2 * (side - 1))));
    }
    codes.push_back(129);  // end of information
    // Clear code, 64 pixels and end code make 66 bytes, which fit in one data block, whose length
    // byte allows 255. The 0 written after the codes ends the list of blocks, and 0x3B ends the
    // file.
    out.push_back(static_cast<std::uint8_t>(codes.size()));
    out.insert(out.end(), codes.begin(), codes.end());
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

// Uncompressed true colour, bottom row first, pixels as blue, green, red.
std::vector<std::uint8_t> tga() {
    // The third byte, 2, means uncompressed true colour. These 12 bytes, the two sizes and the two
    // bytes for depth and orientation make up the 18-byte header.
    std::vector<std::uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16le(out, side);
    put16le(out, side);
    out.insert(out.end(), {24, 0});
    // The test compares before it decrements, so the body sees 7 down to 0 and the unsigned
    // counter ends the loop cleanly. Rows go from the bottom up because the orientation byte is 0.
    for (unsigned y = side; y-- > 0;) {
        for (unsigned x = 0; x < side; ++x) {
            const auto p = pixel(x, y);
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    }
    return out;
}

// Writes the binary forms, P5 for grey and P6 for colour: a short text header, here with 8 8 and
// 255, and then the raw bytes. The single line end after 255 is part of the format, since the
// pixels begin right after it.
std::vector<std::uint8_t> netpbm(bool grey) {
    std::vector<std::uint8_t> out;
    put_text(out, std::string(grey ? "P5\n" : "P6\n") + std::to_string(side) + " " + std::to_string(side) + "\n255\n");
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            const auto p = pixel(x, y);
            if (grey) {
                // The sum is formed as an int, so 255 + 255 does not overflow before it is halved.
                out.push_back(static_cast<std::uint8_t>((p[0] + p[1]) / 2));
            } else {
                out.insert(out.end(), p.begin(), p.end());
            }
        }
    }
    return out;
}

}  // namespace

// Returns 22 scenes, 20 mixes and the two full ones, the same on each call because the seeds are
// fixed. A new SceneMaker for each scene keeps names, counters and draws from leaking into the
// next.
std::vector<PlausibleScene> plausible_scenes() {
    std::vector<PlausibleScene> scenes;
    constexpr int mixes = 20;
    for (int i = 0; i < mixes; ++i) {
        // 7919 leaves 15 when divided by 32 and the base leaves 0, so the 20 mixes start at 20
        // different places in the list of awkward names.
        SceneMaker maker(0x5EED0000u + static_cast<std::uint64_t>(i) * 7919u, false, 0);
        maker.set_camera(i);
        // Scene i starts at function 7 * i modulo 20, so the 20 mixes each start at a different
        // one. A second fractal in scene i has the function that scene i + 1 starts with.
        maker.set_julia_function(i * 7);
        char name[16];
        std::snprintf(name, sizeof name, "mix_%02d", i);
        scenes.push_back(maker.make(name));
    }
    for (int variant = 0; variant < 2; ++variant) {
        SceneMaker maker(0xA11C1D5u + static_cast<std::uint64_t>(variant), true, variant);
        // Index 0 is PERSPECTIVE and 1 is ORTHOGRAPHIC. Blur in the full scenes is tied to variant
        // 0, so the first of them must keep a perspective camera to have it.
        maker.set_camera(variant);
        // log, pwr and the quaternion ones: the slow transcendental
        // functions in a crowded scene take POV-Ray tens of seconds.
        maker.set_julia_functions(variant == 0 ? std::vector<int>{1, 14, 18} : std::vector<int>{19, 17, 1});
        scenes.push_back(maker.make(variant == 0 ? "every_kind_a" : "every_kind_b"));
    }
    return scenes;
}

// Returns 24 scenes limited to the kinds that write_objects lists as meshed, apart from the floor
// plane, which may still be there. The seeds have a different base, so these scenes do not repeat
// the mixes.
std::vector<PlausibleScene> meshed_scenes() {
    std::vector<PlausibleScene> scenes;
    constexpr int mixes = 24;
    for (int i = 0; i < mixes; ++i) {
        SceneMaker maker(0x6E5E0000u + static_cast<std::uint64_t>(i) * 7919u, false, 0);
        maker.set_camera(0);  // perspective
        maker.set_meshed_only();
        char name[16];
        std::snprintf(name, sizeof name, "meshed_%02d", i);
        scenes.push_back(maker.make(name));
    }
    return scenes;
}

// Gives the bytes of a picture for a name from PlausibleScene::images. Only the extension counts,
// so two names with the same extension get identical pictures. It must be in lower case, and a
// name without a dot, or with another extension, throws std::invalid_argument.
std::vector<std::uint8_t> tiny_image(const std::string& file_name) {
    const std::size_t dot = file_name.rfind('.');
    // The part from the last dot on, with the dot included, so terrain7.png gives .png. Without a
    // dot the extension is empty and matches none of the cases below.
    const std::string extension = dot == std::string::npos ? "" : file_name.substr(dot);
    if (extension == ".png") return png();
    if (extension == ".gif") return gif();
    if (extension == ".tga") return tga();
    if (extension == ".ppm") return netpbm(false);
    if (extension == ".pgm") return netpbm(true);
    throw std::invalid_argument("no tiny picture for " + file_name);
}

}  // namespace zem_test
