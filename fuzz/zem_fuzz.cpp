// libFuzzer entry: one whole translation of the input, in the process, with
// the outputs kept in strings. Beyond what the sanitizers catch, every run
// must end with status 0, or with status 1 where the scene's budget stopped
// it, the trace stopped at its own or the input is no ZEM file, and its
// scene text and trace must each stay within its budget.
//
// The input is then translated for POV-Ray 3.7 within the same budgets,
// which must end the same way, with the same trace and messages (where the
// scene's budget stopped either run, the one stopped writes the start of
// what the other writes); unless stopped, its scene text keeps every line
// of the exact text and adds its version line, and no whole line of it is a
// directive but a declaration or the version line, or leaves a quotation
// open. It is translated without a trace, which must write the same scene
// text and messages, but for the trace's limit. And the input is translated
// once more quietly, which keeps only the lines of what went wrong, and
// once more with its walks on worker threads, in runs of one child each,
// which must write the same, byte for byte. And it is made into glTF, on
// two threads, which must end as the exact run does, with the same trace
// and messages but for its own lines, and a whole .glb or none
// (zem_test::gltf_fault); and so into OBJ and STL, each a whole file or
// none (zem_test::mesh_file_fault).
//
// Then with --salvage, in both targets and both walks: a whole file as
// without it, a file damaged at its end with status 2 and a scene text
// that closes what it opens, anything else as without it
// (zem_test::salvage_fault). Where the input is whole and holds no
// damage, one of its chunks in a list of one table of kinds (an object
// list, the Material Section, the sections; chosen by the input's length)
// gets lengths that do not fit, one after the other: each damaged file
// salvaged keeps only lines of the whole one's scene text, in their order.
// Elsewhere damage can make chunks that no walk of the whole file decodes
// look like children: the rule holds where a chain of one table's kinds
// tells where a walk goes on.
//
// The budgets here are 1 MiB rather than a file's 64 MiB or more: the
// fuzzer soon learns to ask for the largest counts, and the paths are the
// same whichever the limit, so a smaller one buys far more executions.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/chunk_lists.h"
#include "driver/driver.h"
#include "driver/options.h"
#include "support/run_checks.h"
#include "output/sink.h"

namespace {

constexpr std::uint64_t fuzz_budget = std::uint64_t{1} << 20;  // for the scene text, and for the trace

// A check that fails with its line on standard error, then abort.
void require_at(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "zem_fuzz: the check at line %d failed\n", line);
    std::abort();
}
#define require(condition) require_at((condition), __LINE__)

// A check that says what is wrong: the fault on standard error, then abort.
void require_no_fault(const std::string& fault, std::string_view what) {
    if (fault.empty()) return;
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(), fault.c_str());
    std::abort();
}

// What a translation of the fuzz target asks for beside its walk.
struct Kind {
    bool trace = true;
    bool salvage = false;
    bool pov37 = false;
    bool gltf = false;
    bool obj = false;
    bool stl = false;
    bool quiet = false;
};

zem::TranslationResult translate_with(const zem::ParallelWalkSettings& walk, std::span<const std::uint8_t> bytes,
                                      const Kind& kind = {}) {
    zem::TranslationSettings settings;
    settings.scene_budget = fuzz_budget;
    settings.trace_budget = fuzz_budget;
    settings.parallel_walk = walk;
    settings.trace = kind.trace;
    settings.salvage = kind.salvage;
    settings.quiet = kind.quiet;
    settings.target = kind.gltf    ? zem::SceneTarget::gltf
                      : kind.obj   ? zem::SceneTarget::obj
                      : kind.stl   ? zem::SceneTarget::stl
                      : kind.pov37 ? zem::SceneTarget::pov37
                                   : zem::SceneTarget::exact;
    settings.mesh_threads = 1;
    return zem::translate_bytes(bytes, settings);
}

}  // namespace

