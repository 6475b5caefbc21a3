#include "output/sink.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if __has_include(<sched.h>)
#include <sched.h>
#endif

#if __has_include(<fcntl.h>) && __has_include(<sys/stat.h>) && __has_include(<unistd.h>)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define ZEM_HAS_POSITIONED_WRITES 1
#endif

namespace zem {

namespace {

constexpr std::size_t text_buffer_size = std::size_t{1} << 20;
// A string takes text a block at a time without a system call, so its
// buffer need not be large; a small one costs a run inside the process
// (every test, every worker's run) no mapping of memory of its own.
constexpr std::size_t string_buffer_size = std::size_t{64} << 10;
// Records are short for the text they stand for: a dump of any length
// takes one, a number line a third or so of its text. A block's text stays
// in a core's cache, and leaves in one write of about a megabyte, the size
// at which a write costs the system little more than its copy.
constexpr std::size_t record_buffer_size = std::size_t{256} << 10;
// The text of a block of records: its records stand for a little more
// than deferred_block_text, by at most the last record's text.
constexpr std::size_t usual_text_room = deferred_block_text * 3 / 2 + deferred_text_slack;
// The threads that make the text of a stream of records: one for every
// core beside the walking thread, as the walk's workers are (see
// walk/parallel_walk.cpp, walkers_for_cores).
constexpr unsigned most_expanders = most_threads_of_a_kind;
// A file takes its writes one at a time, at about the pace at which two
// threads make text: past four, more threads only contend for memory and
// for the file, and the trace reaches the disk later.
constexpr unsigned most_file_expanders = 4;

unsigned expander_threads() {
    const unsigned others = usable_cores() - 1;
    return std::clamp(others, 1u, most_expanders);
}

// Makes the text of a block of records at `out`. A record whose text was
// counted at a length other than the one it has would have let the budget
// pass, or stopped short of it: a fault of the program that no output may
// hide.
char* expand_block(Expander expand, const char* records, std::size_t size, std::uint64_t text_size, char* out) {
    char* end = expand(reinterpret_cast<const std::byte*>(records), size, out);
    if (static_cast<std::uint64_t>(end - out) != text_size)
        internal_error("a trace record's text is not of the length counted");
    return end;
}

}  // namespace

// Memory that the text of records is made in.
struct TextRoom {
    std::unique_ptr<char[]> text;
    std::size_t capacity = 0;
};

// A block on its way out: text, or records and the text made from them.
struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;         // bytes of `data` in use
    std::uint64_t text_size = 0;  // of records: the length of their text
    std::uint64_t sequence = 0;   // its place in the stream
    std::uint64_t offset = 0;     // where its text goes in a file written at offsets
    TextRoom room;                // of records: their text, once made, when written in order
    std::string_view ready;       // the text to write, once made
    bool made = false;            // `ready` holds the block's text
};

// A regular file whose blocks can be written at their own offsets, each by
// the thread that made its text, with no wait for the blocks before it:
// the offset of its next byte, or -1 for a stream that is written in
// order (a pipe, a terminal, a device, a file opened for appending).
std::int64_t offset_for_positioned_writes(std::FILE* file) {
#ifdef ZEM_HAS_POSITIONED_WRITES
    const int descriptor = fileno(file);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) != 0) return -1;
    return lseek(descriptor, 0, SEEK_CUR);
#else
    (void)file;
    return -1;
#endif
}

