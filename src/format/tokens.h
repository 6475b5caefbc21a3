// Token identifiers: the 16-bit numbers that name every chunk kind and many
// Word values of a ZEM file. Keyword tokens 0 to 298 name the scene
// language's keywords; system tokens (0x1000 and up) name the format's own
// structural elements. The two spaces do not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zem {

using Token = std::uint16_t;

// One row of either token table. The name views a string literal made by the preprocessor, so it
// lasts as long as the program, and the lookups below can return it without copying or allocating.
struct TokenEntry {
    // In KeywordTable this equals the row's index. In SystemTokenTable it does not: row 0 holds
    // 0x5050.
    Token identifier;
    // A keyword's name is its bare spelling, such as "sphere", without the kw_ prefix of its
    // constant. A system token's name is the full constant name, such as "FLAGS_ZEM_TOKEN".
    std::string_view name;
};

// The keyword tokens, ten to a line, by identifier. The order is alphabetical
// but for the last two entries: wrinkles (297) comes before wrinkle (298).
// clang-format off
#define ZEM_KEYWORD_TOKENS(K)                                                                                \
    /*   0 */ K(aa_level) K(aa_threshold) K(abs) K(acos) K(acosh) K(adaptive) K(adc_bailout) K(agate)         \
    K(agate_turb) K(alpha)                                                                                   \
    /*  10 */ K(ambient) K(ambient_light) K(angle) K(aperture) K(arc_angle) K(area_light) K(asin) K(asinh)    \
    K(assumed_gamma) K(atan)                                                                                 \
    /*  20 */ K(atan2) K(atanh) K(atmosphere) K(atmospheric_attenuation) K(attenuating) K(average)            \
    K(background) K(bicubic_patch) K(black_hole) K(blob)                                                     \
    /*  30 */ K(blur_samples) K(bounded_by) K(box) K(box_mapping) K(bozo) K(break) K(brick) K(brick_size)     \
    K(brightness) K(brilliance)                                                                              \
    /*  40 */ K(bump_map) K(bump_size) K(bumps) K(bumpy1) K(bumpy2) K(bumpy3) K(camera) K(caustics) K(ceil)   \
    K(checker)                                                                                               \
    /*  50 */ K(clipped_by) K(color) K(color_map) K(component) K(composite) K(cone) K(confidence)             \
    K(conic_sweep) K(constant) K(control0)                                                                   \
    /*  60 */ K(control1) K(cos) K(cosh) K(count) K(crackle) K(crand) K(cube) K(cubic) K(cubic_spline)        \
    K(cylinder)                                                                                              \
    /*  70 */ K(cylindrical_mapping) K(declare) K(default) K(degrees) K(dents) K(difference) K(diffuse)       \
    K(direction) K(disc) K(distance)                                                                         \
    /*  80 */ K(distance_maximum) K(dust) K(dust_type) K(eccentricity) K(emitting) K(error_bound) K(exp)      \
    K(exponent) K(fade_distance) K(fade_power)                                                               \
    /*  90 */ K(falloff) K(falloff_angle) K(filter) K(finish) K(fisheye) K(flatness) K(flip)                  \
    K(floatconstant) K(floatfunction) K(floor)                                                               \
    /* 100 */ K(focal_point) K(fog) K(fog_alt) K(fog_offset) K(fog_type) K(frequency) K(gif)                  \
    K(global_settings) K(glowing) K(gradient)                                                                \
    /* 110 */ K(granite) K(gray_threshold) K(halo) K(height_field) K(hexagon) K(hf_gray_16) K(hierarchy)      \
    K(hollow) K(hypercomplex) K(iff)                                                                         \
    /* 120 */ K(image_map) K(incidence) K(interpolate) K(intersection) K(inverse) K(ior) K(irid)              \
    K(irid_wavelength) K(jitter) K(julia_fractal)                                                            \
    /* 130 */ K(lambda) K(lathe) K(leopard) K(light_source) K(linear) K(linear_spline) K(linear_sweep)        \
    K(location) K(log) K(look_at)                                                                            \
    /* 140 */ K(looks_like) K(low_error_factor) K(mandel) K(map_type) K(marble) K(material_map) K(matrix)     \
    K(max_intersections) K(max_iteration) K(max_trace_level)                                                 \
    /* 150 */ K(max_value) K(merge) K(mesh) K(metallic) K(min) K(minimum_reuse) K(mod) K(mortar)              \
    K(nearest_count) K(no_shadow)                                                                            \
    /* 160 */ K(normal) K(normal_map) K(number_of_waves) K(object) K(octaves) K(offset) K(omega) K(omnimax)   \
    K(once) K(onion)                                                                                         \
    /* 170 */ K(open) K(orthographic) K(panoramic) K(pattern1) K(pattern2) K(pattern3) K(perspective) K(pgm)  \
    K(phase) K(phong)                                                                                        \
    /* 180 */ K(phong_size) K(pi) K(pigment) K(pigment_map) K(planar_mapping) K(plane) K(png) K(point_at)     \
    K(poly) K(polygon)                                                                                       \
    /* 190 */ K(pot) K(pow) K(ppm) K(precision) K(prism) K(pwr) K(quadratic_spline) K(quadric) K(quartic)     \
    K(quaternion)                                                                                            \
    /* 200 */ K(quick_color) K(quilted) K(radial) K(radians) K(radiosity) K(radius) K(rainbow) K(ramp_wave)   \
    K(rand) K(range)                                                                                         \
    /* 210 */ K(reciprocal) K(recursion_limit) K(reflection) K(refraction) K(repeat) K(rgb) K(rgbf) K(rgbft)  \
    K(rgbt) K(right)                                                                                         \
    /* 220 */ K(ripples) K(rotate) K(roughness) K(samples) K(scale) K(scallop_wave) K(scattering)             \
    K(shadowless) K(sin) K(sine_wave)                                                                        \
    /* 230 */ K(sinh) K(sky) K(sky_sphere) K(slice) K(slope_map) K(smooth) K(smooth_triangle) K(sor)          \
    K(specular) K(sphere)                                                                                    \
    /* 240 */ K(spherical_mapping) K(spiral) K(spiral1) K(spiral2) K(spotlight) K(spotted) K(sqr) K(sqrt)     \
    K(strength) K(sturm)                                                                                     \
    /* 250 */ K(superellipsoid) K(sys) K(tan) K(tanh) K(test_camera_1) K(test_camera_2) K(test_camera_3)      \
    K(test_camera_4) K(text) K(texture)                                                                      \
    /* 260 */ K(texture_map) K(tga) K(thickness) K(threshold) K(tightness) K(tile2) K(tiles) K(torus)         \
    K(track) K(transform)                                                                                    \
    /* 270 */ K(translate) K(transmit) K(triangle) K(triangle_wave) K(ttf) K(turb_depth) K(turbulence)        \
    K(type) K(u_steps) K(ultra_wide_angle)                                                                   \
    /* 280 */ K(union) K(up) K(use_color) K(use_index) K(v_steps) K(val) K(variance) K(vaxis_rotate)          \
    K(version) K(vol_with_light)                                                                             \
    /* 290 */ K(volume_object) K(volume_rendered) K(warp) K(water_level) K(waves) K(width) K(wood)            \
    K(wrinkles) K(wrinkle)

