/*
 * Checks the lookups from identifier to name against two lists written out by hand. In the keyword
 * list the position is the identifier, 0 to 298, while the system token list carries its
 * identifiers, which are sparse and not in ascending order. The tables are first compared with the
 * lists entry by entry, along with the lookup belonging to each. A sweep over 0 to 0xFFFF then
 * works out the expected name from both lists and holds chunk_kind_name and system_token_name to
 * it, so an error in a list shows up in more than one test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string_view>

#include "format/tokens.h"

namespace {

using zem::keyword_name;
using zem::system_token_name;

// The tables written out here, not taken from src/format/tokens.h, so that
// a changed, missing or shifted entry there fails these tests.

// The keyword tokens' names by identifier, ten to a row: alphabetical, but
// wrinkles (297) comes before wrinkle (298).
// clang-format off
constexpr std::string_view keyword_names[] = {
    /*   0 */ "aa_level", "aa_threshold", "abs", "acos", "acosh", "adaptive", "adc_bailout", "agate", "agate_turb",
              "alpha",
    /*  10 */ "ambient", "ambient_light", "angle", "aperture", "arc_angle", "area_light", "asin", "asinh",
              "assumed_gamma", "atan",
    /*  20 */ "atan2", "atanh", "atmosphere", "atmospheric_attenuation", "attenuating", "average", "background",
              "bicubic_patch", "black_hole", "blob",
    /*  30 */ "blur_samples", "bounded_by", "box", "box_mapping", "bozo", "break", "brick", "brick_size", "brightness",
              "brilliance",
    /*  40 */ "bump_map", "bump_size", "bumps", "bumpy1", "bumpy2", "bumpy3", "camera", "caustics", "ceil", "checker",
    /*  50 */ "clipped_by", "color", "color_map", "component", "composite", "cone", "confidence", "conic_sweep",
              "constant", "control0",
    /*  60 */ "control1", "cos", "cosh", "count", "crackle", "crand", "cube", "cubic", "cubic_spline", "cylinder",
    /*  70 */ "cylindrical_mapping", "declare", "default", "degrees", "dents", "difference", "diffuse", "direction",
              "disc", "distance",
    /*  80 */ "distance_maximum", "dust", "dust_type", "eccentricity", "emitting", "error_bound", "exp", "exponent",
              "fade_distance", "fade_power",
    /*  90 */ "falloff", "falloff_angle", "filter", "finish", "fisheye", "flatness", "flip", "floatconstant",
              "floatfunction", "floor",
    /* 100 */ "focal_point", "fog", "fog_alt", "fog_offset", "fog_type", "frequency", "gif", "global_settings",
              "glowing", "gradient",
    /* 110 */ "granite", "gray_threshold", "halo", "height_field", "hexagon", "hf_gray_16", "hierarchy", "hollow",
              "hypercomplex", "iff",
    /* 120 */ "image_map", "incidence", "interpolate", "intersection", "inverse", "ior", "irid", "irid_wavelength",
              "jitter", "julia_fractal",
    /* 130 */ "lambda", "lathe", "leopard", "light_source", "linear", "linear_spline", "linear_sweep", "location",
              "log", "look_at",
    /* 140 */ "looks_like", "low_error_factor", "mandel", "map_type", "marble", "material_map", "matrix",
              "max_intersections", "max_iteration", "max_trace_level",
    /* 150 */ "max_value", "merge", "mesh", "metallic", "min", "minimum_reuse", "mod", "mortar", "nearest_count",
              "no_shadow",
    /* 160 */ "normal", "normal_map", "number_of_waves", "object", "octaves", "offset", "omega", "omnimax", "once",
              "onion",
    /* 170 */ "open", "orthographic", "panoramic", "pattern1", "pattern2", "pattern3", "perspective", "pgm", "phase",
              "phong",
    /* 180 */ "phong_size", "pi", "pigment", "pigment_map", "planar_mapping", "plane", "png", "point_at", "poly",
              "polygon",
    /* 190 */ "pot", "pow", "ppm", "precision", "prism", "pwr", "quadratic_spline", "quadric", "quartic", "quaternion",
    /* 200 */ "quick_color", "quilted", "radial", "radians", "radiosity", "radius", "rainbow", "ramp_wave", "rand",
              "range",
    /* 210 */ "reciprocal", "recursion_limit", "reflection", "refraction", "repeat", "rgb", "rgbf", "rgbft", "rgbt",
              "right",
    /* 220 */ "ripples", "rotate", "roughness", "samples", "scale", "scallop_wave", "scattering", "shadowless", "sin",
              "sine_wave",
    /* 230 */ "sinh", "sky", "sky_sphere", "slice", "slope_map", "smooth", "smooth_triangle", "sor", "specular",
              "sphere",
    /* 240 */ "spherical_mapping", "spiral", "spiral1", "spiral2", "spotlight", "spotted", "sqr", "sqrt", "strength",
              "sturm",
    /* 250 */ "superellipsoid", "sys", "tan", "tanh", "test_camera_1", "test_camera_2", "test_camera_3",
              "test_camera_4", "text", "texture",
    /* 260 */ "texture_map", "tga", "thickness", "threshold", "tightness", "tile2", "tiles", "torus", "track",
              "transform",
    /* 270 */ "translate", "transmit", "triangle", "triangle_wave", "ttf", "turb_depth", "turbulence", "type",
              "u_steps", "ultra_wide_angle",
    /* 280 */ "union", "up", "use_color", "use_index", "v_steps", "val", "variance", "vaxis_rotate", "version",
              "vol_with_light",
    /* 290 */ "volume_object", "volume_rendered", "warp", "water_level", "waves", "width", "wood", "wrinkles",
              "wrinkle",
};
// clang-format on

