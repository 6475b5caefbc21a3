// The input: one ZEM file, read through a window of the program's own, or a
// block of bytes already in memory. Positions are absolute offsets. Every
// byte at or past the end of the input reads as 0xFF; since all such bytes
// look alike, a position past the end is kept at the end itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace zem {

struct Input {
    std::FILE* file = nullptr;           // null when the bytes are in memory
    std::uint64_t length = 0;            // size of the input in bytes
    std::uint64_t position = 0;          // never past `length`
    const std::uint8_t* window = nullptr;  // the bytes from window_start on
    std::uint64_t window_start = 0;
    std::uint64_t window_size = 0;
    std::unique_ptr<std::uint8_t[]> storage;  // the window of a file
    std::uint64_t storage_size = 0;
    std::vector<std::uint8_t> stream_bytes;  // the whole of an input that cannot seek
};

extern Input input;

inline constexpr std::uint8_t byte_past_end = 0xFF;

// Opens a file for binary reading; false if it cannot be opened or read.
// An input that cannot seek, such as a pipe, is read whole into memory.
bool open_input_file(const char* path);
// Reads from bytes that stay valid until close_input.
void open_input_bytes(std::span<const std::uint8_t> bytes);
void close_input();

// The input's length in bytes, measured when it was opened.
inline std::uint64_t file_length() { return input.length; }
inline std::uint64_t input_position() { return input.position; }
inline void seek_input(std::uint64_t offset) { input.position = offset < input.length ? offset : input.length; }

std::uint8_t next_input_byte_from_file();

// The byte at the current position, which then moves on by one.
inline std::uint8_t next_input_byte() {
    const std::uint64_t offset = input.position - input.window_start;
    if (input.position >= input.window_start && offset < input.window_size) {
        ++input.position;
        return input.window[offset];
    }
    return next_input_byte_from_file();
}

// Fills `out` from the current position on and moves past it.
void read_input_bytes(std::span<std::uint8_t> out);

// Bytes of the input from `offset` on, as many as are at hand in one piece,
// at most `count` and at least min(count, 4096) when the input holds them;
// empty at the end of the input. The position does not move.
std::span<const std::uint8_t> input_bytes_at(std::uint64_t offset, std::uint64_t count);

}  // namespace zem
