// The three output streams and the budget that bounds them.
//
// Scene text (standard output) and the trace log are written through
// buffers of the program's own and leave in large blocks; messages
// (standard error) leave at once. A stream writes either to a C stream or,
// for tests and in-process runs, to a string. Scene text and trace going to
// C streams leave through a thread each, which writes one block while the
// translation fills the next: writing gigabytes of trace to a file costs
// about as much as making them, and this way the two overlap.
//
// The format trusts the counts it stores, and the trace shows every byte once
// per enclosing chunk, so a small damaged file can ask for gigabytes of text.
// Scene text and trace together may therefore not pass a budget set for each
// run; the write that would pass it throws OutputLimitReached instead, and
// whatever was written before it stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace zem {

struct OutputLimitReached {};
// A block of scene text or trace could not be written; the run stops.
struct OutputWriteFailed {};

struct BlockWriter;  // the thread that writes a sink's blocks

struct OutputSink {
    std::FILE* file = nullptr;         // the stream blocks go to, or
    std::string* capture = nullptr;    // the string they are appended to
    bool is_open = false;
    bool counts_toward_budget = false;
    bool write_failed = false;         // a block could not be written to `file`
    int write_error = 0;               // the errno of that failure
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    std::size_t capacity = 0;
    BlockWriter* writer = nullptr;     // while open on a C stream, for scene text and trace
    // A string that a run holds whole may not grow much past this: once it
    // has, the next block sent throws OutputLimitReached.
    std::size_t capture_limit = SIZE_MAX;
};

extern OutputSink scene_sink;    // standard output
extern OutputSink trace_sink;    // zem.log
extern OutputSink message_sink;  // standard error

// Bytes that scene text and trace together may still take in this run.
extern std::uint64_t output_budget_left;

// The budget of a run over an input of this many bytes: 64 MiB, or 1024
// bytes per input byte, whichever is larger.
std::uint64_t output_budget_for(std::uint64_t input_size);

void open_sink(OutputSink& sink, std::FILE* file, bool counts_toward_budget);
void open_sink(OutputSink& sink, std::string* capture, bool counts_toward_budget);
void flush_sink(OutputSink& sink);
// Flushes and forgets the target; a C stream is closed unless it is one of
// the standard streams. A failure is only recorded in the sink.
void close_sink(OutputSink& sink);

// Both send a block on. Once a block of scene text or trace fails to leave,
// nothing more is written to its stream and OutputWriteFailed is thrown,
// so that the run stops.
//
// Sends the buffer on and writes or keeps `text`.
void write_large(OutputSink& sink, std::string_view text);
// Sends what the buffer holds on to the target and empties it.
void drain_buffer(OutputSink& sink);

// Writes text, unchanged and whole. Nothing happens while the sink is closed.
inline void write_text(OutputSink& sink, std::string_view text) {
    if (!sink.is_open) return;
    if (sink.counts_toward_budget) {
        if (text.size() > output_budget_left) throw OutputLimitReached{};
        output_budget_left -= text.size();
    }
    if (text.size() > sink.capacity - sink.used) {
        write_large(sink, text);
        return;
    }
    std::memcpy(sink.buffer.get() + sink.used, text.data(), text.size());
    sink.used += text.size();
}

// Room at the end of the buffer for text put together in place, so that a
// writer of many short lines copies nothing twice: reserve_room gives room
// for up to `size` bytes (no more than the buffer's capacity), or null while
// the sink is closed; commit_room then counts the first `used` of them as
// written, or, if they would pass the budget, none of them, and throws
// OutputLimitReached, as write_text does.
inline char* reserve_room(OutputSink& sink, std::size_t size) {
    if (!sink.is_open) return nullptr;
    if (size > sink.capacity - sink.used) drain_buffer(sink);
    return sink.buffer.get() + sink.used;
}

inline void commit_room(OutputSink& sink, std::size_t used) {
    if (sink.counts_toward_budget) {
        if (used > output_budget_left) throw OutputLimitReached{};
        output_budget_left -= used;
    }
    sink.used += used;
}

// Text put together straight in the buffer: `compose` is handed room for
// `longest` bytes and returns the end of what it wrote, which then counts as
// written, as commit_room counts it. Nothing happens while the sink is closed.
template <class Compose>
void write_in_place(OutputSink& sink, std::size_t longest, Compose&& compose) {
    char* room = reserve_room(sink, longest);
    if (room == nullptr) return;
    commit_room(sink, static_cast<std::size_t>(compose(room) - room));
}

// One message on standard error, written at once.
void write_message(std::string_view text);

}  // namespace zem
