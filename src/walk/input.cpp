#include "walk/input.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "format/tokens.h"
#include "format/values.h"
#include "output/sink.h"
#include "walk/chunk.h"
#include "walk/translation.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define ZEM_HAS_MMAP 1
#endif

#if __has_include(<unistd.h>)
#include <unistd.h>
#define ZEM_HAS_PREAD 1
#endif

#if __has_include(<sys/stat.h>)
#include <sys/stat.h>
#define ZEM_HAS_FSTAT 1
#endif

namespace zem {

namespace {

#ifdef ZEM_HAS_MMAP
constexpr std::size_t large_page_size = std::size_t{2} << 20;
#endif

}  // namespace

InputStorage::InputStorage(std::size_t count) : size(count) {
#ifdef ZEM_HAS_MMAP
    if (count >= large_page_size) {
        void* memory = mmap(nullptr, count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
            madvise(memory, count, MADV_HUGEPAGE);  // a hint; without it the pages are small
#endif
            bytes = static_cast<std::uint8_t*>(memory);
            mapped = true;
            return;
        }
    }
#endif
    bytes = new std::uint8_t[count];
}

InputStorage::InputStorage(InputStorage&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), size(std::exchange(other.size, 0)), mapped(other.mapped) {}

InputStorage& InputStorage::operator=(InputStorage&& other) noexcept {
    if (this != &other) {
        release();
        bytes = std::exchange(other.bytes, nullptr);
        size = std::exchange(other.size, 0);
        mapped = other.mapped;
    }
    return *this;
}

InputStorage::~InputStorage() { release(); }

void InputStorage::grow(std::size_t count) {
#if defined(ZEM_HAS_MMAP) && defined(MREMAP_MAYMOVE)
    if (mapped) {
        void* moved = mremap(bytes, size, count, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) throw std::bad_alloc();
        bytes = static_cast<std::uint8_t*>(moved);
        size = count;
        return;
    }
#endif
    InputStorage larger(count);
    std::memcpy(larger.bytes, bytes, size);
    *this = std::move(larger);
}

void InputStorage::release() {
    if (bytes == nullptr) return;
#ifdef ZEM_HAS_MMAP
    if (mapped) munmap(bytes, size);
#endif
    if (!mapped) delete[] bytes;
    bytes = nullptr;
    size = 0;
}

namespace {

// A stream is read as far as its first header allows, into room for at
// most this many bytes at first.
constexpr std::size_t stream_header_size = chunk_header_size;
constexpr std::uint64_t stream_first_room = std::uint64_t{16} << 20;

#ifdef ZEM_HAS_PREAD
// A file of a few megabytes or more is read by a few threads at once, each
// a slice of at least a megabyte: most of the time of a read into fresh
// memory goes to the kernel clearing the pages first, which is done by the
// thread that reads into them.
constexpr std::size_t smallest_slice = std::size_t{1} << 20;
constexpr unsigned most_reading_threads = most_threads_of_a_kind;

// Reads the bytes of the file from `offset` on into `out`, up to its size
// or the file's end; false on a read error. Bytes past the end are left.
bool read_slice(int descriptor, std::span<std::uint8_t> out, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < out.size()) {
        const ssize_t count = pread(descriptor, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    return true;
}

// The storage's bytes read in slices on a few threads; false on a read
// error. `whole` tells whether every byte was there to read.
bool read_in_slices(InputStorage& storage, std::FILE* file, bool& whole) {
    const int descriptor = fileno(file);
    const std::size_t size = storage.size;
    const auto slices = static_cast<unsigned>(std::min<std::size_t>(size / smallest_slice, most_reading_threads));
    const unsigned threads = std::clamp(usable_cores(), 1u, std::max(slices, 1u));
    const std::size_t slice = (size + threads - 1) / threads;
    std::atomic<bool> failed{false}, cut{false};
    const auto read_one = [&](std::size_t start) {
        const std::span<std::uint8_t> out(storage.bytes + start, std::min(slice, size - start));
        std::size_t got = 0;
        if (!read_slice(descriptor, out, start, got)) failed = true;
        if (got < out.size()) cut = true;
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), byte_past_end);
    };
    // A reader takes no memory of its own. One that cannot be started, for
    // want of a thread or of memory, is this thread's slice too: a reader
    // left running as a lack of memory ended this function would end the
    // process.
    std::vector<std::thread> readers;
    for (std::size_t start = slice; start < size; start += slice) {
        try {
            readers.emplace_back(read_one, start);
        } catch (const std::system_error&) {
            read_one(start);  // no thread to spare: this one reads the slice
        } catch (const std::bad_alloc&) {
            read_one(start);
        }
    }
    read_one(0);
    for (std::thread& reader : readers) reader.join();
    whole = !cut;
    return !failed;
}
#endif

// Reads `length` bytes of a file into storage of that size; false on a
// read error. A file that shrank since it was measured leaves bytes past
// its new end, which read as what lies past the end, and `whole` false.
bool read_whole_file(InputStorage& storage, std::FILE* file, std::uint64_t length, bool& whole) {
    storage = InputStorage(static_cast<std::size_t>(length));
#ifdef ZEM_HAS_PREAD
    if (storage.size >= 2 * smallest_slice) return read_in_slices(storage, file, whole);
#endif
    const std::size_t got = std::fread(storage.bytes, 1, storage.size, file);
    if (std::ferror(file)) return false;
    whole = got == storage.size;
    std::fill(storage.bytes + got, storage.bytes + storage.size, byte_past_end);
    return true;
}

// Fills `out` from the stream as far as it goes; the count read, or
// nothing on a read error.
std::optional<std::size_t> read_stream_bytes(std::FILE* file, std::span<std::uint8_t> out) {
    const std::size_t got = std::fread(out.data(), 1, out.size(), file);
    if (std::ferror(file)) return std::nullopt;
    return got;
}

// How many bytes of a stream the translation can use, from its first
// header (its first `header.size()` bytes): a first chunk that is no file
// section ends the reading there; otherwise the chunk's length and one
// byte more, so that a longer stream still shows as longer than the
// chunk. Never past 2^32 bytes.
std::uint64_t stream_bytes_wanted(std::span<const std::uint8_t> header) {
    if (header.size() < stream_header_size) return header.size();
    const unsigned identifier = header[0] | unsigned{header[1]} << 8;
    if (identifier != ZEM_FILESECTION_TAG) return header.size();
    const std::uint64_t length =
        header[2] | std::uint64_t{header[3]} << 8 | std::uint64_t{header[4]} << 16 | std::uint64_t{header[5]} << 24;
    return std::max<std::uint64_t>(stream_header_size, std::min(length + 1, offset_limit));
}

// Reads a stream as far as its first header allows (stream_bytes_wanted)
// into storage sized from that header, at most stream_first_room at first
// and twice as much each time it fills, so that a header that claims more
// than the stream holds costs little; `length` is the count read, and
// `in_part` whether the stream held all that was wanted of it, and so
// perhaps more.
bool read_whole_stream(InputStorage& storage, std::uint64_t& length, bool& in_part, std::FILE* file) {
    std::uint8_t header[stream_header_size];
    const std::optional<std::size_t> header_got = read_stream_bytes(file, header);
    if (!header_got) return false;
    const std::uint64_t wanted = stream_bytes_wanted({header, *header_got});
    storage = InputStorage(static_cast<std::size_t>(std::min(wanted, stream_first_room)));
    std::memcpy(storage.bytes, header, *header_got);
    length = *header_got;
    while (length < wanted && *header_got == stream_header_size) {
        if (length == storage.size) {
            storage.grow(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, 2 * std::uint64_t{storage.size})));
        }
        const std::optional<std::size_t> got = read_stream_bytes(
            file,
            {storage.bytes + length, static_cast<std::size_t>(std::min<std::uint64_t>(storage.size, wanted) - length)});
        if (!got) return false;
        if (*got == 0) break;
        length += *got;
    }
    in_part = length == wanted && wanted > stream_header_size;
    return true;
}

