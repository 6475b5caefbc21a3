// The input: one ZEM file, held whole in memory, either read from a file or
// handed over as bytes. Positions are absolute offsets. Every byte at or
// past the end of the input reads as 0xFF; since all such bytes look alike,
// a position past the end is kept at the end itself.
//
// The trace shows every byte of a chunk once for each chunk that encloses
// it, so the walk passes over the same bytes many times; held in memory,
// each pass costs no read at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "walk/walk_state.h"

namespace zem {

// Memory of the program's own for the bytes of a file. Large files go into
// memory mapped for them, which the kernel may back with large pages: a
// file of many megabytes then costs a few page faults instead of one per
// 4 KiB, which would take longer than reading it.
struct InputStorage {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    bool mapped = false;

    InputStorage() = default;
    explicit InputStorage(std::size_t count);  // bytes left unset
    InputStorage(InputStorage&& other) noexcept;
    // Room for `count` bytes, at least `size`, the bytes held kept: memory
    // mapped for them is moved by the system, page by page, never copied,
    // so that a file held in it is never held twice.
    void grow(std::size_t count);
    InputStorage& operator=(InputStorage&& other) noexcept;
    ~InputStorage();

private:
    void release();
};

// Which file of the system an open file is, as its device and inode
// numbers tell.
struct FileIdentity {
    bool known = false;  // false for bytes in memory
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the open file `descriptor`; unknown if it cannot be told.
FileIdentity identity_of(int descriptor);

// The input of one translation.
struct Input {
    const std::uint8_t* bytes = nullptr;  // the whole input, `length` of them
    std::uint64_t length = 0;             // size of the input in bytes
    InputStorage storage;                 // the bytes of a file
    FileIdentity file;                    // the file it was read from
    // A stream read only as far as its file section and one byte more:
    // it holds more than `length` bytes, how many more is not known.
    bool read_in_part = false;
    // Why it could not be opened or read (an errno value), after
    // InputOpened::cannot_open.
    int error = 0;
};

inline constexpr std::uint8_t byte_past_end = 0xFF;

// The translation's input, which its walking thread then reads from; each
// opens it afresh, at position 0.
//
// Opens a file and reads it whole: `read`, or `cannot_open` if it cannot be
// opened or read, or `changed` if its length changed while it was read
// (its size before and after, or a read that came short), which leaves
// the input closed, as when it cannot be read.
// A file of 2^32 bytes or more is measured but not read: 32-bit offsets
// cannot describe it, so it is no ZEM file whatever it holds. An input
// that cannot seek, such as a pipe, is read only as far as its first
// header allows: not past a first chunk that is no file section, nor past
// one byte beyond the length of a file section (enough to tell that the
// stream is longer than the chunk), nor past 2^32 bytes.
enum class InputOpened { read, cannot_open, changed };
InputOpened open_input_file(Translation& translation, const char* path);
// The same for standard input, which stays open.
InputOpened open_standard_input(Translation& translation);
// Reads from bytes that stay valid until close_input.
void open_input_bytes(Translation& translation, std::span<const std::uint8_t> bytes);
// The input seen as its first `length` bytes from here on, in the walk of
// this translation and of its workers: what follows them is not read, as
// if the file ended there. For a file padded after its file section.
void limit_input(Translation& translation, std::uint64_t length);
// Gives the input's memory back; the trace must be closed by then.
void close_input(Translation& translation);

// The input of this thread's walk (walk/walk_state.h): every thread that
// walks reads from a place of its own.
//
// The input's length in bytes, measured when it was opened.
inline std::uint64_t file_length() { return walk_state().input_length; }
inline std::uint64_t input_position() { return walk_state().position; }
inline void seek_input(std::uint64_t offset) {
    WalkState& walk = walk_state();
    walk.position = offset < walk.input_length ? offset : walk.input_length;
}

// A value read reaches the walk's read limit, its last byte at `last`: the
// innermost chunk open is marked as read past its end if that byte lies
// past it. The cold path of the readers.
void note_read_at_limit(WalkState& walk, std::uint64_t last);

// The next byte read from the input by the slow path: past the read
// limit, and perhaps past the end.
std::uint8_t next_input_byte_at_limit(WalkState& walk);

// The byte at the current position, which then moves on by one. A byte past
// the end reads as 0xFF and sets the walk's read_past_end, as every reader
// below does; a byte past the end of the chunk being decoded marks it.
inline std::uint8_t next_input_byte() {
    WalkState& walk = walk_state();
    if (walk.position < walk.read_limit) [[likely]]
        return walk.input_bytes[walk.position++];
    return next_input_byte_at_limit(walk);
}

// Fills `out` from the current position on and moves past it.
void read_input_bytes(std::span<std::uint8_t> out);

// The `count` bytes of values from the current position on, if they lie
// before the read limit; else none, and the caller reads them one by one.
inline std::span<const std::uint8_t> value_bytes_here(std::uint64_t count) {
    const WalkState& walk = walk_state();
    if (walk.position + count > walk.read_limit) return {};
    return {walk.input_bytes + walk.position, static_cast<std::size_t>(count)};
}

// The bytes of the input from `offset` on, at most `count` of them; fewer
// only at the end of the input. The position does not move.
inline std::span<const std::uint8_t> input_bytes_at(std::uint64_t offset, std::uint64_t count) {
    const WalkState& walk = walk_state();
    if (offset >= walk.input_length) return {};
    const std::uint64_t available = walk.input_length - offset;
    return {walk.input_bytes + offset, static_cast<std::size_t>(count < available ? count : available)};
}

}  // namespace zem