// Writes the blocks that a sink hands over, in the order it hands them
// over. Its threads take the blocks in turn and make their text (for
// records, several blocks at once); the thread that makes the next
// block to be written writes it, and every block after it that is made by
// then, while the others go on making text. The sink hands a full buffer
// over by swapping it with an idle block's, so that memory stays a fixed
// number of blocks, and waits while none is idle.
//
// Records for a regular file are written otherwise: each thread writes the
// text it made at the block's own offset, the sum of the text before it,
// at once, so that no block waits for another and a thread needs memory
// for one block's text only. The file holds the same bytes in the end:
// where a block could not be written, or found no memory, the file is cut
// back to what the blocks before it wrote.
//
// A thread that finds no memory for a block's text loses that block: the
// blocks before it still leave, in order, and none after it, nor is their
// text made; the sink throws the lack of memory on its own thread.
struct BlockWriter {
    std::FILE* file;
    Expander expand;
    std::int64_t first_offset = -1;          // of a file written at offsets, else -1
    std::uint64_t next_offset = 0;           // of the next block handed over
    std::uint64_t failed_from = UINT64_MAX;  // the first block that could not be written whole
    // In a file written at offsets, the first block that failed or was
    // lost, and where the file is to end: the bytes of the blocks before it
    // and those of its own that were written.
    std::uint64_t cut_from = UINT64_MAX;
    std::uint64_t cut_at = 0;
    std::vector<std::unique_ptr<Block>> blocks;  // every block, idle or not
    std::vector<Block*> idle;                    // blocks the sink may fill next
    std::deque<Block*> queued;                   // handed over, not yet taken by a thread
    std::uint64_t handed_over = 0;               // blocks so far
    std::uint64_t written = 0;                   // blocks that have left, in order
    bool writing = false;                        // a thread is writing blocks
    unsigned sleeping = 0;                       // threads waiting for work
    bool stopping = false;
    WriteFailure failure;                  // of the first block that could not be written
    std::uint64_t lost_from = UINT64_MAX;  // the first block whose text found no memory
    TextRoom helping_room;                 // the text the sink's thread makes, in a file written at offsets
    std::mutex mutex;
    std::counting_semaphore<2> write_turns{2};  // taken by the threads writing at an offset
    std::condition_variable work;               // a block was queued, or the writer stops
    std::condition_variable progress;           // a block has left
    std::vector<std::thread> threads;

    BlockWriter(std::FILE* target, Expander expander, std::int64_t offset, std::size_t capacity, unsigned thread_count,
                unsigned block_count)
        : file(target),
          expand(expander),
          first_offset(offset),
          next_offset(offset < 0 ? 0 : static_cast<std::uint64_t>(offset)) {
        for (unsigned i = 0; i < block_count; ++i) {
            blocks.push_back(std::make_unique<Block>());
            blocks.back()->data = std::make_unique_for_overwrite<char[]>(capacity);
            idle.push_back(blocks.back().get());
        }
        // A thread left running when the writer fails to be made would end
        // the process: the threads come last, and none is left running.
        threads.reserve(thread_count);
        for (unsigned i = 0; i < thread_count; ++i) {
            try {
                threads.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;  // as many as the system gives; with none the sink writes itself
            } catch (const std::bad_alloc&) {
                break;  // no memory for one more: as many as there are
            }
        }
    }

    bool at_offsets() const { return first_offset >= 0; }

    void run() {
        TextRoom own;  // the text this thread makes, in a file written at offsets
        std::unique_lock lock(mutex);
        for (;;) {
            while (queued.empty() && !stopping) {
                ++sleeping;
                work.wait(lock);
                --sleeping;
            }
            if (queued.empty()) return;
            make_next(lock, own);
        }
    }

    // Takes the next block queued, makes its text in `own` (in a file
    // written at offsets) and writes it, or writes the blocks made, in
    // order; called with the lock held, which is let go of meanwhile.
    void make_next(std::unique_lock<std::mutex>& lock, TextRoom& own) {
        Block& block = *queued.front();
        queued.pop_front();
        // Nothing more leaves once a write failed, nor after a block lost.
        const bool skip = block.sequence > failed_from || block.sequence > lost_from;
        lock.unlock();
        bool lost = false;
        try {
            block.ready = skip ? std::string_view{} : contents(block, at_offsets() ? own : block.room);
        } catch (const std::bad_alloc&) {
            block.ready = {};
            lost = true;
        }
        if (at_offsets()) {
            const WrittenAt written_at = write_at_offset(block);
            lock.lock();
            if (lost) lost_from = std::min(lost_from, block.sequence);
            if (written_at.failed && block.sequence < failed_from) {
                failed_from = block.sequence;
                failure = {true, written_at.error};
            }
            if ((lost || written_at.failed) && block.sequence < cut_from) {
                cut_from = block.sequence;
                cut_at = block.offset + written_at.bytes;
            }
            block_done(block);
            return;
        }
        lock.lock();
        if (lost) lost_from = std::min(lost_from, block.sequence);
        block.made = true;
        if (!writing) write_made_blocks(lock);
    }