// The walking thread reads the input from its start.
void start_reading(Translation& translation) {
    translation.walk.input_bytes = translation.input.bytes;
    translation.walk.input_length = translation.input.length;
    translation.walk.position = 0;
    translation.walk.read_limit = translation.input.length;
    translation.walk.open_count = 0;
}

}  // namespace

FileIdentity identity_of(int descriptor) {
#ifdef ZEM_HAS_FSTAT
    struct stat status {};
    if (fstat(descriptor, &status) == 0) {
        return {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    }
#endif
    (void)descriptor;
    return {};
}

namespace {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The size of a regular file as the system tells it, or -1 for anything
// else, whose size the system does not keep.
std::int64_t regular_file_size(std::FILE* file) {
#ifdef ZEM_HAS_FSTAT
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) return static_cast<std::int64_t>(status.st_size);
#endif
    (void)file;
    return -1;
}

// Reads the open `file` whole as the translation's input, and closes it.
InputOpened read_input(Translation& translation, std::FILE* file) {
    Input& input = translation.input;
    // Closed however the reading ends, a lack of memory for the bytes too.
    std::unique_ptr<std::FILE, CloseFile> closing(file);
    input.file = identity_of(fileno(file));
    std::setvbuf(file, nullptr, _IONBF, 0);  // the storage is the only buffer
    const std::int64_t size_before = regular_file_size(file);
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    bool read = false;
    bool whole = true;
    errno = 0;
    if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        input.length = static_cast<std::uint64_t>(length);
        // Opening succeeds on some things that cannot be read, a directory
        // among them; the read tells.
        const std::uint64_t wanted = input.length < offset_limit ? input.length : 1;
        read = read_whole_file(input.storage, file, wanted, whole);
        if (input.length >= offset_limit) input.storage = InputStorage();
        // A file that grew or shrank on the way, or held fewer bytes than
        // measured, was read as no version of it that ever was.
        if (regular_file_size(file) != size_before || (size_before >= 0 && size_before != length)) whole = false;
    } else {
        // A pipe or another stream that cannot seek.
        read = read_whole_stream(input.storage, input.length, input.read_in_part, file);
    }
    // The reason of a read that failed: the system's, or of the reads made
    // on other threads, a fault of the device.
    const int error = errno != 0 ? errno : EIO;
    closing.reset();
    if (!read || !whole) {
        close_input(translation);
        if (!read) translation.input.error = error;
        return read ? InputOpened::changed : InputOpened::cannot_open;
    }
    input.bytes = input.storage.bytes;
    start_reading(translation);
    return InputOpened::read;
}

}  // namespace

