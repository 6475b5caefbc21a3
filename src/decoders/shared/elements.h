// Scene elements that many chunk kinds share: a colour, a reference to an
// image file, a reference by name to a declared material with its matrices.
// Each has one encoding in the file and one form in the scene text.
#pragma once

#include "walk/chunk.h"
#include "emit/emit.h"

namespace zem {

// Five Doubles: red, green, blue, filter, transmit.
Colour read_colour();
// Reads a colour and writes it; no blank and no line end after it.
void decode_colour();

// A Word, the keyword identifier of the image file's type (gif, tga, ...),
// then the file name String; written as the type keyword, the quoted name
// and a line end.
void decode_image_file_reference();

// A reference chunk: the declared name as a String, then any number of
// matrix children. Writes the name line and the matrix text of each matrix
// child, in file order; other children are skipped.
void decode_named_reference(const ChunkHeader& reference);

}  // namespace zem
