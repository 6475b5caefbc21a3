// libFuzzer entry: one whole translation of the input, in the process, with
// the outputs kept in strings. Beyond what the sanitizers catch, every run
// must end with status 0, or with status 1 where the output budget stopped
// it, and its outputs must stay within that budget.
//
// The scene text is then rewritten for POV-Ray 3.7, which must keep every
// line of it and add its version line. And the input is translated once
// more with its walks on worker threads, in runs of one child each, which
// must write the same, byte for byte.
//
// The budget here is 1 MiB rather than a file's 64 MiB or more: the fuzzer
// soon learns to ask for the largest counts, and the paths are the same
// whichever the limit, so a smaller one buys far more executions.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "driver/driver.h"
#include "emit/pov37.h"
#include "output/sink.h"

namespace {

constexpr std::uint64_t fuzz_output_budget = std::uint64_t{1} << 20;

void require(bool condition) {
    if (!condition) std::abort();
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::size_t lines_of(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           (text.empty() || text.back() == '\n' ? 0 : 1);
}

zem::TranslationResult translate_with(const zem::ParallelWalkSettings& walk, std::span<const std::uint8_t> bytes) {
    zem::TranslationSettings settings;
    settings.output_budget = fuzz_output_budget;
    settings.parallel_walk = walk;
    return zem::translate_bytes(bytes, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    const zem::TranslationResult result = translate_with({0, 1, 1}, bytes);
    require(result.status == 0 || (result.status == 1 && ends_with(result.messages, "!! Output limit reached\n")));
    require(result.scene.size() + result.trace.size() <= fuzz_output_budget);
    require(lines_of(zem::rewrite_for_pov37(result.scene)) >= lines_of(result.scene) + 1);
    const zem::TranslationResult parallel = translate_with({2, 1, 256}, bytes);
    require(parallel.status == result.status && parallel.scene == result.scene && parallel.trace == result.trace &&
            parallel.messages == result.messages);
    return 0;
}
