// libFuzzer entry: one whole translation of the input, in the process, with
// the outputs kept in strings. Beyond what the sanitizers catch, every run
// must end with status 0, or with status 1 where the output budget stopped
// it, and its outputs must stay within that budget.
//
// The budget here is 1 MiB rather than a file's 64 MiB or more: the fuzzer
// soon learns to ask for the largest counts, and the paths are the same
// whichever the limit, so a smaller one buys far more executions.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "driver/driver.h"
#include "output/sink.h"

namespace {

constexpr std::uint64_t fuzz_output_budget = std::uint64_t{1} << 20;

void require(bool condition) {
    if (!condition) std::abort();
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zem::Translation result = zem::translate_bytes(std::span(data, size), fuzz_output_budget);
    require(result.status == 0 || (result.status == 1 && ends_with(result.messages, "!! Output limit reached\n")));
    require(result.scene.size() + result.trace.size() <= fuzz_output_budget);
    return 0;
}
