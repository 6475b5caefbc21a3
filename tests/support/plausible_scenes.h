// Plausible ZEM scenes for the tests that render with the real POV-Ray:
// descriptions in the language of support/zem_text.h, each a whole ZEM file
// as a modeller would store it. Sizes, positions and counts make sense,
// colours lie in 0..1, every reference names a declaration of its kind, and
// the chunks come in the orders that the format allows (modifiers before
// the members of a CSG object, a blob or a mesh; the object section before
// the material section; pattern modifiers before the textures of a
// checker). Declared names are identifiers, some of them words of the scene
// language or starting with a digit.
//
// The scenes are the same on every run and from every compiler: the values
// come from a small generator of its own with fixed seeds, whose numbers
// and distributions are written out in the code, and they are drawn in an
// order that the code fixes (one draw to a statement, or the elements of a
// braced list in turn; never two draws as the operands or arguments of one
// call, whose order C++ leaves open). A test pins their checksums.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zem_test {

struct PlausibleScene {
    std::string name;                 // a short file-name-safe label, such as "mix_07"
    std::string description;          // the whole file, for zem_bytes
    std::vector<std::string> images;  // the image files that the scene reads, by file name
};

// A random mix of moderate size, one per seed, followed by two scenes that
// hold every kind at once. Between them they hold every object kind, every
// declaration kind and variant, every pattern, every environment element
// and every camera type.
std::vector<PlausibleScene> plausible_scenes();

// A random mix as above, one per seed, of only the object kinds that the
// glTF target makes into meshes (CSG of them too), each seen by a
// perspective camera without focal blur or a camera normal, and no light
// that looks like an object: scenes whose silhouettes a mesh can match.
std::vector<PlausibleScene> meshed_scenes();

// A small picture for one of those files, in the format that the name's
// extension gives (.png, .gif, .tga, .ppm, .pgm): a few pixels of a
// gradient, written out by hand. Throws std::invalid_argument for another
// extension. (No IFF: POV-Ray 3.7 did not read the small ILBM tried here,
// so the scenes use the other types.)
std::vector<std::uint8_t> tiny_image(const std::string& file_name);

}  // namespace zem_test
