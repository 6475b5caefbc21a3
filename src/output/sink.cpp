#include "output/sink.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zem {

// Writes a block from `block` while the sink fills its own buffer; the sink
// hands a full buffer over by swapping it with `block`. One block waits at
// most, so the order of the stream is kept and memory stays two buffers.
struct BlockWriter {
    std::FILE* file;
    std::unique_ptr<char[]> block;
    std::size_t pending = 0;  // bytes of `block` still to write; 0 when idle
    bool stopping = false;
    bool failed = false;
    int error = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;

    BlockWriter(std::FILE* target, std::size_t capacity)
        : file(target), block(std::make_unique_for_overwrite<char[]>(capacity)), thread([this] { run(); }) {}

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending > 0 || stopping; });
            if (pending == 0) return;
            const std::size_t size = pending;
            lock.unlock();
            const bool written = std::fwrite(block.get(), 1, size, file) == size;
            const int written_error = errno;
            lock.lock();
            if (!written && !failed) {
                failed = true;
                error = written_error;
            }
            pending = 0;
            changed.notify_all();
        }
    }

    // Waits until the last block has left; the lock is held on return.
    std::unique_lock<std::mutex> idle() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return pending == 0; });
        return lock;
    }
};

OutputSink scene_sink;
OutputSink trace_sink;
OutputSink message_sink;

std::uint64_t output_budget_left = 0;

namespace {

constexpr std::size_t sink_buffer_size = std::size_t{1} << 20;

void record_failure(OutputSink& sink) {
    if (sink.write_failed) return;
    sink.write_failed = true;
    sink.write_error = errno;
}

// A failure of the writer thread becomes the sink's; called with the
// writer idle.
void take_failure(OutputSink& sink) {
    if (sink.writer->failed && !sink.write_failed) {
        sink.write_failed = true;
        sink.write_error = sink.writer->error;
    }
}

void wait_for_writer(OutputSink& sink) {
    if (sink.writer == nullptr) return;
    const std::unique_lock lock = sink.writer->idle();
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

// Sends the buffer on and empties it: to its writer thread, when it has one.
void send_buffer(OutputSink& sink) {
    if (sink.writer == nullptr || sink.used == 0) {
        send(sink, sink.buffer.get(), sink.used);
        sink.used = 0;
        return;
    }
    BlockWriter& writer = *sink.writer;
    {
        const std::unique_lock lock = writer.idle();
        take_failure(sink);
        if (!sink.write_failed) {
            std::swap(sink.buffer, writer.block);
            writer.pending = sink.used;
        }
    }
    writer.changed.notify_all();
    sink.used = 0;
}

void stop_writer(OutputSink& sink) {
    if (sink.writer == nullptr) return;
    {
        const std::unique_lock lock = sink.writer->idle();
        take_failure(sink);
        sink.writer->stopping = true;
    }
    sink.writer->changed.notify_all();
    sink.writer->thread.join();
    delete sink.writer;
    sink.writer = nullptr;
}

// Scene text or trace that cannot be written ends the run.
void stop_if_failed(const OutputSink& sink) {
    if (sink.write_failed && sink.counts_toward_budget) throw OutputWriteFailed{};
}

void stop_if_held_too_long(const OutputSink& sink) {
    if (sink.capture != nullptr && sink.capture->size() > sink.capture_limit) throw OutputLimitReached{};
}

void open_common(OutputSink& sink, bool counts_toward_budget) {
    sink.is_open = true;
    sink.counts_toward_budget = counts_toward_budget;
    sink.write_failed = false;
    sink.write_error = 0;
    sink.used = 0;
    sink.capture_limit = SIZE_MAX;
    if (!sink.buffer) sink.buffer = std::make_unique_for_overwrite<char[]>(sink_buffer_size);
    sink.capacity = sink_buffer_size;
}

}  // namespace

std::uint64_t output_budget_for(std::uint64_t input_size) {
    constexpr std::uint64_t floor = std::uint64_t{64} << 20;
    constexpr std::uint64_t per_input_byte = 1024;
    // An input so large that the product would overflow has no budget to speak of.
    if (input_size > UINT64_MAX / per_input_byte) return UINT64_MAX;
    return std::max(floor, input_size * per_input_byte);
}

void open_sink(OutputSink& sink, std::FILE* file, bool counts_toward_budget) {
    sink.file = file;
    sink.capture = nullptr;
    open_common(sink, counts_toward_budget);
    if (counts_toward_budget && file != nullptr) sink.writer = new BlockWriter(file, sink.capacity);
}

void open_sink(OutputSink& sink, std::string* capture, bool counts_toward_budget) {
    sink.file = nullptr;
    sink.capture = capture;
    open_common(sink, counts_toward_budget);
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

void write_message(std::string_view text) {
    write_text(message_sink, text);
    flush_sink(message_sink);
}

}  // namespace zem
