#include "meshing/text.h"

#include <stdlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

#include "emit/pov37/text.h"
#include "geometry/outline.h"
#include "geometry/tessellate.h"
#include "meshing/pictures.h"

namespace zem::meshing {

namespace {

using geometry::Mesh;
using geometry::Vec2;
using geometry::Vec3;

// A line as standard error shows it: a byte below 0x20 or 0x7F as '?', so
// that a name from the file (or a reason that names a part of it) cannot
// break the line or move the cursor.
std::string without_controls(std::string line) {
    for (char& c : line) c = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return line;
}

std::string shown(const std::string& name) { return "\"" + name + "\""; }

// The name after its last '/', '\' or ':', as POV-Ray 3.7 looks for it.
std::string base_name(const std::string& name) {
    const std::size_t separator = name.find_last_of("/\\:");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

// The character that 3.7's text of the scene shows for a String's byte.
char32_t character_of(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x20) return U' ';
    if (b < 0x80) return b;
    const char16_t c = pov37::windows_1252_character(byte);
    return c == 0 ? U' ' : c;
}

class Library {
public:
    Library() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() {
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

// A face over bytes that it keeps, as FT_New_Memory_Face needs them kept.
class Face {
public:
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (face_ != nullptr) FT_Done_Face(face_);
    }
    // The bytes as a scalable font with units per em, its Unicode map
    // chosen where it has one; false, with the reason, where FreeType
    // refuses them.
    bool open(FT_Library library, std::shared_ptr<const FontRead> file, std::string& refusal) {
        file_ = std::move(file);
        const std::string& bytes = file_->bytes;
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) {
            refusal = "too large";
            return false;
        }
        const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                                  static_cast<FT_Long>(bytes.size()), 0, &face_);
        if (error != 0) {
            face_ = nullptr;
            const char* reason = FT_Error_String(error);
            refusal = reason != nullptr ? reason : "FreeType error " + std::to_string(error);
            return false;
        }
        if (!FT_IS_SCALABLE(face_) || face_->units_per_EM == 0) {
            refusal = "no outlines";
            return false;
        }
        // Unicode, else a symbol font's map, else the Macintosh one.
        if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0 && FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL) != 0)
            FT_Select_Charmap(face_, FT_ENCODING_APPLE_ROMAN);
        return true;
    }
    FT_Face get() const { return face_; }

private:
    std::shared_ptr<const FontRead> file_;
    FT_Face face_ = nullptr;
};

// A font of a folder of the system's, by its base name, through the links
// that the folder's packages make (POV-Ray's fonts are links into the
// system's fonts), then read as a file below the folder it lies in.
std::string read_system_font(const std::string& folder, const std::string& base, std::uint64_t most_bytes,
                             std::string& refusal) {
    if (base.empty() || base == "." || base == ".." ||
        base.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) {
        refusal = "not a file's name";
        return {};
    }
    char* real = ::realpath((folder + "/" + base).c_str(), nullptr);
    if (real == nullptr) {
        refusal = "no such file";
        return {};
    }
    const std::string path(real);
    ::free(real);
    const std::size_t slash = path.find_last_of('/');
    return read_file_below(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), most_bytes, refusal);
}

// The file read through the cache: of a folder of the system's by its
// base name, or below the input's folder by the name as its own.
std::shared_ptr<const FontRead> font_file(FontCache& fonts, const std::string& folder, const std::string& name,
                                          bool system) {
    const std::string key = std::string(system ? "system" : "below") + '\0' + folder + '\0' + name;
    return fonts.get(key, [&](std::uint64_t most_bytes) {
        FontRead read;
        read.bytes = system ? read_system_font(folder, name, most_bytes, read.refusal)
                            : read_file_below(folder, name, most_bytes, read.refusal);
        return read;
    });
}

