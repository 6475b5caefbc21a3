/*
 * Turns the picture a height field names into a grid of heights, and that grid into a mesh. Each
 * picture goes through one of three readers: giflib for GIF, a parser here for PGM and PPM,
 * stb_image for PNG and TGA. A reader either returns a grid, whose values are heights measured
 * against the grid's `max`, or leaves a refusal text and no grid. Both mesh functions go through
 * one shared step, which reads the heights, has the geometry code build and cut the surface, and
 * turns refusals and empty results into notes for the caller.
 */
#include "meshing/height_fields.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "format/object_flags.h"
#include "meshing/pictures.h"

// stb_image for the heights of PNG and TGA files, compiled here with
// those decoders alone (the bytes choose stb's decoder), from memory, within
// the bounds of pictures.h. GIF goes through giflib, which gives the
// palette indices that are its heights.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Has to be defined before the include, as the decoder compiled from it takes the bound from here.
// The assertion below keeps it equal to the limit of pictures.h.
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

namespace zem::meshing {

static_assert(STBI_MAX_DIMENSIONS == most_picture_side);

namespace {

using geometry::HeightGrid;

// Both sides are bounded before they are multiplied, so the product is at most 16384 * 16384 =
// 2^28 and cannot wrap, whatever a header claims.
bool within_limits(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= most_picture_side && height <= most_picture_side &&
           width * height <= most_picture_pixels;
}

std::string size_refusal(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " by " + std::to_string(height) + " pixels, more than are read";
}

// --- GIF: the palette indices of the first image -------------------------

struct GifInput {
    std::string_view bytes;
    // How many bytes giflib has taken so far; it never passes the end of `bytes`, so the
    // subtraction in read_gif_bytes cannot wrap.
    std::size_t at = 0;
};

// The read callback giflib calls for its input, with the GifInput as its user data. A negative
// request counts as 0, and a request past the end gets what is left: with 5 bytes remaining, a
// request for 8 copies 5 and returns 5, and giflib takes the short count as a failed read.
int read_gif_bytes(GifFileType* file, GifByteType* into, int wanted) {
    auto& input = *static_cast<GifInput*>(file->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(wanted, 0)), input.bytes.size() - input.at);
    std::memcpy(into, input.bytes.data() + input.at, count);
    input.at += count;
    return static_cast<int>(count);
}

// Lets a unique_ptr close the file on every return path of read_gif. The error of closing is
// dropped, since by then the grid or the refusal is already settled.
struct CloseGif {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

// giflib gives null for a code it has no text for, and a std::string must not be made from null.
std::string gif_failure(int error) {
    const char* reason = GifErrorString(error);
    return std::string("it does not decode as GIF (") + (reason != nullptr ? reason : "an unknown error") + ")";
}

// Goes through the file record by record instead of having giflib load it whole, so that the
// image's size is checked before memory is taken for its pixels. The first image ends the walk,
// and later frames are not read.
std::optional<HeightGrid> read_gif(std::string_view bytes, std::string& refusal) {
    GifInput input{bytes};
    int error = 0;
    // `input` is declared before `file` and so outlives it: giflib holds a pointer to it until the
    // file is closed.
    const std::unique_ptr<GifFileType, CloseGif> file(DGifOpen(&input, read_gif_bytes, &error));
    if (file == nullptr) {
        refusal = gif_failure(error);
        return std::nullopt;
    }
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file.get(), &record) == GIF_ERROR) {
            refusal = gif_failure(file->Error);
            return std::nullopt;
        }
        // The loop returns at the first image, so the end of the file reached here means that none
        // came before it.
        if (record == TERMINATE_RECORD_TYPE) {
            refusal = "a GIF file of no image";
            return std::nullopt;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file.get(), &code, &block) == GIF_ERROR) {
                refusal = gif_failure(file->Error);
                return std::nullopt;
            }
            // An extension's sub-blocks must be read through to the null that ends them, or the
            // next record type would be read from the middle of the extension.
            while (block != nullptr) {
                if (DGifGetExtensionNext(file.get(), &block) == GIF_ERROR) {
                    refusal = gif_failure(file->Error);
                    return std::nullopt;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(file.get()) == GIF_ERROR) {
            refusal = gif_failure(file->Error);
            return std::nullopt;
        }
        // The size is that of the image itself, not of the GIF's logical screen, which may be
        // larger.
        const int width = file->Image.Width, height = file->Image.Height;
        if (width <= 0 || height <= 0 ||
            !within_limits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
            // Negative sides become 0 before the cast, which would otherwise report them as huge
            // unsigned numbers.
            refusal = size_refusal(static_cast<std::uint64_t>(std::max(width, 0)),
                                   static_cast<std::uint64_t>(std::max(height, 0)));
            return std::nullopt;
        }
        HeightGrid grid;
        grid.columns = static_cast<std::uint32_t>(width);
        grid.rows = static_cast<std::uint32_t>(height);
        // The index is measured against 255 however many colours the palette has: index 51 is a
        // height of 0.2 even in a palette of 64.
        grid.max = 255;
        grid.values.resize(std::size_t{grid.columns} * grid.rows);
        std::vector<GifPixelType> line(grid.columns);
        // An interlaced image comes in four passes: every 8th row from 0,
        // every 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        // With 10 rows, the four passes bring rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
        // and 9: each row once. An image that is not interlaced takes one pass from row 0 in steps
        // of 1.
        const int passes = file->Image.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = passes == 1 ? 0 : starts[pass], step = passes == 1 ? 1 : steps[pass];
            for (int row = start; row < height; row += step) {
                if (DGifGetLine(file.get(), line.data(), width) == GIF_ERROR) {
                    refusal = gif_failure(file->Error);
                    return std::nullopt;
                }
                // Lines arrive in the order of the passes but are stored at their own row, so the
                // grid runs from top to bottom either way.
                std::copy(line.begin(), line.end(), grid.values.begin() + std::ptrdiff_t{row} * width);
            }
        }
        return grid;
    }
}

