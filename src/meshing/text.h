// Text objects as meshes: each character's glyph from a TrueType font,
// read with FreeType, laid out as POV-Ray 3.7 lays out its text objects
// (measured against povray's renders and its min_extent/max_extent):
//
//   - a glyph's outline in font units scaled by 1 / units per em, so the
//     em is 1 unit, its baseline on y = 0;
//   - the whole line moved left by the first glyph's left edge (the least
//     x of its outline), so that it begins at x = 0;
//   - each next character placed one advance width on, plus the font's
//     kerning of the pair (its `kern` table, as FreeType's FT_Get_Kerning
//     reads it), plus the object's offset in x and y (POV-Ray leaves its z
//     out);
//   - filled even-odd, as POV-Ray's inside test counts crossings, and
//     swept from z = 0 to z = thickness.
//
// The string's bytes are characters as the POV-Ray 3.7 text of the scene
// writes them: below 0x20 a blank, above 0x7F the Windows-1252 character
// (the five it leaves undefined blanks); a character the font has no
// glyph for is drawn as the font's glyph 0, its missing glyph, as POV-Ray
// draws it.
//
// The font: a scene file is untrusted, and so is the name it gives. It is
// looked for, in this order, as a name below the input's folder (by the
// rules of read_file_below: no absolute name, no "..", no symbolic link, a
// regular file of at most most_font_bytes); by its base name (after the
// last '/', '\' or ':') in the input's folder and in POV-Ray's own fonts
// folder, where POV-Ray itself would find it; else DejaVu Sans is used,
// with a line that says so. A file that FreeType cannot read as a font is
// passed over the same way, with its own line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "geometry/mesh.h"
#include "model/scene.h"

namespace zem::meshing {

inline constexpr std::uint64_t most_font_bytes = std::uint64_t{32} << 20;
// The most triangles of one text object: characters past it are left out,
// with a line, so that a long string stays within the output's budget.
inline constexpr std::size_t most_text_triangles = std::size_t{1} << 20;

// Where fonts are looked for after the input's folder.
struct FontFolders {
    std::string povray = "/usr/share/povray-3.7/include";
    std::string fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

// A file as read for a font: its bytes, or why none.
struct FontRead {
    std::string bytes;
    std::string refusal;
};

// The font files that a run's text objects read, each read once however
// many objects name it, and at most most_cached_font_bytes in all (a file
// past them is refused before it is read); safe to share between threads.
inline constexpr std::uint64_t most_cached_font_bytes = std::uint64_t{256} << 20;
class FontCache {
public:
    // What `read` gives for `key` the first time it is asked for, called
    // with the most bytes it may read (most_font_bytes, or what is left).
    std::shared_ptr<const FontRead> get(const std::string& key,
                                        const std::function<FontRead(std::uint64_t most_bytes)>& read);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const FontRead>> reads_;
    std::uint64_t bytes_ = 0;
};

struct TextMesh {
    // The glyphs in the text object's own frame, closed; empty when there
    // is no glyph with an outline (a string of blanks, say), none when no
    // font could be read at all or the thickness is not finite.
    std::optional<geometry::Mesh> mesh;
    // Lines for standard error, each about this object, to follow its kind
    // and name: the font used in place of the one named, characters left
    // out.
    std::vector<std::string> notes;
};

// The text's mesh, its curves within `tolerance` times its size (the
// diagonal of the box of its glyphs), the font looked for from
// `input_folder` (empty: the input was standard input) and then `folders`.
TextMesh text_mesh(const model::Text& text, const std::string& input_folder, double tolerance, FontCache& fonts,
                   const FontFolders& folders = {});

}  // namespace zem::meshing
