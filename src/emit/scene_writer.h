// The writers of the scene: one form of scene output for a run, chosen
// once, through which the emitter (emit/emit.h) writes every piece and
// every mark of structure.
//
//   text  the scene text itself, written to the sink as it is made: the
//         exact translation, at the speed of writing the text;
//   tree  the scene as a tree of records (emit/scene_tree.h): the pieces
//         with their values, and where each line, block, statement,
//         declaration and list of members begins and ends. The POV-Ray 3.7
//         profile writes its text from it.
//
// Both charge every piece against the budget at the length of its text
// (emit/scene_text.h), so that a translation stops at the same piece in
// either form. In builds with checks (assert), the tree writer makes each
// piece's text aside and checks that the length charged is the length of
// the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "emit/kinds.h"
#include "emit/scene_text.h"
#include "format/object_flags.h"
#include "format/tokens.h"
#include "format/values.h"
#include "walk/scene_output.h"

namespace zem {

enum class SceneForm : std::uint8_t { text, tree };

class SceneWriter : public SceneOutput {
public:
    using SceneOutput::SceneOutput;

    // Pieces of text.
    virtual void keyword(Token keyword) = 0;        // "%s "
    virtual void bare_keyword(Token keyword) = 0;   // "%s"
    virtual void flag(const ObjectFlag& flag) = 0;  // its keyword, "%s "
    virtual void number(double value) = 0;
    virtual void integer(std::int16_t value) = 0;
    virtual void vector(const double* values, int count) = 0;
    virtual void vector4(const double* values) = 0;
    virtual void colour(const double* values) = 0;
    virtual void matrix(const Matrix& matrix) = 0;
    virtual void string(StringForm form, std::string_view text) = 0;
    virtual void markup(Markup markup) = 0;
    virtual void section_title(SceneSection section) = 0;

    // Structure. A line begins with begin_line; pieces written where no line
    // has begun since the last one ended begin a value list. A line that has
    // begun goes on until a piece ends it or a block, statement or list
    // begins or ends.
    virtual void begin_line(LineKind kind, LineRole role) = 0;
    virtual void open_block(Token keyword) = 0;                       // "KEYWORD \n{\n"
    virtual void close_block() = 0;                                   // "}\n"
    virtual void begin_statement(const StatementKind& kind) = 0;      // its block follows
    virtual void begin_declaration(const DeclarationKind& kind) = 0;  // its head follows
    virtual void end_declaration() = 0;
    virtual void open_members() = 0;  // the statements a statement holds as its members
    virtual void close_members() = 0;
};

// A writer of the form over `sink`, which outlives it.
std::unique_ptr<SceneWriter> make_scene_writer(SceneForm form, SceneSink& sink);

}  // namespace zem
