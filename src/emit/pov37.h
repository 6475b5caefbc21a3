// The POV-Ray 3.7 profile: the scene text of a translation rewritten so
// that today's renderer parses and renders it.
//
// The translation writes the scene language of the format's own era, which
// POV-Ray 3.7 rejects in places whatever the values: some keywords are gone
// or renamed, halos and the atmosphere are gone, some statements must stand
// in an order the format does not keep, and declared names may be words of
// the language. The profile is a pass over the finished scene text, so the
// exact translation stays as it is. It relies on the text's regular layout:
// a block is its keyword line, "{" alone on a line, its lines and "}" alone
// on a line; a matrix's rows are the tab-indented lines after its keyword.
//
// Where 3.7 has no equivalent, the line is kept as a comment,
// "// not in POV-Ray 3.7: <the original line>", so that nothing of the
// scene is lost from view.
//
// The pass needs the whole scene text at once (declarations may have to
// move before their first use), and it holds an index of its lines beside
// it, about three times the text's size. Blocks
// nested deeper than pov37_deepest_rewritten_block are copied as they stand.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zem {

// Nesting depth beyond which blocks are copied unchanged, so that a hostile
// file's deep nesting cannot exhaust the stack.
inline constexpr int pov37_deepest_rewritten_block = 200;

// The text that the rewritten scene starts with.
inline constexpr std::string_view pov37_version_line = "#version 3.7;\n";

// The scene text for POV-Ray 3.7 of an exact translation's scene text,
// handed to `write` in blocks, or returned whole.
void rewrite_for_pov37(std::string_view scene_text, const std::function<void(std::string_view)>& write);
std::string rewrite_for_pov37(std::string_view scene_text);

// A word of POV-Ray 3.7's scene language: a name that cannot be declared.
bool is_pov37_word(std::string_view name);

}  // namespace zem
