// The scene of a run as Wavefront OBJ with its MTL (--target=obj) or as
// binary STL (--target=stl), made meshes as for glTF (gltf_output.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/gltf_output.h"
#include "driver/output_files.h"
#include "meshing/pictures.h"

namespace zem {

// Where an OBJ's companions go, as the OBJ names them, and what the run
// made of them for the caller to write beside the OBJ.
struct ObjCompanions {
    std::string mtl_name;                                           // NAME.mtl, the MTL's name beside the OBJ
    std::string picture_prefix;                                     // NAME, of the pictures NAME-N.png beside it
    std::string mtl;                                                // the MTL text
    std::vector<std::shared_ptr<const meshing::Picture>> pictures;  // NAME-1.png first
};

// The files beside an OBJ at PATH: PATH's stem (PATH without .obj) .mtl,
// and STEM-N.png for its pictures. They are outputs as the OBJ is, of
// names the program makes: written to a temporary file that replaces its
// target only when the OBJ is whole, never through a symbolic link, never
// over an input or another output of the run.
struct CompanionFiles {
    std::string stem;
    OutputFile mtl;
    std::vector<std::unique_ptr<OutputFile>> pictures;
};

// Opens the MTL of the OBJ opened at `obj_path` as `obj`, and names the
// companions in `names`; the line that tells why it cannot, or nothing.
// An OBJ that goes to no regular file (standard output, a device) has no
// place beside it: refused too.
std::string open_mtl(CompanionFiles& files, const char* obj_path, const OutputFile& obj, const TakenFiles& taken,
                     ObjCompanions& names);

// The MTL and the pictures (opened now, beside the OBJ, none of `others`)
// written to their temporary files; the run's status of it, its failures
// told.
int write_companions(MessageSink& messages, CompanionFiles& files, const ObjCompanions& made, const TakenFiles& taken,
                     const OutputFile& obj, const OutputFile* trace);

// The companions replace their targets if `keep`, or are removed; the
// run's status of it, its failures told.
int finish_companions(MessageSink& messages, CompanionFiles& files, bool keep);

// The held tree written as an OBJ to `scene`, within `budget` bytes with
// its MTL and pictures, which go to `companions`, and `scene` closed;
// what the building found goes to the messages as for glTF ("OBJ: ...").
GltfEnd write_obj_scene(Translation& translation, SceneSink& scene, std::string& held, std::uint64_t budget,
                        ObjCompanions& companions);

// The same as a binary STL of the closed solids; one line names the open
// surfaces left out ("STL: ..."), which are no fault of the run.
GltfEnd write_stl_scene(Translation& translation, SceneSink& scene, std::string& held, std::uint64_t budget);

}  // namespace zem
