// libFuzzer entry: one whole translation of the input, in the process, with
// the outputs kept in strings. Beyond what the sanitizers catch, every run
// must end with status 0, or with status 1 where the output budget stopped
// it, and its outputs must stay within that budget.
//
// The input is then translated for POV-Ray 3.7 within the same budget,
// which must end the same way, with the same trace and messages (where the
// budget stopped either run, the one stopped writes the start of what the
// other writes); unless stopped, its scene text keeps every line of the
// exact text and adds its version line, and no whole line of it is a
// directive but a declaration or the version line, or leaves a quotation
// open. And the input is translated once more with its walks on worker
// threads, in runs of one child each, which must write the same, byte for
// byte.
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
#include "output/sink.h"

namespace {

constexpr std::uint64_t fuzz_output_budget = std::uint64_t{1} << 20;
constexpr std::string_view limit_message = "!! Output limit reached\n";

void require(bool condition) {
    if (!condition) std::abort();
}

std::size_t lines_of(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           (text.empty() || text.back() == '\n' ? 0 : 1);
}

bool stopped_by_limit(const zem::TranslationResult& run) { return run.status == 1 && run.messages.ends_with(limit_message); }

std::string_view messages_before_limit(const zem::TranslationResult& run) {
    const std::string_view messages = run.messages;
    return stopped_by_limit(run) ? messages.substr(0, messages.size() - limit_message.size()) : messages;
}

// Whether every quotation that the line opens, it also closes. A quote
// escaped by a backslash opens nothing, and a comment ends the line's text.
bool quotes_balance(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && line.substr(i, 2) == "//") {
            break;
        }
    }
    return !quoted;
}

void require_pov37_run_agrees(const zem::TranslationResult& exact, const zem::TranslationResult& pov37) {
    const bool stopped = stopped_by_limit(pov37), exact_stopped = stopped_by_limit(exact);
    require(pov37.status == 0 || stopped);
    require(pov37.scene.size() + pov37.trace.size() <= fuzz_output_budget);
    const auto agree = [&](std::string_view pov37_text, std::string_view exact_text) {
        if (!stopped && !exact_stopped) return pov37_text == exact_text;
        return (stopped && exact_text.starts_with(pov37_text)) || (exact_stopped && pov37_text.starts_with(exact_text));
    };
    require(agree(pov37.trace, exact.trace));
    require(agree(messages_before_limit(pov37), messages_before_limit(exact)));
    require(stopped || lines_of(pov37.scene) >= lines_of(exact.scene) + 1);
    const std::string_view text = pov37.scene;
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string_view::npos; begin = end + 1) {
        const std::string_view line = text.substr(begin, end - begin);
        require(!line.starts_with("#") || line.starts_with("#declare ") || line == "#version 3.7;");
        require(quotes_balance(line));
    }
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
    require(result.status == 0 || stopped_by_limit(result));
    require(result.scene.size() + result.trace.size() <= fuzz_output_budget);
    require_pov37_run_agrees(result, zem::translate_bytes_for_pov37(bytes, fuzz_output_budget));
    const zem::TranslationResult parallel = translate_with({2, 1, 256}, bytes);
    require(parallel.status == result.status && parallel.scene == result.scene && parallel.trace == result.trace &&
            parallel.messages == result.messages);
    return 0;
}
