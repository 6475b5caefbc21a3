// The text of the POV-Ray 3.7 profile: its numbers, its strings in the
// character set 3.7 reads, and the output that takes the text in blocks,
// within a budget, turning lines into comments where they must be.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "emit/scene_text.h"
#include "output/numbers.h"

namespace zem::pov37 {

// --- Numbers ----------------------------------------------------------------

// 3.7 reads no "nan" or "inf", nor numbers of 256 characters or more, which
// fixed notation reaches near 1e248: NaN is written as 0, an infinity as
// 1e30, and from 1e15 up a number is written with an exponent.
struct Pov37Numbers {
    void operator()(TextCursor& line, double value, int decimals) const;
};
// The value that 3.7 reads from the text of Pov37Numbers.
double pov37_value(double value, int decimals);

// "color rgb <%.3f, %.3f, %.3f>": a colour of 3.7's own, without filter
// and transmit.
struct RgbPiece {
    double red, green, blue;

    static constexpr std::size_t longest = 11 + 3 * (max_fixed_chars(colour_decimals) + 2);
    template <class Numbers>
    void put(TextCursor& line, const Numbers& numbers) const {
        line.add(keyword_name(kw_color));
        line.add_char(' ');
        line.add(keyword_name(kw_rgb));
        line.add(" <");
        numbers(line, red, colour_decimals);
        line.add(", ");
        numbers(line, green, colour_decimals);
        line.add(", ");
        numbers(line, blue, colour_decimals);
        line.add_char('>');
    }
};

// --- Strings ----------------------------------------------------------------

// A String's bytes above 0x7F, taken as Windows-1252, in UTF-8 (see
// strings.cpp for why): the safe form `add` of `text` (a comment, a quoted
// text as the format writes it).
template <class Add>
void add_in_utf8(TextCursor& line, std::string_view text, const Add& add);
void add_comment_in_utf8(TextCursor& line, std::string_view text);
void add_quoted_in_utf8(TextCursor& line, std::string_view text);

// A text object's string as 3.7 reads it: every backslash as "\\", a quote
// as "\"", control bytes as blanks, UTF-8; true if it was written whole,
// false if cut after the last character that fits 3.7's 255 bytes.
bool add_text_string(TextCursor& line, std::string_view text);

// The Windows-1252 character of a String's byte above 0x7F; 0 for the five
// bytes it leaves undefined.
char16_t windows_1252_character(char c);

// An image's, a height field's or a font's file name as 3.7 can open it:
// its last component, each byte above 0x7F as '_'; true if the name was
// written as the format writes it.
bool add_file_name(TextCursor& line, std::string_view name);

// A name as the scene text has it: made safe as an identifier, without the
// blank after it.
std::string identifier_text(std::string_view name);

// --- The output -------------------------------------------------------------

// What a line that 3.7 has no equivalent for becomes: a comment.
inline constexpr std::string_view not_in_pov37 = "// not in POV-Ray 3.7: ";

// Room for the text of any piece, whatever its numbers: a matrix's twelve.
inline constexpr std::size_t longest_piece_text = 4096;
static_assert(MatrixPiece::longest <= longest_piece_text && longest_string_form <= longest_piece_text);

// The text stops before the piece that would pass the budget.
struct LimitReached {};

// The text leaves in blocks of about a MiB, so that it is never held whole.
// A piece written as a comment gets "// not in POV-Ray 3.7: " at the start
// of each of its lines.
class TextOut {
public:
    TextOut(const std::function<void(std::string_view)>& write, std::uint64_t budget)
        : write_(write), budget_(budget) {}

    // The text of a piece, as a comment or not.
    template <class Piece, class Numbers>
    void put(const Piece& piece, const Numbers& numbers, bool commented) {
        char text[longest_piece_text];
        TextCursor line{text};
        piece.put(line, numbers);
        put_text({text, static_cast<std::size_t>(line.at - text)}, commented);
    }
    // Text made by a helper of this profile.
    void put_text(std::string_view text, bool commented);
    // Ends a line that its pieces left open.
    void end_line() {
        if (!at_line_start_) put_text("\n", false);
    }
    void flush();

private:
    void put_unprefixed(std::string_view text);

    static constexpr std::size_t block_size = std::size_t{1} << 20;
    const std::function<void(std::string_view)>& write_;
    std::uint64_t budget_;
    std::string text_;
    bool at_line_start_ = true;
};

}  // namespace zem::pov37
