#include "meshing/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// most_picture_bytes; empty, with `refusal` set, where it is not.
std::string read_file(const std::string& folder, const std::vector<std::string>& components, std::string& refusal) {
    Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) {
        refusal = "the input's folder cannot be opened: " + std::string(std::strerror(errno));
        return {};
    }
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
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
    if (static_cast<std::uint64_t>(status.st_size) > most_picture_bytes) {
        refusal = "larger than " + std::to_string(most_picture_bytes >> 20) + " MiB";
        return {};
    }
    // Read to its end, or one byte past the bound for a file that grows.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (bytes.size() > most_picture_bytes) {
                refusal = "larger than " + std::to_string(most_picture_bytes >> 20) + " MiB";
                return {};
            }
            bytes.resize(std::min<std::size_t>(2 * bytes.size(), most_picture_bytes + 1));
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

PictureRead read_picture(const std::string& folder, const std::string& name, Token type) {
    PictureRead result;
    if (type == kw_iff || type == kw_sys) {
        result.refusal = std::string("an ") + (type == kw_iff ? "IFF" : "SYS") + " picture, which glTF cannot hold";
        return result;
    }
    if (type != kw_png && type != kw_gif && type != kw_tga && type != kw_ppm && type != kw_pgm) {
        result.refusal = "a picture of no type that is read";
        return result;
    }
    if (folder.empty()) {
        result.refusal = "the input is standard input, which has no folder";
        return result;
    }
    const std::vector<std::string> components = components_of(name, result.refusal);
    if (!result.refusal.empty()) return result;
    const std::string bytes = read_file(folder, components, result.refusal);
    if (!result.refusal.empty()) return result;
    if (!looks_like(type, bytes)) {
        const std::string_view head = std::string_view(bytes).substr(0, 2);
        const bool text = (type == kw_ppm && head == "P3") || (type == kw_pgm && head == "P2");
        result.refusal = std::string(text ? "a " : "not a ") + type_name(type) + " file" + (text ? " of text" : "");
        return result;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());  // at most most_picture_bytes
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
        result.refusal = std::string("it does not decode as ") + type_name(type) + " (" + stbi_failure_reason() + ")";
        return result;
    }
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > most_picture_side ||
        static_cast<std::uint32_t>(height) > most_picture_side ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > most_picture_pixels) {
        result.refusal = std::to_string(width) + " by " + std::to_string(height) + " pixels, more than are read";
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
    if (type == kw_png) {
        const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
        picture->png.assign(begin, begin + bytes.size());
    } else {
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

}  // namespace zem::meshing