    // The sink's thread, waiting for an idle block, makes the text of
    // blocks queued meanwhile: where the threads are fewer than the blocks
    // need, or share cores with the sink's, its time would go unused.
    void wait_for_idle_block(std::unique_lock<std::mutex>& lock) {
        while (idle.empty()) {
            if (queued.empty()) {
                progress.wait(lock);
            } else {
                make_next(lock, helping_room);
            }
        }
    }

    // What a block's write at its offset did: on a failure, how many of its
    // bytes were written before it.
    struct WrittenAt {
        bool failed = false;
        int error = 0;
        std::uint64_t bytes = 0;
    };

    // The system takes the writes to a file one at a time, and a thread
    // that waits for its turn there spins: two threads write at once, so
    // that the next write starts the moment the last ends, and the others
    // wait for their turn here, asleep.
    WrittenAt write_at_offset(const Block& block) {
        WrittenAt result;
#ifdef ZEM_HAS_POSITIONED_WRITES
        write_turns.acquire();
        const int descriptor = fileno(file);
        while (result.bytes < block.ready.size()) {
            const ssize_t n = pwrite(descriptor, block.ready.data() + result.bytes, block.ready.size() - result.bytes,
                                     static_cast<off_t>(block.offset + result.bytes));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                result.failed = true;
                result.error = n < 0 ? errno : ENOSPC;
                break;
            }
            result.bytes += static_cast<std::uint64_t>(n);
        }
        write_turns.release();
#else
        (void)block;
#endif
        return result;
    }

    // A block that has left, or never will: it may be filled again.
    void block_done(Block& block) {
        ++written;
        idle.push_back(&block);
        progress.notify_all();
    }

    // The file written at offsets, once every block has left: cut back to
    // what the blocks before the first that failed or was lost wrote, and
    // its next byte at the end of it, where a write of the stream's own
    // would go; the first failure of these is returned.
    WriteFailure finish_offsets() {
        WriteFailure result;
#ifdef ZEM_HAS_POSITIONED_WRITES
        if (!at_offsets()) return result;
        const std::uint64_t end = cut_from == UINT64_MAX ? next_offset : cut_at;
        const int descriptor = fileno(file);
        if (end != next_offset && ftruncate(descriptor, static_cast<off_t>(end)) != 0) result = {true, errno};
        if (lseek(descriptor, static_cast<off_t>(end), SEEK_SET) < 0 && !result.failed) result = {true, errno};
#endif
        return result;
    }

    // Writes the blocks that are made, in order, from the next one to be
    // written on, until one is not made yet; called with the lock held and
    // no other thread writing.
    void write_made_blocks(std::unique_lock<std::mutex>& lock) {
        writing = true;
        for (Block* next = made_block(written); next != nullptr; next = made_block(written)) {
            if (!failure.failed && next->sequence < lost_from && !next->ready.empty()) {
                lock.unlock();
                const bool all_written =
                    std::fwrite(next->ready.data(), 1, next->ready.size(), file) == next->ready.size();
                const int write_error = errno;
                lock.lock();
                if (!all_written && !failure.failed) {
                    failure = {true, write_error};
                    failed_from = next->sequence;
                }
            }
            next->made = false;
            block_done(*next);
        }
        writing = false;
    }

    // The block of this place in the stream if its text is made, else null.
    Block* made_block(std::uint64_t sequence) const {
        for (const std::unique_ptr<Block>& block : blocks) {
            if (block->made && block->sequence == sequence) return block.get();
        }
        return nullptr;
    }

    // The text of a block: the block itself, or the text of its records,
    // made in `room`.
    std::string_view contents(const Block& block, TextRoom& room) const {
        if (expand == nullptr) return {block.data.get(), block.size};
        // Room for a block's usual text at once, so that its pages are
        // reused from block to block; more only for the rare block whose
        // last record makes much text.
        const std::size_t size = static_cast<std::size_t>(block.text_size) + deferred_text_slack;
        if (room.capacity < size) {
            const std::size_t capacity = std::max(size, usual_text_room);
            room.text = std::make_unique_for_overwrite<char[]>(capacity);
            room.capacity = capacity;
        }
        expand_block(expand, block.data.get(), block.size, block.text_size, room.text.get());
        return {room.text.get(), static_cast<std::size_t>(block.text_size)};
    }

    // Whether a block just queued should wake a thread: only if more
    // blocks wait than the threads awake will take next, since a wake-up
    // costs the waking thread more than a little text.
    bool needs_a_thread() const {
        const auto awake = static_cast<std::size_t>(threads.size() - sleeping);
        return sleeping > 0 && queued.size() > awake;
    }

    // Waits until every block handed over has left; the lock is held on return.
    std::unique_lock<std::mutex> all_written() {
        std::unique_lock lock(mutex);
        progress.wait(lock, [this] { return written == handed_over; });
        return lock;
    }
};

