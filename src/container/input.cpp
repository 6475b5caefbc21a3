#include "container/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zem {

Input input;

namespace {

// Offsets are 32 bits; an input this long or longer is no ZEM file.
constexpr std::uint64_t largest_input = std::uint64_t{1} << 32;
constexpr std::uint64_t stream_block_size = std::uint64_t{1} << 20;

// Reads `length` bytes of a file into storage of that size. A file that
// shrank since it was measured leaves bytes past its new end, which read
// as what lies past the end.
bool read_whole_file(std::FILE* file, std::uint64_t length) {
    input.storage.resize(length);
    const std::size_t got = std::fread(input.storage.data(), 1, length, file);
    if (std::ferror(file)) return false;
    std::fill(input.storage.begin() + static_cast<std::ptrdiff_t>(got), input.storage.end(), byte_past_end);
    return true;
}

// Reads a stream to its end, in blocks first so that the bytes are copied
// once into storage of their exact size; but not past 2^32 bytes, which is
// length enough to reject it.
bool read_whole_stream(std::FILE* file) {
    std::vector<std::vector<std::uint8_t>> blocks;
    std::uint64_t size = 0;
    while (size < largest_input) {
        std::vector<std::uint8_t>& block = blocks.emplace_back(std::min(stream_block_size, largest_input - size));
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        block.resize(got);
        size += got;
        if (got == 0 || std::ferror(file)) break;
    }
    if (std::ferror(file)) return false;
    input.storage.reserve(size);
    for (const std::vector<std::uint8_t>& block : blocks) {
        input.storage.insert(input.storage.end(), block.begin(), block.end());
    }
    return true;
}

}  // namespace

bool open_input_file(const char* path) {
    close_input();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::setvbuf(file, nullptr, _IONBF, 0);  // the storage is the only buffer
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    bool read = false;
    if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        input.length = static_cast<std::uint64_t>(length);
        // Opening succeeds on some things that cannot be read, a directory
        // among them; the read tells.
        const std::uint64_t wanted = input.length < largest_input ? input.length : 1;
        read = read_whole_file(file, wanted);
        if (input.length >= largest_input) input.storage.clear();
    } else {
        // A pipe or another stream that cannot seek.
        read = read_whole_stream(file);
        input.length = input.storage.size();
    }
    std::fclose(file);
    if (!read) {
        close_input();
        return false;
    }
    input.bytes = input.storage.data();
    return true;
}

void open_input_bytes(std::span<const std::uint8_t> bytes) {
    close_input();
    input.bytes = bytes.data();
    input.length = bytes.size();
}

void close_input() { input = Input{}; }

void read_input_bytes(std::span<std::uint8_t> out) {
    const std::span<const std::uint8_t> piece = input_bytes_at(input.position, out.size());
    if (!piece.empty()) std::memcpy(out.data(), piece.data(), piece.size());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(piece.size()), out.end(), byte_past_end);
    seek_input(input.position + piece.size());
}

}  // namespace zem