// --- PGM and PPM ------------------------------------------------------------------

// A binary PGM or PPM read here, since stb_image gives the samples of a
// 16-bit one in the machine's order rather than the file's (big-endian).
// The header: the magic, then width, height and largest value, each after
// blanks and comments, then one blank, then the samples row by row.
std::optional<HeightGrid> read_netpbm(std::string_view bytes, std::string& refusal) {
    // Whatever does not begin with P6 is read as a grey picture of one channel.
    const bool colour = bytes.substr(0, 2) == "P6";
    std::size_t at = 2;
    // Reads the next number of the header and leaves `at` on the byte after it; nothing when no
    // digit stands there or when there are more than nine. The limit of nine digits keeps the
    // value below 10^9, and a tenth digit refuses the number instead of being left to be read as
    // the start of the next one.
    const auto number = [&]() -> std::optional<std::uint64_t> {
        // Blanks and comments may alternate any number of times, hence the loop. strchr also finds
        // the zero that ends its string, so a zero byte has to be ruled out separately, here and
        // after the last number.
        for (;;) {
            while (at < bytes.size() && std::strchr(" \t\n\v\f\r", bytes[at]) != nullptr && bytes[at] != '\0') ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
                continue;
            }
            break;
        }
        std::uint64_t value = 0;
        const std::size_t start = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 9)
            value = 10 * value + static_cast<std::uint64_t>(bytes[at++] - '0');
        if (at == start || (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')) return std::nullopt;
        return value;
    };
    // Declarators are initialised from left to right, so the three calls read width, height and
    // largest value in the order of the file.
    const std::optional<std::uint64_t> width = number(), height = number(), max = number();
    const char* name = colour ? "PPM" : "PGM";
    if (!width || !height || !max || *max == 0 || *max > 65535 || at >= bytes.size() ||
        std::strchr(" \t\n\v\f\r", bytes[at]) == nullptr || bytes[at] == '\0') {
        refusal = std::string("it does not decode as ") + name + " (a header of no size)";
        return std::nullopt;
    }
    // Exactly one blank is skipped. The next byte is already a sample, and one of value 10 or 32
    // would look like a blank too.
    ++at;
    if (!within_limits(*width, *height)) {
        refusal = size_refusal(*width, *height);
        return std::nullopt;
    }
    const std::size_t channels = colour ? 3 : 1, sample = *max > 255 ? 2 : 1;
    const std::size_t count = static_cast<std::size_t>(*width * *height);
    // Whole pixels left in the file against pixels needed: a 2 by 2 PPM of 16 bits takes 6 bytes a
    // pixel, so 23 bytes hold 3 pixels and are refused where 24 pass. This comes before the grid
    // is allocated, so a short file with a large header costs no memory. Bytes after the last
    // pixel are ignored.
    if ((bytes.size() - at) / (channels * sample) < count) {
        refusal = std::string("it does not decode as ") + name + " (the file ends before its pixels do)";
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    // Sample `i`, counted in samples and not in bytes or pixels. Two-byte samples have the high
    // byte first: bytes 1 and 2 make 258.
    const auto value = [&](std::size_t i) -> std::uint32_t {
        return sample == 1 ? data[i] : std::uint32_t{data[2 * i]} << 8 | data[2 * i + 1];
    };
    HeightGrid grid;
    grid.columns = static_cast<std::uint32_t>(*width);
    grid.rows = static_cast<std::uint32_t>(*height);
    grid.values.resize(count);
    if (!colour) {
        grid.max = static_cast<double>(*max);
        for (std::size_t i = 0; i < count; ++i) grid.values[i] = static_cast<std::uint16_t>(value(i));
    } else if (sample == 1) {
        // Red is the high byte of the height and green the low one, with blue unused: red 128 and
        // green 64 make 128 * 256 + 64 = 32832, about 0.501 of 65535.
        grid.max = 65535;
        for (std::size_t i = 0; i < count; ++i)
            grid.values[i] = static_cast<std::uint16_t>(value(3 * i) << 8 | value(3 * i + 1));
    } else {
        // The weights add up to 1, so the grey is no larger than the largest of the three samples
        // and fits 16 bits: 1000, 2000 and 3000 give 297 + 1178 + 342 = 1817.
        grid.max = static_cast<double>(*max);
        for (std::size_t i = 0; i < count; ++i)
            grid.values[i] = static_cast<std::uint16_t>(
                std::lround(0.297 * value(3 * i) + 0.589 * value(3 * i + 1) + 0.114 * value(3 * i + 2)));
    }
    return grid;
}

// --- PNG and TGA through stb_image ----------------------------------------

struct FreePixels {
    // stb_image allocated the pixels, so they go back through its own release function and not
    // through delete.
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

// The reason is that of stb_image's latest failure, so this must be called before any further call
// into it.
std::string stb_failure(const char* type) {
    return std::string("it does not decode as ") + type + " (" + stbi_failure_reason() + ")";
}

// A PNG's colour type, from its header (which read_picture_bytes confirmed
// begins the file), and its palette's colours, from its PLTE chunk.
constexpr int png_palette = 3;

// The colour type follows 8 bytes of signature, 8 of chunk length and type, 8 of width and height
// and 1 of bit depth, which puts it at offset 25. A shorter file gives -1, which equals no colour
// type.
int png_colour_type(std::string_view bytes) { return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1; }

// Entries are packed as red, green, blue from the high byte down, the packing read_stb uses for
// its pixels, so that the two compare directly. A last entry of fewer than three bytes is ignored,
// and the list is empty when there is no PLTE chunk.
std::vector<std::uint32_t> png_palette_colours(std::string_view bytes) {
    std::vector<std::uint32_t> colours;
    walk_png_chunks(bytes, [&](const PngChunk& chunk) {
        if (chunk.type != "PLTE") return true;
        const auto byte = [&](std::size_t at) { return std::uint32_t{static_cast<unsigned char>(chunk.data[at])}; };
        for (std::size_t i = 0; i + 3 <= chunk.data.size() && colours.size() < 256; i += 3)
            colours.push_back(byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2));
        return false;
    });
    return colours;
}

std::optional<HeightGrid> read_stb(std::string_view bytes, Token type, std::string& refusal) {
    const char* name = type == kw_png ? "PNG" : "TGA";
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());  // at most most_picture_bytes
    int width = 0, height = 0, channels = 0;
    // This reads the header alone, so an oversized picture is refused before any pixel is decoded.
    if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
        refusal = stb_failure(name);
        return std::nullopt;
    }
    if (!within_limits(static_cast<std::uint64_t>(std::max(width, 0)),
                       static_cast<std::uint64_t>(std::max(height, 0)))) {
        refusal = size_refusal(static_cast<std::uint64_t>(std::max(width, 0)),
                               static_cast<std::uint64_t>(std::max(height, 0)));
        return std::nullopt;
    }
    // A palette PNG has at most 8 bits an index, so `deep` is false for it and the palette branch
    // below can take its pixels as bytes.
    const bool deep = stbi_is_16_bit_from_memory(data, size) != 0;
    const bool palette = type == kw_png && png_colour_type(bytes) == png_palette;
    // Grey: one channel (and alpha), of a grey PNG or a grey TGA.
    const bool grey = !palette && channels <= 2;
    // stb_image converts to this many channels and so drops any alpha. `channels` still receives
    // the file's own count, so the pixels must be stepped through by `wanted`: one sample for
    // grey, three otherwise.
    const int wanted = grey ? 1 : 3;
    // The two loaders return different sample types, so the pointer is held as void and cast back
    // below according to `deep`.
    std::unique_ptr<void, FreePixels> pixels(
        deep ? static_cast<void*>(stbi_load_16_from_memory(data, size, &width, &height, &channels, wanted))
             : static_cast<void*>(stbi_load_from_memory(data, size, &width, &height, &channels, wanted)));
    if (pixels == nullptr) {
        refusal = stb_failure(name);
        return std::nullopt;
    }
    HeightGrid grid;
    grid.columns = static_cast<std::uint32_t>(width);
    grid.rows = static_cast<std::uint32_t>(height);
    const std::size_t count = std::size_t{grid.columns} * grid.rows;
    grid.values.resize(count);
    if (palette) {
        // stb_image gives the palette's colours: each is taken back to the
        // first index of its colour.
        const std::vector<std::uint32_t> colours = png_palette_colours(bytes);
        const auto* rgb = static_cast<const stbi_uc*>(pixels.get());
        // No 24-bit colour equals this value, so the first pixel is always looked up.
        std::uint32_t last_colour = UINT32_MAX;
        std::uint16_t last_index = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t colour =
                std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
            // The palette is searched again only when the colour changes, which spares a search of
            // up to 256 entries along runs of one colour. Where entries 0 and 2 are both red, a
            // pixel of index 2 comes back as 0; a colour not in the list also gives 0.
            if (colour != last_colour) {
                const auto found = std::find(colours.begin(), colours.end(), colour);
                last_index = static_cast<std::uint16_t>(found == colours.end() ? 0 : found - colours.begin());
                last_colour = colour;
            }
            grid.values[i] = last_index;
        }
        grid.max = 255;
    } else if (deep) {
        const auto* values = static_cast<const std::uint16_t*>(pixels.get());
        grid.max = 65535;
        for (std::size_t i = 0; i < count; ++i) {
            grid.values[i] = grey ? values[i]
                                  : static_cast<std::uint16_t>(std::lround(
                                        0.297 * values[3 * i] + 0.589 * values[3 * i + 1] + 0.114 * values[3 * i + 2]));
        }
    } else {
        const auto* values = static_cast<const stbi_uc*>(pixels.get());
        // Grey of fewer than 8 bits is already stretched by stb_image to the full byte, 15 of 4
        // bits becoming 255, so 255 is the largest value for those too. Colour makes its height
        // from red and green, as an 8-bit PPM does.
        grid.max = grey ? 255 : 65535;
        for (std::size_t i = 0; i < count; ++i) {
            grid.values[i] =
                grey ? values[i] : static_cast<std::uint16_t>(std::uint32_t{values[3 * i]} << 8 | values[3 * i + 1]);
        }
    }
    return grid;
}

