// The three output streams and the budget that bounds them.
//
// Scene text (standard output) and the trace log are written through
// buffers of the program's own and leave in large blocks; messages
// (standard error) leave at once. A stream writes either to a C stream or,
// for tests and in-process runs, to a string. Scene text and trace going to
// C streams leave through threads of their own, which write one block while
// the translation fills the next: writing gigabytes of trace to a file costs
// about as much as making them, and this way the two overlap.
//
// The trace is most of the output, and making its text costs more than the
// rest of the translation. Its sink is therefore deferred: it takes records,
// short descriptions of the text (say "dump these input bytes at this
// indentation"), and an expander makes the text from them later: on a few
// threads at once for a C stream, each block of records into a block of
// text, the blocks written in order; at once, for a string.
//
// The format trusts the counts it stores, and the trace shows every byte once
// per enclosing chunk, so a small damaged file can ask for gigabytes of text.
// Scene text and trace together may therefore not pass a budget set for each
// run: the two sinks count toward one budget, a number of bytes that they
// are opened with, and the write that would pass it throws
// OutputLimitReached instead; whatever was written before it stays. A record
// counts the length of its text against the budget when it is made, so that
// the budget sees the writes of both streams in the order the translation
// makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zem {

struct OutputLimitReached {};
// A block of scene text or trace could not be written; the run stops.
struct OutputWriteFailed {};

struct BlockWriter;  // the threads that write a sink's blocks

// A full buffer of trace records, made on a worker of a parallel walk (see
// walk/parallel_walk.h) and kept until the walk sends it on.
struct RecordBlock {
    std::unique_ptr<char[]> records;
    std::size_t size = 0;         // bytes of records
    std::uint64_t text_size = 0;  // the length of their text
};

// Makes the text of `size` bytes of records at `out`, which has room for
// the text the records stand for and deferred_text_slack bytes more; returns
// the text's end.
using Expander = char* (*)(const std::byte* records, std::size_t size, char* out);

// What an expander may write past the end of the text, to spare.
inline constexpr std::size_t deferred_text_slack = 512;

struct OutputSink {
    std::FILE* file = nullptr;         // the stream blocks go to, or
    std::string* capture = nullptr;    // the string they are appended to
    bool is_open = false;
    std::uint64_t* budget = nullptr;   // the bytes left that this sink counts toward, or null
    bool write_failed = false;         // a block could not be written to `file`
    int write_error = 0;               // the errno of that failure
    std::unique_ptr<char[]> buffer;    // text, or for a deferred sink records
    std::size_t used = 0;
    std::size_t capacity = 0;
    Expander expand = nullptr;         // a deferred sink's
    std::uint64_t text_in_buffer = 0;  // a deferred sink's: the length of its records' text
    BlockWriter* writer = nullptr;     // while open on a C stream, for scene text and trace
    // A string that a run holds whole may not grow much past this: once it
    // has, the next block sent throws OutputLimitReached.
    std::size_t capture_limit = SIZE_MAX;
    // A deferred sink's blocks kept as they are, on a worker of a parallel
    // walk, and how many bytes of records they may come to before the next
    // block sent throws OutputLimitReached.
    std::vector<RecordBlock>* kept_blocks = nullptr;
    std::size_t kept_limit = SIZE_MAX;
    std::size_t kept_size = 0;
    // Scene text for POV-Ray 3.7 is held as records of the scene's
    // structure, which the emitter writes in place of text (see
    // emit/scene_records.h), each counted against the budget at the length
    // of the text it stands for.
    bool holds_records = false;
    // What the sink has counted against the budget since it was opened.
    std::uint64_t counted = 0;

    OutputSink() = default;
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;
    ~OutputSink();  // closes the sink if it is open
};

// The budget of a run over an input of this many bytes: 64 MiB, or 1024
// bytes per input byte, whichever is larger.
std::uint64_t output_budget_for(std::uint64_t input_size);

// For a sink whose text counts toward no budget: messages, and text that
// has counted already.
inline constexpr std::uint64_t* no_budget = nullptr;

