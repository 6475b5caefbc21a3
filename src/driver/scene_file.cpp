#include "driver/scene_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if __has_include(<fcntl.h>) && __has_include(<unistd.h>) && __has_include(<sys/stat.h>)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZEM_HAS_POSIX_FILES 1
#endif

namespace zem {

#ifdef ZEM_HAS_POSIX_FILES

unsigned creation_mode() {
    static const unsigned mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666u & ~static_cast<unsigned>(mask);
    }();
    return mode;
}

namespace {

// Where a link at `path` leads, through every link on the way, whether or
// not a file is there yet; `path` itself if it is no link.
std::string file_behind(const char* path) {
    std::string file = path;
    constexpr int most_links = 40;  // as the system follows them
    struct stat status {};
    for (int link = 0; link < most_links && lstat(file.c_str(), &status) == 0 && S_ISLNK(status.st_mode); ++link) {
        char target[PATH_MAX];
        const ssize_t size = readlink(file.c_str(), target, sizeof target);
        if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) break;
        const std::string_view leads_to(target, static_cast<std::size_t>(size));
        const std::size_t slash = file.rfind('/');
        if (leads_to.front() == '/' || slash == std::string::npos) {
            file = leads_to;
        } else {
            file = file.substr(0, slash + 1) + std::string(leads_to);
        }
    }
    return file;
}

// The stream over an open descriptor, or why there is none; the
// descriptor is closed then.
std::string stream_of(int descriptor, std::FILE*& file) {
    file = fdopen(descriptor, "wb");
    if (file != nullptr) return {};
    const int error = errno;
    close(descriptor);
    return std::strerror(error);
}

}  // namespace

std::string open_scene_file(SceneFile& scene, const char* path, const FileIdentity& input) {
    scene = SceneFile{};
    scene.target = file_behind(path);
    struct stat status {};
    const bool exists = stat(scene.target.c_str(), &status) == 0;
    if (exists && input.known && FileIdentity{true, static_cast<std::uint64_t>(status.st_dev),
                                              static_cast<std::uint64_t>(status.st_ino)} == input) {
        return "it is the input file";
    }
    if (exists && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
        const int descriptor = open(scene.target.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) return std::strerror(errno);
        return stream_of(descriptor, scene.file);
    }
    std::string temporary = scene.target + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return std::strerror(errno);
    // The mode of the file it replaces, or of a new one.
    const mode_t mode = exists ? status.st_mode & 07777 : static_cast<mode_t>(creation_mode());
    if (fchmod(descriptor, mode) != 0) {
        const int error = errno;
        close(descriptor);
        unlink(temporary.c_str());
        return std::strerror(error);
    }
    std::string refusal = stream_of(descriptor, scene.file);
    if (!refusal.empty()) {
        unlink(temporary.c_str());
        return refusal;
    }
    scene.temporary = std::move(temporary);
    return {};
}

WriteFailure finish_scene_file(SceneFile& scene, bool whole) {
    scene.file = nullptr;  // closed by the sink
    if (scene.temporary.empty()) return {};
    WriteFailure failure;
    if (!whole) {
        unlink(scene.temporary.c_str());
    } else if (rename(scene.temporary.c_str(), scene.target.c_str()) != 0) {
        failure = {true, errno};
        unlink(scene.temporary.c_str());
    }
    scene.temporary.clear();
    return failure;
}

#else

// Where files are opened only by name, FILE is written in place.
unsigned creation_mode() { return 0666; }

std::string open_scene_file(SceneFile& scene, const char* path, const FileIdentity&) {
    scene = SceneFile{};
    scene.target = path;
    errno = 0;
    scene.file = std::fopen(path, "wb");
    if (scene.file != nullptr) return {};
    return errno != 0 ? std::strerror(errno) : "cannot be created";
}

WriteFailure finish_scene_file(SceneFile& scene, bool) {
    scene.file = nullptr;
    return {};
}

#endif

}  // namespace zem
