/*
 * Compares the length that the file section's header gives with the length of the input,
 * translates a file where the two disagree, and words the messages about what was lost. damage_of
 * sorts the input by its first chunk, and that answer goes with the same header into
 * translate_salvaged_file, which sets the limit of a padded input, runs the walk and prints the
 * report the walk filled in. Damage inside the file goes a separate way: write_damage_report words
 * what a walk collected, with or without salvage, into the sink it is given. The length comes from
 * file_length(), which takes no argument, so the input must be in place before these functions are
 * called.
 */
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

// Eight digits hold the largest 32-bit offset, ffffffff, so to_chars cannot run out of room and
// its error code needs no check. It writes no terminator, hence the string built from two
// pointers: 42 gives "0x2a".
std::string hex_offset(std::uint32_t offset) {
    char digits[8];
    return "0x" + std::string(digits, std::to_chars(digits, digits + sizeof digits, offset, 16).ptr);
}

// Zero takes the plural, "0 bytes". The space goes between number and noun only; a caller that
// adds more text brings its own, as chunks_line does with "chunk ".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "sphere at 0x2a, box at 0x90 and 3 more": the chunks, in file order
// and each once already, the first few named.
std::string named_chunks(const std::vector<ChunkPlace>& chunks) {
    std::string line;
    // With five chunks or fewer there is no tail; with eight, five are named and "and 3 more"
    // follows. An empty list gives an empty string, so the callers test for that before they begin
    // a line.
    const std::size_t named = std::min(chunks.size(), chunks_named_in_report);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) line += ", ";
        line += std::string(chunk_kind_name(chunks[i].identifier)) + " at " + hex_offset(chunks[i].start);
    }
    if (named < chunks.size()) line += " and " + std::to_string(chunks.size() - named) + " more";
    return line;
}

// "3 chunks cut and closed: ZEM_OBJECTSECTION_TAG at 0x2a, ...", the
// chunks in file order, each once.
std::string chunks_line(const std::vector<SalvagedChunk>& found, std::string_view what) {
    // The count is taken from the ordered list and not from `found`, so that a chunk recorded
    // twice is counted once and the number agrees with the names.
    const std::vector<ChunkPlace> chunks = in_file_order(found);
    return std::string(report_start) + counted(chunks.size(), "chunk ", "chunks ") + std::string(what) + ": " +
           named_chunks(chunks) + "\n";
}

constexpr std::string_view damage_start = "!! Damage: ";

// The report of a salvage: `first` (how the file's length is wrong, if
// it is), the chunks cut and closed, those left out, and each walk that
// went on past an overrun.
void write_salvage_report(const std::vector<std::string>& first, const SalvageReport& report) {
    for (const std::string& line : first) write_message(line);
    // Without the test an empty list would still print a line, "0 chunks cut and closed: ".
    if (!report.closed.empty()) write_message(chunks_line(report.closed, "cut and closed"));
    if (!report.left_out.empty()) write_message(chunks_line(report.left_out, "left out"));
    for (const ResumedWalk& walk : report.resumed) {
        // The common tail of both messages below. It carries the newline, so it has to come last
        // in either.
        const std::string goes_on = std::string(chunk_kind_name(walk.parent.identifier)) + " at " +
                                    hex_offset(walk.parent.start) + " goes on at " + hex_offset(walk.resumed) + "\n";
        // Two cases: the child's header claims bytes past the place where the walk resumed, or
        // bytes between the overrun and that place were passed over. A child said to end at 0x120
        // with the walk resumed at 0x100 ends "32 bytes" early; an overrun at 0x80 resumed at 0x90
        // has "16 bytes" skipped. The differences go into an unsigned count, so the place resumed
        // must not lie after child_end in the first case, nor before the overrun in the second.
        if (walk.too_long) {
            write_message(std::string(report_start) + std::string(chunk_kind_name(walk.child.identifier)) + " at " +
                          hex_offset(walk.child.start) + " ends " +
                          counted(walk.child_end - walk.resumed, "byte", "bytes") +
                          " before its header says: " + goes_on);
        } else {
            write_message(std::string(report_start) + counted(walk.resumed - walk.overrun, "byte", "bytes") +
                          " skipped at " + hex_offset(walk.overrun) + ": " + goes_on);
        }
    }
}

