#include "meshing/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

// stb_image compiled here, with the decoders of the types read and no
// others (a file's bytes choose stb's decoder, so no other one must be
// reachable), reading from memory only, within the bounds below.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace zem::meshing {

static_assert(STBI_MAX_DIMENSIONS == most_picture_side);

namespace {

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string errno_reason(int error, const std::string& component) {
    switch (error) {
    case ENOENT: return "no such file";
    case ELOOP: return "\"" + component + "\" is a symbolic link, which is not followed";
    case ENOTDIR: return "\"" + component + "\" is no folder";
    case EACCES: return "permission denied";
    default: return std::strerror(error);
    }
}

// The components of a relative name, as relative_picture_name checks them.
std::vector<std::string> components_of(const std::string& name, std::string& refusal) {
    std::vector<std::string> components;
    if (name.empty()) {
        refusal = "an empty name";
        return {};
    }
    if (name.find('\0') != std::string::npos) {
        refusal = "a name with a zero byte";
        return {};
    }
    if (name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos) {
        refusal = "an absolute name";
        return {};
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string component = name.substr(start, end - start);
        if (component == "..") {
            refusal = "a name that leaves the input's folder by \"..\"";
            return {};
        }
        if (!component.empty() && component != ".") components.push_back(component);
        start = end + 1;
    }
    if (components.empty()) refusal = "a name of no file";
    return components;
}

// Whether the first bytes are those that a file of the type begins with.
// TGA has no signature: it must be none of the others', so that the
// decoder that stb_image picks by the bytes is its own.
bool looks_like(Token type, std::string_view bytes) {
    const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    const bool png = starts("\x89PNG\r\n\x1a\n"), gif = starts("GIF87a") || starts("GIF89a");
    const bool pnm = starts("P5") || starts("P6");
    switch (type) {
    case kw_png: return png;
    case kw_gif: return gif;
    case kw_ppm: return starts("P6");
    case kw_pgm: return starts("P5");
    case kw_tga: return !png && !gif && !pnm && bytes.size() >= 18;
    default: return false;
    }
}

// The width and height that a PNG's, a GIF's or a TGA's header declares, so
// that a picture too large is refused as such (stb_image refuses it too,
// as a picture of no type it knows).
bool declared_size(Token type, std::string_view bytes, std::uint64_t& width, std::uint64_t& height) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])); };
    if (type == kw_png && bytes.size() >= 24) {
        width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
        height = byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23);
        return true;
    }
    if (type == kw_gif && bytes.size() >= 10) {
        width = byte(6) | byte(7) << 8;
        height = byte(8) | byte(9) << 8;
        return true;
    }
    if (type == kw_tga && bytes.size() >= 16) {
        width = byte(12) | byte(13) << 8;
        height = byte(14) | byte(15) << 8;
        return true;
    }
    return false;
}

bool too_many_pixels(std::uint64_t width, std::uint64_t height) {
    return width > most_picture_side || height > most_picture_side || width * height > most_picture_pixels;
}

std::string size_refusal(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " by " + std::to_string(height) + " pixels, more than are read";
}

const char* type_name(Token type) {
    switch (type) {
    case kw_png: return "PNG";
    case kw_gif: return "GIF";
    case kw_ppm: return "PPM";
    case kw_pgm: return "PGM";
    case kw_tga: return "TGA";
    default: return "picture";
    }
}

