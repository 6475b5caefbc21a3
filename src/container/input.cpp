#include "container/input.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zem {

Input input;

namespace {

// Large enough that most scenes sit in the window whole and the trace's
// repeated passes over a chunk cost no read at all.
constexpr std::uint64_t file_window_size = std::uint64_t{4} << 20;
constexpr std::uint64_t window_alignment = 4096;
constexpr std::uint64_t stream_block_size = std::uint64_t{1} << 20;

// Makes the window start at or a little before `offset`.
void fill_window(std::uint64_t offset) {
    if (input.file == nullptr || offset >= input.length) return;
    const std::uint64_t start = offset - offset % window_alignment;
    const std::uint64_t wanted = std::min(input.storage_size, input.length - start);
    input.window_start = start;
    input.window_size = 0;
    if (std::fseek(input.file, static_cast<long>(start), SEEK_SET) != 0) return;
    input.window_size = std::fread(input.storage.get(), 1, wanted, input.file);
}

// Reads a stream to its end into memory, in blocks first so that the bytes
// are copied once into storage of their exact size. Reading stops at 2^32
// bytes: offsets are 32 bits, so a stream that long is no ZEM file whatever
// follows.
bool read_whole_stream(std::FILE* file) {
    constexpr std::uint64_t stream_limit = std::uint64_t{1} << 32;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::uint64_t size = 0;
    while (size < stream_limit) {
        std::vector<std::uint8_t>& block = blocks.emplace_back(std::min(stream_block_size, stream_limit - size));
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        block.resize(got);
        size += got;
        if (got == 0 || std::ferror(file)) break;
    }
    if (std::ferror(file)) return false;
    input.stream_bytes.reserve(size);
    for (const std::vector<std::uint8_t>& block : blocks) {
        input.stream_bytes.insert(input.stream_bytes.end(), block.begin(), block.end());
    }
    input.length = size;
    input.window = input.stream_bytes.data();
    input.window_size = size;
    return true;
}

bool in_window(std::uint64_t offset) {
    return offset >= input.window_start && offset - input.window_start < input.window_size;
}

}  // namespace

bool open_input_file(const char* path) {
    close_input();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::setvbuf(file, nullptr, _IONBF, 0);  // the window is the only buffer
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        // A pipe or another stream that cannot seek: it is read whole.
        const bool read = read_whole_stream(file);
        std::fclose(file);
        return read;
    }
    input.file = file;
    input.length = static_cast<std::uint64_t>(length);
    input.storage_size = std::max<std::uint64_t>(1, std::min(file_window_size, input.length));
    input.storage = std::make_unique_for_overwrite<std::uint8_t[]>(input.storage_size);
    input.window = input.storage.get();
    fill_window(0);
    // Opening succeeds on some things that cannot be read, a directory
    // among them; the first read tells.
    if (std::ferror(file)) {
        close_input();
        return false;
    }
    return true;
}

void open_input_bytes(std::span<const std::uint8_t> bytes) {
    close_input();
    input.length = bytes.size();
    input.window = bytes.data();
    input.window_size = bytes.size();
}

void close_input() {
    if (input.file != nullptr) std::fclose(input.file);
    input = Input{};
}

std::uint8_t next_input_byte_from_file() {
    if (input.position >= input.length) return byte_past_end;
    fill_window(input.position);
    const std::uint64_t offset = input.position++;
    // A file that shrank, or a read that failed, yields what lies past the end.
    return in_window(offset) ? input.window[offset - input.window_start] : byte_past_end;
}

void read_input_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::span<const std::uint8_t> piece = input_bytes_at(input.position, out.size() - done);
        if (piece.empty()) break;
        std::memcpy(out.data() + done, piece.data(), piece.size());
        done += piece.size();
        seek_input(input.position + piece.size());
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), byte_past_end);
}

std::span<const std::uint8_t> input_bytes_at(std::uint64_t offset, std::uint64_t count) {
    if (offset >= input.length || count == 0) return {};
    const std::uint64_t wanted = std::min({count, input.length - offset, window_alignment});
    if (!in_window(offset) || input.window_size - (offset - input.window_start) < wanted) fill_window(offset);
    if (!in_window(offset)) return {};
    const std::uint64_t at = offset - input.window_start;
    return {input.window + at, static_cast<std::size_t>(std::min(count, input.window_size - at))};
}

}  // namespace zem
