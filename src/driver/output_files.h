// The files that receive a run's outputs: the scene text (-o FILE, and
// DIR/NAME.pov of --out-dir) and the trace (zem.log, --log=PATH, and
// DIR/NAME.log).
//
// No output harms another file:
//
// - A regular file is written beside its target, under a short name of its
//   own in the target's folder, and replaces the target when the run ends:
//   the scene text only when it is whole, the trace unless writing it
//   failed. A run that fails that way leaves the old file as it was, and no
//   temporary file behind; SIGINT, SIGTERM and SIGHUP remove the temporary
//   files too (remove_temporary_files_on_signals).
// - A file the program names itself (zem.log, the outputs of --out-dir) is
//   taken only as a regular file with no other hard links, never through a
//   symbolic link; a link, a FIFO, a device or a directory of that name is
//   refused, and so is a file the user may not write.
// - A file the user names (-o, --log) is reached as a shell's redirect
//   reaches it: through links to where they lead; a device or a pipe
//   (/dev/null, /dev/stdout, /dev/fd/N, >(cmd)) written as it is; a file
//   with other hard links written in place, so that every name keeps
//   seeing it; one the user may not write refused. The scene file is flushed
//   to the disk before it replaces its target, and its folder after.
// - No output is an input of the run, standard output or another output of
//   the run, as their device and inode numbers tell: each refusal says
//   which. A scene file that is standard output itself (-o /dev/stdout into
//   a file) is written to standard output.
// - A trace that goes to a regular file is locked for the run (flock): a
//   second run finds it "in use by another run".
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/sink.h"
#include "walk/input.h"

namespace zem {

// An input of the run, and how a refusal names it.
struct RunInput {
    FileIdentity file;
    std::string refusal;  // "it is the input file", or "it is the input file NAME"
};

// What the outputs of one translation must not be.
struct TakenFiles {
    FileIdentity own_input;                         // the file being translated
    const std::vector<RunInput>* others = nullptr;  // the other inputs of a batch, or none
};

enum class OutputKind { scene, trace };

// Where an output lands, to tell two apart before either is written: the
// file there now, if any, and the folder and name it has.
struct OutputPlace {
    FileIdentity file;
    FileIdentity folder;
    std::string name;
};

// One output of a run, from open_output_file to finish_output_file.
struct OutputFile {
    OutputKind kind = OutputKind::scene;
    std::string shown_name;           // the name as the user gave it, for messages
    std::FILE* file = nullptr;        // the stream for the sink, which closes it
    bool to_standard_output = false;  // the scene text goes to standard output itself
    bool replaces = false;            // written to `temporary`, which replaces the target at the end
    bool sync = false;                // flushed to the disk before it replaces the target
    OutputPlace place;                // where it lands
    // Of a file that replaces its target: the folder, the target's and the
    // temporary file's names in it, a descriptor of the temporary file, and
    // the owner to give it.
    int folder = -1;
    std::string target_name;
    std::string temporary_name;
    int temporary = -1;
    bool owner_known = false;
    unsigned owner = 0, group = 0;
    // The target, held open for the trace's lock; made by this run (empty) if
    // it was not there.
    int lock = -1;
    bool target_made = false;
    int temporary_slot = -1, made_slot = -1;  // registered for removal on a signal

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output not finished (a lack of memory on the way) is removed.
    ~OutputFile();
};

// Opens the output at `path` of this kind, `named` by the user or not, for
// a translation whose outputs must not be `taken` nor `other`, the output of
// the translation opened before this one (or null); returns why it cannot
// be opened, and opens nothing then. The stream is `out.file`, unless the
// output goes to standard output.
std::string open_output_file(OutputFile& out, const char* path, OutputKind kind, bool named, const TakenFiles& taken,
                             const OutputFile* other);
// The same for an output that must be none of `others` either (the scene
// file first, if any; null entries stand for none): an OBJ's MTL and
// pictures, which are neither the OBJ, nor the trace, nor one another.
using OtherOutputs = std::span<const OutputFile* const>;
std::string open_output_file(OutputFile& out, const char* path, OutputKind kind, bool named, const TakenFiles& taken,
                             OtherOutputs others);

// Once the sink has closed the stream: the temporary file replaces the
// target if `keep`, and is removed otherwise (with the empty target this
// run made for its lock). Returns the failure to replace the target.
WriteFailure finish_output_file(OutputFile& out, bool keep);

// The mode of the files zem_rd creates, as the process's umask leaves
// 0666. Read once, before any thread of the program starts, since the
// umask can only be read by setting it.
unsigned creation_mode();

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of every
// output open, and then end the process as they would have; a signal that
// the process was started to ignore (nohup) stays ignored. Called once, by
// main, before any output is opened.
void remove_temporary_files_on_signals();

}  // namespace zem
