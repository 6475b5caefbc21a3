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
    "Usage: zem_rd [--target=3.7] zem_file\n"
    "Example: zem_rd test.zem\n"
    "Writes the scene text to standard output and a trace of the file to zem.log.\n"
    "Options:\n"
    "  --target=3.7  write scene text that POV-Ray 3.7 renders: what 3.7 no\n"
    "                longer reads is rewritten or kept as a comment, and\n"
    "                declarations move before their first use (zem.log and\n"
    "                the messages stay the same)\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --            end of the options: the next argument is the file\n"
    "A file whose name starts with '-' can also be given as ./NAME.\n";

constexpr std::string_view version_line = "zem_rd " ZEM_RD_VERSION "\n";

CommandLine translate(const char* file) {
    CommandLine command;
    command.action = CommandLine::Action::translate;
    command.file = file;
    return command;
}

}  // namespace

constexpr std::string_view pov37_option = "--target=3.7";

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine command;
    if (argc < 2) return command;
    std::string_view first = argv[1];
    if (first == pov37_option) {
        command = parse_command_line(argc - 1, argv + 1);
        if (command.action == CommandLine::Action::translate || command.action == CommandLine::Action::missing_file)
            command.pov37 = true;
        return command;
    }
    if (first == "--") {
        if (argc > 2) return translate(argv[2]);
        return command;
    }
    if (first.size() < 2 || first.front() != '-') return translate(argv[1]);
    if (first == "-h" || first == "--help") {
        command.action = CommandLine::Action::help;
    } else if (first == "--version") {
        command.action = CommandLine::Action::version;
    } else {
        command.action = CommandLine::Action::unknown_option;
        command.unknown = first;
    }
    return command;
}

std::string_view version_text() { return version_line; }
std::string_view usage_text() { return usage_lines; }
std::string_view help_text() { return help_lines; }

}  // namespace zem
