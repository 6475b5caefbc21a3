// The three output streams and the budgets that bound them.
//
// Scene text (standard output) and the trace log are written through
// buffers of the program's own and leave in large blocks; messages
// (standard error) leave at once. Scene text and trace going to C streams
// leave through threads of their own, which write one block while the
// translation fills the next: writing gigabytes of trace to a file costs
// about as much as making them, and this way the two overlap.
//
// The trace is most of the output, and making its text costs more than the
// rest of the translation. Its sink therefore takes records, short
// descriptions of the text (say "dump these input bytes at this
// indentation"), and an expander makes the text from them later: on a few
// threads at once for a C stream, each block of records into a block of
// text, which a regular file takes at the block's own offset (the length
// of the text before it is counted when the records are made) and any
// other stream in order; at once, for a string.
//
// Each kind of sink is a type of its own:
//
//   StreamSceneSink   text to a C stream, written by a thread of its own:
//                     scene text to standard output
//   StringSceneSink   text appended to a string: runs inside the process,
//                     the scene text of a worker of the parallel walk, the
//                     scene's records for POV-Ray 3.7
//   StreamRecordSink  records to a C stream, their text made by expander
//                     threads: zem.log
//   StringRecordSink  records made into text at once, at the end of a
//                     string: the trace of runs inside the process
//   KeptRecordSink    records kept as blocks, on a worker of the parallel
//                     walk, until the walking thread sends them on
//   MessageSink       messages, each written at once to a C stream or a
//                     string
//
// The first two are SceneSinks, the next three RecordSinks. Writing is the
// same for every kind of each (write_text, add_record and the others
// below): a bounds check, a copy into the sink's buffer and the count
// against the budget, inline. Only a full buffer goes to the kind's own
// drain.
//
// The format trusts the counts it stores, and the trace shows every byte once
// per enclosing chunk, so a small damaged file can ask for gigabytes of text.
// Neither stream may therefore pass a budget set for each run: a sink counts
// toward a budget, a number of bytes that it is opened with, and the write
// that would pass it throws OutputLimitReached instead; whatever was written
// before it stays. Scene text and trace each have a budget of their own (see
// walk/walk_state.h): scene text that would pass its budget stops the run,
// a trace that would pass its own stops alone (see walk/trace.h), and the
// translation goes on without it. A record counts the length of its text
// against the budget when it is made, so that the trace stops at the very
// line where it would stop if its text were made on the spot.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zem {

struct OutputLimitReached {};
// A block of scene text could not be written; the run stops. (A trace that
// cannot be written stops alone: see RecordSink::drain.)
struct OutputWriteFailed {};

// The budget of a run over an input of this many bytes, for its scene text
// and for its trace alike: 64 MiB, or 1024 bytes per input byte, whichever
// is larger.
std::uint64_t output_budget_for(std::uint64_t input_size);

// For a sink whose text counts toward no budget: text that has counted
// already.
inline constexpr std::uint64_t* no_budget = nullptr;

// Counts `size` bytes of text against `budget`, the bytes still left, and
// adds them to `counted`; if they would pass the budget, counts none and
// throws OutputLimitReached.
inline void count_against(std::uint64_t& budget, std::uint64_t& counted, std::uint64_t size) {
    if (size > budget) throw OutputLimitReached{};
    budget -= size;
    counted += size;
}

// The memory that a sink fills: `used` of its `capacity` bytes.
struct Buffer {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;

    std::size_t room() const { return capacity - used; }
    char* end() const { return data.get() + used; }
};

// The first write to a C stream that failed, and its errno; nothing more
// is written to the stream after it.
struct WriteFailure {
    bool failed = false;
    int error = 0;
};

// A C stream that a sink's blocks leave for, and the threads that write
// them (see BlockWriter in sink.cpp); without threads, where the system
// gave none, the sink writes itself.
struct BlockWriter;
struct StreamTarget {
    std::FILE* file = nullptr;
    BlockWriter* writer = nullptr;
    WriteFailure failure;
    // A writer thread found no memory for a block's text: the stream holds
    // the blocks before it, and nothing after.
    bool out_of_memory = false;
};

// --- Text -----------------------------------------------------------------

// What every sink of text holds: the buffer that text is written to, and
// the budget it counts toward.
struct SceneSink {
    Buffer buffer;
    std::uint64_t* budget = no_budget;  // the bytes left that this sink counts toward
    // What the sink has counted against the budget since it was opened:
    // the length of the text its bytes stand for, which are the text
    // itself, or the scene's tree of records for POV-Ray 3.7 (see
    // emit/scene_writer.h).
    std::uint64_t counted = 0;

    SceneSink() = default;
    SceneSink(const SceneSink&) = delete;
    SceneSink& operator=(const SceneSink&) = delete;
    virtual ~SceneSink() = default;