namespace {

// The first failure of a stream is the one told.
void record_failure(WriteFailure& failure, int error) {
    if (failure.failed) return;
    failure = {true, error};
}

// A failure of the writer threads becomes the stream's; called with the
// writer's lock held.
void take_failure(StreamTarget& stream) {
    if (stream.writer->failure.failed) record_failure(stream.failure, stream.writer->failure.error);
    if (stream.writer->lost_from != UINT64_MAX) stream.out_of_memory = true;
}

// The lack of memory of a stream's threads, thrown on the sink's.
void stop_if_out_of_memory(const StreamTarget& stream) {
    if (stream.out_of_memory) throw std::bad_alloc();
}

void wait_for_writer(StreamTarget& stream) {
    if (stream.writer == nullptr) return;
    const std::unique_lock lock = stream.writer->all_written();
    take_failure(stream);
}

// Writes bytes that are not in a block, after every block before them.
void write_to_stream(StreamTarget& stream, const char* data, std::size_t size) {
    if (size == 0) return;
    wait_for_writer(stream);
    if (stream.failure.failed) return;
    if (std::fwrite(data, 1, size, stream.file) != size) record_failure(stream.failure, errno);
}

// Hands a full buffer over to the writer threads, once a block is idle: the
// buffer is swapped with the block's, and `data` is left with the block's
// old one, of the same capacity.
void hand_over(StreamTarget& stream, std::unique_ptr<char[]>& data, std::size_t size, std::uint64_t text_size) {
    BlockWriter& writer = *stream.writer;
    bool wake = false;
    {
        std::unique_lock lock(writer.mutex);
        writer.wait_for_idle_block(lock);
        take_failure(stream);
        if (!stream.failure.failed) {
            Block& block = *writer.idle.back();
            // Queued first: the queue may need memory, and a block taken
            // from the idle ones but never queued would be waited for forever.
            writer.queued.push_back(&block);
            writer.idle.pop_back();
            std::swap(data, block.data);
            block.size = size;
            block.text_size = text_size;
            block.sequence = writer.handed_over++;
            block.offset = writer.next_offset;
            writer.next_offset += writer.expand != nullptr ? text_size : size;
            wake = writer.needs_a_thread();
        }
    }
    if (wake) writer.work.notify_one();
}

// Starts the threads that write the stream's blocks, `blocks` of them of
// `capacity` bytes, written at offsets from `offset` if that is not -1 (see
// BlockWriter); if the system gives no threads, the sink writes itself.
void start_writer(StreamTarget& stream, Expander expand, std::int64_t offset, std::size_t capacity, unsigned threads,
                  unsigned blocks) {
    stream.writer = new BlockWriter(stream.file, expand, offset, capacity, threads, blocks);
    if (stream.writer->threads.empty()) {
        delete stream.writer;
        stream.writer = nullptr;
    }
}

void stop_writer(StreamTarget& stream) {
    if (stream.writer == nullptr) return;
    {
        const std::unique_lock lock = stream.writer->all_written();
        take_failure(stream);
        const WriteFailure cut = stream.writer->finish_offsets();
        if (cut.failed) record_failure(stream.failure, cut.error);
        stream.writer->stopping = true;
    }
    stream.writer->work.notify_all();
    for (std::thread& thread : stream.writer->threads) thread.join();
    delete stream.writer;
    stream.writer = nullptr;
}

void open_stream(StreamTarget& stream, std::FILE* file) {
    // The sink's buffer is the only one: each block leaves in one write,
    // so that a reader sees a block whole or not at all.
    std::setvbuf(file, nullptr, _IONBF, 0);
    stream.file = file;
    stream.failure = {};
    stream.out_of_memory = false;
}

// Waits for the blocks handed over, then flushes the C stream.
void flush_stream(StreamTarget& stream) {
    wait_for_writer(stream);
    if (!stream.failure.failed && std::fflush(stream.file) != 0) record_failure(stream.failure, errno);
}

// Ends the writer threads and lets go of the C stream, which is closed
// unless it is one of the standard streams; called once it is flushed.
// Then throws the writer threads' lack of memory, if they met one.
void close_stream(StreamTarget& stream) {
    stop_writer(stream);
    if (stream.file != stdout && stream.file != stderr && std::fclose(stream.file) != 0) {
        record_failure(stream.failure, errno);
    }
    stream.file = nullptr;
    stop_if_out_of_memory(stream);
}

// Flushes a sink to a C stream and closes the stream, even when memory runs
// out on the way.
template <class Sink>
void close_stream_sink(Sink& sink) {
    if (sink.stream.file == nullptr) return;
    try {
        sink.flush();
    } catch (const std::bad_alloc&) {
        close_stream(sink.stream);
        throw;
    }
    close_stream(sink.stream);
}

// A sink destroyed open closes, and loses what it finds no memory for:
// the run that let it go open has ended by then.
template <class Sink>
void close_on_destruction(Sink& sink) noexcept {
    try {
        sink.close();
    } catch (const std::bad_alloc&) {}
}

// Room for `capacity` bytes, empty; memory of that capacity is kept.
void make_room(Buffer& buffer, std::size_t capacity) {
    if (!buffer.data || buffer.capacity != capacity) buffer.data = std::make_unique_for_overwrite<char[]>(capacity);
    buffer.capacity = capacity;
    buffer.used = 0;
}

void open_text_sink(SceneSink& sink, std::uint64_t* budget, std::size_t capacity) {
    make_room(sink.buffer, capacity);
    sink.budget = budget;
    sink.counted = 0;
}

void open_record_sink(RecordSink& sink, std::uint64_t& budget) {
    make_room(sink.buffer, record_buffer_size);
    sink.budget = &budget;
    sink.counted = 0;
    sink.text_in_buffer = 0;
}

// Records made into text at the end of a string.
void expand_into(std::string& capture, Expander expand, const char* records, std::size_t size,
                 std::uint64_t text_size) {
    const std::size_t start = capture.size();
    capture.resize(start + static_cast<std::size_t>(text_size) + deferred_text_slack);
    char* end = expand_block(expand, records, size, text_size, capture.data() + start);
    capture.resize(static_cast<std::size_t>(end - capture.data()));
}

// Records made into text here and written, where no thread could be
// started to do it.
void expand_and_write(StreamTarget& stream, Expander expand, const char* records, std::size_t size,
                      std::uint64_t text_size) {
    const auto text = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(text_size) + deferred_text_slack);
    char* end = expand_block(expand, records, size, text_size, text.get());
    write_to_stream(stream, text.get(), static_cast<std::size_t>(end - text.get()));
}

