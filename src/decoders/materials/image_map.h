// The settings of a map from an image file, shared by the bitmap pigment,
// the bitmap normal and the material map texture: the image file reference,
// a once flag Word, an interpolate Word and a map type Word.
#pragma once

namespace zem {

// The image file line, a once line when the flag is set, and the
// interpolate and map_type lines, whatever their values.
void decode_image_map_settings();

}  // namespace zem
