#include "driver/salvage.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "decoders/chunk_lists.h"
#include "decoders/file_sections.h"
#include "driver/driver.h"
#include "walk/input.h"
#include "walk/salvage.h"
#include "walk/translation.h"

namespace zem {

namespace {

constexpr std::string_view report_start = "!! Salvage: ";

std::string hex_offset(std::uint32_t offset) {
    char digits[8];
    return "0x" + std::string(digits, std::to_chars(digits, digits + sizeof digits, offset, 16).ptr);
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "3 chunks cut and closed: ZEM_OBJECTSECTION_TAG at 0x2a, ...", the
// chunks in file order, each once.
std::string chunks_line(std::vector<SalvagedChunk> chunks, std::string_view what) {
    std::sort(chunks.begin(), chunks.end(),
              [](const SalvagedChunk& a, const SalvagedChunk& b) { return a.start < b.start; });
    chunks.erase(std::unique(chunks.begin(), chunks.end(),
                             [](const SalvagedChunk& a, const SalvagedChunk& b) { return a.start == b.start; }),
                 chunks.end());
    std::string line =
        std::string(report_start) + counted(chunks.size(), "chunk ", "chunks ") + std::string(what) + ": ";
    const std::size_t named = std::min(chunks.size(), chunks_named_in_report);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) line += ", ";
        line += std::string(chunk_kind_name(chunks[i].identifier)) + " at " + hex_offset(chunks[i].start);
    }
    if (named < chunks.size()) line += " and " + std::to_string(chunks.size() - named) + " more";
    return line + "\n";
}

void write_cut_report(std::uint64_t lacking, const SalvageReport& report) {
    write_message(std::string(report_start) + "the file ends " + counted(lacking, "byte", "bytes") +
                  " before its header says\n");
    if (!report.closed.empty()) write_message(chunks_line(report.closed, "cut and closed"));
    if (!report.left_out.empty()) write_message(chunks_line(report.left_out, "left out"));
}

std::string padding_line(std::uint64_t beyond, bool read_in_part) {
    // Of a stream only the file section and a byte more were read.
    if (read_in_part)
        return std::string(report_start) + "the input goes on after the file's end: the rest is ignored\n";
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

void write_salvage_hint(const Input& input, const ChunkHeader& file_section) {
    const std::string length =
        input.read_in_part ? "more than " + std::to_string(file_section.end) : std::to_string(file_length());
    write_message("!! The file has " + length + " bytes, its header says " + std::to_string(file_section.end) +
                  ": --salvage translates what is whole\n");
}

void translate_damaged_file(Translation& translation, const ChunkHeader& file_section, FileDamage damage) {
    if (damage == FileDamage::padded) {
        const std::string line = padding_line(file_length() - file_section.end, translation.input.read_in_part);
        limit_input(translation, file_section.end);
        try {
            decode_file_section(file_section);
        } catch (...) {
            write_message(line);
            throw;
        }
        write_message(line);
        return;
    }
    const std::uint64_t lacking = file_section.end - file_length();
    SalvageReport report;
    try {
        walk_cut_file(file_section, decode_file_section, chunk_list_kind,
                      held_scene_limit_for(translation.input.length), report);
    } catch (...) {
        write_cut_report(lacking, report);
        throw;
    }
    write_cut_report(lacking, report);
}

}  // namespace zem
