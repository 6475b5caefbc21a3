#include "driver/salvage.h"

#include <string>

#include "driver/driver.h"
#include "walk/input.h"
#include "walk/translation.h"

namespace zem {

namespace {

constexpr std::string_view report_start = "!! Salvage: ";

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string padding_line(std::uint64_t beyond, bool read_in_part) {
    // Of a stream only the file section and a byte more were read.
    if (read_in_part) return std::string(report_start) + "the input goes on after the file's end: the rest is ignored\n";
    return std::string(report_start) + counted(beyond, "byte", "bytes") + " after the file's end are ignored\n";
}

}  // namespace

FileDamage damage_of(const ChunkHeader& first_chunk) {
    const std::uint64_t length = file_length();
    if (first_chunk.identifier != ZEM_FILESECTION_TAG || !is_sound_chunk(first_chunk) || length < chunk_header_size) {
        return FileDamage::none;
    }
    if (first_chunk.end > length) return FileDamage::cut;
    if (first_chunk.end < length) return FileDamage::padded;
    return FileDamage::none;
}

void translate_damaged_file(const ChunkHeader& file_section, FileDamage damage) {
    Translation& translation = *walk_state().translation;
    if (damage != FileDamage::padded) return;
    const std::string line = padding_line(file_length() - file_section.end, translation.input.read_in_part);
    limit_input(translation, file_section.end);
    try {
        decode_file_section(file_section);
    } catch (...) {
        write_message(line);
        throw;
    }
    write_message(line);
}

}  // namespace zem
