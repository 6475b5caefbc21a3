// What a kind of statement is: one row of a table of kinds, read by the walk
// that decodes it, by the emitter and by the POV-Ray 3.7 profile alike.
//
// The tables themselves stand beside their decoders
// (decoders/objects/object_kinds.h, decoders/materials/declaration_kinds.h,
// the environment and camera sections); the decoders hand each statement's
// row to the emitter, and the profile reads the flags a kind takes and the
// members it holds from the row it finds in the scene's structure. A new
// kind is one new row.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/object_flags.h"
#include "format/tokens.h"
#include "walk/chunk.h"

namespace zem {

using BodyDecoder = void (*)(const ChunkHeader& chunk);

// Where a statement stands, which decides what POV-Ray 3.7 takes in it.
enum class StatementRole : std::uint8_t {
    object,          // an object of an object list
    light,           // a light source of an object list
    blob_component,  // a sphere or cylinder inside a blob
    mesh_triangle,   // a triangle inside a mesh
    scene_element,   // the camera and the environment's elements
};

// The statements that a statement holds as its members, which 3.7 wants
// before its other modifiers.
enum class Members : std::uint8_t { none, objects, blob_components, mesh_triangles };

// A statement: the block "KEYWORD { ... }" of one chunk, its body written
// by decode_body.
struct StatementKind {
    Token identifier;  // of the chunk
    Token keyword;     // of the block
    BodyDecoder decode_body;
    StatementRole role;
    Word flags = 0;  // the flags of the flag Word that 3.7 takes on this kind
    Members members = Members::none;
};

// A named declaration: "#declare NAME = " and a body of one material kind.
struct DeclarationKind {
    Token identifier;  // of the chunk
    Token material;    // texture, pigment, normal, finish or halo
    BodyDecoder decode_body;
    // Its chunk holds a list of chunks (the layers of a layered texture,
    // the textures of a material map), which a file cut short may end in.
    bool holds_list = false;
};

// The scene sections, in the order POV-Ray 3.7 needs them, with the titles
// of their comment lines.
enum class SceneSection : std::uint8_t { global, environment, camera, material, object };
inline constexpr std::string_view scene_section_titles[] = {
    "Global Section", "Environment Section", "Camera Section", "Material Section", "Object Section",
};

// What a line of the scene is, as the emitter records it in the scene's
// tree (emit/scene_tree.h).
enum class LineKind : std::uint8_t {
    value_list,        // values and punctuation, as a shape's values; a line made piece by piece
    value_line,        // a keyword and its value
    keyword_line,      // a keyword alone
    flag_line,         // a flag of an object's flag Word
    name_line,         // a name referred to: a declared texture, pigment, ...
    map_entry,         // "[ VALUE ... ]" of a colour, pigment, normal or texture map
    comment,           // a name or a section's title as a comment
    matrix,            // the matrix keyword and its rows
    declaration_head,  // "#declare NAME = "
};

// What a line stands for where its place alone would tell: the three
// keyword lines that open a halo.
enum class LineRole : std::uint8_t { none, halo_kind, halo_type, halo_mapping };

// The flags that every object takes, whatever its kind.
inline constexpr Word flags_of_every_object = flag_hollow | flag_no_shadow | flag_inverse;

}  // namespace zem
