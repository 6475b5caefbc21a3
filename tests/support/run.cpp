/*
 * Compiles a description into ZEM bytes, runs the translation on them in the process and hands
 * back the result, or just the scene text that one section wrote. Both section_text overloads wrap
 * their body with file_with_section, pass it to translate, judge status and messages, then cut off
 * the leading comment lines. Failed expectations are recorded without ending the function, so
 * callers still get a text to compare.
 */
#include "support/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "walk/trace.h"

namespace zem_test {

namespace {

// With ZEM_SEED_CORPUS set to a directory, every input the tests translate
// of up to 64 KiB is also written there, one file per distinct input: the
// fuzzer's seeds.
void keep_as_seed(const std::vector<std::uint8_t>& bytes) {
    const char* directory = std::getenv("ZEM_SEED_CORPUS");
    if (directory == nullptr || *directory == '\0' || bytes.size() > 65536) return;
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211u;
    // The slash, 16 hex digits, ".zem" and the final null take 22 of the 32 bytes. As the name
    // comes from the content's hash, the same input met again rewrites the same file.
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.zem", static_cast<unsigned long long>(hash));
    if (std::FILE* file = std::fopen((std::string(directory) + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

}  // namespace

zem::TranslationResult translate(std::string_view description) {
    const std::vector<std::uint8_t> bytes = zem_bytes(description);
    keep_as_seed(bytes);
    zem::TranslationResult result = zem::translate_bytes(bytes);
    if (result.status == 0) {
        EXPECT_EQ(result.trace_level, 0) << "the walk left chunks open";
    }
    return result;
}

std::string file_with_section(std::string_view section, std::string_view body) {
    return "chunk FILESECTION { word 1 chunk POVRAYSECTION { word 1 string \"scene\"\nchunk " + std::string(section) +
           " {\n" + std::string(body) + "\n} } }";
}

namespace {

std::string section_text_of(std::string_view section, const zem::TranslationResult& result) {
    // The section must be one of these five names: at() below throws std::out_of_range for
    // another.
    static const std::map<std::string_view, std::string_view> titles = {
        {"GLOBALSECTION", "Global Section"}, {"ENVIRONMENTSECTION", "Environment Section"},
        {"CAMERASECTION", "Camera Section"}, {"MATERIALSECTION", "Material Section"},
        {"OBJECTSECTION", "Object Section"},
    };
    const std::string head = "// scene\n// " + std::string(titles.at(section)) + "\n";
    // For GLOBALSECTION the head has 9 + 18 = 27 characters, so the section's own text starts at
    // offset 27. compare() clamps to the scene's length, so a shorter or empty scene fails here
    // instead of throwing.
    if (result.scene.compare(0, head.size(), head) != 0) {
        ADD_FAILURE() << "the scene text does not begin with the section's comment lines:\n" << result.scene;
        return result.scene;
    }
    return result.scene.substr(head.size());
}

}  // namespace

std::string section_text(std::string_view section, std::string_view body) {
    const zem::TranslationResult result = translate(file_with_section(section, body));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.messages.find("!! Damage: "), std::string::npos) << result.messages;
    return section_text_of(section, result);
}

std::string section_text(std::string_view section, std::string_view body, Damaged damaged) {
    const zem::TranslationResult result = translate(file_with_section(section, body));
    if (damaged != Damaged::unchecked) {
        EXPECT_EQ(result.status, 2);
        const std::string_view told = damaged == Damaged::short_chunk ? " shorter than " : "!! Damage: ";
        EXPECT_NE(result.messages.find(told), std::string::npos) << result.messages;
    }
    return section_text_of(section, result);
}

}  // namespace zem_test