// The system tokens, in the table's storage order, with their identifiers.
#define ZEM_SYSTEM_TOKENS(S)                                                                                 \
    S(ZEM_FILESECTION_TAG, 0x5050)                                                                           \
    S(ZEM_POVRAYSECTION_TAG, 0x5060)                                                                         \
    S(ZEM_GLOBALSECTION_TAG, 0x1000)                                                                         \
    S(ZEM_ENVIRONMENTSECTION_TAG, 0x1100)                                                                    \
    S(ZEM_CAMERASECTION_TAG, 0x1200)                                                                         \
    S(ZEM_MATERIALSECTION_TAG, 0x2300)                                                                       \
    S(ZEM_OBJECTSECTION_TAG, 0x3000)                                                                         \
    S(TEXTUREREF_ZEM_TOKEN, 0x4001)                                                                          \
    S(PIGMENTREF_ZEM_TOKEN, 0x4002)                                                                          \
    S(NORMALREF_ZEM_TOKEN, 0x4003)                                                                           \
    S(FINISHREF_ZEM_TOKEN, 0x4004)                                                                           \
    S(HALOREF_ZEM_TOKEN, 0x4005)                                                                             \
    S(SIMPLETEXTURE_ZEM_TOKEN, 0x4010)                                                                       \
    S(LAYEREDTEXTURE_ZEM_TOKEN, 0x4011)                                                                      \
    S(MATERIAL_MAPTEXTURE_ZEM_TOKEN, 0x4012)                                                                 \
    S(CHECKERTEXTURE_ZEM_TOKEN, 0x4013)                                                                      \
    S(BRICKTEXTURE_ZEM_TOKEN, 0x4014)                                                                        \
    S(HEXAGONTEXTURE_ZEM_TOKEN, 0x4015)                                                                      \
    S(PATTERNTEXTURE_ZEM_TOKEN, 0x4016)                                                                      \
    S(SIMPLEPIGMENT_ZEM_TOKEN, 0x4020)                                                                       \
    S(CHECKERPIGMENT_ZEM_TOKEN, 0x4021)                                                                      \
    S(BRICKPIGMENT_ZEM_TOKEN, 0x4022)                                                                        \
    S(HEXAGONPIGMENT_ZEM_TOKEN, 0x4023)                                                                      \
    S(BITMAPPIGMENT_ZEM_TOKEN, 0x4024)                                                                       \
    S(PATTERNPIGMENT_ZEM_TOKEN, 0x4025)                                                                      \
    S(SIMPLENORMAL_ZEM_TOKEN, 0x4030)                                                                        \
    S(CHECKERNORMAL_ZEM_TOKEN, 0x4031)                                                                       \
    S(BRICKNORMAL_ZEM_TOKEN, 0x4032)                                                                         \
    S(HEXAGONNORMAL_ZEM_TOKEN, 0x4033)                                                                       \
    S(BITMAPNORMAL_ZEM_TOKEN, 0x4034)                                                                        \
    S(PATTERNNORMAL_ZEM_TOKEN, 0x4035)                                                                       \
    S(SIMPLEFINISH_ZEM_TOKEN, 0x4040)                                                                        \
    S(SIMPLEHALO_ZEM_TOKEN, 0x4050)                                                                          \
    S(PATTERN_MOD_ZEM_TOKEN, 0x4060)                                                                         \
    S(WAVE_TYPE_ZEM_TOKEN, 0x4061)                                                                           \
    S(CLASSIC_TURB_WARP_ZEM_TOKEN, 0x4062)                                                                   \
    S(REPEAT_WARP_ZEM_TOKEN, 0x4063)                                                                         \
    S(BLACK_HOLE_WARP_ZEM_TOKEN, 0x4064)                                                                     \
    S(HALO_NO_HALO_ZEM_TOKEN, 0x4065)                                                                        \
    S(MAPVALUE_ZEM_TOKEN, 0x4066)                                                                            \
    S(FLAGS_ZEM_TOKEN, 0x4080)                                                                               \
    S(BLOBCOMPONENT_ZEM_TOKEN, 0x4100)                                                                       \
    S(BLOBMOD_ZEM_TOKEN, 0x4110)                                                                             \
    S(BLOBSPHERE_ZEM_TOKEN, 0x4120)                                                                          \
    S(BLOBCYLINDER_ZEM_TOKEN, 0x4130)                                                                        \
    S(GROUP_ZEM_TOKEN, 0x4200)                                                                               \
    S(GROUPMOD_ZEM_TOKEN, 0x4210)                                                                            \
    S(MESHDATA_ZEM_TOKEN, 0x4300)                                                                            \
    S(MESHMOD_ZEM_TOKEN, 0x4310)                                                                             \
    S(ZEM_MODELLERSECTION_TAG, 0x5070)