// A sink whose writes count toward `budget` (the bytes still left, which
// they take from), or toward none.
void open_sink(OutputSink& sink, std::FILE* file, std::uint64_t* budget);
void open_sink(OutputSink& sink, std::string* capture, std::uint64_t* budget);
// A deferred sink, which takes records for `expand`; it counts toward the budget.
void open_deferred_sink(OutputSink& sink, std::FILE* file, std::uint64_t& budget, Expander expand);
void open_deferred_sink(OutputSink& sink, std::string* capture, std::uint64_t& budget, Expander expand);
// A deferred sink whose blocks of records are kept in `blocks`, up to
// `limit` bytes of them, for send_record_blocks.
void open_deferred_sink(OutputSink& sink, std::vector<RecordBlock>* blocks, std::size_t limit, std::uint64_t& budget,
                        Expander expand);
// Sends the sink's own records on, then the blocks, which are left empty;
// the blocks' text has already counted toward the budget.
void send_record_blocks(OutputSink& sink, std::vector<RecordBlock>& blocks);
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

// Writes bytes that stand for `text_size` bytes of text: text itself, or
// records of it (see holds_records). Nothing happens while the sink is closed.
inline void write_counted(OutputSink& sink, std::string_view text, std::uint64_t text_size) {
    if (!sink.is_open) return;
    if (sink.budget != nullptr) {
        if (text_size > *sink.budget) throw OutputLimitReached{};
        *sink.budget -= text_size;
        sink.counted += text_size;
    }
    if (text.size() > sink.capacity - sink.used) {
        write_large(sink, text);
        return;
    }
    std::memcpy(sink.buffer.get() + sink.used, text.data(), text.size());
    sink.used += text.size();
}

// Writes text, unchanged and whole. Nothing happens while the sink is closed.
inline void write_text(OutputSink& sink, std::string_view text) { write_counted(sink, text, text.size()); }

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
    if (sink.budget != nullptr) {
        if (used > *sink.budget) throw OutputLimitReached{};
        *sink.budget -= used;
        sink.counted += used;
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

// Deferred text: records, for a sink opened with open_deferred_sink.
//
// The most text that one block of records stands for; a record that makes
// much more (a long dump) should be split into records of about this size.
inline constexpr std::uint64_t deferred_block_text = std::uint64_t{256} << 10;
// The largest record.
inline constexpr std::size_t largest_record = 1024;

// How much text the budget still allows this sink: all it wants if the sink
// does not count toward the budget.
inline std::uint64_t budget_left_for(const OutputSink& sink) {
    return sink.budget != nullptr ? *sink.budget : UINT64_MAX;
}

// Room for a record of `size` bytes, at most largest_record, that stands for
// `text_size` bytes of text; the caller fills it at once. The text is
// counted against the budget as write_text counts it: if it would pass the
// budget, nothing is recorded and OutputLimitReached is thrown. Null while
// the sink is closed.
inline std::byte* add_record(OutputSink& sink, std::size_t size, std::uint64_t text_size) {
    if (!sink.is_open) return nullptr;
    if (size > sink.capacity - sink.used || sink.text_in_buffer >= deferred_block_text) drain_buffer(sink);
    if (sink.budget != nullptr) {
        if (text_size > *sink.budget) throw OutputLimitReached{};
        *sink.budget -= text_size;
        sink.counted += text_size;
    }
    std::byte* room = reinterpret_cast<std::byte*>(sink.buffer.get()) + sink.used;
    sink.used += size;
    sink.text_in_buffer += text_size;
    return room;
}

// Whether `size` more bytes of text can go to the sink without passing
// its capture limit.
inline bool can_hold(const OutputSink& sink, std::size_t size) {
    return sink.capture == nullptr || sink.capture->size() + sink.used + size <= sink.capture_limit;
}

// The cores this process may run on.
unsigned usable_cores();

// One message, written to the sink at once.
void write_message(OutputSink& sink, std::string_view text);

// A fault of the program that no output may hide: its description on
// standard error, and the end of the process.
[[noreturn]] void internal_error(std::string_view what);

}  // namespace zem