// Scene text that cannot be written ends the run.
void stop_if_failed(const StreamTarget& stream) {
    if (stream.failure.failed) throw OutputWriteFailed{};
}

}  // namespace

std::uint64_t output_budget_for(std::uint64_t input_size) {
    constexpr std::uint64_t floor = std::uint64_t{64} << 20;
    constexpr std::uint64_t per_input_byte = 1024;
    // An input so large that the product would overflow has no budget to speak of.
    if (input_size > UINT64_MAX / per_input_byte) return UINT64_MAX;
    return std::max(floor, input_size * per_input_byte);
}

// --- Text -----------------------------------------------------------------

void write_large(SceneSink& sink, std::string_view text) {
    if (text.size() >= sink.buffer.capacity) {
        sink.drain(text);
        return;
    }
    sink.drain({});
    std::memcpy(sink.buffer.data.get(), text.data(), text.size());
    sink.buffer.used = text.size();
}

void StreamSceneSink::open(std::FILE* file, std::uint64_t* text_budget) {
    close();
    open_text_sink(*this, text_budget, text_buffer_size);
    open_stream(stream, file);
    // One thread, writing one block while the sink fills the next.
    if (budget != no_budget) start_writer(stream, nullptr, -1, buffer.capacity, 1, 1);
}

namespace {

// Sends the buffer on and empties it: to the writer thread, when it has one.
void send_buffer(StreamSceneSink& sink) {
    if (sink.buffer.used > 0) {
        if (sink.stream.writer != nullptr) {
            hand_over(sink.stream, sink.buffer.data, sink.buffer.used, 0);
        } else {
            write_to_stream(sink.stream, sink.buffer.data.get(), sink.buffer.used);
        }
    }
    sink.buffer.used = 0;
}

// Only text that counts toward a budget is scene text, which stops the run.
void stop_if_failed(const StreamSceneSink& sink) {
    if (sink.budget != no_budget) stop_if_failed(sink.stream);
}

}  // namespace

