#include "support/run.h"

#include <gtest/gtest.h>

#include <map>

#include "container/trace.h"

namespace zem_test {

zem::Translation translate(std::string_view description) {
    const std::vector<std::uint8_t> bytes = zem_bytes(description);
    zem::Translation result = zem::translate_bytes(bytes);
    if (result.status == 0) {
        EXPECT_EQ(zem::trace_level, 0) << "the walk left chunks open";
    }
    return result;
}

std::string file_with_section(std::string_view section, std::string_view body) {
    return "chunk FILESECTION { word 1 chunk POVRAYSECTION { word 1 string \"scene\"\nchunk " + std::string(section) +
           " {\n" + std::string(body) + "\n} } }";
}

std::string section_text(std::string_view section, std::string_view body) {
    static const std::map<std::string_view, std::string_view> titles = {
        {"GLOBALSECTION", "Global Section"},     {"ENVIRONMENTSECTION", "Environment Section"},
        {"CAMERASECTION", "Camera Section"},     {"MATERIALSECTION", "Material Section"},
        {"OBJECTSECTION", "Object Section"},
    };
    const zem::Translation result = translate(file_with_section(section, body));
    EXPECT_EQ(result.status, 0);
    const std::string head = "// scene\n// " + std::string(titles.at(section)) + "\n";
    if (result.scene.compare(0, head.size(), head) != 0) {
        ADD_FAILURE() << "the scene text does not begin with the section's comment lines:\n" << result.scene;
        return result.scene;
    }
    return result.scene.substr(head.size());
}

}  // namespace zem_test