// The font for `text`, looked for as text.h says; lines about it in `notes`.
bool open_font(const model::Text& text, const std::string& input_folder, const FontFolders& folders, FontCache& fonts,
               FT_Library library, Face& face, std::vector<std::string>& notes) {
    const std::string base = base_name(text.font);
    struct Place {
        const std::string* folder;
        std::string name;
        bool system;
    };
    const Place places[] = {
        {&input_folder, text.font, false}, {&input_folder, base, false}, {&folders.povray, base, true}};
    std::string missing;       // why a file looked for was not read, the first reason but "no such file"
    std::string name_refused;  // why the name itself was refused (absolute, say): its base name is tried next
    for (const Place& place : places) {
        if (place.folder->empty()) continue;
        std::string refusal;
        const std::string name = place.system ? place.name : relative_picture_name(place.name, refusal);
        if (name.empty()) {
            if (name_refused.empty()) name_refused = refusal;
            continue;
        }
        std::shared_ptr<const FontRead> file = font_file(fonts, *place.folder, name, place.system);
        if (file->bytes.empty()) {
            if (missing.empty() || missing == "no such file") missing = file->refusal;
            continue;
        }
        std::string refused;
        if (face.open(library, std::move(file), refused)) return true;
        missing = "FreeType cannot read it as a font: " + refused;
        break;
    }
    if (missing.empty()) missing = name_refused.empty() ? "no such file" : name_refused;
    const std::size_t slash = folders.fallback.find_last_of('/');
    std::shared_ptr<const FontRead> file =
        font_file(fonts, slash == std::string::npos ? "." : folders.fallback.substr(0, slash),
                  folders.fallback.substr(slash + 1), true);
    std::string refusal = file->refusal;
    if (!file->bytes.empty() && face.open(library, std::move(file), refusal)) {
        notes.push_back(without_controls("names the font " + shown(text.font) + ", not read (" + missing +
                                         "): " + shown(folders.fallback) + " is used in its place"));
        return true;
    }
    notes.push_back(without_controls("names the font " + shown(text.font) + ", not read (" + missing +
                                     "), and the font " + shown(folders.fallback) + " is not read either (" + refusal +
                                     "): it is left out"));
    return false;
}

constexpr FT_Int32 load_flags =
    FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_LINEAR_DESIGN;

// A glyph's measures in font units, and its solid once made.
struct Glyph {
    double advance = 0;  // font units
    double left = 0;     // the least x of its outline, 0 for none
    // How far right of FreeType's place POV-Ray draws it: a glyph made of
    // others (an accented letter, say) by its left edge (measured: DejaVu
    // Sans's "é" and "Ç" lie 113 and 115 units right of where "e" and "C"
    // lie, their left edges), one of its own not at all.
    double moved = 0;
    FT_BBox box{0, 0, 0, 0};
    bool has_outline = false;
    std::optional<Mesh> solid;  // in em units, z from 0 to the thickness
};

// The glyph of a character. A symbol font keeps its glyphs at 0xF000 up,
// where POV-Ray looks for a character of one byte (measured: povlogo.ttf's
// "P", at 0xF050, is its logo; its "A", at none, its missing glyph).
FT_UInt glyph_index(FT_Face face, char32_t c) {
    if (face->charmap != nullptr && face->charmap->encoding == FT_ENCODING_MS_SYMBOL && c <= 0xFF) {
        if (const FT_UInt index = FT_Get_Char_Index(face, 0xF000 + c); index != 0) return index;
    }
    return FT_Get_Char_Index(face, c);
}

Glyph measured(FT_Face face, FT_UInt index) {
    Glyph glyph;
    const bool composite = FT_Load_Glyph(face, index, load_flags | FT_LOAD_NO_RECURSE) == 0 &&
                           face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
    if (FT_Load_Glyph(face, index, load_flags) != 0) return glyph;
    glyph.advance = static_cast<double>(face->glyph->metrics.horiAdvance);
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        FT_Outline_Get_CBox(&face->glyph->outline, &glyph.box);
        glyph.left = static_cast<double>(glyph.box.xMin);
        glyph.has_outline = true;
        if (composite) glyph.moved = glyph.left;
    }
    return glyph;
}