void StreamSceneSink::drain(std::string_view more) {
    send_buffer(*this);
    stop_if_failed(*this);
    if (more.empty()) return;
    write_to_stream(stream, more.data(), more.size());
    stop_if_failed(*this);
}

void StreamSceneSink::flush() {
    if (stream.file == nullptr) return;
    send_buffer(*this);
    flush_stream(stream);
}

void StreamSceneSink::close() { close_stream_sink(*this); }

StreamSceneSink::~StreamSceneSink() { close_on_destruction(*this); }

void StringSceneSink::open(std::string* target, std::uint64_t* text_budget) {
    close();
    open_text_sink(*this, text_budget, string_buffer_size);
    capture = target;
    capture_limit = SIZE_MAX;
}

namespace {

void stop_if_held_too_long(const StringSceneSink& sink) {
    if (sink.capture->size() > sink.capture_limit) throw OutputLimitReached{};
}

}  // namespace

void StringSceneSink::drain(std::string_view more) {
    flush();
    stop_if_held_too_long(*this);
    if (more.empty()) return;
    capture->append(more);
    stop_if_held_too_long(*this);
}

void StringSceneSink::flush() {
    if (capture == nullptr) return;
    capture->append(buffer.data.get(), buffer.used);
    buffer.used = 0;
}

// The string is let go of first: text that finds no memory there is lost.
void StringSceneSink::close() {
    std::string* const target = std::exchange(capture, nullptr);
    if (target != nullptr) target->append(buffer.data.get(), std::exchange(buffer.used, 0));
}

StringSceneSink::~StringSceneSink() { close_on_destruction(*this); }

void StringSceneSink::take_back(const Mark& mark) {
    flush();
    assert(mark.held <= capture->size() && mark.counted <= counted);
    capture->resize(static_cast<std::size_t>(mark.held));
    if (budget != no_budget) *budget += counted - mark.counted;
    counted = mark.counted;
}

void hand_on(StringSceneSink& held, SceneSink& to) {
    std::string* const text = held.capture;
    const std::uint64_t counted = held.counted;
    held.close();
    if (text == nullptr) return;
    write_counted(to, *text, 0);
    to.counted += counted;
}

// --- Records --------------------------------------------------------------

void send_record_blocks(RecordSink& sink, std::vector<RecordBlock>& blocks) {
    sink.drain(blocks);
    blocks.clear();
}

void StreamRecordSink::open(std::FILE* file, std::uint64_t& text_budget, Expander expander, unsigned threads) {
    close();
    open_record_sink(*this, text_budget);
    open_stream(stream, file);
    expand = expander;
    // Written in order, a block made before those ahead of it waits with
    // its text, and one more block for each thread lets the others go on
    // meanwhile; at offsets, a thread holds its text alone, and two blocks
    // of records for each thread cost little. One more is for the sink's
    // next swap.
    if (threads == 0) threads = expander_threads();
    const std::int64_t offset = offset_for_positioned_writes(file);
    if (offset >= 0) threads = std::min(threads, most_file_expanders);
    start_writer(stream, expand, offset, buffer.capacity, threads, offset < 0 ? threads + 2 : 2 * threads + 1);
}

namespace {

// Sends records on: to the writer threads, when the stream has them, which
// leave `records` with other memory of the same capacity.
void send_records(StreamRecordSink& sink, std::unique_ptr<char[]>& records, std::size_t size, std::uint64_t text_size) {
    if (sink.stream.failure.failed) return;  // nothing more leaves, nor is made into text
    if (sink.stream.writer != nullptr) {
        hand_over(sink.stream, records, size, text_size);
    } else {
        expand_and_write(sink.stream, sink.expand, records.get(), size, text_size);
    }
}

// The buffer is emptied first: records that find no memory to be sent on
// are lost, and never sent twice.
void send_buffer(StreamRecordSink& sink) {
    const std::size_t size = std::exchange(sink.buffer.used, 0);
    const std::uint64_t text_size = std::exchange(sink.text_in_buffer, 0);
    if (size > 0) send_records(sink, sink.buffer.data, size, text_size);
}

}  // namespace