// The system tokens in the table's storage order: the file and scene
// sections, the scene's own sections, the format's chunk kinds and Word
// values by identifier, and last the modeller section.
constexpr struct {
    // Written out for each entry because the values have gaps, such as 0x4005 to 0x4010, so a
    // position in the list says nothing about the identifier.
    zem::Token identifier;
    std::string_view name;
} system_tokens[] = {
    {0x5050, "ZEM_FILESECTION_TAG"},
    {0x5060, "ZEM_POVRAYSECTION_TAG"},
    {0x1000, "ZEM_GLOBALSECTION_TAG"},
    {0x1100, "ZEM_ENVIRONMENTSECTION_TAG"},
    {0x1200, "ZEM_CAMERASECTION_TAG"},
    {0x2300, "ZEM_MATERIALSECTION_TAG"},
    {0x3000, "ZEM_OBJECTSECTION_TAG"},
    {0x4001, "TEXTUREREF_ZEM_TOKEN"},
    {0x4002, "PIGMENTREF_ZEM_TOKEN"},
    {0x4003, "NORMALREF_ZEM_TOKEN"},
    {0x4004, "FINISHREF_ZEM_TOKEN"},
    {0x4005, "HALOREF_ZEM_TOKEN"},
    {0x4010, "SIMPLETEXTURE_ZEM_TOKEN"},
    {0x4011, "LAYEREDTEXTURE_ZEM_TOKEN"},
    {0x4012, "MATERIAL_MAPTEXTURE_ZEM_TOKEN"},
    {0x4013, "CHECKERTEXTURE_ZEM_TOKEN"},
    {0x4014, "BRICKTEXTURE_ZEM_TOKEN"},
    {0x4015, "HEXAGONTEXTURE_ZEM_TOKEN"},
    {0x4016, "PATTERNTEXTURE_ZEM_TOKEN"},
    {0x4020, "SIMPLEPIGMENT_ZEM_TOKEN"},
    {0x4021, "CHECKERPIGMENT_ZEM_TOKEN"},
    {0x4022, "BRICKPIGMENT_ZEM_TOKEN"},
    {0x4023, "HEXAGONPIGMENT_ZEM_TOKEN"},
    {0x4024, "BITMAPPIGMENT_ZEM_TOKEN"},
    {0x4025, "PATTERNPIGMENT_ZEM_TOKEN"},
    {0x4030, "SIMPLENORMAL_ZEM_TOKEN"},
    {0x4031, "CHECKERNORMAL_ZEM_TOKEN"},
    {0x4032, "BRICKNORMAL_ZEM_TOKEN"},
    {0x4033, "HEXAGONNORMAL_ZEM_TOKEN"},
    {0x4034, "BITMAPNORMAL_ZEM_TOKEN"},
    {0x4035, "PATTERNNORMAL_ZEM_TOKEN"},
    {0x4040, "SIMPLEFINISH_ZEM_TOKEN"},
    {0x4050, "SIMPLEHALO_ZEM_TOKEN"},
    {0x4060, "PATTERN_MOD_ZEM_TOKEN"},
    {0x4061, "WAVE_TYPE_ZEM_TOKEN"},
    {0x4062, "CLASSIC_TURB_WARP_ZEM_TOKEN"},
    {0x4063, "REPEAT_WARP_ZEM_TOKEN"},
    {0x4064, "BLACK_HOLE_WARP_ZEM_TOKEN"},
    {0x4065, "HALO_NO_HALO_ZEM_TOKEN"},
    {0x4066, "MAPVALUE_ZEM_TOKEN"},
    {0x4080, "FLAGS_ZEM_TOKEN"},
    {0x4100, "BLOBCOMPONENT_ZEM_TOKEN"},
    {0x4110, "BLOBMOD_ZEM_TOKEN"},
    {0x4120, "BLOBSPHERE_ZEM_TOKEN"},
    {0x4130, "BLOBCYLINDER_ZEM_TOKEN"},
    {0x4200, "GROUP_ZEM_TOKEN"},
    {0x4210, "GROUPMOD_ZEM_TOKEN"},
    {0x4300, "MESHDATA_ZEM_TOKEN"},
    {0x4310, "MESHMOD_ZEM_TOKEN"},
    {0x5070, "ZEM_MODELLERSECTION_TAG"},
};

