/*
 * Compares whole texts byte for byte and, when they differ, describes the first differing line
 * with tabs, control bytes and trailing blanks spelled out. For a golden file the name becomes a
 * path below ZEM_TEST_SOURCE_DIR; then the actual text is either written there or compared with
 * what the file holds by the plain text comparison. Files are opened in binary mode, so line ends
 * count as they stand.
 */
#include "support/text_compare.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zem_test {

namespace {

// Quotes a line for a failure message: "a", a tab and two blanks come out as a, \t and two dots.
// Blanks before a carriage return do not count as trailing, since only blanks at the very end are
// stripped.
std::string visible(std::string_view line) {
    std::string out;
    std::size_t trailing = line.size();
    while (trailing > 0 && line[trailing - 1] == ' ') --trailing;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out += "\\t";
        } else if (i >= trailing) {
            out += "\xC2\xB7";  // a middle dot for each trailing blank
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // A carriage return, 0x0D, is written as \x0d. The unsigned cast in the test above
            // keeps bytes from 0x80 up out of this branch, so UTF-8 text passes unchanged.
            out += "\\x" + std::string(1, "0123456789abcdef"[(c >> 4) & 0xF]) + "0123456789abcdef"[c & 0xF];
        } else {
            out += c;
        }
    }
    return "\"" + out + "\"";
}

std::string golden_path(const std::string& name) { return std::string(ZEM_TEST_SOURCE_DIR) + "/golden/" + name; }

}  // namespace

::testing::AssertionResult same_text(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // Lines with their line ends, so that a missing last line end shows too.
    auto lines = [](std::string_view text) {
        std::vector<std::string_view> result;
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t end = text.find('\n', begin);
            // One past the line feed, so that it belongs to its line: "a\nb" splits into "a\n" and
            // "b", and an empty text gives no lines at all.
            end = end == std::string_view::npos ? text.size() : end + 1;
            result.push_back(text.substr(begin, end - begin));
            begin = end;
        }
        return result;
    };
    const auto a = lines(actual);
    const auto e = lines(expected);
    std::size_t i = 0;
    while (i < a.size() && i < e.size() && a[i] == e[i]) ++i;
    auto show = [](const std::vector<std::string_view>& text, std::size_t at) {
        if (at >= text.size()) return std::string("(end of text)");
        std::string_view line = text[at];
        const bool ended = !line.empty() && line.back() == '\n';
        if (ended) line.remove_suffix(1);
        return visible(line) + (ended ? "" : " (no line end)");
    };
    return ::testing::AssertionFailure() << "texts differ at line " << i + 1 << "\n  actual:   " << show(a, i)
                                         << "\n  expected: " << show(e, i) << "\n  (actual " << actual.size()
                                         << " bytes in " << a.size() << " lines, expected " << expected.size()
                                         << " bytes in " << e.size() << " lines)";
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

::testing::AssertionResult same_as_golden(std::string_view actual, const std::string& name) {
    const std::string path = golden_path(name);
    const char* update = std::getenv("ZEM_UPDATE_GOLDEN");
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    // Opened here first because read_file returns an empty string for a file it cannot open, which
    // would look like an empty golden file.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return ::testing::AssertionFailure() << "no golden file " << path << " (ZEM_UPDATE_GOLDEN=1 writes it)";
    return same_text(actual, read_file(path)) << "\n  golden file: " << path;
}

}  // namespace zem_test
