// The command line: what it asks for, which files to translate and where
// their outputs go.
//
// The options come first, each once or more (the last one counts); "--"
// ends them. Then the files: one, or with --out-dir=DIR any number. A lone
// "-" is standard input, and ./NAME reaches a file whose name starts with
// '-'.
#pragma once

#include <string_view>
#include <vector>

#include "walk/translation.h"

namespace zem {

struct CommandLine {
    enum class Action {
        translate,       // translate `files`
        missing_file,    // no file was named
        help,            // -h, --help
        version,         // --version
        unknown_option,  // `unknown` is an option that zem_rd does not know
        missing_value,   // `unknown` is an option that takes a value, given none
        conflict,        // `unknown` is an option that --out-dir does not go with
        several_files,   // more than one file, without --out-dir
        stdin_in_batch,  // "-" among the files of --out-dir
        bad_value,       // `unknown` is an option whose value it does not take (`value`)
        unknown_target,  // `value` is no target --target knows
    };
    Action action = Action::missing_file;
    std::vector<const char*> files;           // "-" for standard input
    SceneTarget target = SceneTarget::exact;  // --target=3.7, gltf, obj, stl
    double tolerance = 0;                     // --tolerance=T, or 0 for the default
    bool no_log = false;                      // --no-log: no trace at all
    bool salvage = false;                     // --salvage: what is whole of a damaged file
    bool quiet = false;                       // -q, --quiet: only what went wrong on standard error
    const char* log = nullptr;                // --log=PATH: the trace goes to PATH, not zem.log
    const char* output = nullptr;             // -o FILE, --output=FILE: the scene text goes to FILE
    const char* out_dir = nullptr;            // --out-dir=DIR: each file's outputs go to DIR
    std::string_view unknown;
    std::string_view value;
};

// The options, each also as two arguments (--log PATH), anywhere among the
// files until "--", after which every argument is a file; help or version
// ends the reading at once. The arguments are read in one loop, however
// many there are.
CommandLine parse_command_line(int argc, const char* const* argv);

// The targets --target takes, for its error: "3.7, gltf, obj or stl".
std::string_view target_names();

// "zem_rd 1.2.3\n"
std::string_view version_text();
// The usage lines, also shown after a usage error.
std::string_view usage_text();
// The usage lines and a line for each option, for --help.
std::string_view help_text();

}  // namespace zem
