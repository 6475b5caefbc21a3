// Checks of a finished translation that the hostile-input tests and the
// fuzz target share: how a run may end, what its translation for POV-Ray
// 3.7 must keep of the exact one, and what a run without a trace must keep
// of the run with one. Neither needs GoogleTest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/driver.h"

namespace zem_test {

inline constexpr std::string_view limit_message = "!! Output limit reached\n";
inline constexpr std::string_view trace_limit_message = "!! Trace limit reached: zem.log stops here\n";

// The run ended at the scene's budget.
bool stopped_by_limit(const zem::TranslationResult& run);

inline constexpr std::string_view no_zem_file_message = "!! No Zem file\n";

// The line after it for a file whose file section ends before or after the
// file does, which --salvage would translate.
std::string salvage_hint(std::uint64_t file_length, std::uint64_t header_end);

// The input was judged no ZEM file and nothing of it translated: status 1,
// no scene text, the walk back at its start; the messages end with "!! No
// Zem file" and, for a file damaged at its end, the line that points to
// --salvage.
bool refused_as_no_zem_file(const zem::TranslationResult& run);

// What is wrong with how a run ended, or nothing. Scene text and trace
// each stay within their budgets; the run ends with status 0 and every
// chunk closed, saying nothing of a limit; or with status 1 where the
// scene's budget stopped it, where the input is no ZEM file, or where the
// trace stopped at its budget and the walk went on to its end, said once.
std::string end_fault(const zem::TranslationResult& run, std::uint64_t scene_budget, std::uint64_t trace_budget);

// What is wrong with a run without a trace, set beside the run of the same
// bytes with one, or nothing: no trace, the same scene text, the same
// messages but for the trace's limit, the same end but for its status,
// which the trace's limit alone does not make 1.
std::string untraced_fault(const zem::TranslationResult& traced, const zem::TranslationResult& untraced);

// Whether every quotation that the line opens, it also closes. A quote
// escaped by a backslash opens nothing, and a comment ends the line's text.
bool quotes_balance(std::string_view line);

// Whether every brace that the scene text opens it also closes, and none
// before it is opened; braces in comments and in quoted texts do not
// count.
bool braces_balance(std::string_view text);

// The lines that --salvage ends standard error with.
inline constexpr std::string_view salvage_line_start = "!! Salvage: ";
inline constexpr std::string_view damage_line_start = "!! Damage: ";
inline constexpr std::string_view nothing_whole_line = "!! Salvage: nothing whole is left\n";

// The messages without the lines that tell damage inside the file, which
// come last; and whether there are any.
std::string_view without_damage_lines(std::string_view messages);
bool tells_damage(const zem::TranslationResult& run);

// What is wrong with a run of --salvage, set beside the run without it
// over the same bytes within the same budget, or nothing. A file that the
// run without it translates (status 0) and finds no damage in, it
// translates the same, byte for byte; one in which that run tells damage
// inside, it translates with status 2, or 1 where nothing whole is left or
// at the budget, telling damage too, its scene text made of lines of the
// undamaged file's (`undamaged`, where the caller has it) in their order;
// one that run refuses with the line that points to --salvage, it
// translates with status 2, or 1 where nothing whole is left, or stops at
// the budget; any other it refuses too. A run with status 2 leaves no
// chunk open, its scene text closes every brace and quotation it opens and
// holds no directive but declarations and the version line, and its
// messages end with lines "!! Salvage: " and "!! Damage: ".
std::string salvage_fault(const zem::TranslationResult& plain, const zem::TranslationResult& salvaged,
                          const std::string* undamaged = nullptr);

// The messages of a run as --quiet leaves them: without the banner, the
// version lines, the modeller's name and the glTF notes that change
// nothing.
std::string problems_of(std::string_view messages);

// Whether every line of `kept` is a line of `whole`, in the same order: the
// first that is not (an empty one too), or none.
std::optional<std::string> line_out_of_order(std::string_view kept, std::string_view whole);

// What is wrong with a translation for POV-Ray 3.7, set beside the exact
// translation of the same bytes within the same budgets, or nothing. It
// ends as a run does, within the budgets (with status 2 where both were
// salvaged). Its trace and messages are the exact run's; where the scene's
// budget stopped either run (the 3.7 text may be longer or shorter than the
// exact text), the one stopped shows the start of what the other shows. A
// file that one run refuses as no ZEM file, both refuse.
// Unless stopped, its scene text keeps every line of the exact text and
// adds the version line; and whatever the damage, no whole line of
// it is a directive but a declaration or the version line, or leaves a
// quotation open.
std::string pov37_fault(std::uint64_t scene_budget, std::uint64_t trace_budget, const zem::TranslationResult& exact,
                        const zem::TranslationResult& pov37);

// The lines that the glTF target adds to a run's messages: a note on an
// object ("glTF: ...") or on what the meshes do not show ("!! glTF: ...").
inline constexpr std::string_view gltf_note_start = "glTF: ";
inline constexpr std::string_view gltf_warning_start = "!! glTF: ";

// What is wrong with a translation into glTF, set beside the exact
// translation of the same bytes within the same budgets, or nothing. It
// ends as a run does, within the budgets, but with status 2 where a line
// "!! glTF: " says what the meshes leave out (or both runs salvaged). Its
// trace is the exact run's, and so are its messages but for the lines of
// the glTF target; where the scene's budget stopped either run, the one
// stopped shows the start of what the other shows. A file that one run
// refuses, both refuse. Its scene is nothing or a whole binary glTF
// container: the magic, version 2, the length of the file, a JSON chunk and
// at most a binary one after it, each a multiple of 4 bytes.
std::string gltf_fault(std::uint64_t scene_budget, std::uint64_t trace_budget, const zem::TranslationResult& exact,
                       const zem::TranslationResult& gltf);

// The same of a translation into OBJ or STL (`target`), whose lines begin
// "OBJ: " or "STL: " (and "!! OBJ: ", "!! STL: "). An OBJ's scene is
// nothing or an OBJ whose faces name only its vertices, texture
// coordinates and normals, and whose materials its MTL (result.mtl)
// holds; an STL's is nothing or a binary STL of 84 + 50 n bytes that gives
// n as its count.
std::string mesh_file_fault(std::uint64_t scene_budget, std::uint64_t trace_budget, const zem::TranslationResult& exact,
                            const zem::TranslationResult& run, zem::SceneTarget target);

// What is wrong with an OBJ text and its MTL, or nothing: as above.
std::string obj_fault(std::string_view obj, std::string_view mtl);
// What is wrong with a binary STL, or nothing: as above.
std::string stl_fault(std::string_view stl);

}  // namespace zem_test
