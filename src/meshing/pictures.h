// The picture files that image maps name, read for the glTF target as PNG.
//
// A scene file is untrusted, and so is every name in it: a picture is read
// only from the input file's folder or a folder below it, by a name of
// that folder's (never an absolute one, never one with a `..`), through no
// symbolic link, and only a regular file of at most most_picture_bytes,
// whose declared type its first bytes confirm and whose pixels stay within
// most_picture_side and most_picture_pixels; anything else is refused, with
// the reason, before it is decoded. PNG, GIF, TGA, PPM and PGM (binary)
// are decoded with stb_image; a PNG is kept as it is where its chunks are
// whole (right CRCs, which stb_image does not check), the others are
// written as PNG with stb_image_write. IFF and SYS pictures, which glTF
// cannot hold and stb_image cannot read, are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/tokens.h"

namespace zem::meshing {

inline constexpr std::uint64_t most_picture_bytes = std::uint64_t{64} << 20;
inline constexpr std::uint32_t most_picture_side = 16384;
inline constexpr std::uint64_t most_picture_pixels = std::uint64_t{1} << 26;

// A picture as glTF holds it: the bytes of a PNG file.
struct Picture {
    std::string name;  // the file's name, as the scene names it
    std::vector<std::byte> png;
    std::uint32_t width = 0, height = 0;
    bool translucent = false;  // some pixel has an alpha below 1
};

struct PictureRead {
    std::shared_ptr<const Picture> picture;  // null when refused
    std::string refusal;                     // then why: "no such file", say
};

// Reads the picture file named `name` (as the scene names it: components
// split at `/` or `\`) of the image type `type` (a keyword: png, gif, tga,
// ppm, pgm, iff, sys) from `folder`, the input file's folder; an empty
// folder (the input was standard input) reads none.
PictureRead read_picture(const std::string& folder, const std::string& name, Token type);

// The bytes of the picture file named `name` of the image type `type`
// (png, gif, tga, ppm, pgm), read from `folder` by the rules above: the
// file's first bytes confirmed as the type's, its declared size within the
// limits; empty, with `refusal` set, where it is not. Not decoded.
std::string read_picture_bytes(const std::string& folder, const std::string& name, Token type, std::string& refusal);

// The name as the folder's own, its components joined by `/` without the
// empty and `.` ones; empty, with `refusal` set, for a name that is
// absolute (a leading separator, a drive `C:`), has a `..` component, a
// zero byte, or no component. The key of a picture that several image
// maps name.
std::string relative_picture_name(const std::string& name, std::string& refusal);

// A chunk of a PNG file: its type, its data, and the CRC it holds, which
// covers the type and the data (`covered`, one run of the file's bytes).
struct PngChunk {
    std::string_view type, data;
    std::uint32_t crc = 0;
    std::string_view covered() const { return {type.data(), type.size() + data.size()}; }
};

// Hands `visit` the chunks of a PNG file's bytes after its 8-byte
// signature, in order, until it returns false or the bytes end; returns
// the offset past the last chunk handed, or 0 where a chunk's length runs
// past the bytes.
template <class Visit>
std::size_t walk_png_chunks(std::string_view bytes, Visit&& visit) {
    const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
        return value;
    };
    std::size_t at = 8;
    while (bytes.size() >= at && bytes.size() - at >= 12) {
        const std::uint32_t length = u32(at);
        if (length > bytes.size() - at - 12) return 0;
        const PngChunk chunk{bytes.substr(at + 4, 4), bytes.substr(at + 8, length), u32(at + 8 + length)};
        at += 12 + std::size_t{length};
        if (!visit(chunk)) break;
    }
    return at;
}

// The bytes of the file `name` (split and refused as relative_picture_name
// does) below `folder`, read by the rules above for pictures but within
// `most_bytes`; empty, with `refusal` set, where refused. The font files of
// text objects are read this way.
std::string read_file_below(const std::string& folder, const std::string& name, std::uint64_t most_bytes,
                            std::string& refusal);

}  // namespace zem::meshing
