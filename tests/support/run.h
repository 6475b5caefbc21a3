// Runs the translation in the process on bytes compiled from a description.
#pragma once

#include <string>
#include <string_view>

#include "driver/driver.h"
#include "support/zem_text.h"

namespace zem_test {

// The banner that opens standard error on every run.
inline constexpr std::string_view banner = ">>Sample ZEM File reader by Marvek<<\n";

// Compiles the description and translates it. Every run also checks that
// the walk left the trace level where it started.
zem::TranslationResult translate(std::string_view description);

// A whole ZEM file holding one scene section (a test-local name such as
// MATERIALSECTION) with the given description as its data; the Povray
// section's comment is "scene".
std::string file_with_section(std::string_view section, std::string_view body);

// The scene text that the section's data write: everything after the
// comment lines of the Povray section and of the section itself.
std::string section_text(std::string_view section, std::string_view body);

}  // namespace zem_test