// The system token with this identifier in the list above, or an empty view.
std::string_view listed_system_token(unsigned identifier) {
    // A linear scan, as the list is not sorted: 0x5060 is followed by 0x1000. The first match
    // wins, so a second entry with the same identifier would never be returned.
    for (const auto& token : system_tokens) {
        if (token.identifier == identifier) return token.name;
    }
    // Empty can stand for "not listed" because no entry above has an empty name. The sweep below
    // relies on that when it chooses between a name and the fallback.
    return {};
}

TEST(KeywordTable, EveryIdentifierGivesItsName) {
    // Ends the test when the sizes differ. The loop runs only to the end of the list here, so by
    // itself it would not notice extra entries at the end of KeywordTable.
    ASSERT_EQ(std::size(zem::KeywordTable), std::size(keyword_names));
    for (std::size_t id = 0; id < std::size(keyword_names); ++id) {
        // An entry missing from the middle of the table fails here for its own identifier and for
        // those after it, since each later name moves down by one. The identifier in the message
        // shows where the shift begins.
        EXPECT_EQ(keyword_name(static_cast<zem::Token>(id)), keyword_names[id]) << "identifier " << id;
    }
}

TEST(KeywordTable, IdentifiersOutsideTheTableGiveTheFallback) {
    // 299 is the first identifier past the last keyword, wrinkle at 298. 0x1000 and 0x4065 are
    // system tokens, yet keyword_name must not give their names, and its fallback differs from
    // that of system_token_name.
    for (zem::Token id : {299, 300, 0x1000, 0x4065, 0xFFFF}) EXPECT_EQ(keyword_name(id), "unknown_token") << id;
}

// Each entry in storage order, and the lookup of its identifier.
TEST(SystemTokenTable, EveryTokenHasItsIdentifierAndName) {
    // Must come before the loop and end the test on failure: the loop indexes SystemTokenTable up
    // to the size of the list here, and would read past the end of a shorter table.
    ASSERT_EQ(std::size(zem::SystemTokenTable), std::size(system_tokens));
    for (std::size_t i = 0; i < std::size(system_tokens); ++i) {
        // Comparing by position pins the storage order too, which a lookup by identifier need not
        // reveal if two entries changed places.
        EXPECT_EQ(zem::SystemTokenTable[i].identifier, system_tokens[i].identifier) << "entry " << i;
        EXPECT_EQ(zem::SystemTokenTable[i].name, system_tokens[i].name) << "entry " << i;
        EXPECT_EQ(system_token_name(system_tokens[i].identifier), system_tokens[i].name);
    }
}

// 0x4000 lies just below the first reference token, 0x4001, and 0x4006 in the gap before 0x4010.
// 0x00EF is 239, the keyword sphere, and 0x012B is 299, one past the last keyword.
TEST(SystemTokenTable, IdentifiersBetweenTheTokensGiveTheFallback) {
    // Between defined tokens, and keyword identifiers, which this table lacks.
    for (zem::Token id : {0x4000, 0x4006, 0x0000, 0x00EF, 0x012B, 0xFFFF})
        EXPECT_EQ(system_token_name(id), "unknown_system_token") << id;
}

// Every 16-bit identifier, as the trace names a chunk of that kind: a
// keyword below 299, else a listed system token, else the fallback.
TEST(ChunkKindName, EveryIdentifierAsTheListsGiveIt) {
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        const std::string_view listed = listed_system_token(id);
        // The keyword test comes first and also keeps the index within keyword_names. The two
        // ranges do not overlap, as the lowest listed system token is 0x1000. So 46 gives camera,
        // 0x1200 gives ZEM_CAMERASECTION_TAG, and 512, in neither list, gives the fallback.
        const std::string_view expected = id < std::size(keyword_names) ? keyword_names[id]
                                          : listed.empty()              ? std::string_view("unknown_system_token")
                                                                        : listed;
        const zem::Token token = static_cast<zem::Token>(id);
        // ASSERT stops at the first wrong identifier, where EXPECT could report tens of thousands
        // of failures for a single cause.
        ASSERT_EQ(zem::chunk_kind_name(token), expected) << "identifier " << id;
        // Keywords are left out of this expectation: for 46 chunk_kind_name gives camera, but
        // system_token_name must still give its fallback.
        ASSERT_EQ(system_token_name(token), listed.empty() ? std::string_view("unknown_system_token") : listed) << id;
    }
}

// Literal names for both sides of the boundary, independent of the lists and of the expression
// that the sweep builds from them. 0x002E is 46, and 0x0200 is 512, in the gap between the last
// keyword and 0x1000.
TEST(ChunkKindName, KeywordsBelow299AndSystemTokensAbove) {
    EXPECT_EQ(zem::chunk_kind_name(0x002E), "camera");
    EXPECT_EQ(zem::chunk_kind_name(0x1200), "ZEM_CAMERASECTION_TAG");
    EXPECT_EQ(zem::chunk_kind_name(0x0200), "unknown_system_token");
    EXPECT_EQ(zem::chunk_kind_name(0x012B), "unknown_system_token");  // 299: not "unknown_token"
}

}  // namespace
