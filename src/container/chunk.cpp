#include "container/chunk.h"

#include "container/input.h"
#include "container/trace.h"

namespace zem {

namespace {

// Header fields are read byte by byte like every value, so that a header cut
// off by the end of the file reads its missing bytes as 0xFF.
std::uint32_t read_header_bytes(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= std::uint32_t{next_input_byte()} << (8 * i);
    return value;
}

bool was_read(const ChunkHeader& chunk) { return chunk.start < file_length(); }

}  // namespace

ChunkHeader open_chunk(const ChunkHeader* parent) {
    ChunkHeader chunk;
    chunk.start = static_cast<std::uint32_t>(input_position());
    chunk.depth = trace_level;
    if (!was_read(chunk)) {
        chunk.end = chunk.start + 1;
        return chunk;
    }
    chunk.identifier = static_cast<Token>(read_header_bytes(2));
    chunk.len = read_header_bytes(4);
    chunk.end = chunk.start + chunk.len;
    trace_chunk(chunk, parent);
    raise_trace_level();
    return chunk;
}

void close_chunk(const ChunkHeader& chunk) {
    if (!was_read(chunk)) return;  // the pseudo chunk: the input is at its end already
    // The true end, without the format's 32-bit wrap, so that a chunk whose
    // length runs past 2^32 is left towards the end of the file.
    seek_input(std::uint64_t{chunk.start} + chunk.len);
    lower_trace_level();
}

}  // namespace zem