HeightsRead read_named(const std::string& folder, const std::string& name, Token type) {
    HeightsRead result;
    const std::string bytes = read_picture_bytes(folder, name, type, result.refusal);
    // An empty refusal is the sign that the bytes were read, so the readers below start with an
    // empty text.
    if (!result.refusal.empty()) return result;
    if (type == kw_gif) {
        result.grid = read_gif(bytes, result.refusal);
    } else if (type == kw_ppm || type == kw_pgm) {
        result.grid = read_netpbm(bytes, result.refusal);
    } else {
        result.grid = read_stb(bytes, type, result.refusal);
    }
    return result;
}

// The name's last component, after any `/`, `\` or drive's `:`.
std::string base_name(const std::string& name) {
    // `C:\maps\hill.png` gives `hill.png`. A name that ends in a separator gives an empty string,
    // which read_heights checks for.
    const std::size_t cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Used both for cutting the surface and for closing the solid, so the two agree on the level even
// when the scene's value is infinite or not a number and 0 stands in for it.
double water_level_of(const model::HeightField& field) {
    return std::isfinite(field.water_level) ? field.water_level : 0;
}

}  // namespace

HeightsRead read_heights(const std::string& folder, const std::string& name, Token type) {
    // The type is settled before any file is opened. read_named hands every type it does not test
    // for to stb_image, so a type let through here needs a reader there.
    if (type != kw_png && type != kw_gif && type != kw_tga && type != kw_ppm && type != kw_pgm) {
        HeightsRead refused;
        refused.refusal = type == kw_iff || type == kw_sys ? std::string("a picture of a type that is not read here")
                                                           : std::string("a picture of no type that is read");
        return refused;
    }
    HeightsRead first = read_named(folder, name, type);
    if (first.grid) return first;
    // A name of another machine's folders, or of a folder not there: the
    // file beside the input, by its own name.
    const std::string base = base_name(name);
    std::string name_refusal;
    // Tells a name that was refused as a name from a file that was tried and failed; the text of
    // this refusal is not used, as `first` already has its own.
    const bool name_refused = relative_picture_name(name, name_refusal).empty();
    // Compares the wording of refusals written by the picture reader: if those texts change, the
    // second try by base name silently stops happening. A file that was found but does not decode
    // matches neither text, and its refusal stands.
    const bool not_there = first.refusal == "no such file" || first.refusal.ends_with("is no folder");
    if (base.empty() || base == name || !(name_refused || not_there)) return first;
    HeightsRead second = read_named(folder, base, type);
    if (second.grid) {
        second.found_as = base;
        return second;
    }
    // Both tries failed, so the reason for each is kept, the scene's own name first.
    second.refusal = first.refusal + "; by its base name " + quoted(base) + ": " + second.refusal;
    return second;
}

