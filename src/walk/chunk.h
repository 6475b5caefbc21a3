// The chunk container. A ZEM file is a tree of chunks: a six-byte header
// (a 16-bit identifier and a 32-bit length that counts the header itself),
// then the chunk's leading values, then its children back to back up to the
// chunk's end. There is no count of children: a decoder reads its leading
// values and then walks its children until one does not lie inside it.
#pragma once

#include <cstdint>
#include <memory>

#include "format/tokens.h"
#include "format/values.h"
#include "walk/input.h"
#include "walk/walk_state.h"

namespace zem {

inline constexpr std::uint32_t chunk_header_size = 6;

// Chunks this deep or deeper (this many chunks enclose them) lie past their
// parent, so that no file can nest the walk without end.
inline constexpr std::uint16_t max_chunk_depth = 256;

struct ChunkHeader {
    std::uint32_t start = 0;  // offset of the header's first byte
    std::uint32_t end = 0;    // start + len, as the format computes it: 32 bits, wrapping
    std::uint32_t len = 0;    // as stored: the whole chunk, header included
    Token identifier = 0;
    std::uint16_t depth = 0;  // how many chunks enclose this one
};

// Where the chunk truly ends: start + len without the format's 32-bit wrap.
constexpr std::uint64_t true_end(const ChunkHeader& chunk) { return std::uint64_t{chunk.start} + chunk.len; }

// Whether the chunk is one a decoder may read: at least a whole header long,
// ending before 2^32, and not nested past the depth limit.
constexpr bool is_sound_chunk(const ChunkHeader& chunk) {
    return chunk.len >= chunk_header_size && std::uint64_t{chunk.start} + chunk.len < offset_limit &&
           chunk.depth < max_chunk_depth;
}

// The one test of the walk and of the trace: a sound child that ends at or
// before its parent's end. The end-of-file pseudo chunk, whose len is 0,
// never lies inside anything.
constexpr bool lies_inside(const ChunkHeader& child, const ChunkHeader& parent) {
    return is_sound_chunk(child) && child.end <= parent.end;
}

static_assert(max_chunk_depth < open_chunk_slots);

// Whether a child opened in `parent` lies past it by the walk's test, but
// for the depth limit: damage, where the walk expected it inside
// (walk/damage.h). A header cut by the end of the file is not.
bool is_overrun(const ChunkHeader& child, const ChunkHeader& parent);
void note_overrun(const ChunkHeader& child);
// The child that ended a walk of parent's children: an overrun if it
// starts before the parent's end.
void note_walk_end(const ChunkHeader& child, const ChunkHeader& parent);
// A child read by position: an overrun wherever it starts if it lies past
// its parent, and the parent short if the file ends before it.
void note_child_by_position(const ChunkHeader& child, const ChunkHeader& parent);
// After its decoder: a child by position that read past its end leaves
// its parent holding values that are not the file's (walk/salvage.h).
void note_child_read_by_position(const ChunkHeader& child, const ChunkHeader& parent);

// The chunks still open where a walk stopped early (at a limit): those
// already read past their end are short all the same.
void note_chunks_left_open(WalkState& walk);

// Opens the chunk whose header stands at the current input position; parent
// is the enclosing chunk, or null for the file's first chunk. The header is
// traced (if it lies inside the parent) and the input left at the chunk's
// first data byte. At or past the end of the input nothing is read and the
// result is the pseudo chunk: start at the position, end one past it, len 0,
// identifier 0.
ChunkHeader open_chunk(const ChunkHeader* parent);

// The chunk that open_chunk would open at `position`, at the current
// trace level, without moving the input or tracing anything.
ChunkHeader peek_chunk(std::uint64_t position);

// Moves the input to the chunk's end and closes its level of the trace.
void close_chunk(const ChunkHeader& chunk);

// A decoder of children handed on without its type, for the walk that
// salvage makes (walk/salvage.h), which is no template.
class ChildDecoderRef {
public:
    template <class Decode>
    explicit ChildDecoderRef(Decode& decode)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(decode)))),
          call_([](void* object, const ChunkHeader& child) { (*static_cast<Decode*>(object))(child); }) {}
    void operator()(const ChunkHeader& child) const { call_(object_, child); }

private:
    void* object_;
    void (*call_)(void* object, const ChunkHeader& child);
};

// walk_children while a file cut short is salvaged (walk/salvage.h).
void walk_salvaged_children(const ChunkHeader& parent, ChildDecoderRef decode_child);

// The chunk walk over parent's children, from the current input position on:
// each child that lies inside the parent is handed to decode_child, which
// switches on its identifier; a child it does not handle it leaves alone.
// After each child the input moves to the child's end, however much the
// decoder read, and the walk ends at the first child that does not lie
// inside the parent.
template <class DecodeChild>
void walk_children(const ChunkHeader& parent, DecodeChild&& decode_child) {
    // One test for each walk, not each child: a walk of a whole file never
    // takes this branch.
    if (walk_state().salvage != nullptr) [[unlikely]] {
        walk_salvaged_children(parent, ChildDecoderRef(decode_child));
        return;
    }
    for (;;) {
        const ChunkHeader child = open_chunk(&parent);
        const bool inside = lies_inside(child, parent);
        if (inside) decode_child(child);
        close_chunk(child);
        if (!inside) {
            note_walk_end(child, parent);
            return;
        }
    }
}

// The children walked twice, for a decoder that writes them in two passes:
// walk_children with decode_child, then `second_pass`, which walks them
// again, the input standing at the first child once more.
template <class DecodeChild, class SecondPass>
void walk_children_twice(const ChunkHeader& parent, DecodeChild&& decode_child, SecondPass&& second_pass) {
    const std::uint64_t first_child = input_position();
    walk_children(parent, decode_child);
    seek_input(first_child);
    second_pass();
}

// A child read by position: the next chunk after parent's leading values,
// opened and handed to decode whatever its identifier and wherever it ends.
template <class DecodeChild>
void read_child_by_position(const ChunkHeader& parent, DecodeChild&& decode) {
    const ChunkHeader child = open_chunk(&parent);
    note_child_by_position(child, parent);
    decode(child);
    note_child_read_by_position(child, parent);
    close_chunk(child);
}

}  // namespace zem
