#include "driver/output_files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#if __has_include(<fcntl.h>) && __has_include(<unistd.h>) && __has_include(<sys/stat.h>) && __has_include(<sys/file.h>)
#include <fcntl.h>
#include <sys/file.h>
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

// --- Files that a signal removes ------------------------------------------
//
// A fixed table that a signal handler can read without taking a lock: each
// slot is free, being filled, names a file being created, holds a file (a
// folder's descriptor and a name in it) that SIGINT, SIGTERM or SIGHUP must
// remove, or is claimed by a handler, so that no thread refills it.
//
// A file is named in its slot before it is created, and a handler that
// finds a file being created by another thread waits for the creation to
// end: a thread may not make a file after the handler has looked at its
// slot. Once a handler has begun (`ending`), no file is created at all.
struct RemovalSlot {
    std::atomic<int> state{0};
    std::atomic<pid_t> creator{0};  // the thread that creates the file
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
constexpr int slot_free = 0, slot_filling = 1, slot_creating = 2, slot_held = 3, slot_claimed = 4;
constexpr std::size_t removal_slots = 1024;  // three for each file of a batch in flight
RemovalSlot removal_table[removal_slots];
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A slot that names the file about to be created, or -1 if none is free:
// that file is then not removed on a signal.
int name_for_removal(int folder, std::string_view name) {
    if (name.size() > NAME_MAX) return -1;
    for (std::size_t i = 0; i < removal_slots; ++i) {
        RemovalSlot& slot = removal_table[i];
        int expected = slot_free;
        if (!slot.state.compare_exchange_strong(expected, slot_filling, std::memory_order_acquire)) continue;
        slot.creator = gettid();
        slot.folder = folder;
        std::memcpy(slot.name, name.data(), name.size());
        slot.name[name.size()] = '\0';
        slot.state.store(slot_creating);
        return static_cast<int>(i);
    }
    return -1;
}

// The file of the slot is no longer removed on a signal. A slot that a
// handler has claimed stays claimed: the process is ending.
void let_go(int& slot) {
    if (slot < 0) return;
    for (const int held : {slot_held, slot_creating}) {
        int expected = held;
        if (removal_table[slot].state.compare_exchange_strong(expected, slot_free, std::memory_order_release)) break;
    }
    slot = -1;
}

// `openat` of a file that does not exist yet (O_CREAT | O_EXCL), in a slot
// of the table if it is made; -1 and errno if it is not.
int create_held(int folder, const char* name, int flags, mode_t mode, int& slot) {
    slot = name_for_removal(folder, name);
    if (ending.load()) {
        // A handler is removing the files of the run, which ends as soon as
        // it is done: this one is never made.
        let_go(slot);
        for (;;) pause();
    }
    const int descriptor = openat(folder, name, flags, mode);
    const int error = errno;
    if (descriptor < 0) {
        let_go(slot);
    } else if (slot >= 0) {
        int expected = slot_creating;
        removal_table[slot].state.compare_exchange_strong(expected, slot_held, std::memory_order_release);
    }
    errno = error;
    return descriptor;
}

extern "C" void remove_files_and_end(int signal_number) {
    const int saved = errno;
    ending.store(true);
    const pid_t self = gettid();
    for (RemovalSlot& slot : removal_table) {
        // Another thread's creation lasts one system call; a slot that this
        // thread was filling when the signal came names a file that is made
        // or never will be. Both are removed, after at most about a second.
        for (int wait = 0; wait < 1000; ++wait) {
            const int state = slot.state.load();
            if ((state != slot_filling && state != slot_creating) || slot.creator == self) break;
            const timespec millisecond{0, 1000000};
            nanosleep(&millisecond, nullptr);
        }
        for (const int held : {slot_held, slot_creating}) {
            int expected = held;
            if (slot.state.compare_exchange_strong(expected, slot_claimed)) {
                unlinkat(slot.folder, slot.name, 0);
                break;
            }
        }
    }
    errno = saved;
    // The handler was reset to the default action on entry: the signal,
    // blocked until the handler returns, then ends the process.
    raise(signal_number);
}

// --- Names and places -----------------------------------------------------

// A short name for a temporary file, made afresh on each call.
std::string temporary_name() {
    static std::atomic<std::uint64_t> calls{0};
    std::uint64_t bits = static_cast<std::uint64_t>(getpid()) << 40 ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (calls.fetch_add(1) + 1) * 0x9E3779B97F4A7C15u;
    bits = (bits ^ bits >> 30) * 0xBF58476D1CE4E5B9u;  // splitmix64's finish
    bits = (bits ^ bits >> 27) * 0x94D049BB133111EBu;
    bits ^= bits >> 31;
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "zem_rd-";
    for (int i = 0; i < 8; ++i, bits /= letters.size()) name += letters[bits % letters.size()];
    return name + ".tmp";
}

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

bool same_place(const OutputPlace& a, const OutputPlace& b) {
    if (a.file.known && b.file.known && a.file == b.file) return true;
    return a.folder.known && a.folder == b.folder && a.name == b.name;
}

FileIdentity identity_of_status(const struct stat& status) {
    return {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The folder of `path` opened for the calls at it (openat, renameat), and
// the name in it; false, with errno, if it cannot be opened.
bool open_folder_of(OutputFile& out, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string folder = ".";
    if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
    out.target_name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (out.target_name.empty() || out.target_name == "." || out.target_name == "..") {
        errno = EISDIR;
        return false;
    }
#ifdef O_PATH
    out.folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    out.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (out.folder < 0) return false;
    struct stat status {};
    if (fstat(out.folder, &status) != 0) return false;
    out.place.folder = identity_of_status(status);
    out.place.name = out.target_name;
    return true;
}

// Why the output at out.place may not be written, or nothing: it is an
// input of the run, standard output or the other output. A scene file the
// user named that is standard output goes there instead.
std::string refusal_of_place(OutputFile& out, bool named, const TakenFiles& taken, OtherOutputs others) {
    if (out.place.file.known) {
        if (taken.own_input.known && out.place.file == taken.own_input) return "it is the input file";
        if (taken.others != nullptr) {
            for (const RunInput& input : *taken.others) {
                if (input.file == out.place.file) return input.refusal;
            }
        }
        if (out.place.file == identity_of(STDOUT_FILENO)) {
            if (out.kind != OutputKind::scene || !named) return "it is standard output";
            out.to_standard_output = true;
        }
    }
    for (const OutputFile* other : others) {
        if (other == nullptr || !same_place(out.place, other->place)) continue;
        if (other->kind == OutputKind::trace) return "it is the trace";
        return other == others.front() ? "it is the scene file" : "it is the output " + shown_text(other->shown_name);
    }
    return {};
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

// How taking the trace's lock on `descriptor`, the target just opened,
// went: the lock is held, another run holds it, or the name has come to
// name another file since it was opened (another run put its trace there),
// so that the opening must be tried again.
enum class Lock { held, in_use, moved };
Lock lock_target(const OutputFile& out, int descriptor) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) return Lock::in_use;
    struct stat held {};
    struct stat named {};
    if (fstat(descriptor, &held) != 0 ||
        fstatat(out.folder, out.target_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        identity_of_status(held) != identity_of_status(named)) {
        return Lock::moved;
    }
    return Lock::held;
}
constexpr int most_lock_attempts = 8;
constexpr const char* in_use = "in use by another run";

// The temporary file that takes the output's text, beside the target, of
// mode `mode`; the output's stream on it.
std::string start_temporary(OutputFile& out, unsigned mode) {
    constexpr int most_attempts = 64;
    for (int attempt = 0; attempt < most_attempts && out.temporary < 0; ++attempt) {
        out.temporary_name = temporary_name();
        out.temporary = create_held(out.folder, out.temporary_name.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, out.temporary_slot);
        if (out.temporary < 0 && errno != EEXIST) return std::strerror(errno);
    }
    if (out.temporary < 0) return std::strerror(EEXIST);
    out.replaces = true;
    if (fchmod(out.temporary, static_cast<mode_t>(mode)) != 0) return std::strerror(errno);
    const int stream = dup(out.temporary);
    if (stream < 0) return std::strerror(errno);
    return stream_of(stream, out.file);
}

// Whether an open regular file, just opened by name, may be written by the
// user: the open itself told (without O_TRUNC it changes nothing).
std::string writability_of(int descriptor, const FileIdentity& expected) {
    if (descriptor < 0) {
        if (errno == ELOOP) return "a symbolic link";
        if (errno == ENXIO) return "not a regular file";  // a FIFO without a reader, or a socket
        return std::strerror(errno);
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::strerror(errno);
    if (!S_ISREG(status.st_mode) || identity_of_status(status) != expected) return "not a regular file";
    return {};
}

// An output the program names itself (zem.log, DIR/NAME.pov, DIR/NAME.log).
std::string open_unnamed(OutputFile& out, const char* path, const TakenFiles& taken, OtherOutputs others) {
    if (!open_folder_of(out, path)) return std::strerror(errno);
    const char* name = out.target_name.c_str();
    for (int attempt = 0; attempt < most_lock_attempts; ++attempt) {
        struct stat status {};
        const bool exists = fstatat(out.folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return std::strerror(errno);
        if (exists) {
            if (S_ISLNK(status.st_mode)) return "a symbolic link";
            if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
            if (!S_ISREG(status.st_mode)) return "not a regular file";
            out.place.file = identity_of_status(status);
        }
        if (std::string refusal = refusal_of_place(out, false, taken, others); !refusal.empty()) return refusal;
        if (exists && status.st_nlink > 1) return "it has other hard links";
        int target = -1;
        if (exists) {
            target = openat(out.folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            std::string refusal = writability_of(target, out.place.file);
            if (!refusal.empty()) {
                if (target >= 0) close(target);
                return refusal;
            }
        } else if (out.kind == OutputKind::trace) {
            // Made, empty, to hold the lock on; removed again unless the trace replaces it.
            target = create_held(out.folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666,
                                 out.made_slot);
            if (target < 0 && errno == EEXIST) continue;
            if (target < 0) return std::strerror(errno);
            out.target_made = true;
        }
        if (out.kind == OutputKind::scene) {
            if (target >= 0) close(target);
            return start_temporary(out, exists ? status.st_mode & 0777 : creation_mode());
        }
        const Lock lock = lock_target(out, target);
        if (lock == Lock::held) {
            out.lock = target;
            return start_temporary(out, exists ? status.st_mode & 0777 : creation_mode());
        }
        close(target);
        if (lock == Lock::in_use) return in_use;
        let_go(out.made_slot);  // another run's trace stands there now
        out.target_made = false;
        out.place.file = {};
    }
    return in_use;
}

// An output the user names (-o FILE, --log=PATH).
std::string open_named(OutputFile& out, const char* path, const TakenFiles& taken, OtherOutputs others) {
    for (int attempt = 0; attempt < most_lock_attempts; ++attempt) {
        struct stat status {};
        const bool exists = stat(path, &status) == 0;
        if (!exists && errno != ENOENT) return std::strerror(errno);
        if (exists && S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
        if (exists && !S_ISREG(status.st_mode)) {
            // A device, a FIFO or a socket, written as it is: a FIFO waits
            // for its reader, as a redirect of the shell waits.
            const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (descriptor < 0) return std::strerror(errno);
            return stream_of(descriptor, out.file);
        }
        const std::string behind = file_behind(path);
        if (out.folder >= 0) close(out.folder);
        if (!open_folder_of(out, behind)) return std::strerror(errno);
        out.place.file = exists ? identity_of_status(status) : FileIdentity{};
        if (std::string refusal = refusal_of_place(out, true, taken, others); !refusal.empty()) return refusal;
        if (out.to_standard_output) return {};
        int target = -1;
        bool in_place = false;
        if (exists) {
            target = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            std::string refusal = writability_of(target, out.place.file);
            if (!refusal.empty()) {
                if (target >= 0) close(target);
                return refusal;
            }
            // Where the name reaches no path of this file (/proc/self/fd/N
            // of a file since removed), or the file has other names, it is
            // written where it is.
            struct stat named {};
            in_place = status.st_nlink > 1 ||
                       fstatat(out.folder, out.target_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                       identity_of_status(named) != out.place.file;
            out.owner_known = true;
            out.owner = status.st_uid;
            out.group = status.st_gid;
        } else if (out.kind == OutputKind::trace) {
            target = create_held(out.folder, out.target_name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666, out.made_slot);
            if (target < 0 && errno == EEXIST) continue;
            if (target < 0) return std::strerror(errno);
            out.target_made = true;
        }
        if (out.kind == OutputKind::trace && !in_place) {
            const Lock lock = lock_target(out, target);
            if (lock != Lock::held) {
                close(target);
                if (lock == Lock::in_use) return in_use;
                let_go(out.made_slot);
                out.target_made = false;
                continue;
            }
        } else if (out.kind == OutputKind::trace && flock(target, LOCK_EX | LOCK_NB) != 0) {
            close(target);
            return in_use;
        }
        if (in_place) {
            // Emptied as a redirect empties it; a trace only if it holds
            // bytes, since on ext4 a truncation marks even an empty file
            // for a flush of its data when it is closed.
            const int flags = fcntl(target, F_GETFL);
            if (flags < 0 || fcntl(target, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
                ((out.kind == OutputKind::scene || status.st_size > 0) && ftruncate(target, 0) != 0)) {
                const int error = errno;
                close(target);
                return std::strerror(error);
            }
            return stream_of(target, out.file);
        }
        if (out.kind == OutputKind::trace) {
            out.lock = target;
        } else if (target >= 0) {
            close(target);
        }
        out.sync = out.kind == OutputKind::scene;
        // The mode of the file it replaces, without setuid, setgid and
        // sticky bits; or that of a new file.
        return start_temporary(out, exists ? status.st_mode & 0777 : creation_mode());
    }
    return in_use;
}

// The empty target this run made to hold its lock on, removed if it is
// still that file.
void remove_made_target(OutputFile& out) {
    let_go(out.made_slot);
    if (!out.target_made || out.lock < 0) return;
    out.target_made = false;
    struct stat held {};
    struct stat named {};
    if (fstat(out.lock, &held) == 0 && held.st_size == 0 &&
        fstatat(out.folder, out.target_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        identity_of_status(held) == identity_of_status(named)) {
        unlinkat(out.folder, out.target_name.c_str(), 0);
    }
}

void close_descriptor(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

// Lets go of everything the output holds but its stream.
void release(OutputFile& out) {
    if (out.replaces && out.temporary >= 0) {
        unlinkat(out.folder, out.temporary_name.c_str(), 0);
        remove_made_target(out);
    }
    let_go(out.temporary_slot);
    let_go(out.made_slot);
    out.replaces = false;
    close_descriptor(out.temporary);
    close_descriptor(out.lock);
    close_descriptor(out.folder);
}

}  // namespace

std::string open_output_file(OutputFile& out, const char* path, OutputKind kind, bool named, const TakenFiles& taken,
                             const OutputFile* other) {
    const OutputFile* const others[] = {other};
    return open_output_file(out, path, kind, named, taken, OtherOutputs(others));
}

std::string open_output_file(OutputFile& out, const char* path, OutputKind kind, bool named, const TakenFiles& taken,
                             OtherOutputs others) {
    out.kind = kind;
    out.shown_name = path;
    std::string refusal = named ? open_named(out, path, taken, others) : open_unnamed(out, path, taken, others);
    if (!refusal.empty()) {
        if (out.file != nullptr) std::fclose(out.file);
        out.file = nullptr;
        release(out);
    }
    return refusal;
}

WriteFailure finish_output_file(OutputFile& out, bool keep) {
    out.file = nullptr;  // closed by the sink
    WriteFailure failure;
    if (out.replaces && keep) {
        let_go(out.made_slot);  // from here on the name is the output's
        out.target_made = false;
        struct stat status {};
        if (out.owner_known && fstat(out.temporary, &status) == 0 &&
            (status.st_uid != out.owner || status.st_gid != out.group)) {
            // As a redirect keeps the owner of the file it writes; where
            // the user may not give the file away, it stays the user's.
            [[maybe_unused]] const int given = fchown(out.temporary, out.owner, out.group);
        }
        if (out.sync && fsync(out.temporary) != 0) failure = {true, errno};
        if (!failure.failed &&
            renameat(out.folder, out.temporary_name.c_str(), out.folder, out.target_name.c_str()) != 0) {
            failure = {true, errno};
        }
        if (!failure.failed) {
            out.replaces = false;  // nothing left to remove
            if (out.sync) {
                const int folder = openat(out.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (folder >= 0) {
                    fsync(folder);
                    close(folder);
                }
            }
        }
    }
    release(out);
    return failure;
}

OutputFile::~OutputFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    release(*this);
}

void remove_temporary_files_on_signals() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_files_and_end;
        // One handler at a time: a second signal waits for the first to end
        // the process.
        sigemptyset(&action.sa_mask);
        for (const int blocked : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, blocked);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal_number, &action, nullptr);
    }
}

#else

// Where files are opened only by name, each output is written in place.
unsigned creation_mode() { return 0666; }

std::string open_output_file(OutputFile& out, const char* path, OutputKind kind, bool named, const TakenFiles& taken,
                             const OutputFile*) {
    return open_output_file(out, path, kind, named, taken, OtherOutputs());
}

std::string open_output_file(OutputFile& out, const char* path, OutputKind kind, bool, const TakenFiles&,
                             OtherOutputs) {
    out.kind = kind;
    out.shown_name = path;
    errno = 0;
    out.file = std::fopen(path, "wb");
    if (out.file != nullptr) return {};
    return errno != 0 ? std::strerror(errno) : "cannot be created";
}

WriteFailure finish_output_file(OutputFile& out, bool) {
    out.file = nullptr;
    return {};
}

OutputFile::~OutputFile() {
    if (file != nullptr) std::fclose(file);
}

void remove_temporary_files_on_signals() {}

#endif

}  // namespace zem