namespace {

// The surface of the object's heights, smooth or flat; none, with a note,
// where there is none to make.
std::optional<Mesh> surface_of(const model::Object& object, const model::HeightField& field, const Options& options,
                               bool smooth, std::vector<Note>& notes) {
    const std::string what = "height_field " + quoted(object.name);
    const HeightsRead read = read_heights(options.picture_folder, field.file, field.image_type);
    if (!read.grid) {
        notes.push_back({what + " was not made: its picture " + quoted(field.file) + " was not read (" + read.refusal +
                             "): it is left out",
                         true});
        return std::nullopt;
    }
    const geometry::HeightGrid& grid = *read.grid;
    // A surface needs at least one cell between two rows and two columns of heights.
    if (grid.columns < 2 || grid.rows < 2) {
        notes.push_back({what + "'s picture " + quoted(field.file) + " is " + std::to_string(grid.columns) + " by " +
                             std::to_string(grid.rows) + " pixels, which make no surface: it is left out",
                         true});
        return std::nullopt;
    }
    geometry::HeightFieldOptions made;
    made.smooth = smooth;
    made.water_level = water_level_of(field);
    made.most_triangles = most_height_field_triangles;
    geometry::HeightFieldMesh mesh = geometry::height_field(grid, made);
    // A stride of 1 takes every height; a larger one means the grid was thinned to stay within
    // most_triangles, which is reported but does not stop the mesh.
    if (mesh.stride > 1) {
        notes.push_back({what + "'s picture " + quoted(field.file) + " of " + std::to_string(grid.columns) + " by " +
                             std::to_string(grid.rows) + " pixels would make more than " +
                             std::to_string(most_height_field_triangles) +
                             " triangles: its heights are taken at every " + std::to_string(mesh.stride) +
                             " rows and columns",
                         true});
    }
    // The grid had cells, so a mesh without triangles means that the water level cut all of them
    // away.
    if (mesh.mesh.indices.empty()) {
        notes.push_back({what + " lies below its water level " + std::to_string(made.water_level) +
                             ": nothing of it is seen, and it is left out",
                         true});
        return std::nullopt;
    }
    return std::move(mesh.mesh);
}

}  // namespace

std::optional<Mesh> height_field_mesh(const model::Object& object, const model::HeightField& field,
                                      const Options& options, std::vector<Note>& notes) {
    return surface_of(object, field, options, object.has_flag(flag_smooth), notes);
}

std::optional<HeightFieldSolid> height_field_solid_of(const model::Object& object, const model::HeightField& field,
                                                      const Options& options, std::vector<Note>& notes) {
    // Smooth whatever the object's flag says, unlike height_field_mesh.
    std::optional<Mesh> surface = surface_of(object, field, options, true, notes);
    if (!surface) return std::nullopt;
    HeightFieldSolid solid;
    // Counted before the walls and bottom are added, as the count marks where the surface's
    // triangles end in the solid's mesh.
    solid.surface_triangles = surface->triangle_count();
    solid.mesh = geometry::height_field_solid(*surface, water_level_of(field), height_field_sheet);
    return solid;
}

}  // namespace zem::meshing
