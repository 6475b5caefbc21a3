// The finish: a fixed record of two colours and sixteen numbers, all always
// present and always written, with an irid block in the middle. Nothing
// after the record is read.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Writes the whole finish block of a finish declaration, the input right
// after the declared name.
void decode_finish(const ChunkHeader& finish);

}  // namespace zem
