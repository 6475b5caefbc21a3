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
    ++walk_state().depth;
    raise_trace_level();
    return chunk;
}

void close_chunk(const ChunkHeader& chunk) {
    if (!was_read(chunk)) return;  // the pseudo chunk: the input is at its end already
    // Opened chunks close in the reverse order, each at the depth it was opened.
    assert(walk_state().depth == chunk.depth + 1);
    --walk_state().depth;
    // The true end, without the format's 32-bit wrap, so that a chunk whose
    // length runs past 2^32 is left towards the end of the file.
    seek_input(std::uint64_t{chunk.start} + chunk.len);
    lower_trace_level();
}

}  // namespace zem