// The outline's contours as closed loops of chords, in font units.
struct Flattening {
    std::vector<std::vector<Vec2>> loops;
    double error = 0;  // font units
    int most_chords = 1;
    std::size_t points = 0;
    // Whether the loops passed most_glyph_points, where the decomposition
    // stopped.
    bool too_many = false;

    // Counts the points added to the last loop since `before`; false once
    // they pass the bound.
    bool counted(std::size_t before);
};

// The most points of one glyph's loops: past it the glyph is flattened
// again with a coarser error, so that its triangulation stays bounded.
constexpr std::size_t most_glyph_points = std::size_t{1} << 18;

bool Flattening::counted(std::size_t before) {
    points += loops.back().size() - before;
    too_many = points > most_glyph_points;
    return !too_many;
}

Vec2 point_of(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }

// FreeType's callbacks: 0 goes on, anything else stops the decomposition.
int move_to(const FT_Vector* to, void* user) {
    auto& f = *static_cast<Flattening*>(user);
    f.loops.push_back({});
    f.loops.back().push_back(point_of(to));
    return f.counted(0) ? 0 : 1;
}
int line_to(const FT_Vector* to, void* user) {
    auto& f = *static_cast<Flattening*>(user);
    if (f.loops.empty()) return 1;
    const std::size_t before = f.loops.back().size();
    f.loops.back().push_back(point_of(to));
    return f.counted(before) ? 0 : 1;
}
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& f = *static_cast<Flattening*>(user);
    if (f.loops.empty()) return 1;
    const std::size_t before = f.loops.back().size();
    geometry::flatten_quadratic(f.loops.back(), point_of(control), point_of(to), f.error, f.most_chords);
    return f.counted(before) ? 0 : 1;
}
int cubic_to(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    auto& f = *static_cast<Flattening*>(user);
    if (f.loops.empty()) return 1;
    const std::size_t before = f.loops.back().size();
    geometry::flatten_cubic(f.loops.back(), point_of(control1), point_of(control2), point_of(to), f.error,
                            f.most_chords);
    return f.counted(before) ? 0 : 1;
}

constexpr int most_chords_a_curve = 256;

// The glyph's solid, its outline within `error` font units, scaled to the
// em and swept from z0 to z1; empty where it has no area.
Mesh glyph_solid(FT_Face face, FT_UInt index, double error, double z0, double z1) {
    if (FT_Load_Glyph(face, index, load_flags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return {};
    const FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
    Flattening f;
    f.most_chords = most_chords_a_curve;
    f.error = error;
    for (;;) {
        f.loops.clear();
        f.points = 0;
        f.too_many = false;
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &f) == 0) break;
        // A curve of one chord adds one point: an outline's own points
        // (at most 65535) always fit.
        if (!f.too_many || f.most_chords == 1) return {};
        f.most_chords = std::max(1, f.most_chords / 4);
        f.error *= 16;
    }
    const double scale = 1.0 / face->units_per_EM;
    for (auto& loop : f.loops) {
        // FreeType closes each contour back on its first point.
        if (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
        for (Vec2& p : loop) p = {p.x * scale, p.y * scale};
    }
    return geometry::extruded_region(f.loops, z0, z1);
}

}  // namespace

std::shared_ptr<const FontRead> FontCache::get(const std::string& key,
                                               const std::function<FontRead(std::uint64_t most_bytes)>& read) {
    // Read under the lock, so that threads asking for the same file at
    // once read it once; fonts are few and soon read.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = reads_.find(key); found != reads_.end()) return found->second;
    const std::uint64_t left = bytes_ < most_cached_font_bytes ? most_cached_font_bytes - bytes_ : 0;
    auto made = std::make_shared<FontRead>(read(std::min(most_font_bytes, left)));
    if (made->bytes.empty() && left < most_font_bytes && made->refusal.starts_with("larger than"))
        made->refusal = "past the " + std::to_string(most_cached_font_bytes >> 20) + " MiB of fonts a run reads";
    bytes_ += made->bytes.size();
    reads_.emplace(key, made);
    return made;
}

