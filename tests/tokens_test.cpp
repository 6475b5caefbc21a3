#include <gtest/gtest.h>

#include "format/tokens.h"

namespace {

using zem::keyword_name;
using zem::system_token_name;

// Identifiers spread over the whole table, as the format and its decoders
// use them: a name out of place shifts some of these.
TEST(KeywordTable, NamesSampledAcrossTheRange) {
    const struct {
        zem::Token id;
        const char* name;
    } cases[] = {
        {0, "aa_level"},       {6, "adc_bailout"},     {11, "ambient_light"},     {18, "assumed_gamma"},
        {23, "atmospheric_attenuation"}, {31, "bounded_by"}, {35, "break"},       {46, "camera"},
        {51, "color"},         {52, "color_map"},      {69, "cylinder"},          {71, "declare"},
        {72, "default"},       {80, "distance_maximum"}, {93, "finish"},          {107, "global_settings"},
        {113, "height_field"}, {127, "irid_wavelength"}, {133, "light_source"},   {140, "looks_like"},
        {146, "matrix"},       {157, "mortar"},        {160, "normal"},           {176, "perspective"},
        {182, "pigment"},      {188, "poly"},          {204, "radiosity"},        {217, "rgbft"},
        {232, "sky_sphere"},   {239, "sphere"},        {251, "sys"},              {259, "texture"},
        {272, "triangle"},     {280, "union"},         {292, "warp"},             {296, "wood"},
        {297, "wrinkles"},     {298, "wrinkle"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyword_name(c.id), c.name) << "identifier " << c.id;
}

TEST(KeywordTable, IdentifiersOutsideTheTableGiveTheFallback) {
    for (zem::Token id : {299, 300, 0x1000, 0x4065, 0xFFFF}) EXPECT_EQ(keyword_name(id), "unknown_token") << id;
}

TEST(SystemTokenTable, NamesAndFallback) {
    EXPECT_EQ(system_token_name(0x5050), "ZEM_FILESECTION_TAG");
    EXPECT_EQ(system_token_name(0x5070), "ZEM_MODELLERSECTION_TAG");
    EXPECT_EQ(system_token_name(0x1200), "ZEM_CAMERASECTION_TAG");
    EXPECT_EQ(system_token_name(0x4001), "TEXTUREREF_ZEM_TOKEN");
    EXPECT_EQ(system_token_name(0x4066), "MAPVALUE_ZEM_TOKEN");
    EXPECT_EQ(system_token_name(0x4310), "MESHMOD_ZEM_TOKEN");
    // Between defined tokens, and keyword identifiers, which this table lacks.
    for (zem::Token id : {0x4000, 0x4006, 0x0000, 0x00EF, 0x012B, 0xFFFF})
        EXPECT_EQ(system_token_name(id), "unknown_system_token") << id;
}

TEST(SystemTokenTable, EveryStoredIdentifierFindsItsOwnEntry) {
    for (const zem::TokenEntry& entry : zem::SystemTokenTable)
        EXPECT_EQ(system_token_name(entry.identifier), entry.name);
}

TEST(ChunkKindName, KeywordsBelow299AndSystemTokensAbove) {
    EXPECT_EQ(zem::chunk_kind_name(0x002E), "camera");
    EXPECT_EQ(zem::chunk_kind_name(0x1200), "ZEM_CAMERASECTION_TAG");
    EXPECT_EQ(zem::chunk_kind_name(0x0200), "unknown_system_token");
    EXPECT_EQ(zem::chunk_kind_name(0x012B), "unknown_system_token");  // 299: not "unknown_token"
}

}  // namespace