// The file's bytes, read through `folder` and the components, none of
// them a symbolic link, the last a regular file of at most
// most_bytes; empty, with `refusal` set, where it is not.
std::string read_file(const std::string& folder, const std::vector<std::string>& components, std::uint64_t most_bytes,
                      std::string& refusal) {
    Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) {
        refusal = "the input's folder cannot be opened: " + std::string(std::strerror(errno));
        return {};
    }
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        // O_NOFOLLOW refuses a link to a folder as no folder: told apart.
        struct stat status {};
        if (::fstatat(at.get(), components[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
            refusal = errno_reason(ELOOP, components[i]);
            return {};
        }
        const int next = ::openat(at.get(), components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            refusal = errno_reason(errno, components[i]);
            return {};
        }
        at.reset(next);
    }
    const std::string& last = components.back();
    // Looked at before it is opened, so that no device or pipe is opened.
    struct stat status {};
    if (::fstatat(at.get(), last.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        refusal = errno_reason(errno, last);
        return {};
    }
    if (S_ISLNK(status.st_mode)) {
        refusal = errno_reason(ELOOP, last);
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        refusal = S_ISDIR(status.st_mode) ? "a folder, not a file" : "not a regular file";
        return {};
    }
    Descriptor file(::openat(at.get(), last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        refusal = errno_reason(errno, last);
        return {};
    }
    // The file opened may not be the one looked at: looked at again.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        refusal = "not a regular file";
        return {};
    }
    if (static_cast<std::uint64_t>(status.st_size) > most_bytes) {
        refusal = "larger than " + std::to_string(most_bytes >> 20) + " MiB";
        return {};
    }
    // Read to its end, or one byte past the bound for a file that grows.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (bytes.size() > most_bytes) {
                refusal = "larger than " + std::to_string(most_bytes >> 20) + " MiB";
                return {};
            }
            bytes.resize(std::min<std::size_t>(2 * bytes.size(), most_bytes + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + length, bytes.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            refusal = "cannot be read: " + std::string(std::strerror(errno));
            return {};
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    bytes.resize(length);
    if (bytes.empty()) refusal = "an empty file";
    return bytes;
}

// PNG's CRC-32 of the bytes.
std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Whether a PNG file is whole as a viewer's decoder checks it and
// stb_image does not: chunks that lie within the file, each of a right
// CRC, the last IEND, nothing after it.
bool png_is_whole(std::string_view bytes) {
    bool right = true, ended = false;
    const std::size_t end = walk_png_chunks(bytes, [&](const PngChunk& chunk) {
        right = crc32(chunk.covered()) == chunk.crc;
        ended = chunk.type == "IEND";
        return right && !ended;
    });
    return right && ended && end == bytes.size();
}

void append_bytes(void* context, void* data, int size) {
    auto& out = *static_cast<std::vector<std::byte>*>(context);
    const auto* bytes = static_cast<const std::byte*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

struct FreePixels {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

std::string relative_picture_name(const std::string& name, std::string& refusal) {
    std::string joined;
    for (const std::string& component : components_of(name, refusal)) {
        if (!joined.empty()) joined += '/';
        joined += component;
    }
    return refusal.empty() ? joined : std::string();
}

std::string read_picture_bytes(const std::string& folder, const std::string& name, Token type, std::string& refusal) {
    if (folder.empty()) {
        refusal = "the input is standard input, which has no folder";
        return {};
    }
    const std::vector<std::string> components = components_of(name, refusal);
    if (!refusal.empty()) return {};
    std::string bytes = read_file(folder, components, most_picture_bytes, refusal);
    if (!refusal.empty()) return {};
    if (!looks_like(type, bytes)) {
        const std::string_view head = std::string_view(bytes).substr(0, 2);
        const bool text = (type == kw_ppm && head == "P3") || (type == kw_pgm && head == "P2");
        refusal = std::string(text ? "a " : "not a ") + type_name(type) + " file" + (text ? " of text" : "");
        return {};
    }
    std::uint64_t declared_width = 0, declared_height = 0;
    if (declared_size(type, bytes, declared_width, declared_height) &&
        too_many_pixels(declared_width, declared_height)) {
        refusal = size_refusal(declared_width, declared_height);
        return {};
    }
    return bytes;
}

PictureRead read_picture(const std::string& folder, const std::string& name, Token type) {
    PictureRead result;
    if (type == kw_iff || type == kw_sys) {
        result.refusal =
            type == kw_iff ? "an IFF picture, which glTF cannot hold" : "a SYS picture, which glTF cannot hold";
        return result;
    }
    if (type != kw_png && type != kw_gif && type != kw_tga && type != kw_ppm && type != kw_pgm) {
        result.refusal = "a picture of no type that is read";
        return result;
    }
    const std::string bytes = read_picture_bytes(folder, name, type, result.refusal);
    if (!result.refusal.empty()) return result;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());  // at most most_picture_bytes
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
        result.refusal = std::string("it does not decode as ") + type_name(type) + " (" + stbi_failure_reason() + ")";
        return result;
    }
    if (width <= 0 || height <= 0 ||
        too_many_pixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        result.refusal = size_refusal(static_cast<std::uint64_t>(std::max(width, 0)),
                                      static_cast<std::uint64_t>(std::max(height, 0)));
        return result;
    }
    const std::unique_ptr<stbi_uc, FreePixels> pixels(stbi_load_from_memory(data, size, &width, &height, &channels, 0));
    if (pixels == nullptr) {
        result.refusal = std::string("it does not decode as ") + type_name(type) + " (" + stbi_failure_reason() + ")";
        return result;
    }
    auto picture = std::make_shared<Picture>();
    picture->name = name;
    picture->width = static_cast<std::uint32_t>(width);
    picture->height = static_cast<std::uint32_t>(height);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool has_alpha = channels == 2 || channels == 4;
    if (has_alpha) {
        for (std::size_t i = 0; i < count && !picture->translucent; ++i)
            picture->translucent = pixels.get()[i * channels + channels - 1] != 255;
    }
    if (type == kw_png && png_is_whole(bytes)) {
        const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
        picture->png.assign(begin, begin + bytes.size());
    } else {
        // A PNG that decodes but is not whole (a wrong CRC, bytes after its
        // end), which viewers would refuse, is written anew, as the others.
        // An alpha channel that says nothing (a GIF without a transparent
        // colour, which stb_image gives as RGBA) is left out.
        int kept = channels;
        if (has_alpha && !picture->translucent) {
            kept = channels - 1;
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < kept; ++c) pixels.get()[i * kept + c] = pixels.get()[i * channels + c];
        }
        if (stbi_write_png_to_func(append_bytes, &picture->png, width, height, kept, pixels.get(), width * kept) == 0) {
            result.refusal = "it could not be written as PNG";
            return result;
        }
    }
    result.picture = std::move(picture);
    return result;
}

std::string read_file_below(const std::string& folder, const std::string& name, std::uint64_t most_bytes,
                            std::string& refusal) {
    const std::vector<std::string> components = components_of(name, refusal);
    if (components.empty()) return {};
    return read_file(folder, components, most_bytes, refusal);
}

}  // namespace zem::meshing
