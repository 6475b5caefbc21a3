/*
 * Two forms of the scene writer behind one interface. The text form has each piece put its
 * characters straight into the sink and ignores marks of structure that have no text. The tree
 * form packs each piece or mark into a small tagged record, stores those bytes, and charges the
 * sink the length the text would have had, so both forms use up the budget alike. The tree form
 * also tracks whether a line is open, because a piece may arrive with no begin_line before it.
 * make_scene_writer picks the form.
 */
#include "emit/scene_writer.h"

#include <cassert>

#include "emit/scene_tree.h"
#include "output/sink.h"

namespace zem {

namespace {

// The scene text itself, each piece made straight in the sink's buffer.
class TextSceneWriter final : public SceneWriter {
public:
    using SceneWriter::SceneWriter;

    std::unique_ptr<SceneOutput> writer_on(SceneSink& other) const override {
        return std::make_unique<TextSceneWriter>(other);
    }

    void keyword(Token keyword) override { write(WordPiece{keyword_name(keyword)}); }
    void bare_keyword(Token keyword) override { write(WordPiece{keyword_name(keyword), false}); }
    void flag(const ObjectFlag& flag) override { write(WordPiece{keyword_name(flag.keyword)}); }
    void number(double value) override { write(NumberPiece{value}); }
    void integer(std::int16_t value) override { write(IntegerPiece{value}); }
    void vector(const double* values, int count) override { write(VectorPiece{values, count}); }
    void vector4(const double* values) override { write(Vector4Piece{values}); }
    void colour(const double* values) override { write(ColourPiece{values}); }
    void matrix(const Matrix& matrix) override { write(MatrixPiece{matrix}); }
    void string(StringForm form, std::string_view text) override { write(StringPiece{form, text}); }
    // Markup is fixed text, so it is copied from markup_text as it stands, with no cursor and no
    // number formatting.
    void markup(Markup markup) override { write_text(sink(), markup_text(markup)); }
    void section_title(SceneSection section) override { write(SectionPiece{section}); }

    // Lines, statements, declarations and member lists have no characters of their own, so they
    // leave no trace here. Only a block's head and closing brace are text.
    void begin_line(LineKind, LineRole) override {}
    void open_block(Token keyword) override { write(BlockOpenPiece{keyword_name(keyword)}); }
    void close_block() override { write_text(sink(), markup_text(Markup::block_close)); }
    void begin_statement(const StatementKind&) override {}
    void begin_declaration(const DeclarationKind&) override {}
    void end_declaration() override {}
    void open_members() override {}
    void close_members() override {}

private:
    // longest_text gives the room to claim before the piece is formatted. The lambda returns the
    // cursor's end, which tells the sink how many of those bytes were really used.
    template <class Piece>
    void write(const Piece& piece) {
        write_in_place(sink(), longest_text(piece), [&](char* room) {
            TextCursor line{room};
            piece.put(line, ExactNumbers{});
            return line.at;
        });
    }
};

// The longest text of any piece, for the check below.
constexpr std::size_t longest_piece = MatrixPiece::longest;
// The tree writer's check formats any piece into a stack buffer of this size, so the matrix's
// bound must also cover strings and colours. A new piece with a longer text has to be added to
// this comparison.
static_assert(longest_piece >= longest_string_form && longest_piece >= ColourPiece::longest);

// The scene as the records of its tree, each piece counted at the length of
// its text.
class TreeSceneWriter final : public SceneWriter {
public:
    using SceneWriter::SceneWriter;

    // The new writer starts with no line open, whatever the state of this one, so its first piece
    // begins a line of its own.
    std::unique_ptr<SceneOutput> writer_on(SceneSink& other) const override {
        return std::make_unique<TreeSceneWriter>(other);
    }