std::string padding_line(std::uint64_t beyond, bool read_in_part) {
    // Of a stream only the file section and a byte more were read.
    if (read_in_part)
        return std::string(report_start) + "the input goes on after the file's end: the rest is ignored\n";
    return std::string(report_start) + counted(beyond, "byte", "bytes") + " after the file's end are ignored\n";
}

}  // namespace

bool write_damage_report(MessageSink& messages, const DamageFound& found, bool salvage) {
    const std::vector<ChunkPlace> overruns = in_file_order(found.overruns);
    const std::vector<ChunkPlace> shorts = shorts_to_name(found);
    if (!overruns.empty()) {
        const bool one = overruns.size() == 1;
        write_message(messages, std::string(damage_start) + std::to_string(overruns.size()) +
                                    (one ? " chunk overruns its parent: " : " chunks overrun their parent: ") +
                                    named_chunks(overruns) + "\n");
        // Only an overrun brings this line; chunks that are merely too short do not.
        if (!salvage) {
            write_message(messages,
                          std::string(damage_start) +
                              "what follows an overrun in its parent is not translated: --salvage looks further\n");
        }
    }
    if (!shorts.empty()) {
        const bool one = shorts.size() == 1;
        write_message(messages,
                      std::string(damage_start) + std::to_string(shorts.size()) +
                          (one ? " chunk is shorter than its values: " : " chunks are shorter than their values: ") +
                          named_chunks(shorts) + "\n");
    }
    // Tests the lists that were printed, so the result is true exactly when at least one line was
    // written.
    return !overruns.empty() || !shorts.empty();
}

FileDamage damage_of(const ChunkHeader& first_chunk) {
    const std::uint64_t length = file_length();
    // An input too short for a chunk header counts as undamaged here, not as cut, since there is
    // no whole header to compare with.
    if (first_chunk.identifier != ZEM_FILESECTION_TAG || !is_sound_chunk(first_chunk) || length < chunk_header_size) {
        return FileDamage::none;
    }
    // `end` is the offset just past the section. For an input of 1000 bytes, an end of 1200 is
    // cut, 900 is padded and 1000 is neither. A stream read one byte past its section comes out as
    // padded.
    if (first_chunk.end > length) return FileDamage::cut;
    if (first_chunk.end < length) return FileDamage::padded;
    return FileDamage::none;
}

void write_salvage_hint(const Input& input, const ChunkHeader& file_section) {
    // For a stream read in part, file_length() would count only what was read, so the section's
    // end serves as a lower bound: "more than 900".
    const std::string length =
        input.read_in_part ? "more than " + std::to_string(file_section.end) : std::to_string(file_length());
    write_message("!! The file has " + length + " bytes, its header says " + std::to_string(file_section.end) +
                  ": --salvage translates what is whole\n");
}

bool translate_salvaged_file(Translation& translation, const ChunkHeader& file_section, FileDamage damage) {
    std::vector<std::string> lines;
    // With 1000 bytes and a section ending at 900, the line tells of 100 bytes, counted before the
    // input is limited to 900. A cut file has the opposite difference, and with no damage to the
    // length `lines` stays empty.
    if (damage == FileDamage::padded) {
        lines.push_back(padding_line(file_length() - file_section.end, translation.input.read_in_part));
        limit_input(translation, file_section.end);
    } else if (damage == FileDamage::cut) {
        lines.push_back(std::string(report_start) + "the file ends " +
                        counted(file_section.end - file_length(), "byte", "bytes") + " before its header says\n");
    }
    // Declared outside the try block, so that a walk ended by an exception still has what it
    // recorded up to then reported before the exception goes on to the caller.
    SalvageReport report;
    bool whole_walk = false;
    try {
        walk_salvaged_file(file_section, decode_file_section,
                           {chunk_list_kind, is_child_kind_of, holds_one_table, is_named_kind, is_own_member_kind},
                           held_scene_limit_for(translation.input.length), report);
        whole_walk = true;
    } catch (...) {
        write_salvage_report(lines, report);
        throw;
    }
    write_salvage_report(lines, report);
    // Of a file that lost something, nothing may be left.
    const bool lost = damage == FileDamage::cut || !report.left_out.empty() || !translation.walk.damage.empty();
    if (whole_walk && lost && report.kept_in_scene == 0) {
        write_message(std::string(report_start) + "nothing whole is left\n");
        return false;
    }
    return true;
}

}  // namespace zem