TextMesh text_mesh(const model::Text& text, const std::string& input_folder, double tolerance, FontCache& fonts,
                   const FontFolders& folders) {
    TextMesh result;
    Library library;
    if (library.get() == nullptr) {
        result.notes.push_back("cannot be made: FreeType does not start: it is left out");
        return result;
    }
    Face face;
    if (!open_font(text, input_folder, folders, fonts, library.get(), face, result.notes)) return result;
    FT_Face f = face.get();
    const double em = f->units_per_EM;

    const double z0 = std::min(0.0, text.thickness), z1 = std::max(0.0, text.thickness);
    result.mesh = Mesh{};
    if (!std::isfinite(text.thickness) || !std::isfinite(text.offset.x) || !std::isfinite(text.offset.y)) {
        return result;  // no surface: the caller says so
    }

    // The layout, in em units: each character's glyph and where it sits.
    std::unordered_map<FT_UInt, Glyph> glyphs;
    struct Placed {
        FT_UInt glyph;
        double x, y;
    };
    std::vector<Placed> placed;
    placed.reserve(text.text.size());
    double pen_x = 0, pen_y = 0, shift = 0;
    double low_x = std::numeric_limits<double>::infinity(), low_y = low_x, high_x = -low_x, high_y = -low_x;
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < text.text.size(); ++i) {
        const FT_UInt index = glyph_index(f, character_of(text.text[i]));
        auto found = glyphs.find(index);
        if (found == glyphs.end()) found = glyphs.emplace(index, measured(f, index)).first;
        const Glyph& glyph = found->second;
        if (i == 0) {
            shift = -glyph.left / em;
        } else {
            FT_Vector kerning{0, 0};
            if (FT_HAS_KERNING(f) && FT_Get_Kerning(f, previous, index, FT_KERNING_UNSCALED, &kerning) == 0)
                pen_x += static_cast<double>(kerning.x) / em;
        }
        if (glyph.has_outline) {
            const double x = pen_x + shift + glyph.moved / em;
            placed.push_back({index, x, pen_y});
            low_x = std::min(low_x, x + static_cast<double>(glyph.box.xMin) / em);
            high_x = std::max(high_x, x + static_cast<double>(glyph.box.xMax) / em);
            low_y = std::min(low_y, pen_y + static_cast<double>(glyph.box.yMin) / em);
            high_y = std::max(high_y, pen_y + static_cast<double>(glyph.box.yMax) / em);
        }
        pen_x += glyph.advance / em + text.offset.x;
        pen_y += text.offset.y;
        previous = index;
    }
    if (placed.empty()) return result;
    const double size = std::hypot(high_x - low_x, high_y - low_y, z1 - z0);
    if (!std::isfinite(size) || !(size > 0)) return result;
    const double error_in_em = std::max(tolerance, geometry::min_relative_error) * size;
    if (!std::isfinite(error_in_em)) return result;

    Mesh& mesh = *result.mesh;
    std::size_t made = 0;
    for (const Placed& p : placed) {
        Glyph& glyph = glyphs[p.glyph];
        if (!glyph.solid) glyph.solid = glyph_solid(f, p.glyph, error_in_em * em, z0, z1);
        const Mesh& solid = *glyph.solid;
        if (mesh.triangle_count() + solid.triangle_count() > most_text_triangles) break;
        const auto first = static_cast<std::uint32_t>(mesh.positions.size());
        for (const Vec3& q : solid.positions) mesh.positions.push_back({q.x + p.x, q.y + p.y, q.z});
        mesh.normals.insert(mesh.normals.end(), solid.normals.begin(), solid.normals.end());
        for (const std::uint32_t index : solid.indices) mesh.indices.push_back(first + index);
        ++made;
    }
    if (made < placed.size()) {
        result.notes.push_back("has " + std::to_string(placed.size()) +
                               " characters with outlines, of which the first " + std::to_string(made) +
                               " are made: more would pass " + std::to_string(most_text_triangles) + " triangles");
    }
    for (const Vec3& q : mesh.positions) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
            mesh = Mesh{};
            break;
        }
    }
    return result;
}

}  // namespace zem::meshing