// A trace that cannot be written stops, and the run goes on without it; a
// trace whose text finds no memory stops the run.
void StreamRecordSink::drain(std::span<RecordBlock> more) {
    send_buffer(*this);
    for (RecordBlock& block : more) send_records(*this, block.records, block.size, block.text_size);
    stop_if_out_of_memory(stream);
}

void StreamRecordSink::flush() {
    if (stream.file == nullptr) return;
    send_buffer(*this);
    flush_stream(stream);
}

void StreamRecordSink::close() { close_stream_sink(*this); }

StreamRecordSink::~StreamRecordSink() { close_on_destruction(*this); }

void StringRecordSink::open(std::string* target, std::uint64_t& text_budget, Expander expander) {
    close();
    open_record_sink(*this, text_budget);
    capture = target;
    expand = expander;
}

void StringRecordSink::drain(std::span<RecordBlock> more) {
    flush();
    for (const RecordBlock& block : more)
        expand_into(*capture, expand, block.records.get(), block.size, block.text_size);
}

void StringRecordSink::flush() {
    if (capture == nullptr) return;
    if (buffer.used > 0) expand_into(*capture, expand, buffer.data.get(), buffer.used, text_in_buffer);
    buffer.used = 0;
    text_in_buffer = 0;
}

// The string is let go of first, as StringSceneSink::close does.
void StringRecordSink::close() {
    std::string* const target = std::exchange(capture, nullptr);
    const std::size_t size = std::exchange(buffer.used, 0);
    const std::uint64_t text_size = std::exchange(text_in_buffer, 0);
    if (target != nullptr && size > 0) expand_into(*target, expand, buffer.data.get(), size, text_size);
}

StringRecordSink::~StringRecordSink() { close_on_destruction(*this); }

void KeptRecordSink::open(std::vector<RecordBlock>* target, std::size_t most, std::uint64_t& text_budget) {
    close();
    open_record_sink(*this, text_budget);
    blocks = target;
    limit = most;
    kept = 0;
}

namespace {

void stop_if_kept_too_long(const KeptRecordSink& sink) {
    if (sink.kept > sink.limit) throw OutputLimitReached{};
}

}  // namespace

void KeptRecordSink::drain(std::span<RecordBlock> more) {
    flush();
    stop_if_kept_too_long(*this);
    for (RecordBlock& block : more) {
        kept += block.size;
        blocks->push_back(std::move(block));
        stop_if_kept_too_long(*this);
    }
}

void KeptRecordSink::flush() {
    if (blocks == nullptr || buffer.used == 0) return;
    blocks->push_back({std::move(buffer.data), buffer.used, text_in_buffer});
    kept += buffer.used;
    buffer.data = std::make_unique_for_overwrite<char[]>(buffer.capacity);
    buffer.used = 0;
    text_in_buffer = 0;
}

// The blocks are let go of first; the buffer goes with the records kept,
// and the next open makes another.
void KeptRecordSink::close() {
    std::vector<RecordBlock>* const target = std::exchange(blocks, nullptr);
    if (target == nullptr || buffer.used == 0) return;
    kept += buffer.used;
    target->push_back({std::move(buffer.data), std::exchange(buffer.used, 0), std::exchange(text_in_buffer, 0)});
}

KeptRecordSink::~KeptRecordSink() { close_on_destruction(*this); }

// --- Messages -------------------------------------------------------------

void MessageSink::open(std::FILE* target) {
    file = target;
    capture = nullptr;
    failure = {};
}

void MessageSink::open(std::string* target) {
    file = nullptr;
    capture = target;
    failure = {};
}

void write_message(MessageSink& sink, std::string_view text) {
    if (sink.capture != nullptr) {
        sink.capture->append(text);
        return;
    }
    if (sink.file == nullptr || sink.failure.failed) return;
    if (std::fwrite(text.data(), 1, text.size(), sink.file) != text.size() || std::fflush(sink.file) != 0) {
        record_failure(sink.failure, errno);
    }
}

void write_note(MessageSink& sink, std::string_view text) {
    if (!sink.quiet) write_message(sink, text);
}

std::string shown_text(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) c = ' ';
    }
    return shown;
}

unsigned usable_cores() {
#if defined(CPU_COUNT)
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void internal_error(std::string_view what) {
    std::fprintf(stderr, "zem_rd: internal error: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace zem
