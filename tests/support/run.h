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
// What a run tells of a poly, first in such a file's Object Section, that
// reads more coefficients than it holds.
inline constexpr std::string_view short_poly_line = "!! Damage: 1 chunk is shorter than its values: poly at 0x1c\n";

// The scene text that the section's data write: everything after the
// comment lines of the Povray section and of the section itself.
std::string section_text(std::string_view section, std::string_view body);
// The same for a body that is damaged on purpose: a chunk shorter than the
// values its decoder reads (a count with fewer entries than it says), which
// the run tells ("!! Damage: ... shorter than ...") with status 2; damage
// of any kind, told; or, `unchecked`, whatever the run says of it.
enum class Damaged { short_chunk, told, unchecked };
std::string section_text(std::string_view section, std::string_view body, Damaged damaged);

}  // namespace zem_test
