#include "output/sink.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if __has_include(<sched.h>)
#include <sched.h>
#endif

namespace zem {

namespace {

constexpr std::size_t sink_buffer_size = std::size_t{1} << 20;
// Records are short for the text they stand for: a dump of any length
// takes one, a number line a third or so of its text. Blocks are small
// enough for the text made from them to stay in a core's cache.
constexpr std::size_t record_buffer_size = std::size_t{64} << 10;
// The text of a deferred sink's block: its records stand for a little more
// than deferred_block_text, by at most the last record's text.
constexpr std::size_t usual_text_room = deferred_block_text * 3 / 2 + deferred_text_slack;
// The threads that make a deferred sink's text: half the cores beside the
// walking thread, the walk's workers having the other half (see
// walk/parallel_walk.h); on two cores the one core beside it.
constexpr unsigned most_expanders = 8;

unsigned expander_threads() {
    const unsigned others = usable_cores() - 1;
    return std::clamp(others - others / 2, 1u, most_expanders);
}

// Makes the text of a block of records at `out`. A record whose text was
// counted at a length other than the one it has would have let the budget
// pass, or stopped short of it: a fault of the program that no output may
// hide.
char* expand_block(Expander expand, const char* records, std::size_t size, std::uint64_t text_size, char* out) {
    char* end = expand(reinterpret_cast<const std::byte*>(records), size, out);
    if (static_cast<std::uint64_t>(end - out) != text_size) internal_error("a trace record's text is not of the length counted");
    return end;
}

}  // namespace

// A block on its way out: text, or records and the text made from them.
struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;          // bytes of `data` in use
    std::uint64_t text_size = 0;   // of records: the length of their text
    std::uint64_t sequence = 0;    // its place in the stream
    std::unique_ptr<char[]> text;  // of records: their text, once made
    std::size_t text_capacity = 0;
    std::string_view ready;        // the text to write, once made
    bool made = false;             // `ready` holds the block's text
};

// Writes the blocks that a sink hands over, in the order it hands them
// over. Its threads take the blocks in turn and make their text (for a
// deferred sink, several blocks at once); the thread that makes the next
// block to be written writes it, and every block after it that is made by
// then, while the others go on making text. The sink hands a full buffer
// over by swapping it with an idle block's, so that memory stays a fixed
// number of blocks, and waits while none is idle.
struct BlockWriter {
    std::FILE* file;
    Expander expand;
    std::vector<std::unique_ptr<Block>> blocks;  // every block, idle or not
    std::vector<Block*> idle;                    // blocks the sink may fill next
    std::deque<Block*> queued;                   // handed over, not yet taken by a thread
    std::uint64_t handed_over = 0;               // blocks so far
    std::uint64_t written = 0;                   // blocks that have left, in order
    bool writing = false;                        // a thread is writing blocks
    unsigned sleeping = 0;                       // threads waiting for work
    bool stopping = false;
    bool failed = false;
    int error = 0;
    std::mutex mutex;
    std::condition_variable work;      // a block was queued, or the writer stops
    std::condition_variable progress;  // a block has left
    std::vector<std::thread> threads;