    // What each kind does with the text written.
    //
    // Sends the buffer's text on and empties the buffer, then sends `more`,
    // text too long for the buffer, after it. Once a block fails to leave,
    // nothing more is written to its stream and, if the sink counts toward
    // a budget, OutputWriteFailed is thrown, so that the run stops; text held
    // past its limit throws OutputLimitReached.
    virtual void drain(std::string_view more) = 0;
    // Whether `size` more bytes of text can go to the sink without passing
    // a limit of what it holds.
    virtual bool can_hold(std::size_t size) const = 0;
    // Sends everything written on, to the target itself.
    virtual void flush() = 0;
    // Flushes and lets go of the target; a C stream is closed unless it is
    // one of the standard streams. A failure is only recorded. Nothing
    // happens to a sink that is not open.
    //
    // Memory that runs out is thrown as std::bad_alloc, by any of these and
    // by every write: memory asked for on this thread, or memory that a
    // thread of the sink's own found none of, which the next drain or close
    // throws here. close throws only once it has let go of the target, what
    // it could not send on lost; a sink destroyed open closes and drops it.
    virtual void close() = 0;
};

// Text to a C stream. Scene text, which counts toward its budget, is
// written by a thread of its own while the sink fills its next buffer;
// text that counts toward none (the text for POV-Ray 3.7, made once the
// walk is done from records that have counted) is written on the spot, and
// takes no memory beside the sink's buffer.
struct StreamSceneSink final : SceneSink {
    StreamTarget stream;

    ~StreamSceneSink() override;
    // A sink whose writes count toward `budget`, or toward none.
    void open(std::FILE* file, std::uint64_t* budget);
    void drain(std::string_view more) override;
    bool can_hold(std::size_t) const override { return true; }
    void flush() override;
    void close() override;
};

// Text appended to a string.
struct StringSceneSink final : SceneSink {
    std::string* capture = nullptr;
    // A string that a run holds whole may not grow much past this: once it
    // has, the next block sent throws OutputLimitReached.
    std::size_t capture_limit = SIZE_MAX;

    ~StringSceneSink() override;
    // A sink whose writes count toward `budget`, or toward none, and that
    // holds text up to no limit until one is set.
    void open(std::string* target, std::uint64_t* budget);
    void drain(std::string_view more) override;
    bool can_hold(std::size_t size) const override { return capture->size() + buffer.used + size <= capture_limit; }
    void flush() override;
    void close() override;

    // Where the sink stands, for take_back: the length of what it holds,
    // and what it has counted against the budget.
    struct Mark {
        std::uint64_t held = 0;
        std::uint64_t counted = 0;
    };
    Mark mark() const { return {capture->size() + buffer.used, counted}; }
    // Takes back everything written since the mark: its bytes, and its
    // count against the budget, which the budget gets back.
    void take_back(const Mark& mark);
};

// Closes `held` and writes what it held to `to`, which takes over what it
// counted: the bytes have counted against the budget of both already.
void hand_on(StringSceneSink& held, SceneSink& to);

// Sends the buffer on and writes or keeps `text`, as drain does.
void write_large(SceneSink& sink, std::string_view text);

// Writes bytes that stand for `text_size` bytes of text: text itself, or
// records of it.
inline void write_counted(SceneSink& sink, std::string_view text, std::uint64_t text_size) {
    if (sink.budget != no_budget) count_against(*sink.budget, sink.counted, text_size);
    if (text.size() > sink.buffer.room()) {
        write_large(sink, text);
        return;
    }
    std::memcpy(sink.buffer.end(), text.data(), text.size());
    sink.buffer.used += text.size();
}

// Writes text, unchanged and whole.
inline void write_text(SceneSink& sink, std::string_view text) { write_counted(sink, text, text.size()); }

// Room at the end of the buffer for text put together in place, so that a
// writer of many short lines copies nothing twice: reserve_room gives room
// for up to `size` bytes (no more than the buffer's capacity); commit_room
// then counts the first `used` of them as written, or, if they would pass
// the budget, none of them, and throws OutputLimitReached, as write_text
// does.
inline char* reserve_room(SceneSink& sink, std::size_t size) {
    if (size > sink.buffer.room()) sink.drain({});
    return sink.buffer.end();
}

inline void commit_room(SceneSink& sink, std::size_t used) {
    // The room given was at most what the buffer had left.
    assert(used <= sink.buffer.room());
    if (sink.budget != no_budget) count_against(*sink.budget, sink.counted, used);
    sink.buffer.used += used;
}

// Text put together straight in the buffer: `compose` is handed room for
// `longest` bytes and returns the end of what it wrote, which then counts as
// written, as commit_room counts it.
template <class Compose>
void write_in_place(SceneSink& sink, std::size_t longest, Compose&& compose) {
    char* room = reserve_room(sink, longest);
    commit_room(sink, static_cast<std::size_t>(compose(room) - room));
}

// --- Records --------------------------------------------------------------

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

// The most text that one block of records stands for; a record that makes
// much more (a long dump) should be split into records of about this size.
inline constexpr std::uint64_t deferred_block_text = std::uint64_t{1} << 20;
// The largest record.
inline constexpr std::size_t largest_record = 1024;