// The command line too: the input's first bytes, cut at each zero byte,
// as the arguments after the program's name.
void require_command_line_read(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> words(1, "zem_rd");
    for (std::size_t i = 0; i < bytes.size() && i < 256; ++i) {
        if (bytes[i] == 0) {
            words.emplace_back();
        } else {
            words.back().push_back(static_cast<char>(bytes[i]));
        }
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    const zem::CommandLine command = zem::parse_command_line(static_cast<int>(argv.size()), argv.data());
    if (command.action != zem::CommandLine::Action::translate) return;
    // One file, or many with --out-dir, which takes neither --log nor -o nor standard input.
    require(!command.files.empty());
    require(command.out_dir != nullptr || command.files.size() == 1);
    require(command.out_dir == nullptr || (command.log == nullptr && command.output == nullptr));
    require(command.log == nullptr || !command.no_log);
    for (const char* file : command.files) require(command.out_dir == nullptr || std::string_view(file) != "-");
}

// The chunks the trace shows whose parent holds children of one table of
// kinds (objects, declarations, sections), by their start: where a walk
// that resumes past damage has strong evidence of where to go on.
std::vector<std::size_t> chunks_in_lists(std::string_view trace) {
    struct Traced {
        std::size_t depth = 0;
        unsigned identifier = 0;
    };
    std::vector<Traced> open;  // the chunks around the one read, by depth
    std::vector<std::size_t> starts;
    const auto hex = [](std::string_view text) {
        std::size_t value = 0;
        for (const char c : text) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) break;
            value = value * 16 + static_cast<std::size_t>(std::isdigit(static_cast<unsigned char>(c))
                                                              ? c - '0'
                                                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        return value;
    };
    constexpr std::string_view identifier_label = "identifier  : ", start_label = "start       : ";
    for (std::size_t begin = 0; begin < trace.size();) {
        const std::size_t end = std::min(trace.find('\n', begin), trace.size());
        std::string_view line = trace.substr(begin, end - begin);
        begin = end + 1;
        const std::size_t depth = line.find_first_not_of('\t');
        if (depth == std::string_view::npos) continue;
        line.remove_prefix(depth);
        if (line.starts_with(identifier_label)) {
            while (!open.empty() && open.back().depth >= depth) open.pop_back();
            const bool in_list = !open.empty() && open.back().depth + 1 == depth &&
                                 zem::holds_one_table(static_cast<zem::Token>(open.back().identifier));
            open.push_back({depth, static_cast<unsigned>(hex(line.substr(identifier_label.size())))});
            if (in_list) starts.push_back(SIZE_MAX);  // its start follows
        } else if (line.starts_with(start_label) && !starts.empty() && starts.back() == SIZE_MAX) {
            starts.back() = hex(line.substr(start_label.size()));
        }
    }
    std::erase(starts, SIZE_MAX);
    return starts;
}

// A chunk of a whole input, in such a list, given lengths that do not fit:
// salvaged, each keeps only lines of the whole input's scene text, in
// their order.
void require_salvage_invents_nothing(std::span<const std::uint8_t> bytes, const zem::TranslationResult& whole) {
    if (whole.status != 0 || zem_test::tells_damage(whole) || whole.trace_level != 0) return;
    const std::vector<std::size_t> starts = chunks_in_lists(whole.trace);
    if (starts.empty()) return;
    const std::size_t start = starts[bytes.size() % starts.size()];
    if (start + 6 > bytes.size()) return;
    const std::uint32_t stored =
        bytes[start + 2] | bytes[start + 3] << 8 | bytes[start + 4] << 16 | std::uint32_t{bytes[start + 5]} << 24;
    for (const std::uint32_t length : {0u, stored - 1, stored + 1, stored + 8, 2 * stored}) {
        std::vector<std::uint8_t> damaged(bytes.begin(), bytes.end());
        for (int i = 0; i < 4; ++i)
            damaged[start + 2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
        const zem::TranslationResult plain = translate_with({0, 1, 1}, damaged);
        const zem::TranslationResult salvaged = translate_with({0, 1, 1}, damaged, {.salvage = true});
        require_no_fault(zem_test::salvage_fault(plain, salvaged, &whole.scene),
                         "length " + std::to_string(length) + " at " + std::to_string(start));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    require_command_line_read(bytes);
    const zem::TranslationResult result = translate_with({0, 1, 1}, bytes);
    require(zem_test::end_fault(result, fuzz_budget, fuzz_budget).empty());
    require(zem_test::pov37_fault(fuzz_budget, fuzz_budget, result,
                                  zem::translate_bytes_for_pov37(bytes, fuzz_budget, fuzz_budget))
                .empty());
    require(zem_test::untraced_fault(result, translate_with({0, 1, 1}, bytes, {.trace = false})).empty());
    require(zem_test::gltf_fault(fuzz_budget, fuzz_budget, result, translate_with({0, 1, 1}, bytes, {.gltf = true}))
                .empty());
    require_no_fault(zem_test::mesh_file_fault(fuzz_budget, fuzz_budget, result,
                                               translate_with({0, 1, 1}, bytes, {.obj = true}), zem::SceneTarget::obj),
                     "OBJ");
    require_no_fault(zem_test::mesh_file_fault(fuzz_budget, fuzz_budget, result,
                                               translate_with({0, 1, 1}, bytes, {.stl = true}), zem::SceneTarget::stl),
                     "STL");
    // Quiet: the same run, its messages only the lines that tell what went wrong.
    const zem::TranslationResult quiet = translate_with({0, 1, 1}, bytes, {.quiet = true});
    require(quiet.status == result.status && quiet.scene == result.scene && quiet.trace == result.trace);
    require(quiet.messages == zem_test::problems_of(result.messages));
    const zem::TranslationResult parallel = translate_with({2, 1, 256}, bytes);
    require(parallel.status == result.status && parallel.scene == result.scene && parallel.trace == result.trace &&
            parallel.messages == result.messages);

    const zem::TranslationResult salvaged = translate_with({0, 1, 1}, bytes, {.salvage = true});
    require(zem_test::salvage_fault(result, salvaged).empty());
    require(salvaged.scene.size() <= fuzz_budget && salvaged.trace.size() <= fuzz_budget);
    const zem::TranslationResult salvaged_pov37 = translate_with({0, 1, 1}, bytes, {.salvage = true, .pov37 = true});
    require_no_fault(zem_test::pov37_fault(fuzz_budget, fuzz_budget, salvaged, salvaged_pov37), "salvaged for 3.7");
    require(salvaged_pov37.status != 2 || zem_test::braces_balance(salvaged_pov37.scene));
    const zem::TranslationResult salvaged_parallel = translate_with({2, 1, 256}, bytes, {.salvage = true});
    require(salvaged_parallel.status == salvaged.status && salvaged_parallel.scene == salvaged.scene &&
            salvaged_parallel.trace == salvaged.trace && salvaged_parallel.messages == salvaged.messages);
    require_salvage_invents_nothing(bytes, result);
    return 0;
}