    BlockWriter(std::FILE* target, Expander expander, std::size_t capacity, unsigned thread_count,
                unsigned block_count)
        : file(target), expand(expander) {
        for (unsigned i = 0; i < block_count; ++i) {
            blocks.push_back(std::make_unique<Block>());
            blocks.back()->data = std::make_unique_for_overwrite<char[]>(capacity);
            idle.push_back(blocks.back().get());
        }
        for (unsigned i = 0; i < thread_count; ++i) {
            try {
                threads.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;  // as many as the system gives; with none the sink writes itself
            }
        }
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            while (queued.empty() && !stopping) {
                ++sleeping;
                work.wait(lock);
                --sleeping;
            }
            if (queued.empty()) return;
            Block& block = *queued.front();
            queued.pop_front();
            const bool skip = failed;  // nothing more leaves once a write failed
            lock.unlock();
            block.ready = skip ? std::string_view{} : contents(block);
            lock.lock();
            block.made = true;
            if (!writing) write_made_blocks(lock);
        }
    }

    // Writes the blocks that are made, in order, from the next one to be
    // written on, until one is not made yet; called with the lock held and
    // no other thread writing.
    void write_made_blocks(std::unique_lock<std::mutex>& lock) {
        writing = true;
        for (Block* next = made_block(written); next != nullptr; next = made_block(written)) {
            if (!failed && !next->ready.empty()) {
                lock.unlock();
                const bool all_written = std::fwrite(next->ready.data(), 1, next->ready.size(), file) == next->ready.size();
                const int write_error = errno;
                lock.lock();
                if (!all_written && !failed) {
                    failed = true;
                    error = write_error;
                }
            }
            next->made = false;
            ++written;
            idle.push_back(next);
            progress.notify_all();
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

    // The text of a block: the block itself, or the text of its records.
    std::string_view contents(Block& block) const {
        if (expand == nullptr) return {block.data.get(), block.size};
        // Room for a block's usual text at once, so that its pages are
        // reused from block to block; more only for the rare block whose
        // last record makes much text.
        const std::size_t room = static_cast<std::size_t>(block.text_size) + deferred_text_slack;
        if (block.text_capacity < room) {
            block.text_capacity = std::max(room, usual_text_room);
            block.text = std::make_unique_for_overwrite<char[]>(block.text_capacity);
        }
        expand_block(expand, block.data.get(), block.size, block.text_size, block.text.get());
        return {block.text.get(), static_cast<std::size_t>(block.text_size)};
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

void record_failure(OutputSink& sink) {
    if (sink.write_failed) return;
    sink.write_failed = true;
    sink.write_error = errno;
}

// A failure of the writer threads becomes the sink's; called with the
// writer's lock held.
void take_failure(OutputSink& sink) {
    if (sink.writer->failed && !sink.write_failed) {
        sink.write_failed = true;
        sink.write_error = sink.writer->error;
    }
}

void wait_for_writer(OutputSink& sink) {
    if (sink.writer == nullptr) return;
    const std::unique_lock lock = sink.writer->all_written();
    take_failure(sink);
}

// Writes text that is not the sink's buffer, after every block before it.
void send(OutputSink& sink, const char* data, std::size_t size) {
    if (size == 0) return;
    if (sink.capture != nullptr) {
        sink.capture->append(data, size);
        return;
    }
    wait_for_writer(sink);
    if (sink.file != nullptr && !sink.write_failed) {
        if (std::fwrite(data, 1, size, sink.file) != size) record_failure(sink);
    }
}

// Records of a deferred sink, made into text at the end of its string.
void expand_into_capture(OutputSink& sink, const char* records, std::size_t size, std::uint64_t text_size) {
    std::string& capture = *sink.capture;
    const std::size_t start = capture.size();
    capture.resize(start + static_cast<std::size_t>(text_size) + deferred_text_slack);
    char* end = expand_block(sink.expand, records, size, text_size, capture.data() + start);
    capture.resize(static_cast<std::size_t>(end - capture.data()));
}

// Records of a deferred sink, made into text here and written, where no
// thread could be started to do it.
void expand_and_send(OutputSink& sink, const char* records, std::size_t size, std::uint64_t text_size) {
    const auto text = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(text_size) + deferred_text_slack);
    char* end = expand_block(sink.expand, records, size, text_size, text.get());
    send(sink, text.get(), static_cast<std::size_t>(end - text.get()));
}

// Hands a full buffer over to the writer threads, once a block is idle: the
// buffer is swapped with the block's, and `data` is left with the block's
// old one, of the same capacity.
void hand_over(OutputSink& sink, std::unique_ptr<char[]>& data, std::size_t size, std::uint64_t text_size) {
    BlockWriter& writer = *sink.writer;
    bool wake = false;
    {
        std::unique_lock lock(writer.mutex);
        writer.progress.wait(lock, [&] { return !writer.idle.empty(); });
        take_failure(sink);
        if (!sink.write_failed) {
            Block& block = *writer.idle.back();
            writer.idle.pop_back();
            std::swap(data, block.data);
            block.size = size;
            block.text_size = text_size;
            block.sequence = writer.handed_over++;
            writer.queued.push_back(&block);
            wake = writer.needs_a_thread();
        }
    }
    if (wake) writer.work.notify_one();
}

// Sends the buffer on and empties it: to the writer threads, when it has
// them.
void send_buffer(OutputSink& sink) {
    if (sink.used > 0) {
        if (sink.kept_blocks != nullptr) {
            sink.kept_blocks->push_back({std::move(sink.buffer), sink.used, sink.text_in_buffer});
            sink.kept_size += sink.used;
            sink.buffer = std::make_unique_for_overwrite<char[]>(sink.capacity);
        } else if (sink.writer != nullptr) {
            hand_over(sink, sink.buffer, sink.used, sink.text_in_buffer);
        } else if (sink.expand != nullptr) {
            if (sink.capture != nullptr) expand_into_capture(sink, sink.buffer.get(), sink.used, sink.text_in_buffer);
            if (sink.file != nullptr) expand_and_send(sink, sink.buffer.get(), sink.used, sink.text_in_buffer);
        } else {
            send(sink, sink.buffer.get(), sink.used);
        }
    }
    sink.used = 0;
    sink.text_in_buffer = 0;
}

void stop_writer(OutputSink& sink) {
    if (sink.writer == nullptr) return;
    {
        const std::unique_lock lock = sink.writer->all_written();
        take_failure(sink);
        sink.writer->stopping = true;
    }
    sink.writer->work.notify_all();
    for (std::thread& thread : sink.writer->threads) thread.join();
    delete sink.writer;
    sink.writer = nullptr;
}

// Scene text or trace that cannot be written ends the run.
void stop_if_failed(const OutputSink& sink) {
    if (sink.write_failed && sink.budget != nullptr) throw OutputWriteFailed{};
}

void stop_if_held_too_long(const OutputSink& sink) {
    if (sink.capture != nullptr && sink.capture->size() > sink.capture_limit) throw OutputLimitReached{};
    if (sink.kept_size > sink.kept_limit) throw OutputLimitReached{};
}

void open_common(OutputSink& sink, std::uint64_t* budget, Expander expand) {
    sink.is_open = true;
    sink.budget = budget;
    sink.write_failed = false;
    sink.write_error = 0;
    sink.used = 0;
    sink.capture_limit = SIZE_MAX;
    sink.kept_blocks = nullptr;
    sink.kept_limit = SIZE_MAX;
    sink.kept_size = 0;
    sink.holds_records = false;
    sink.counted = 0;
    sink.expand = expand;
    sink.text_in_buffer = 0;
    const std::size_t capacity = expand != nullptr ? record_buffer_size : sink_buffer_size;
    if (!sink.buffer || sink.capacity != capacity) sink.buffer = std::make_unique_for_overwrite<char[]>(capacity);
    sink.capacity = capacity;
}

void open_on_file(OutputSink& sink, std::FILE* file, std::uint64_t* budget, Expander expand) {
    sink.file = file;
    sink.capture = nullptr;
    open_common(sink, budget, expand);
    if (budget != nullptr && file != nullptr) {
        // Scene text: one thread, writing one block while the sink fills
        // the next. Trace: two blocks for each thread, so that one made
        // before those ahead of it are need not hold the others up, and
        // one for the sink's next swap.
        const unsigned threads = expand != nullptr ? expander_threads() : 1;
        const unsigned blocks = expand != nullptr ? 2 * threads + 1 : 1;
        sink.writer = new BlockWriter(file, expand, sink.capacity, threads, blocks);
        if (sink.writer->threads.empty()) {
            delete sink.writer;
            sink.writer = nullptr;
        }
    }
}

void open_on_string(OutputSink& sink, std::string* capture, std::uint64_t* budget, Expander expand) {
    sink.file = nullptr;
    sink.capture = capture;
    open_common(sink, budget, expand);
}

}  // namespace

std::uint64_t output_budget_for(std::uint64_t input_size) {
    constexpr std::uint64_t floor = std::uint64_t{64} << 20;
    constexpr std::uint64_t per_input_byte = 1024;
    // An input so large that the product would overflow has no budget to speak of.
    if (input_size > UINT64_MAX / per_input_byte) return UINT64_MAX;
    return std::max(floor, input_size * per_input_byte);
}

OutputSink::~OutputSink() { close_sink(*this); }

void open_sink(OutputSink& sink, std::FILE* file, std::uint64_t* budget) { open_on_file(sink, file, budget, nullptr); }

void open_sink(OutputSink& sink, std::string* capture, std::uint64_t* budget) {
    open_on_string(sink, capture, budget, nullptr);
}

void open_deferred_sink(OutputSink& sink, std::FILE* file, std::uint64_t& budget, Expander expand) {
    open_on_file(sink, file, &budget, expand);
}

void open_deferred_sink(OutputSink& sink, std::string* capture, std::uint64_t& budget, Expander expand) {
    open_on_string(sink, capture, &budget, expand);
}

void open_deferred_sink(OutputSink& sink, std::vector<RecordBlock>* blocks, std::size_t limit, std::uint64_t& budget,
                        Expander expand) {
    open_on_string(sink, nullptr, &budget, expand);
    sink.kept_blocks = blocks;
    sink.kept_limit = limit;
}

void send_record_blocks(OutputSink& sink, std::vector<RecordBlock>& blocks) {
    send_buffer(sink);
    stop_if_failed(sink);
    for (RecordBlock& block : blocks) {
        if (sink.writer != nullptr) {
            hand_over(sink, block.records, block.size, block.text_size);
        } else if (sink.capture != nullptr) {
            expand_into_capture(sink, block.records.get(), block.size, block.text_size);
        } else if (sink.file != nullptr) {
            expand_and_send(sink, block.records.get(), block.size, block.text_size);
        }
        stop_if_failed(sink);
    }
    blocks.clear();
}

void flush_sink(OutputSink& sink) {
    if (!sink.is_open) return;
    send_buffer(sink);
    wait_for_writer(sink);
    if (sink.file != nullptr && !sink.write_failed && std::fflush(sink.file) != 0) record_failure(sink);
}

void close_sink(OutputSink& sink) {
    if (!sink.is_open) return;
    flush_sink(sink);
    stop_writer(sink);
    if (sink.file != nullptr && sink.file != stdout && sink.file != stderr) {
        if (std::fclose(sink.file) != 0) record_failure(sink);
    }
    sink.file = nullptr;
    sink.capture = nullptr;
    sink.is_open = false;
}

void drain_buffer(OutputSink& sink) {
    send_buffer(sink);
    stop_if_failed(sink);
    stop_if_held_too_long(sink);
}

void write_large(OutputSink& sink, std::string_view text) {
    drain_buffer(sink);
    if (text.size() >= sink.capacity) {
        send(sink, text.data(), text.size());
        stop_if_failed(sink);
        stop_if_held_too_long(sink);
    } else {
        std::memcpy(sink.buffer.get(), text.data(), text.size());
        sink.used = text.size();
    }
}

unsigned usable_cores() {
#if defined(CPU_COUNT)
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<unsigned>(CPU_COUNT(&cores));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void write_message(OutputSink& sink, std::string_view text) {
    write_text(sink, text);
    flush_sink(sink);
}

void internal_error(std::string_view what) {
    std::fprintf(stderr, "zem_rd: internal error: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace zem
