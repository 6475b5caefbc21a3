// The POV-Ray 3.7 profile: the scene of a translation written so that
// today's renderer parses and renders it.
//
// The translation writes the scene language of the format's own era, which
// POV-Ray 3.7 rejects in places whatever the values: some keywords are gone
// or renamed, halos and the atmosphere are gone, some statements must stand
// in an order the format does not keep, and declared names may be words of
// the language. The profile walks the scene's tree (emit/scene_tree.h):
// statements and blocks with the rows of their kinds, lines of their kinds,
// keywords as tokens, numbers as Doubles, names as names and Strings apart
// from markup. No scene text is read back.
//
// Where 3.7 has no equivalent, the line is kept as a comment,
// "// not in POV-Ray 3.7: <the original line>", so that nothing of the
// scene is lost from view.
//
// The profile needs the whole scene at once (declarations may have to move
// before their first use). It holds the records and an index of 16 bytes
// per line and block beside them, and hands its text on in blocks of a MiB.
// Its parts are in emit/pov37/: the tree walked by its rules (profile),
// the rules as tables (rules), the order of statements and the
// placeholders (order), halos as media (halo), and its numbers, strings
// and output (text).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zem {

// The text that the rewritten scene starts with.
inline constexpr std::string_view pov37_version_line = "#version 3.7;\n";

// The scene text for POV-Ray 3.7 of a translation's scene tree, handed
// to `write` in blocks. At most `budget` bytes of it are written: false if
// the text stopped there, before the piece that would have passed it.
bool write_pov37_scene(std::string_view records, std::uint64_t budget,
                       const std::function<void(std::string_view)>& write);

// A word of POV-Ray 3.7's scene language: a name that cannot be declared.
bool is_pov37_word(std::string_view name);

}  // namespace zem
