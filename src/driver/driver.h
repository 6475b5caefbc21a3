// The program's entry and the top two levels of the chunk tree: the command
// line, the input and the trace log, the check that the input is a ZEM file,
// the file section and the Povray section, whose five scene sections go to
// their decoders.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/output_files.h"

#include "walk/chunk.h"
#include "walk/translation.h"

namespace zem {

struct CommandLine;

// The whole program: `zem_rd [OPTION]... FILE...` (driver/options.h).
// Returns the exit status. A lack of memory in a translation ends its run
// with out_of_memory_message and status 1; one before or after it (reading
// the input, opening the outputs) is thrown, as std::bad_alloc.
int run_zem_rd(int argc, const char* const* argv);

// What the options ask of every translation of a run.
TranslationSettings settings_of(const CommandLine& command);

// The number of workers of the parallel walk that the environment asks for
// (ZEM_RD_WORKERS, 0 to most_threads_of_a_kind; 0 turns the parallel walk
// off), in place of one for each core: for tests and measurements, say of
// the parallel walk on a machine of two cores. Anything else asks nothing.
inline constexpr const char* workers_variable = "ZEM_RD_WORKERS";
std::optional<unsigned> workers_asked();

// Where one translation's outputs go (see driver/output_files.h).
struct OutputTargets {
    // -o FILE, or DIR/NAME.pov; null for standard output.
    const char* scene = nullptr;
    // Whether the user named the scene file (-o), and the trace of the
    // settings (--log=PATH), or the program made their names (--out-dir,
    // zem.log: zem.log is never named).
    bool scene_named = true;
    bool trace_named = true;
    // The other inputs of a batch, which no output may be; or none.
    const std::vector<RunInput>* inputs = nullptr;
};

// The translation of the file at `input` ("-": standard input), its scene
// text and trace where `targets` and the settings say, its messages to the
// translation's sink, which is open; the exit status of its run.
int translate_named_file(Translation& translation, const char* input, const OutputTargets& targets);

// What a run that runs out of memory tells, whole and without memory of its own.
inline constexpr std::string_view out_of_memory_message = "!! Out of memory\n";

// The same run over bytes in memory, the three outputs kept in strings;
// scene text and trace each within its budget from the settings (by
// default the budget of a run over a file of these bytes), and no trace at
// all where the settings ask for none.
struct TranslationResult {
    int status = 0;
    std::string scene;     // standard output
    std::string trace;     // zem.log
    std::string messages;  // standard error
    // How many chunks the walk left open: none, unless the run stopped early.
    std::uint16_t trace_level = 0;
    // With --target=3.7, the scene's tree that its text was written from
    // (emit/scene_tree.h), and the length of the exact scene text that the
    // tree was charged.
    std::string scene_tree;
    std::uint64_t scene_tree_text = 0;
    // With --target=obj, the MTL (its OBJ names it scene.mtl) and the
    // number of pictures it names.
    std::string mtl;
    std::size_t pictures = 0;
};
TranslationResult translate_bytes(std::span<const std::uint8_t> bytes, const TranslationSettings& settings);
TranslationResult translate_bytes(std::span<const std::uint8_t> bytes);
TranslationResult translate_bytes(std::span<const std::uint8_t> bytes, std::uint64_t scene_budget,
                                  std::uint64_t trace_budget);
// The same with the scene text for POV-Ray 3.7 (--target=3.7).
TranslationResult translate_bytes_for_pov37(std::span<const std::uint8_t> bytes);
TranslationResult translate_bytes_for_pov37(std::span<const std::uint8_t> bytes, std::uint64_t scene_budget,
                                            std::uint64_t trace_budget);

// With --target=3.7 the scene is held whole, as records of its structure,
// before its text is written: up to this many bytes of them, for an input of
// this many bytes (64 MiB, or 64 bytes per input byte, whichever is larger),
// past which the run stops with "!! Output limit reached".
std::uint64_t held_scene_limit_for(std::uint64_t input_size);

// The exit status of a run that translated a damaged file with --salvage,
// as far as it is whole.
inline constexpr int salvaged_status = 2;

}  // namespace zem
