// Many files at once: `zem_rd --out-dir=DIR FILE...`.
//
// Each FILE gives DIR/NAME.pov and, unless the run makes no trace,
// DIR/NAME.log, exactly as a run of its own would write them; NAME is the
// file's base name without a final ".zem" in any letter case. Standard
// error holds the banner once, then each file's own lines, each prefixed
// with "FILE: ", in the order of the files, then "N files translated, M
// failed" ("N files translated (S salvaged), M failed" where --salvage
// translated damaged files). The files are translated side by side, on as many threads as
// there are cores to run them.
#pragma once

#include <string>
#include <string_view>

#include "driver/options.h"
#include "walk/translation.h"

namespace zem {

// The run of every file of the command line, which asks for --out-dir,
// with the settings of each translation, its messages to `messages` after
// the banner; the exit status, 0 only when every file was translated
// whole, 1 when any failed, and 2 when none failed and --salvage
// translated a damaged one as far as it is whole. A file salvaged counts
// as translated: "3 files translated (1 salvaged), 0 failed".
int run_batch(const CommandLine& command, const TranslationSettings& settings, MessageSink& messages);

// The NAME of the file at `path` in the output folder.
std::string output_name_of(std::string_view path);

}  // namespace zem
