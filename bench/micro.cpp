// Micro-benchmarks of the translator's hot paths, each beside the naive form
// it replaces, so that a regression shows as a shrinking gap:
//
//   the hex-and-character dump of the trace log,
//   the trace log's value lines,
//   the fixed-point number formats.
//
// The program's trace is made into a string, the naive forms print through
// stdio to /dev/null. Run: build/bench-release/bench/zem_micro.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/trace.h"
#include "walk/translation.h"
#include "output/numbers.h"
#include "output/sink.h"

namespace {

constexpr std::size_t dump_bytes = 1 << 20;
constexpr std::uint16_t dump_level = 3;  // a chunk three levels down

std::vector<std::uint8_t> random_bytes(std::size_t count) {
    std::mt19937_64 random(7);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The numbers of a scene: coordinates with every binary digit, small
// factors, round values and a few large ones.
std::vector<double> scene_numbers() {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 100), factor(0, 1);
    std::vector<double> values(1 << 16);  // more than a branch predictor learns
    for (std::size_t i = 0; i < values.size(); ++i) {
        switch (i % 8) {
        case 0: values[i] = static_cast<double>(random() % 16); break;
        case 1: values[i] = factor(random); break;
        case 7: values[i] = coordinate(random) * 1e6; break;
        default: values[i] = coordinate(random);
        }
    }
    return values;
}

// /dev/null for the naive forms, opened once.
std::FILE* null_file() {
    static std::FILE* file = std::fopen("/dev/null", "w");
    return file;
}

// The program's trace of a translation, made into a string on this thread
// alone, with the budget out of the way: recording and making the text
// both, as one core does them. Each iteration's text replaces the last.
// The translation's input, if any, is opened before the trace.
struct StringTrace {
    std::string text;
    zem::StringRecordSink sink;
    zem::Translation translation;
    std::optional<zem::WalkScope> scope;
    explicit StringTrace(std::span<const std::uint8_t> input = {}) {
        zem::open_input_bytes(translation, input);
        zem::open_trace(translation, sink, &text);
        translation.walk.trace_budget_left = UINT64_MAX;
        translation.walk.trace_level = dump_level;
        scope.emplace(translation.walk);
    }
    void flush() {
        sink.flush();
        benchmark::DoNotOptimize(text.data());
        text.clear();
    }
};

// --- The dump -------------------------------------------------------------

// Input bytes per second, and the text written per second: 16 bytes make
// a row of the indentation, 48 characters of cells, 16 characters and a
// line end.
void set_dump_rates(benchmark::State& state) {
    const double rows = static_cast<double>(state.iterations()) * (dump_bytes / 16);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump_bytes));
    state.counters["text_per_second"] =
        benchmark::Counter(rows * (dump_level + 65), benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// The naive dump: one stdio read and one formatted print per byte, a print
// per character, the indentation tab by tab.
void naive_dump(std::FILE* in, std::FILE* out, std::size_t count) {
    unsigned char row[16];
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 16 == 0)
            for (int t = 0; t < dump_level; ++t) std::fprintf(out, "\t");
        const int byte = std::fgetc(in);
        row[i % 16] = static_cast<unsigned char>(byte);
        std::fprintf(out, "%02X ", byte);
        if (i % 16 == 15) {
            for (unsigned char c : row) std::fprintf(out, "%c", c >= 0x20 && c <= 0x7E ? c : '.');
            std::fprintf(out, "\n");
        }
    }
}

void BM_DumpNaive(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = random_bytes(dump_bytes);
    std::FILE* in = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), in);
    for (auto _ : state) {
        std::rewind(in);
        naive_dump(in, null_file(), bytes.size());
    }
    std::fclose(in);
    set_dump_rates(state);
}
BENCHMARK(BM_DumpNaive)->Unit(benchmark::kMillisecond);

// The program's dump of one chunk that holds the same bytes.
void BM_DumpOurs(benchmark::State& state) {
    std::vector<std::uint8_t> bytes = random_bytes(dump_bytes + zem::chunk_header_size);
    zem::ChunkHeader chunk;
    chunk.len = static_cast<std::uint32_t>(bytes.size());
    chunk.end = chunk.len;
    StringTrace trace(bytes);
    for (auto _ : state) {
        zem::trace_raw_bytes(chunk);
        trace.flush();
    }
    set_dump_rates(state);
}
BENCHMARK(BM_DumpOurs)->Unit(benchmark::kMillisecond);

// --- Value lines ----------------------------------------------------------

// The naive value lines: the indentation tab by tab, then printf.
void BM_ValueLinesNaive(benchmark::State& state) {
    const std::vector<double> values = scene_numbers();
    std::FILE* out = null_file();
    for (auto _ : state) {
        for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
            for (int t = 0; t < dump_level; ++t) std::fprintf(out, "\t");
            std::fprintf(out, "Double: %lf\n", values[i]);
            for (int t = 0; t < dump_level; ++t) std::fprintf(out, "\t");
            std::fprintf(out, "DVector: <%lf,%lf,%lf>\n", values[i], values[i + 1], values[i + 2]);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (values.size() / 3) * 2));
}
BENCHMARK(BM_ValueLinesNaive);

void BM_ValueLinesOurs(benchmark::State& state) {
    const std::vector<double> values = scene_numbers();
    StringTrace trace;
    for (auto _ : state) {
        for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
            zem::trace_double(values[i]);
            zem::trace_dvector({values[i], values[i + 1], values[i + 2]});
        }
        trace.flush();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (values.size() / 3) * 2));
}
BENCHMARK(BM_ValueLinesOurs);

// --- Number formats -------------------------------------------------------

void BM_FixedSnprintf(benchmark::State& state) {
    const std::vector<double> values = scene_numbers();
    char text[zem::max_fixed_chars(6) + 1];
    for (auto _ : state) {
        for (double value : values) {
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.6f", value));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_FixedSnprintf);

void BM_FixedToChars(benchmark::State& state) {
    const std::vector<double> values = scene_numbers();
    char text[zem::max_fixed_chars(6) + 1];
    for (auto _ : state) {
        for (double value : values) {
            benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_FixedToChars);

void BM_FixedOurs(benchmark::State& state) {
    const std::vector<double> values = scene_numbers();
    char text[zem::max_fixed_chars(6) + 1];
    for (auto _ : state) {
        for (double value : values) {
            benchmark::DoNotOptimize(zem::format_fixed(text, value, 6));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_FixedOurs);

// Colour components: three decimals.
void BM_Fixed3Snprintf(benchmark::State& state) {
    const std::vector<double> values = scene_numbers();
    char text[zem::max_fixed_chars(3) + 1];
    for (auto _ : state) {
        for (double value : values) {
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.3f", value));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_Fixed3Snprintf);

void BM_Fixed3Ours(benchmark::State& state) {
    const std::vector<double> values = scene_numbers();
    char text[zem::max_fixed_chars(3) + 1];
    for (auto _ : state) {
        for (double value : values) {
            benchmark::DoNotOptimize(zem::format_fixed(text, value, 3));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_Fixed3Ours);

}  // namespace

BENCHMARK_MAIN();
