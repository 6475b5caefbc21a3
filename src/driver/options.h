// The command line: what it asks for and where the ZEM file is.
//
// The first argument is one option or the file, and everything after it is
// ignored; only --target=3.7 is followed by the file (or by "--" and the
// file). "--" ends the options: the argument after it is the file, whatever
// it looks like. A lone "-" is a file name like any other, and ./NAME
// reaches a file whose name starts with '-'.
#pragma once

#include <string_view>

namespace zem {

struct CommandLine {
    enum class Action {
        translate,       // translate `file`
        missing_file,    // no file was named
        help,            // -h, --help
        version,         // --version
        unknown_option,  // `unknown` is an option that zem_rd does not know
        missing_value,   // `unknown` is an option that takes a value, given none
    };
    Action action = Action::missing_file;
    const char* file = nullptr;
    bool pov37 = false;         // --target=3.7: scene text for POV-Ray 3.7
    const char* log = nullptr;  // --log=PATH: the trace goes to PATH, not zem.log
    std::string_view unknown;
};

// The options come before the file, each once or more (the last one
// counts): --target=3.7 and --log=PATH, each also as two arguments
// (--target 3.7, --log PATH); help or version ends the reading at once.
// The first argument that is no option is the file, and the arguments
// after it are ignored; after "--" the next argument is the file, whatever
// it looks like. A lone "-" is a file name. The arguments are read in one
// loop, however many there are.
CommandLine parse_command_line(int argc, const char* const* argv);

// "zem_rd 1.2.3\n"
std::string_view version_text();
// The usage lines, also shown after a usage error.
std::string_view usage_text();
// The usage lines and a line for each option, for --help.
std::string_view help_text();

}  // namespace zem
