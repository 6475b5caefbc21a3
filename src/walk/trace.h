// The trace log, "zem.log": for every chunk that the walk opens, its header
// lines and a hex-and-character dump of its data bytes, then, one level
// deeper, every value that the decoders read from it, in reading order. Each
// line starts with trace_level() tabs; each chunk block with an empty line.
//
// The trace goes to a sink of records: each function below records what its
// lines will show, and counts their length against the trace's budget, line
// by line as if it wrote them; expand_trace makes the text later (see
// output/sink.h). A dump records where its bytes lie in the input, which
// therefore stays open until the trace is closed.
//
// The trace has a budget of its own. The write that would pass it is not
// made: of a record of several lines, or of a dump, the lines or rows that
// fit are, and no more. On the walking thread the trace then stops:
// "!! Trace limit reached: zem.log stops here" (or the --log path) goes to
// the messages at once, the walk writes no more trace, the translation goes
// on to its end, and the run fails. On a worker of a parallel walk the
// write throws OutputLimitReached instead, and the walking thread walks the
// run again, so that the trace stops at the same byte and the message
// comes at the same place among the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "format/values.h"
#include "output/sink.h"
#include "walk/walk_state.h"

namespace zem {

struct ChunkHeader;
struct Translation;

inline constexpr const char* trace_log_name = "zem.log";

// The translation's trace: `sink`, which the caller keeps while the trace
// is open, opened on `file` (zem.log, or the --log file, which the driver
// opens: see driver/output_files.h) and made the trace of the translation's
// walk, counting toward the walk's trace budget. A run without a trace (the
// translation's settings) opens none.
void open_trace(Translation& translation, StreamRecordSink& sink, std::FILE* file);
// The name of the translation's trace, for its messages: zem.log or PATH.
std::string_view trace_name(const Translation& translation);
// Traces into a string instead, for runs inside the process.
void open_trace(Translation& translation, StringRecordSink& sink, std::string* capture);
// Closes the translation's trace, if it has one, stopped at its budget or
// not; the walk then has none.
void close_trace(Translation& translation);

// The trace of this thread's walk (walk/walk_state.h) from here on.
//
// How many chunks are open: the indentation of every trace line. Each
// thread that walks has its own.
inline std::uint16_t trace_level() { return walk_state().trace_level; }
inline void raise_trace_level() { ++walk_state().trace_level; }
inline void lower_trace_level() { --walk_state().trace_level; }

// The indentation alone, without a line end.
void trace_indent();

// "(the file ends here)", where a value of a file salvaged would be read
// from bytes the file lacks, in place of that made-up value.
void trace_file_end();

// The block of a chunk just opened: an empty line, the header lines and the
// dump. Nothing for a chunk that does not lie inside the given parent.
void trace_chunk(const ChunkHeader& chunk, const ChunkHeader* parent);

// The dump of the chunk's data bytes that exist in the input: 16 to a line,
// as hexadecimal cells and then as characters.
void trace_raw_bytes(const ChunkHeader& chunk);

// One function per value line.
void trace_byte(std::uint8_t value);
void trace_word(Word value);
void trace_dword(std::uint32_t value);
// `text` is what a String holds: at most String::capacity bytes.
void trace_string(std::uint8_t length, std::string_view text);
void trace_double(double value);
void trace_dvector(const DVector& value);
void trace_dvector_uv(const DVector_UV& value);
void trace_matrix(const Matrix& value);

// The text of `size` bytes of trace records at `out`: the sink's Expander.
char* expand_trace(const std::byte* records, std::size_t size, char* out);

}  // namespace zem
