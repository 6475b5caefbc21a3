/*
 * Turns the program's arguments into one CommandLine, whose Action says either what to do or what
 * is wrong; nothing is opened or printed here. The parser walks the arguments once, setting
 * members for options and collecting the rest as files, and returns at the first argument that
 * ends the reading. Only when the loop gets through are the files handed to the last step, which
 * checks rules that need the whole line, such as which options go together. The result holds
 * pointers and views into argv, so argv must outlive it. The remaining functions return fixed
 * texts.
 */
#include "driver/options.h"

#include <algorithm>
#include <charconv>
#include <string>

#ifndef ZEM_RD_VERSION
#error "the build defines ZEM_RD_VERSION, the project's version"
#endif

namespace zem {

namespace {

// The usage lines after a usage error, as the format's own reader wrote them.
constexpr std::string_view usage_lines =
    "Usage: zem_rd zem_file\n"
    "Example: zem_rd test.zem\n";

// The help names every option too.
constexpr std::string_view help_lines =
    "Usage: zem_rd [OPTION]... zem_file\n"
    "       zem_rd [OPTION]... --out-dir=DIR zem_file...\n"
    "Example: zem_rd test.zem\n"
    "Writes the scene text to standard output and a trace of the file to zem.log.\n"
    "Options:\n"
    "  --target=3.7       write scene text that POV-Ray 3.7 renders: what 3.7 no\n"
    "                     longer reads is rewritten or kept as a comment, and\n"
    "                     declarations move before their first use (the trace\n"
    "                     and the messages stay the same)\n"
    "  --target=gltf      write the scene as binary glTF 2.0 (.glb): its shapes\n"
    "                     as meshes, CSG computed, textures as materials, the\n"
    "                     camera and the lights; to -o FILE, DIR/NAME.glb or a\n"
    "                     standard output that is no terminal\n"
    "  --target=obj       write the meshes as glTF has them to a Wavefront OBJ\n"
    "                     and its materials to NAME.mtl beside it (pictures as\n"
    "                     NAME-N.png); to -o FILE or DIR/NAME.obj only\n"
    "  --target=stl       write the closed solids as binary STL (1 unit = 1 mm,\n"
    "                     +z up), open surfaces left out; to -o FILE,\n"
    "                     DIR/NAME.stl or a standard output that is no terminal\n"
    "  --tolerance=T      for glTF, OBJ and STL, the largest distance between a\n"
    "                     mesh and its shape, as a fraction of the shape's size\n"
    "                     (default 0.01)\n"
    "  --log=PATH         write the trace to PATH instead of zem.log in the\n"
    "                     current directory\n"
    "  --no-log           make no trace: no file is written for it\n"
    "  -q, --quiet        on standard error only what went wrong, and a batch's\n"
    "                     count: no banner, versions or modeller's name\n"
    "  --salvage          translate a file cut short as far as it is whole, a file\n"
    "                     padded at its end without what follows its end, and\n"
    "                     one with damage inside reading on past it\n"
    "  -o, --output=FILE  write the scene text to FILE instead of standard\n"
    "                     output; FILE is replaced only by a whole scene text\n"
    "  --out-dir=DIR      translate each zem_file into DIR/NAME.pov (NAME.glb,\n"
    "                     NAME.obj, NAME.stl for those targets), its trace into\n"
    "                     DIR/NAME.log (NAME: the file's name without .zem),\n"
    "                     several files at once\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n"
    "  --                 end of the options: what follows are files\n"
    "An option's value may also be the next argument (--log PATH). The file -\n"
    "is standard input; a file whose name starts with '-' can be given as ./NAME.\n"
    "Exit status: 0 when every file was translated whole, 2 when a file held\n"
    "damage inside (\"!! Damage: ...\"), when --salvage translated a damaged\n"
    "file, or when glTF, OBJ or STL left shapes out, 1 otherwise.\n";

// The two literals are joined at compile time, so ZEM_RD_VERSION must expand to a quoted string,
// not to bare digits.
constexpr std::string_view version_line = "zem_rd " ZEM_RD_VERSION "\n";

constexpr std::string_view target_option = "--target";
constexpr std::string_view pov37_target = "3.7";
constexpr std::string_view gltf_target = "gltf";
constexpr std::string_view obj_target = "obj";
constexpr std::string_view stl_target = "stl";
constexpr std::string_view tolerance_option = "--tolerance";
constexpr std::string_view log_option = "--log";
constexpr std::string_view output_option = "--output";
constexpr std::string_view short_output_option = "-o";
constexpr std::string_view out_dir_option = "--out-dir";

// The value of an option that takes one, given as "NAME=VALUE" (long
// options only) or as "NAME" and the next argument; null if it has none.
// `named` tells whether `argument` is the option at all. `at` moves past
// the value when it is the next argument.
const char* option_value(std::string_view name, const char* argument, int& at, int argc, const char* const* argv,
                         bool& named) {
    const std::string_view text = argument;
    // The "=" form is for names with two dashes only: "-o=x" does not match "-o" and ends up as an
    // unknown option.
    const bool long_option = name.starts_with("--");
    // The character after the name must be '=', so "--logs" is not taken for "--log". The size is
    // compared first, which keeps the index inside the text.
    named = text == name ||
            (long_option && text.starts_with(name) && text.size() > name.size() && text[name.size()] == '=');
    if (!named) return nullptr;
    // A longer text can only be the "=" form here, so the value starts one past the name: for
    // "--log=a" that is offset 6. "--log=" yields an empty string, not null, and callers tell the
    // two apart.
    if (text.size() > name.size()) return argument + name.size() + 1;
    // The next argument is taken whatever it looks like, even if it starts with '-'. Moving `at`
    // in the caller's loop keeps it from being read again as an option or a file.
    if (at + 1 < argc) return argv[++at];
    return nullptr;
}

// The files after the options, and what the options with them ask for.
CommandLine with_files(CommandLine command, const char* const* first, const char* const* last) {
    command.files.assign(first, last);
    using Action = CommandLine::Action;
    // The order of these tests decides which error is reported when several apply: a missing file
    // comes before any conflict, and --log before --output.
    if (command.files.empty()) {
        command.action = Action::missing_file;
    } else if (command.out_dir != nullptr && command.log != nullptr) {
        // A --log that a later --no-log cancelled has left `log` null, so it raises no conflict
        // with --out-dir.
        command.action = Action::conflict;
        command.unknown = log_option;
    } else if (command.out_dir != nullptr && command.output != nullptr) {
        command.action = Action::conflict;
        // The long name is reported even if the user typed -o, since both fill the same member and
        // the spelling is not kept.
        command.unknown = output_option;
    } else if (command.out_dir == nullptr && command.files.size() > 1) {
        command.action = Action::several_files;
    } else if (command.out_dir != nullptr &&
               std::find(command.files.begin(), command.files.end(), std::string_view("-")) != command.files.end()) {
        // The search compares with a string_view, hence by text; comparing the bare pointers would
        // not find "-".
        command.action = Action::stdin_in_batch;
    } else {
        command.action = Action::translate;
    }
    return command;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    using Action = CommandLine::Action;
    CommandLine command;
    // An option that stops the reading: the command as it stands, asking
    // for `action` about `option`.
    const auto stop = [&command](Action action, std::string_view option) {
        // Returns a copy of the command with the options read so far. Its `files` is still empty,
        // because the names collected in the loop are only stored at the end.
        command.action = action;
        command.unknown = option;
        return command;
    };
    // Options may stand anywhere among the files, until "--".
    std::vector<const char*> files;
    for (int at = 1; at < argc; ++at) {
        const char* argument = argv[at];
        const std::string_view text = argument;
        if (text == "--") {
            // Everything after "--" is added behind the files already found, so the order of the
            // command line is kept. If "--" comes last, the range is empty.
            files.insert(files.end(), argv + at + 1, argv + argc);
            break;
        }
        // The size test catches both "-", which is a file here, and an empty argument, for which
        // front() would be undefined.
        if (text.size() < 2 || text.front() != '-') {
            files.push_back(argument);
            continue;
        }
        // Takes effect only if the reading gets this far: an unknown option before --help is
        // reported instead, while one after it is never looked at.
        if (text == "-h" || text == "--help") return stop(Action::help, text);
        if (text == "--version") return stop(Action::version, text);
        if (text == "--no-log") {  // as --log, the later of the two counts
            command.no_log = true;
            command.log = nullptr;
            continue;
        }
        if (text == "--salvage") {
            command.salvage = true;
            continue;
        }
        if (text == "-q" || text == "--quiet") {
            command.quiet = true;
            continue;
        }
        bool named = false;
        // The condition is `named`, not the pointer, so that the option without a value enters the
        // branch and is reported rather than falling through to the later tests.
        if (const char* target = option_value(target_option, argument, at, argc, argv, named); named) {
            // Only an absent value counts as missing here; "--target=" gives an empty text, which
            // matches no target and is reported as unknown.
            if (target == nullptr) return stop(Action::missing_value, target_option);
            if (target == pov37_target) {
                command.target = SceneTarget::pov37;
            } else if (target == gltf_target) {
                command.target = SceneTarget::gltf;
            } else if (target == obj_target) {
                command.target = SceneTarget::obj;
            } else if (target == stl_target) {
                command.target = SceneTarget::stl;
            } else {
                command.value = target;
                return stop(Action::unknown_target, target_option);
            }
            continue;
        }
        if (const char* tolerance = option_value(tolerance_option, argument, at, argc, argv, named); named) {
            if (tolerance == nullptr || *tolerance == '\0') return stop(Action::missing_value, tolerance_option);
            const std::string_view value = tolerance;
            double number = 0;
            // from_chars ignores the locale and skips neither blanks nor a leading '+'. It stops
            // at the first character that does not fit, so `end` must be compared with the end of
            // the text: "0.5x" parses as 0.5 but is refused. The range test is written negated so
            // that "nan", for which every comparison is false, is refused as well.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            // A fraction of a shape's size: above 0, at most 1.
            if (error != std::errc() || end != value.data() + value.size() || !(number > 0 && number <= 1)) {
                command.value = value;
                return stop(Action::bad_value, tolerance_option);
            }
            // Never 0 here, which leaves 0 free to mean that no tolerance was given.
            command.tolerance = number;
            continue;
        }
        // The options that name a file or a folder, which may not be empty.
        const struct {
            std::string_view name;
            // A pointer to the member that receives the value, so one loop serves all these
            // options; another path option needs only a new row.
            const char* CommandLine::*value;
        } path_options[] = {{log_option, &CommandLine::log},
                            {output_option, &CommandLine::output},
                            {short_output_option, &CommandLine::output},
                            {out_dir_option, &CommandLine::out_dir}};
        for (const auto& option : path_options) {
            const char* value = option_value(option.name, argument, at, argc, argv, named);
            if (!named) continue;
            // An absent value and an empty one ("--log=") are reported alike.
            if (value == nullptr || *value == '\0') return stop(Action::missing_value, option.name);
            command.*option.value = value;
            // Undoes an earlier --no-log, the counterpart of that option clearing `log`. Together
            // they keep `no_log` and a log path from being set at once.
            if (option.value == &CommandLine::log) command.no_log = false;
            break;
        }
        // Still true if the loop above broke off at a match. Otherwise the last row's call has set
        // it to false, and the argument is no known option.
        if (named) continue;
        return stop(Action::unknown_option, text);
    }
    return with_files(command, files.data(), files.data() + files.size());
}

std::string_view target_names() {
    // Built once, on the first call, and kept in a static so that the returned view stays valid
    // after the function returns.
    static const std::string names = std::string(pov37_target) + ", " + std::string(gltf_target) + ", " +
                                     std::string(obj_target) + " or " + std::string(stl_target);
    return names;
}

std::string_view version_text() { return version_line; }
std::string_view usage_text() { return usage_lines; }
std::string_view help_text() { return help_lines; }

}  // namespace zem
