// The file that receives the scene text when the user names one (-o FILE,
// and each DIR/NAME.pov of --out-dir).
//
// The text goes to a temporary file beside FILE, which replaces FILE only
// once the scene text is whole: a run that fails leaves a FILE that was
// there as it was, and no temporary file behind. A FILE that is a link is
// replaced where the link leads, and the link stays. A FILE that is no
// regular file (a device such as /dev/null, a FIFO) is written as it is,
// since nothing could take its place.
#pragma once

#include <cstdio>
#include <string>

#include "output/sink.h"
#include "walk/input.h"

namespace zem {

struct SceneFile {
    std::string target;     // the file that the text replaces or goes to
    std::string temporary;  // the file the text is written to, if not `target` itself
    std::FILE* file = nullptr;  // the open stream, for the scene's sink, which closes it
};

// Opens the stream of the scene text for `path`; or returns why it cannot,
// and opens nothing. `input` is the file being translated, which may not
// be replaced.
std::string open_scene_file(SceneFile& scene, const char* path, const FileIdentity& input);

// Once the scene's sink has closed the stream: if the text is `whole`,
// the temporary file replaces the target; else it is removed. Returns the
// failure to replace the target, if it could not be.
WriteFailure finish_scene_file(SceneFile& scene, bool whole);

// The mode of the files zem_rd creates, as the process's umask leaves
// 0666. Read once, before any thread of the program starts, since the
// umask can only be read by setting it.
unsigned creation_mode();

}  // namespace zem
