/*
 * Decodes shared scene elements straight from the input's current position to the scene text, so
 * each call must come exactly where its element starts.
 */
#include "decoders/shared/elements.h"

#include "walk/readers.h"

namespace zem {

// One read per statement fixes the file order; as arguments of a single call, the reads could run
// in any order.
Colour read_colour() {
    Colour colour;
    colour.red = read_double();
    colour.green = read_double();
    colour.blue = read_double();
    colour.filter = read_double();
    colour.transmit = read_double();
    return colour;
}

void decode_colour() { emit_colour(read_colour()); }

void decode_image_file_reference() {
    const Word type = read_word();
    const String file_name = read_string();
    emit_keyword(type);
    emit_quoted(file_name);
    end_line();
}

// The name is read before the walk because it precedes the children; without matrix children, only
// the name line is written.
void decode_named_reference(const ChunkHeader& reference) {
    emit_name_line(read_string());
    walk_children(reference, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case kw_matrix: emit_matrix(read_matrix()); break;
        default: break;
        }
    });
}

}  // namespace zem
