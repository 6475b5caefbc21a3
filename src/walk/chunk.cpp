#include "walk/chunk.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <span>

#include "walk/input.h"
#include "walk/trace.h"

namespace zem {

namespace {

bool was_read(const ChunkHeader& chunk) { return chunk.start < file_length(); }

}  // namespace

bool is_overrun(const ChunkHeader& child, const ChunkHeader& parent) {
    // A header the end of the file cuts is the cut, not damage inside.
    if (std::uint64_t{child.start} + chunk_header_size > file_length()) return false;
    return child.depth < max_chunk_depth && !lies_inside(child, parent);
}

void note_chunks_left_open(WalkState& walk) {
    for (std::uint16_t i = 0; i < walk.open_count && i < walk.depth; ++i) {
        const OpenChunk& open = walk.open_chunks[walk.depth - 1 - i];
        if (open.read_past_end) walk.damage.shorts.push_back({open.identifier, open.start});
    }
}

void note_overrun(const ChunkHeader& child) { walk_state().damage.overruns.push_back({child.identifier, child.start}); }

void note_walk_end(const ChunkHeader& child, const ChunkHeader& parent) {
    if (child.start < true_end(parent) && is_overrun(child, parent)) note_overrun(child);
}

void note_child_by_position(const ChunkHeader& child, const ChunkHeader& parent) {
    WalkState& walk = walk_state();
    if (!was_read(child)) {
        // The file ends where the child should be: the parent is short,
        // unless the end of the file cuts it.
        if (true_end(parent) <= file_length() && parent.depth < open_chunk_slots)
            walk.open_chunks[parent.depth].read_past_end = true;
    } else if (is_overrun(child, parent)) {
        note_overrun(child);
        // Its values are another chunk's bytes: the parent holds them.
        if (parent.depth < open_chunk_slots) walk.open_chunks[parent.depth].holds_short = true;
    }
}

void note_child_read_by_position(const ChunkHeader& child, const ChunkHeader& parent) {
    if (!was_read(child) || child.depth >= open_chunk_slots || parent.depth >= open_chunk_slots) return;
    WalkState& walk = walk_state();
    const OpenChunk& open = walk.open_chunks[child.depth];
    if (open.read_past_end || open.holds_short) walk.open_chunks[parent.depth].holds_short = true;
}

ChunkHeader peek_chunk(std::uint64_t position) {
    ChunkHeader chunk;
    chunk.start = static_cast<std::uint32_t>(position);
    chunk.depth = walk_state().depth;
    if (!was_read(chunk)) {
        chunk.end = chunk.start + 1;
        return chunk;
    }
    // A header cut off by the end of the file reads its missing bytes as
    // 0xFF, like every value.
    std::uint8_t header[chunk_header_size];
    const std::span<const std::uint8_t> stored = input_bytes_at(position, chunk_header_size);
    if (stored.size() == chunk_header_size) {
        std::memcpy(header, stored.data(), chunk_header_size);
    } else {
        std::fill(std::copy(stored.begin(), stored.end(), header), std::end(header), byte_past_end);
    }
    chunk.identifier = static_cast<Token>(header[0] | header[1] << 8);
    chunk.len = std::uint32_t{header[2]} | std::uint32_t{header[3]} << 8 | std::uint32_t{header[4]} << 16 |
                std::uint32_t{header[5]} << 24;
    chunk.end = chunk.start + chunk.len;
    return chunk;
}

ChunkHeader open_chunk(const ChunkHeader* parent) {
    const ChunkHeader chunk = peek_chunk(input_position());
    if (!was_read(chunk)) return chunk;
    seek_input(input_position() + chunk_header_size);
    trace_chunk(chunk, parent);
    WalkState& walk = walk_state();
    if (chunk.depth < open_chunk_slots) {
        const std::uint64_t end = true_end(chunk);
        walk.open_chunks[chunk.depth] = {end, walk.read_limit, chunk.identifier, chunk.start, false, false};
        walk.read_limit = std::min(end, walk.input_length);
        ++walk.open_count;
    }
    ++walk.depth;
    raise_trace_level();
    return chunk;
}

void close_chunk(const ChunkHeader& chunk) {
    if (!was_read(chunk)) return;  // the pseudo chunk: the input is at its end already
    WalkState& walk = walk_state();
    // Opened chunks close in the reverse order, each at the depth it was opened.
    assert(walk.depth == chunk.depth + 1);
    --walk.depth;
    if (chunk.depth < open_chunk_slots) {
        const OpenChunk& open = walk.open_chunks[chunk.depth];
        if (open.read_past_end) walk.damage.shorts.push_back({open.identifier, open.start});
        walk.read_limit = open.outer_limit;
        --walk.open_count;
    }
    // The true end, without the format's 32-bit wrap, so that a chunk whose
    // length runs past 2^32 is left towards the end of the file.
    seek_input(true_end(chunk));
    lower_trace_level();
}

}  // namespace zem
