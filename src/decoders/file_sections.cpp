/*
 * Walks the top levels of the chunk tree and hands each scene section to its decoder. Control runs
 * from decode_file_section to walk_file_section, and from there to walk_povray_section for a
 * Povray child. All of them read from one shared input, so a chunk's leading values must be taken,
 * in file order, before its children are walked.
 */
#include "decoders/file_sections.h"

#include <string>
#include <string_view>

#include "decoders/materials/material_section.h"
#include "decoders/objects/object_section.h"
#include "decoders/scene/camera.h"
#include "decoders/scene/environment.h"
#include "decoders/scene/global_settings.h"
#include "emit/emit.h"
#include "output/numbers.h"
#include "output/sink.h"
#include "walk/readers.h"
#include "walk/salvage.h"

namespace zem {

namespace {

void write_version_message(std::string_view label, Word version) {
    LineBuffer line;
    line.add(label);
    line.add_hex(version, 4);
    line.add_char('\n');
    write_note(line.view());
}

}  // namespace

// The messages below show values read from the file; a file cut short
// that is salvaged shows none made up from the bytes it lacks.
void decode_file_section(const ChunkHeader& file_section) {
    const Word version = read_word();
    // The test follows the read because a Word comes back even when bytes are missing: with only a
    // low byte of 0x01 left, the version would read as 0xFF01.
    if (!read_past_cut()) write_version_message("Zem File version: ", version);
    walk_file_section(file_section);
}

// Expects the file's version Word to have been read already, as decode_file_section does.
void walk_file_section(const ChunkHeader& file_section) {
    walk_children(file_section, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case ZEM_POVRAYSECTION_TAG: {
            const Word version = read_word();
            if (!read_past_cut()) write_version_message("Povray Section version: ", version);
            // The String is read after the version and before the walk, since the section's
            // children come after it. Its text lies in a buffer that the next read_string
            // overwrites, so it is passed on at once.
            emit_comment(read_string());
            walk_povray_section(child);
            break;
        }
        case ZEM_MODELLERSECTION_TAG: {
            const Word version = read_word();
            if (!read_past_cut()) write_version_message("Modeller Section version: ", version);
            const String name = read_string();
            // Tested again after the name: a cut inside the name drops this note, though the
            // version's may already be out.
            if (!read_past_cut()) write_note("Modeller Name: " + shown_text(name.view()) + "\n");
            break;
        }
        default: break;
        }
    });
}

void walk_povray_section(const ChunkHeader& povray_section) {
    // Sections are written in the order the file holds them, not that of the cases, and other
    // kinds write nothing.
    walk_children(povray_section, [](const ChunkHeader& section) {
        switch (section.identifier) {
        case ZEM_GLOBALSECTION_TAG:
            emit_section_title(SceneSection::global);
            // Of the five sections, only the global settings get their block opened and closed
            // here, around the decoder's lines.
            open_block(kw_global_settings);
            decode_global_settings(section);
            close_block();
            break;
        case ZEM_ENVIRONMENTSECTION_TAG:
            emit_section_title(SceneSection::environment);
            decode_environment_section(section);
            break;
        case ZEM_CAMERASECTION_TAG:
            emit_section_title(SceneSection::camera);
            decode_camera_section(section);
            break;
        case ZEM_MATERIALSECTION_TAG:
            emit_section_title(SceneSection::material);
            decode_material_section(section);
            break;
        case ZEM_OBJECTSECTION_TAG:
            emit_section_title(SceneSection::object);
            decode_object_section(section);
            break;
        default: break;
        }
    });
}

}  // namespace zem