    void keyword(Token keyword) override {
        token_piece(TreeRecord::keyword, keyword, WordPiece{keyword_name(keyword)});
    }
    void bare_keyword(Token keyword) override {
        token_piece(TreeRecord::bare_keyword, keyword, WordPiece{keyword_name(keyword), false});
    }
    // The mask is stored beside the keyword for consumers that want the bit itself, but only the
    // keyword's text is charged.
    void flag(const ObjectFlag& flag) override {
        RecordBytes record(TreeRecord::flag);
        record.add(flag.keyword);
        record.add(flag.mask);
        write(record, WordPiece{keyword_name(flag.keyword)});
    }
    void number(double value) override { doubles_piece(TreeRecord::number, &value, 1, NumberPiece{value}); }
    void integer(std::int16_t value) override {
        RecordBytes record(TreeRecord::integer);
        record.add(value);
        write(record, IntegerPiece{value});
    }
    // The count is not stored: the record's kind implies it. Two values become a uv, and any other
    // count is filed as a vector, which is laid out as three Doubles, so callers pass 2 or 3.
    void vector(const double* values, int count) override {
        doubles_piece(count == 2 ? TreeRecord::uv : TreeRecord::vector, values, count, VectorPiece{values, count});
    }
    void vector4(const double* values) override { doubles_piece(TreeRecord::vector4, values, 4, Vector4Piece{values}); }
    void colour(const double* values) override { doubles_piece(TreeRecord::colour, values, 5, ColourPiece{values}); }
    // Flattened row by row, three cells to a row: i = 7 takes cell[2][1]. put_record rebuilds the
    // matrix with the same division and remainder, so the two must change together.
    void matrix(const Matrix& matrix) override {
        double values[12];
        for (int i = 0; i < 12; ++i) values[i] = matrix.cell[i / 3][i % 3];
        doubles_piece(TreeRecord::matrix, values, 12, MatrixPiece{matrix});
    }
    // The form's numeric value indexes `kinds`, so the array must keep the order of StringForm.
    // The text must fit String::capacity, which is what RecordBytes has room for.
    void string(StringForm form, std::string_view text) override {
        static constexpr TreeRecord kinds[] = {TreeRecord::comment, TreeRecord::identifier, TreeRecord::quoted};
        RecordBytes record(kinds[static_cast<std::size_t>(form)]);
        record.add_string(text);
        write(record, StringPiece{form, text});
    }
    void markup(Markup markup) override { write(RecordBytes(markup), MarkupPiece{markup}); }
    void section_title(SceneSection section) override {
        RecordBytes record(TreeRecord::section);
        record.add(section);
        write(record, SectionPiece{section});
    }

    void begin_line(LineKind kind, LineRole role) override {
        // A line that has begun goes on: what is added to it is its own.
        if (line_open_) return;
        RecordBytes record(TreeRecord::line);
        record.add(kind);
        record.add(role);
        structure(record, 0);
        // Set after structure(), which clears it for every record of structure, this one included.
        line_open_ = true;
    }
    void open_block(Token keyword) override {
        RecordBytes record(TreeRecord::block_open);
        record.add(keyword);
        structure(record, BlockOpenPiece{keyword_name(keyword)}.length());
    }
    void close_block() override {
        structure(RecordBytes(TreeRecord::block_close), markup_text(Markup::block_close).size());
    }
    // The record holds the address of the row, not a copy, so `kind` must be a lasting table row
    // that outlives the records.
    void begin_statement(const StatementKind& kind) override {
        RecordBytes record(TreeRecord::statement);
        record.add(&kind);
        structure(record, 0);
    }
    void begin_declaration(const DeclarationKind& kind) override {
        RecordBytes record(TreeRecord::declaration);
        record.add(&kind);
        structure(record, 0);
    }
    void end_declaration() override { structure(RecordBytes(TreeRecord::declaration_end), 0); }
    void open_members() override { structure(RecordBytes(TreeRecord::members_open), 0); }
    void close_members() override { structure(RecordBytes(TreeRecord::members_close), 0); }

private:
    // The line is opened first, so that a stray piece has its line record before it; inside an
    // open line this call does nothing. The bytes stored are the record's, while the length
    // charged is the text's.
    template <class Piece>
    void write(const RecordBytes& record, const Piece& piece) {
        begin_line(LineKind::value_list, LineRole::none);
        const std::size_t length = piece.length();
#ifndef NDEBUG
        // The length charged is the length of the text the piece stands for.
        char text[longest_piece];
        TextCursor line{text};
        piece.put(line, ExactNumbers{});
        assert(static_cast<std::size_t>(line.at - text) == length);
#endif
        write_counted(sink(), record.view(), length);
        // Once a piece has ended the line, the next piece without a begin_line starts a fresh
        // value list.
        if (ends_line(piece)) line_open_ = false;
    }
    template <class Piece>
    void token_piece(TreeRecord kind, Token token, const Piece& piece) {
        RecordBytes record(kind);
        record.add(token);
        write(record, piece);
    }
    template <class Piece>
    void doubles_piece(TreeRecord kind, const double* values, int count, const Piece& piece) {
        RecordBytes record(kind);
        record.add_doubles(values, count);
        write(record, piece);
    }
    // A record of structure ends the line that was open.
    void structure(const RecordBytes& record, std::size_t length) {
        line_open_ = false;
        write_counted(sink(), record.view(), length);
    }

    // True from begin_line until a piece ends the line or another record of structure is written.
    bool line_open_ = false;
};

}  // namespace

std::unique_ptr<SceneWriter> make_scene_writer(SceneForm form, SceneSink& sink) {
    if (form == SceneForm::tree) return std::make_unique<TreeSceneWriter>(sink);
    return std::make_unique<TextSceneWriter>(sink);
}

}  // namespace zem