InputOpened open_input_file(Translation& translation, const char* path) {
    close_input(translation);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        translation.input.error = errno;
        return InputOpened::cannot_open;
    }
    return read_input(translation, file);
}

InputOpened open_standard_input(Translation& translation) {
    close_input(translation);
#ifdef ZEM_HAS_PREAD
    // A stream of its own over the same file, which closes with the input
    // and leaves standard input open.
    const int descriptor = dup(STDIN_FILENO);
    std::FILE* file = descriptor < 0 ? nullptr : fdopen(descriptor, "rb");
    if (file == nullptr && descriptor >= 0) close(descriptor);
#else
    std::FILE* file = stdin;  // closed with the input: it is read once
#endif
    if (file == nullptr) {
        translation.input.error = errno;
        return InputOpened::cannot_open;
    }
    return read_input(translation, file);
}

void open_input_bytes(Translation& translation, std::span<const std::uint8_t> bytes) {
    close_input(translation);
    translation.input.bytes = bytes.data();
    translation.input.length = bytes.size();
    start_reading(translation);
}

void limit_input(Translation& translation, std::uint64_t length) {
    translation.input.length = std::min(translation.input.length, length);
    translation.walk.input_length = translation.input.length;
    translation.walk.position = std::min(translation.walk.position, translation.walk.input_length);
    translation.walk.read_limit = std::min(translation.walk.read_limit, translation.walk.input_length);
}

void close_input(Translation& translation) {
    translation.input = Input{};
    start_reading(translation);
}

void note_read_at_limit(WalkState& walk, std::uint64_t last) {
    if (walk.open_count == 0 || walk.depth == 0) return;
    OpenChunk& open = walk.open_chunks[walk.depth - 1];
    // A chunk the end of the file cuts may read on past both ends: that is
    // the cut, which its own report tells, and no damage inside it.
    if (last >= open.end && open.end <= walk.input_length) open.read_past_end = true;
}

std::uint8_t next_input_byte_at_limit(WalkState& walk) {
    note_read_at_limit(walk, walk.position);
    if (walk.position < walk.input_length) return walk.input_bytes[walk.position++];
    walk.read_past_end = true;
    return byte_past_end;
}

void read_input_bytes(std::span<std::uint8_t> out) {
    const std::uint64_t position = input_position();
    WalkState& walk = walk_state();
    if (!out.empty() && position + out.size() > walk.read_limit) note_read_at_limit(walk, position + out.size() - 1);
    const std::span<const std::uint8_t> piece = input_bytes_at(position, out.size());
    if (!piece.empty()) std::memcpy(out.data(), piece.data(), piece.size());
    if (piece.size() < out.size()) walk_state().read_past_end = true;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(piece.size()), out.end(), byte_past_end);
    seek_input(position + piece.size());
}

}  // namespace zem