// What every sink of records holds: the buffer that records are written
// to, the length of their text, and the budget that text counts toward,
// which every sink of records has.
struct RecordSink {
    Buffer buffer;
    std::uint64_t* budget = nullptr;  // the bytes left that this sink counts toward
    // What the sink has counted against the budget since it was opened.
    std::uint64_t counted = 0;
    std::uint64_t text_in_buffer = 0;  // the length of the buffer's records' text

    RecordSink() = default;
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;
    virtual ~RecordSink() = default;

    // What each kind does with the records written.
    //
    // Sends the buffer's records on and empties the buffer, then the
    // blocks `more`, whose text has counted already; their memory may be
    // taken. Once a block fails to leave, nothing more is written to its
    // stream, nor made into text, and the run goes on without its trace
    // (the failure is recorded for the run to tell); blocks kept past their
    // limit throw OutputLimitReached.
    virtual void drain(std::span<RecordBlock> more) = 0;
    // Sends everything written on, to the target itself.
    virtual void flush() = 0;
    // Flushes and lets go of the target; a C stream is closed unless it is
    // one of the standard streams. A failure is only recorded. Nothing
    // happens to a sink that is not open. Memory that runs out is thrown,
    // as SceneSink::close tells.
    virtual void close() = 0;
};

// Records to a C stream, whose text threads of their own make, a few
// blocks at once, and write in order.
struct StreamRecordSink final : RecordSink {
    StreamTarget stream;
    Expander expand = nullptr;

    ~StreamRecordSink() override;
    // `threads` make the text, or, if 0, as many as the cores allow.
    void open(std::FILE* file, std::uint64_t& budget, Expander expander, unsigned threads = 0);
    void drain(std::span<RecordBlock> more) override;
    void flush() override;
    void close() override;
};

// Records made into text at once, at the end of a string.
struct StringRecordSink final : RecordSink {
    std::string* capture = nullptr;
    Expander expand = nullptr;

    ~StringRecordSink() override;
    void open(std::string* target, std::uint64_t& budget, Expander expander);
    void drain(std::span<RecordBlock> more) override;
    void flush() override;
    void close() override;
};

// Records kept as they are, in full blocks, up to `limit` bytes of them,
// for send_record_blocks; on a worker of a parallel walk.
struct KeptRecordSink final : RecordSink {
    std::vector<RecordBlock>* blocks = nullptr;
    std::size_t limit = SIZE_MAX;
    std::size_t kept = 0;  // bytes of records in `blocks`

    ~KeptRecordSink() override;
    void open(std::vector<RecordBlock>* target, std::size_t most, std::uint64_t& budget);
    void drain(std::span<RecordBlock> more) override;
    void flush() override;
    void close() override;
};

// Sends the sink's own records on, then the blocks, which are left empty;
// the blocks' text has already counted toward the budget.
void send_record_blocks(RecordSink& sink, std::vector<RecordBlock>& blocks);

// How much text the budget still allows this sink.
inline std::uint64_t budget_left_for(const RecordSink& sink) { return *sink.budget; }

// Room for a record of `size` bytes, at most largest_record, that stands for
// `text_size` bytes of text; the caller fills it at once. The text is
// counted against the budget as write_text counts it: if it would pass the
// budget, nothing is recorded and OutputLimitReached is thrown.
inline std::byte* add_record(RecordSink& sink, std::size_t size, std::uint64_t text_size) {
    if (size > sink.buffer.room() || sink.text_in_buffer >= deferred_block_text) sink.drain({});
    count_against(*sink.budget, sink.counted, text_size);
    assert(size <= sink.buffer.room());  // no record is larger than a buffer's room once drained
    std::byte* room = reinterpret_cast<std::byte*>(sink.buffer.end());
    sink.buffer.used += size;
    sink.text_in_buffer += text_size;
    return room;
}

// --- Messages -------------------------------------------------------------

// Messages, each written at once to a C stream or appended to a string;
// they count toward no budget. Nothing is written before the sink is
// opened.
struct MessageSink {
    std::FILE* file = nullptr;
    std::string* capture = nullptr;
    WriteFailure failure;
    bool quiet = false;  // --quiet: notes are left out

    void open(std::FILE* target);
    void open(std::string* target);
};

void write_message(MessageSink& sink, std::string_view text);
// A message that tells how the run goes (the banner, the versions, the
// modeller's name), not that something went wrong: left out when the sink
// is quiet.
void write_note(MessageSink& sink, std::string_view text);

// A text from outside the program (a file name, a String from the file) as
// it may reach a terminal: every control byte (C0, DEL and C1) a blank, so
// that it can neither move the cursor, start an escape sequence nor begin a
// line of its own.
std::string shown_text(std::string_view text);

// The cores this process may run on.
unsigned usable_cores();

// The most threads of one kind that a translation starts (readers of the
// input, workers of the parallel walk, makers of a trace's text): past
// eight, more of them gained nothing on the machines measured, and only
// contend for memory.
inline constexpr unsigned most_threads_of_a_kind = 8;

// A fault of the program that no output may hide: its description on
// standard error, and the end of the process.
[[noreturn]] void internal_error(std::string_view what);

}  // namespace zem
