// The rules of the POV-Ray 3.7 profile as tables: the words 3.7 spells
// otherwise or no longer has, the flags each kind takes, the halos that
// become media, the placeholders for names the scene lacks. Each rule is a
// row; the profile (profile.h) reads them.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

#include "emit/scene_tree.h"
#include "format/tokens.h"

namespace zem::pov37 {

constexpr std::string_view word(Token keyword) { return keyword_name(keyword); }

// 3.7's own words, which the format's token table has not.
inline constexpr std::string_view media_attenuation_word = "media_attenuation";
inline constexpr std::string_view media_interaction_word = "media_interaction";
inline constexpr std::string_view ln_word = "ln";
inline constexpr std::string_view media_word = "media";
inline constexpr std::string_view density_word = "density";
inline constexpr std::string_view poly_wave_word = "poly_wave";
inline constexpr std::string_view emission_word = "emission";
inline constexpr std::string_view absorption_word = "absorption";
inline constexpr std::string_view scattering_word = "scattering";
inline constexpr std::string_view charset_word = "charset";
inline constexpr std::string_view utf8_word = "utf8";
inline constexpr std::string_view scale_word = "scale";
inline constexpr std::string_view interior_word = "interior";

// A finish's ior, caustics and refraction. 3.7 reads them in a finish only
// with a warning, and takes them into the interior of an object whose
// texture is plain, from that texture's finish (the last finish of its last
// layer); anywhere else it drops them. Measured with 3.7's pictures: an
// interior's ior is the finish's, its caustics are the finish's divided by
// 45, and 3.7 has no place but the finish for a refraction other than 1,
// which dims the light that passes through.
inline constexpr Token interior_lines[] = {kw_ior, kw_caustics, kw_refraction};
inline constexpr int finish_caustics_per_interior_caustics = 45;
// The comments that stand for a finish's lines taken out of it.
inline constexpr std::string_view in_interior_note = "// in the interior of each object with this finish: ";
inline constexpr std::string_view no_effect_note = "// no effect in this scene: ";

// The note after a word that stands in for one 3.7 no longer has.
inline constexpr std::string_view no_such_word = "POV-Ray 3.7 has no ";
// The name of a declaration whose name is empty.
inline constexpr std::string_view unnamed = "_unnamed";
// What 3.7 assumes for a scene that does not say, and what the format's era
// did: no gamma correction.
inline constexpr double assumed_gamma = 1;

// The kind of declaration that a name stands for in a block of a kind: a
// reference block names one of its own kind, a map entry one of its map's.
struct ReferenceSite {
    Token block;
    Token kind;
};
inline constexpr ReferenceSite reference_sites[] = {
    {kw_pigment, kw_pigment},     {kw_normal, kw_normal},     {kw_finish, kw_finish},       {kw_texture, kw_texture},
    {kw_pigment_map, kw_pigment}, {kw_normal_map, kw_normal}, {kw_texture_map, kw_texture},
};
constexpr Token reference_kind(Token block) {
    for (const ReferenceSite& site : reference_sites)
        if (site.block == block) return site.kind;
    return no_keyword;
}

inline constexpr Token placeholder_kinds[] = {kw_pigment, kw_texture, kw_normal, kw_finish};
static_assert(std::all_of(std::begin(reference_sites), std::end(reference_sites),
                          [](const ReferenceSite& site) {
                              return std::find(std::begin(placeholder_kinds), std::end(placeholder_kinds), site.kind) !=
                                     std::end(placeholder_kinds);
                          }),
              "every kind that a reference needs has a placeholder");

inline constexpr Token material_kinds[] = {kw_pigment, kw_normal, kw_finish, kw_halo, kw_texture};
inline constexpr Token tiling_patterns[] = {kw_checker, kw_hexagon, kw_brick};

template <class Table>
bool is_one_of(Token token, const Table& table) {
    return std::find(std::begin(table), std::end(table), token) != std::end(table);
}

// Patterns and camera types that 3.7 no longer has, and what stands in.
struct Replacement {
    Token old_word;
    Token new_word;
};
inline constexpr Replacement replaced_patterns[] = {
    {kw_bumpy1, kw_bumps},  {kw_bumpy2, kw_bumps},  {kw_bumpy3, kw_bumps},
    {kw_pattern1, kw_bozo}, {kw_pattern2, kw_bozo}, {kw_pattern3, kw_bozo},
};
inline constexpr Replacement replaced_cameras[] = {
    {kw_test_camera_1, kw_perspective},
    {kw_test_camera_2, kw_perspective},
    {kw_test_camera_3, kw_perspective},
    {kw_test_camera_4, kw_perspective},
};

// Lines that 3.7 has no equivalent for, in the blocks they stand in.
struct RetiredLine {
    Token parent;
    Token keyword;
};
inline constexpr RetiredLine retired_lines[] = {
    {kw_radiosity, kw_distance_maximum}, {kw_global_settings, kw_max_intersections},
    {kw_global_settings, kw_hf_gray_16}, {kw_light_source, kw_track},
    {kw_finish, kw_fade_distance},       {kw_finish, kw_fade_power},
};

// Keywords that 3.7 spells otherwise, in the blocks they stand in.
struct RenamedKeyword {
    Token parent;
    Token keyword;
    std::string_view new_word;
};
inline constexpr RenamedKeyword renamed_keywords[] = {
    {kw_light_source, kw_atmospheric_attenuation, media_attenuation_word},
    {kw_light_source, kw_atmosphere, media_interaction_word},
    {kw_julia_fractal, kw_log, ln_word},
};

// Colours of which 3.7 takes red, green and blue alone: one with filter or
// transmit draws "Expected pure RGB color expression" (measured), so it is
// written as rgb, the format's colour in a comment. A light's colour is a
// line of its own, of no keyword.
struct RgbOnlyColour {
    Token parent;
    Token keyword;
};
inline constexpr RgbOnlyColour rgb_only_colours[] = {
    {kw_finish, kw_ambient},
    {kw_finish, kw_reflection},
    {kw_global_settings, kw_ambient_light},
    {kw_global_settings, kw_irid_wavelength},
    {kw_light_source, no_keyword},
};
inline constexpr std::string_view was_note = " // was ";

// A pigment's image map takes only interpolation 2 (bilinear), 3 or 4
// (normalized distance) in 3.7; without the line it does none, which is
// what the format's 0 asks for.
constexpr bool is_pigment_interpolation(double value) { return value == 2 || value == 3 || value == 4; }

// What a halo's kind becomes in a media: which of emission, absorption and
// scattering it holds.
struct HaloKind {
    Token halo;
    bool emission, absorption, scattering;
};
inline constexpr HaloKind halo_kinds[] = {
    {kw_emitting, true, false, false},
    {kw_glowing, true, true, false},
    {kw_attenuating, false, true, false},
    {kw_dust, false, false, true},
};
struct HaloMapping {
    Token halo;
    std::string_view density_pattern;
};
inline constexpr HaloMapping halo_mappings[] = {
    {kw_spherical_mapping, "spherical"},
    {kw_box_mapping, "boxed"},
    {kw_cylindrical_mapping, "cylindrical"},
    {kw_planar_mapping, "planar"},
};
// Henyey-Greenstein scattering, the one dust type whose eccentricity counts.
inline constexpr int eccentric_dust_type = 5;
// The halo lines that go into its media's density.
inline constexpr Token density_modifiers[] = {kw_turbulence, kw_octaves, kw_omega, kw_lambda, kw_frequency, kw_phase};

}  // namespace zem::pov37