// clang-format on

// Named keyword tokens: kw_sphere is 239, the identifier of "sphere".
enum KeywordToken : Token {
// No value is given, so each constant is one more than the constant before it: kw_aa_level is 0,
// kw_ambient is 10. The prefix also makes legal names out of words that C++ reserves, such as
// break, default and union.
#define ZEM_KEYWORD_CONSTANT(name) kw_##name,
    // Position in the list is the identifier, so adding or removing a name in the middle would
    // renumber every later keyword and files would be read with the wrong ones. The last expansion
    // ends in a comma, which lets keyword_token_count follow it and take the value 299, one past
    // kw_wrinkle.
    ZEM_KEYWORD_TOKENS(ZEM_KEYWORD_CONSTANT)
#undef ZEM_KEYWORD_CONSTANT
        keyword_token_count
};

// Named system tokens, with the format's own names.
enum SystemToken : Token {
// Here each value is written out, so the list can be in any numeric order: 0x5060 is followed by
// 0x1000. Moving an entry changes its row in the table but not its identifier.
#define ZEM_SYSTEM_CONSTANT(name, value) name = value,
    // The enumeration is unscoped and has Token as its underlying type, so these constants convert
    // to Token without a cast and compare directly with an identifier held as a Token.
    ZEM_SYSTEM_TOKENS(ZEM_SYSTEM_CONSTANT)
#undef ZEM_SYSTEM_CONSTANT
};

// Expanded from the same list as the constants, so a name and its number cannot drift apart. Row i
// describes identifier i, which is what allows keyword_name to index the table instead of
// searching it.
inline constexpr TokenEntry KeywordTable[] = {
#define ZEM_KEYWORD_ENTRY(name) {kw_##name, #name},
    ZEM_KEYWORD_TOKENS(ZEM_KEYWORD_ENTRY)
#undef ZEM_KEYWORD_ENTRY
};

// Each row takes its number from the constant and its text from the spelling of the same name; the
// macro's `value` is not needed again. The row's position carries no meaning, so a lookup by
// identifier goes through the switch in system_token_name and not through an index.
inline constexpr TokenEntry SystemTokenTable[] = {
#define ZEM_SYSTEM_ENTRY(name, value) {name, #name},
    ZEM_SYSTEM_TOKENS(ZEM_SYSTEM_ENTRY)
#undef ZEM_SYSTEM_ENTRY
};

