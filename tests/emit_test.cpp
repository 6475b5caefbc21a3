/*
 * Checks the text written by the emit functions, and by two element decoders and the named
 * reference decoder built on them, byte for byte, blanks and line ends included. A test calls
 * use() with a description of the input bytes, or with an empty one when nothing is read, then
 * calls the functions under test and compares what scene() returns. The emitters append to one
 * shared scene text, so the order of calls is the order of the output. Cases that must not see
 * each other's text call use() again in between.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "format/tokens.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"
#include "support/input_fixture.h"
#include "support/text_compare.h"

namespace {

using Emitter = zem_test::InputFixture;

TEST_F(Emitter, ShortFormsEndInOneBlank) {
    use("");
    zem::emit_float(0.0000004);
    zem::emit_float(-0.5);
    zem::emit_float(-0.0000001);
    zem::emit_float(1e20);
    zem::end_line();
    // Integers are written as signed 16-bit values: the bit pattern 0x8000 comes out as -32768 and
    // 0xFFFF as -1.
    zem::emit_int(static_cast<std::int16_t>(0x8000));
    zem::emit_int(static_cast<std::int16_t>(0xFFFF));
    zem::emit_int(32767);
    zem::end_line();
    zem::emit_vector({0, 0, -5});
    zem::emit_uv({1, 0.25});
    zem::emit_vector4({1, -2, 0.5, 0});
    zem::end_line();
    EXPECT_TEXT(scene(),
                "0.000000 -0.500000 -0.000000 100000000000000000000.000000 \n"
                "-32768 -1 32767 \n"
                "<0.000000, 0.000000, -5.000000> <1.000000, 0.250000> <1.000000,-2.000000,0.500000,0.000000>\n");
}

TEST_F(Emitter, KeywordLinesValueLinesAndBlocks) {
    use("");
    zem::emit_float_line(zem::kw_adc_bailout, 0.5);
    zem::emit_int_line(zem::kw_max_trace_level, static_cast<std::int16_t>(0xFFFF));
    zem::emit_vector_line(zem::kw_location, {0, 0, -5});
    zem::open_block(zem::kw_radiosity);
    zem::emit_keyword_line(zem::kw_hf_gray_16);
    zem::close_block();
    // A number that names no keyword does not stop the output; unknown_token and a blank stand in
    // its place.
    zem::emit_keyword(299);
    EXPECT_TEXT(scene(),
                "adc_bailout 0.500000 \n"
                "max_trace_level -1 \n"
                "location <0.000000, 0.000000, -5.000000> \n"
                "radiosity \n{\nhf_gray_16 \n}\n"
                "unknown_token ");
}

// The missing blank and line end leave the caller to finish the line, as a colour map entry does
// by putting its closing bracket straight after the colour.
TEST_F(Emitter, ColourHasThreeDecimalsAndNothingAfterIt) {
    use("");
    zem::emit_colour({1, 0.5, 0, 0, 0.25});
    EXPECT_TEXT(scene(), "color rgbft <1.000, 0.500, 0.000, 0.000, 0.250>");
}

// DBL_MAX has 309 digits before the point, so each component takes 313 characters and the whole
// colour more than 1,500. Text of this length must come out neither cut short nor in exponent
// form.
TEST_F(Emitter, ColourOfHugeValuesIsWrittenWhole) {
    use("");
    zem::emit_colour({DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX});
    const std::string text = scene();
    const std::string huge =
        "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895"
        "35143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685084551339423045832"
        "36903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000";
    EXPECT_EQ(text, "color rgbft <" + huge + ", -" + huge + ", " + huge + ", " + huge + ", " + huge + ">");
    EXPECT_GT(text.size(), 1000u);
}

// Three numbers of each of the four rows are written, the last row holding the translation. The
// fourth column is left out, so the 1 in cell[3][3] does not appear.
TEST_F(Emitter, MatrixTextWritesTheTwelveStoredNumbers) {
    use("");
    zem::Matrix m;
    m.cell[0][0] = m.cell[1][1] = m.cell[2][2] = 1;
    m.cell[3][0] = 1;
    m.cell[3][1] = 2;
    m.cell[3][2] = 3;
    m.cell[3][3] = 1;
    zem::emit_matrix(m);
    EXPECT_TEXT(scene(),
                "matrix \n"
                "\t<1.000000,0.000000,0.000000,\n"
                "\t 0.000000,1.000000,0.000000,\n"
                "\t 0.000000,0.000000,1.000000,\n"
                "\t 1.000000,2.000000,3.000000>\n");
}

// The text must be passed on as data and never as a printf format, where %s or %n would fetch
// arguments that do not exist. A quoted text adds no line end, so the comment starts right behind
// it.
TEST_F(Emitter, TextIsWrittenUnchangedPercentSignsIncluded) {
    use("");
    zem::emit_quoted("%s%d%n");
    zem::emit_comment("100% %s");
    EXPECT_TEXT(scene(), "\"%s%d%n\"// 100% %s\n");
}

// Strings from a file reach the scene text in one of three safe forms.
TEST_F(Emitter, CommentLinesBlankEveryControlByte) {
    use("");
    // A line break left in place would end the comment and turn the rest into scene code. Each
    // control byte becomes a blank of its own, so \r\t gives two. DEL and the bytes above it stay
    // in this form, unlike in the modeller's name among the messages.
    zem::emit_comment("line\nbreak\r\t#declare X = 1\x1F\x7F\xE9");
    zem::emit_comment("");
    EXPECT_TEXT(scene(), "// line break  #declare X = 1 \x7F\xE9\n// \n");
}

// Replacement goes byte by byte, not character by character: an accented letter stored as two
// UTF-8 bytes becomes two underscores. An empty name leaves only the blank that follows an
// identifier.
TEST_F(Emitter, IdentifiersKeepOnlyLettersDigitsAndUnderscores) {
    use("");
    const struct {
        std::string_view name;
        std::string_view written;
    } cases[] = {
        {"Red", "Red "},  {"Wood_2", "Wood_2 "},     {"two words", "two_words "},
        {"a\nb", "a_b "}, {"x}#fopen", "x__fopen "}, {"\xC3\xA9t\xC3\xA9", "__t__ "},
        {"", " "},
    };
    for (const auto& c : cases) {
        use("");
        zem::emit_identifier(c.name);
        EXPECT_TEXT(scene(), c.written) << c.name;
    }
}

// Only the name varies in the head; the keyword of the kind is not part of it. The name passes
// through the identifier form, so "my pig;ment" becomes my_pig_ment, and an empty name leaves two
// blanks before the equals sign.
TEST_F(Emitter, DeclarationHead) {
    use("");
    constexpr zem::DeclarationKind pigment{zem::SIMPLEPIGMENT_ZEM_TOKEN, zem::kw_pigment, nullptr};
    zem::emit_declaration_head(pigment, "Red");
    zem::emit_declaration_head(pigment, "");
    zem::emit_declaration_head(pigment, "my pig;ment");
    EXPECT_TEXT(scene(), "#declare Red = \n#declare  = \n#declare my_pig_ment = \n");
}

// A lone backslash before the closing quote would escape it, and the string would run on into the
// scene text after it. So a run of backslashes is doubled where it meets a quote or the end: a\"b
// has one backslash, which becomes two, and a third escapes the quote. Elsewhere backslashes stay
// single, as in a path.
TEST_F(Emitter, QuotedTextsAlwaysCloseWithTheirOwnQuote) {
    const struct {
        std::string_view text;
        std::string_view written;
    } cases[] = {
        {"wood.gif", R"("wood.gif")"},
        {R"(C:\maps\wood.gif)", R"("C:\maps\wood.gif")"},  // inner backslashes stay
        {R"(dir\)", R"("dir\\")"},                         // a run that ends the text is doubled
        {R"(dir\\)", R"("dir\\\\")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\"b)", R"("a\\\"b")"},  // backslashes before a quote are doubled, then the quote escaped
        {"two\nlines\x01", R"("two lines ")"},
        {"", R"("")"},
        {"\"\n#fopen", R"("\" #fopen")"},
    };
    for (const auto& c : cases) {
        use("");
        zem::emit_quoted(c.text);
        EXPECT_TEXT(scene(), c.written) << c.text;
    }
}

using Elements = zem_test::InputFixture;

// The same five numbers appear with three decimals in the scene and with six in the trace, one
// trace line for each number read.
TEST_F(Elements, ColourIsReadWholeBeforeItIsWritten) {
    use("colour 1 0.5 0 0 0.25", 1);
    zem::decode_colour();
    EXPECT_TEXT(scene(), "color rgbft <1.000, 0.500, 0.000, 0.000, 0.250>");
    EXPECT_TEXT(trace(),
                "\tDouble: 1.000000\n\tDouble: 0.500000\n\tDouble: 0.000000\n\tDouble: 0.000000\n\tDouble: 0.250000\n");
}

// The word in front of the name selects the keyword for the image type. An unknown word, 299 or
// 0xFFFF, still has its file name read, escaped and written.
TEST_F(Elements, ImageFileReference) {
    const struct {
        std::string description;
        std::string_view written;
    } cases[] = {
        {R"(word 106 string "woodgrain")", "gif \"woodgrain\"\n"},
        {R"(word 261 string "")", "tga \"\"\n"},
        {R"(word 299 string "x.png")", "unknown_token \"x.png\"\n"},
        {R"(word 0xFFFF string "a\"b")", "unknown_token \"a\\\"b\"\n"},
    };
    for (const auto& c : cases) {
        use(c.description);
        zem::decode_image_file_reference();
        EXPECT_TEXT(scene(), c.written) << c.description;
    }
}

// The reference chunk is opened as the walk would open it, inside an
// enclosing chunk.
class NamedReference : public zem_test::InputFixture {
protected:
    // Opens the outer chunk without a parent, lets walk_children hand the header of each inner
    // chunk to the decoder, then closes the outer one. A trace level of 0 afterwards shows that
    // each level entered on the way was left again.
    std::string decode(std::string_view reference_chunk) {
        use("chunk 0x2000 { " + std::string(reference_chunk) + " }");
        const zem::ChunkHeader outer = zem::open_chunk(nullptr);
        zem::walk_children(outer, [](const zem::ChunkHeader& child) { zem::decode_named_reference(child); });
        zem::close_chunk(outer);
        EXPECT_EQ(zem::trace_level(), 0);
        return scene();
    }
};

TEST_F(NamedReference, NameAloneIsOneLine) { EXPECT_TEXT(decode(R"(chunk PIGMENTREF { string "N1" })"), "N1 \n"); }

// The child of kind 270 lies between two matrices, so the second matrix comes out right only if
// the skipped child is passed over to its exact end.
TEST_F(NamedReference, MatrixChildrenInFileOrderOthersSkipped) {
    EXPECT_TEXT(decode(R"(chunk TEXTUREREF { string "Wood"
                            chunk 146 { matrix 1 0 0 0 1 0 0 0 1 0 0 0 }
                            chunk 270 { dvector 1 2 3 }
                            chunk 146 { matrix 2 0 0 0 2 0 0 0 2 1 2 3 } })"),
                "Wood \n"
                "matrix \n\t<1.000000,0.000000,0.000000,\n\t 0.000000,1.000000,0.000000,\n"
                "\t 0.000000,0.000000,1.000000,\n\t 0.000000,0.000000,0.000000>\n"
                "matrix \n\t<2.000000,0.000000,0.000000,\n\t 0.000000,2.000000,0.000000,\n"
                "\t 0.000000,0.000000,2.000000,\n\t 1.000000,2.000000,3.000000>\n");
}

// The blank, brace, line break and # after the x become four underscores, so the name can neither
// close a block nor start a directive.
TEST_F(NamedReference, NameIsWrittenAsAnIdentifier) {
    EXPECT_TEXT(decode("chunk NORMALREF { string \"x }\\n#include \\\"evil\\\"\" }"), "x____include__evil_ \n");
}

}  // namespace
