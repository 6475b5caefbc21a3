// The plausible scenes that the POV-Ray tests render are fixed by the code:
// the same bytes from every build, whatever the compiler or its options.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/plausible_scenes.h"

namespace {

// FNV-1a, 64 bits.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// A scene's description and the image files it reads.
std::uint64_t checksum(const zem_test::PlausibleScene& scene) {
    std::uint64_t hash = fnv1a(0xCBF29CE484222325ull, scene.description);
    for (const std::string& image : scene.images) hash = fnv1a(fnv1a(hash, std::string_view("\0", 1)), image);
    return hash;
}

// The checksums as g++ and clang builds make them, at every optimisation
// level and under the sanitizers. A build that makes other scenes draws
// two values in an order that C++ leaves open (see plausible_scenes.cpp),
// or the generator changed; after a change made on purpose, the failure
// prints the new table.
TEST(PlausibleScenes, AreTheSameFromEveryBuild) {
    const struct {
        const char* name;
        std::uint64_t checksum;
    } expected[] = {
        {"mix_00", 0x346217559F4F927Cull},       {"mix_01", 0xC83039EDBDB2454Aull},
        {"mix_02", 0xE28911B5D311C29Full},       {"mix_03", 0x5B5BBC912615D524ull},
        {"mix_04", 0x5E4D236DB5B685C9ull},       {"mix_05", 0xD1F73A77B1C6C1E0ull},
        {"mix_06", 0xE662E84FF1DA082Dull},       {"mix_07", 0x133CECB6BE2400FCull},
        {"mix_08", 0x7865C41489552F32ull},       {"mix_09", 0x0C7D0B6BA143CF11ull},
        {"mix_10", 0x1AA3BAE74C7283AEull},       {"mix_11", 0x0C4805C4D59CF766ull},
        {"mix_12", 0x6A7E4A541E2129A1ull},       {"mix_13", 0xA444945AD460A5BAull},
        {"mix_14", 0x43FF72E5B38DAEB0ull},       {"mix_15", 0xA14F6B7DA4839046ull},
        {"mix_16", 0x51002E471A0CA74Eull},       {"mix_17", 0x6DA137558FA6C5A7ull},
        {"mix_18", 0x0562783AF5FB593Cull},       {"mix_19", 0x301EB7BAF25711BEull},
        {"every_kind_a", 0x562A02E623A76B09ull}, {"every_kind_b", 0xB6D3CCC325E3D62Cull},
    };
    const std::vector<zem_test::PlausibleScene> scenes = zem_test::plausible_scenes();
    std::string table;
    for (const zem_test::PlausibleScene& scene : scenes) {
        char row[80];
        std::snprintf(row, sizeof row, "        {\"%s\", 0x%016llXull},\n", scene.name.c_str(),
                      static_cast<unsigned long long>(checksum(scene)));
        table += row;
    }
    ASSERT_EQ(scenes.size(), std::size(expected)) << table;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(scenes[i].name, expected[i].name);
        EXPECT_EQ(checksum(scenes[i]), expected[i].checksum) << scenes[i].name << "; the scenes' checksums are now:\n"
                                                             << table;
    }
}

}  // namespace