// The table and the count both grow with the list, so comparing them with each other would not
// notice a lost or added keyword. The literal 299 does: the identifiers run from 0 to 298.
static_assert(std::size(KeywordTable) == 299 && keyword_token_count == 299);
// The same guard for the system tokens, whose identifiers have gaps and so give no count of their
// own. A deliberate addition to the list has to change this number too.
static_assert(std::size(SystemTokenTable) == 50);

// Stands in for a keyword with no row, so callers get printable text and need no failure path. A
// writer handed such a token writes this word, and it is charged at this length like any other
// keyword.
inline constexpr std::string_view unknown_token_name = "unknown_token";
// Differs from the keyword fallback, so that the result shows which of the two lookups failed.
inline constexpr std::string_view unknown_system_token_name = "unknown_system_token";

// The keyword with this identifier, or "unknown_token".
constexpr std::string_view keyword_name(Token identifier) {
    // Token is unsigned, so this one comparison covers the whole range. Identifier 239 gives
    // "sphere", while 299 and the 0xFFFF of no_keyword give "unknown_token". Indexing by
    // identifier is right only while the table is in order, which is asserted at the end of this
    // header.
    return identifier < std::size(KeywordTable) ? KeywordTable[identifier].name : unknown_token_name;
}

// The system token with this identifier, or "unknown_system_token". A
// switch over the table's own list, so that the trace of every chunk costs
// one lookup and not a search.
constexpr std::string_view system_token_name(Token identifier) {
    // Written as a constant expression, so a name can be looked up at compile time as well as at
    // run time.
    switch (identifier) {
// Each entry becomes a case on its number that returns its own spelling: 0x4080 returns
// "FLAGS_ZEM_TOKEN". Two entries with the same number would be duplicate cases, which do not
// compile.
#define ZEM_SYSTEM_CASE(name, value) \
    case value: return #name;
        // An entry added to the list gets its case here with no further edit, and every case
        // returns, so none falls through to the next.
        ZEM_SYSTEM_TOKENS(ZEM_SYSTEM_CASE)
#undef ZEM_SYSTEM_CASE
    default: return unknown_system_token_name;
    }
}

// The name the trace log gives a chunk: keyword tokens by their keyword,
// every other identifier through the system token table.
constexpr std::string_view chunk_kind_name(Token identifier) {
    // The bound is the same one keyword_name tests, so its fallback is never reached from here.
    // For example, 160 gives "normal" and 0x4030 gives "SIMPLENORMAL_ZEM_TOKEN". The numbers from
    // 299 to 0x0FFF belong to neither space and come out as "unknown_system_token".
    return identifier < std::size(KeywordTable) ? keyword_name(identifier) : system_token_name(identifier);
}

namespace detail {
// Checks the rule that keyword_name relies on: the row at index i carries identifier i. If one row
// were out of place, the lookup would return another keyword's name without any sign of error.
constexpr bool keyword_table_is_in_order() {
    for (std::size_t i = 0; i < std::size(KeywordTable); ++i)
        if (KeywordTable[i].identifier != i) return false;
    return true;
}
// Checks two rules at once: system identifiers stay clear of the keyword range, and no two of them
// are equal.
constexpr bool system_tokens_are_distinct() {
    for (std::size_t i = 0; i < std::size(SystemTokenTable); ++i) {
        // chunk_kind_name tries the keywords first, so a system identifier below 299 would be
        // logged under a keyword's name. The limit of 0x1000 keeps a wide gap between the two
        // spaces.
        if (SystemTokenTable[i].identifier < 0x1000) return false;
        // Each row is compared only with the rows before it, so each pair is looked at once: 1225
        // comparisons for 50 rows. For the first row the loop has nothing to do. The cost falls on
        // the compiler, since the function is used in a static_assert.
        for (std::size_t j = 0; j < i; ++j)
            if (SystemTokenTable[i].identifier == SystemTokenTable[j].identifier) return false;
    }
    return true;
}
}  // namespace detail

// Evaluated while compiling, so a table that breaks the order stops the build, and nothing has to
// be checked at run time.
static_assert(detail::keyword_table_is_in_order());
// Guards the numbers typed by hand in the list of system tokens, where a slip in one digit could
// repeat another entry or land among the keywords.
static_assert(detail::system_tokens_are_distinct());
// Pins the one place where the list departs from alphabetical order. Sorting those two names would
// swap 297 and 298, and the checks above would still pass, because the constants and the table
// would move together.
static_assert(keyword_name(kw_wrinkles) == "wrinkles" && kw_wrinkles == 297 && kw_wrinkle == 298);

}  // namespace zem
