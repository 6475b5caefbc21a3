#include "driver/options.h"

#ifndef ZEM_RD_VERSION
#error "the build defines ZEM_RD_VERSION, the project's version"
#endif

namespace zem {

namespace {

// The usage lines after a usage error, as the format's own reader wrote them.
constexpr std::string_view usage_lines =
    "Usage: zem_rd zem_file\n"
    "Example: zem_rd test.zem\n";

// The help names the option too.
constexpr std::string_view help_lines =
    "Usage: zem_rd [--target=3.7] [--log=PATH] zem_file\n"
    "Example: zem_rd test.zem\n"
    "Writes the scene text to standard output and a trace of the file to zem.log.\n"
    "Options:\n"
    "  --target=3.7  write scene text that POV-Ray 3.7 renders: what 3.7 no\n"
    "                longer reads is rewritten or kept as a comment, and\n"
    "                declarations move before their first use (zem.log and\n"
    "                the messages stay the same)\n"
    "  --log=PATH    write the trace to PATH instead of zem.log in the\n"
    "                current directory (/dev/null: no trace to keep)\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --            end of the options: the next argument is the file\n"
    "A file whose name starts with '-' can also be given as ./NAME.\n";

constexpr std::string_view version_line = "zem_rd " ZEM_RD_VERSION "\n";

constexpr std::string_view target_option = "--target";
constexpr std::string_view pov37_target = "3.7";
constexpr std::string_view log_option = "--log";

// The value of an option that takes one, given as "--NAME=VALUE" or as
// "--NAME" and the next argument; null if `argument` is not the option or
// has no value. `at` moves past the value when it is the next argument.
const char* option_value(std::string_view name, const char* argument, int& at, int argc, const char* const* argv,
                         bool& named) {
    const std::string_view text = argument;
    named = text == name || (text.starts_with(name) && text.size() > name.size() && text[name.size()] == '=');
    if (!named) return nullptr;
    if (text.size() > name.size()) return argument + name.size() + 1;
    if (at + 1 < argc) return argv[++at];
    return nullptr;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine command;
    for (int at = 1; at < argc; ++at) {
        const char* argument = argv[at];
        const std::string_view text = argument;
        if (text == "--") {
            if (at + 1 < argc) {
                command.action = CommandLine::Action::translate;
                command.file = argv[at + 1];
            }
            return command;
        }
        if (text.size() < 2 || text.front() != '-') {
            command.action = CommandLine::Action::translate;
            command.file = argument;
            return command;
        }
        if (text == "-h" || text == "--help" || text == "--version") {
            command.action = text == "--version" ? CommandLine::Action::version : CommandLine::Action::help;
            return command;
        }
        bool named = false;
        if (const char* target = option_value(target_option, argument, at, argc, argv, named); named) {
            if (target == nullptr) {
                command.action = CommandLine::Action::missing_value;
                command.unknown = target_option;
                return command;
            }
            if (target != pov37_target) {
                command.action = CommandLine::Action::unknown_option;
                command.unknown = text;
                return command;
            }
            command.pov37 = true;
            continue;
        }
        if (const char* log = option_value(log_option, argument, at, argc, argv, named); named) {
            if (log == nullptr || *log == '\0') {
                command.action = CommandLine::Action::missing_value;
                command.unknown = log_option;
                return command;
            }
            command.log = log;
            continue;
        }
        command.action = CommandLine::Action::unknown_option;
        command.unknown = text;
        return command;
    }
    return command;
}

std::string_view version_text() { return version_line; }
std::string_view usage_text() { return usage_lines; }
std::string_view help_text() { return help_lines; }

}  // namespace zem
