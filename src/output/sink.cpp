#include "output/sink.h"

#include <algorithm>
#include <cerrno>

namespace zem {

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

void send(OutputSink& sink, const char* data, std::size_t size) {
    if (size == 0) return;
    if (sink.capture != nullptr) {
        sink.capture->append(data, size);
    } else if (sink.file != nullptr && !sink.write_failed) {
        if (std::fwrite(data, 1, size, sink.file) != size) record_failure(sink);
    }
}

// Scene text or trace that cannot be written ends the run.
void stop_if_failed(const OutputSink& sink) {
    if (sink.write_failed && sink.counts_toward_budget) throw OutputWriteFailed{};
}

void open_common(OutputSink& sink, bool counts_toward_budget) {
    sink.is_open = true;
    sink.counts_toward_budget = counts_toward_budget;
    sink.write_failed = false;
    sink.write_error = 0;
    sink.used = 0;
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
}

void open_sink(OutputSink& sink, std::string* capture, bool counts_toward_budget) {
    sink.file = nullptr;
    sink.capture = capture;
    open_common(sink, counts_toward_budget);
}

void flush_sink(OutputSink& sink) {
    if (!sink.is_open) return;
    send(sink, sink.buffer.get(), sink.used);
    sink.used = 0;
    if (sink.file != nullptr && !sink.write_failed && std::fflush(sink.file) != 0) record_failure(sink);
}

void close_sink(OutputSink& sink) {
    if (!sink.is_open) return;
    flush_sink(sink);
    if (sink.file != nullptr && sink.file != stdout && sink.file != stderr) {
        if (std::fclose(sink.file) != 0) record_failure(sink);
    }
    sink.file = nullptr;
    sink.capture = nullptr;
    sink.is_open = false;
}

void drain_buffer(OutputSink& sink) {
    send(sink, sink.buffer.get(), sink.used);
    sink.used = 0;
    stop_if_failed(sink);
}

void write_large(OutputSink& sink, std::string_view text) {
    drain_buffer(sink);
    if (text.size() >= sink.capacity) {
        send(sink, text.data(), text.size());
        stop_if_failed(sink);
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
