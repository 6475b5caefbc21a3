/*
 * Judges finished translation results by their status, trace level, texts and messages, and mostly
 * answers with a description of the first fault found, where an empty string means none. The small
 * predicates come first and the rest builds on them: damage lines are peeled off the end of the
 * messages before a limit message is looked for, and a refusal is recognised with or without its
 * salvage hint. The checks for other targets set a run beside the exact one, ask end_fault about
 * its ending where the status allows, and then compare trace, messages and scene. Nothing is kept
 * between calls, but the order of the tests inside a function matters, since later ones rely on
 * cases already returned.
 */
#include "support/run_checks.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>
#include <iterator>
#include <string>

namespace zem_test {

std::string_view without_damage_lines(std::string_view messages) {
    // They come last: the lines from the first of them on.
    if (messages.starts_with(damage_line_start)) return messages.substr(0, 0);
    // The newline in the pattern ties the match to the start of a line, which is why a damage line
    // at offset 0 is handled apart. Adding 1 keeps that newline with the text before: for "a\n!!
    // Damage: x\n" the match is at 1 and "a\n" is returned. The result is a view into the
    // argument, so it must not outlive it.
    const std::size_t at = messages.find("\n!! Damage: ");
    return at == std::string_view::npos ? messages : messages.substr(0, at + 1);
}

bool tells_damage(const zem::TranslationResult& run) {
    return without_damage_lines(run.messages).size() != run.messages.size();
}

// The limit message must be the last thing said before any damage lines; the same text earlier in
// the messages does not count.
bool stopped_by_limit(const zem::TranslationResult& run) {
    return run.status == 1 && without_damage_lines(run.messages).ends_with(limit_message);
}

std::string salvage_hint(std::uint64_t file_length, std::uint64_t header_end) {
    return "!! The file has " + std::to_string(file_length) + " bytes, its header says " + std::to_string(header_end) +
           ": --salvage translates what is whole\n";
}

namespace {

// These two must match the text that salvage_hint builds around its numbers. If they drift apart,
// refused_as_no_zem_file no longer peels off the hint and takes a refused damaged file for some
// other failure.
constexpr std::string_view hint_start = "!! The file has ";
constexpr std::string_view hint_end = ": --salvage translates what is whole\n";

}  // namespace

bool refused_as_no_zem_file(const zem::TranslationResult& run) {
    std::string_view messages = run.messages;
    // Leaving out the final newline makes rfind find the one that ends the line before. For
    // "A\nB\n" it finds offset 1, so the last line starts at 2; with a single line, npos + 1 wraps
    // to 0 and the whole text is the last line.
    const std::size_t last_line = messages.substr(0, messages.size() - 1).rfind('\n') + 1;
    const std::string_view last = messages.substr(last_line);
    if (last.starts_with(hint_start) && last.ends_with(hint_end)) messages.remove_suffix(last.size());
    return run.status == 1 && messages.ends_with(no_zem_file_message) && run.scene.empty() && run.trace_level == 0;
}

namespace {

std::string_view messages_before_limit(const zem::TranslationResult& run) {
    const std::string_view messages = without_damage_lines(run.messages);
    // The suffix may be cut by its length alone because stopped_by_limit has just shown that these
    // same messages end with it.
    return stopped_by_limit(run) ? messages.substr(0, messages.size() - limit_message.size()) : messages;
}

std::size_t line_count(std::string_view text) {
    // A last line without its newline counts too: "a\nb" gives 1 + 1 = 2, "a\nb\n" gives 2 + 0,
    // and an empty text gives 0.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           (text.empty() || text.back() == '\n' ? 0 : 1);
}

// Counts occurrences that do not overlap. The part must not be empty, since the search moves on by
// its length.
std::size_t times_in(std::string_view text, std::string_view part) {
    std::size_t times = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++times;
    return times;
}

std::string without(std::string text, std::string_view part) {
    if (const std::size_t at = text.find(part); at != std::string::npos) text.erase(at, part.size());
    return text;
}

}  // namespace

// Tests run from the most general to the most specific: budgets, the trace's own form, then the
// rules of each status. A text exactly as long as its budget is within it.
std::string end_fault(const zem::TranslationResult& run, std::uint64_t scene_budget, std::uint64_t trace_budget) {
    const std::string how = "status " + std::to_string(run.status) + ", trace level " +
                            std::to_string(run.trace_level) + ", messages:\n" + run.messages;
    if (run.scene.size() > scene_budget || run.trace.size() > trace_budget) {
        return std::to_string(run.scene.size()) + " bytes of scene text against a budget of " +
               std::to_string(scene_budget) + ", " + std::to_string(run.trace.size()) + " of trace against " +
               std::to_string(trace_budget) + "; " + how;
    }
    const std::size_t trace_limits = times_in(run.messages, trace_limit_message);
    if (trace_limits > 1) return "the trace's limit told more than once; " + how;
    if (!run.trace.empty() && run.trace.back() != '\n') return "the trace ends inside a line; " + how;
    if (run.status == 0 || run.status == 2) {
        // Damage inside the file, and nothing else, makes it 2.
        if (tells_damage(run) != (run.status == 2)) return how;
        // A run that counts as finished must have closed its chunks and must not mention either
        // limit, wherever in the messages it might stand.
        if (run.trace_level != 0 || trace_limits > 0 || run.messages.find(limit_message) != std::string::npos)
            return how;
        return {};
    }
    if (run.status != 1) return how;
    // A run stopped by the scene's budget may leave chunks open, so its trace level is not looked
    // at; the other endings with status 1 need level 0.
    if (stopped_by_limit(run) || refused_as_no_zem_file(run)) return {};
    // With --salvage, a damaged file of which nothing whole is left.
    if (run.messages.find(nothing_whole_line) != std::string::npos && run.trace_level == 0) return {};
    // Only the trace ran out here: the walk still came back to level 0 and the scene's limit was
    // not met.
    if (trace_limits == 1 && run.trace_level == 0 && run.messages.find(limit_message) == std::string::npos) return {};
    return how;
}

std::string untraced_fault(const zem::TranslationResult& traced, const zem::TranslationResult& untraced) {
    if (!untraced.trace.empty()) return "a trace of " + std::to_string(untraced.trace.size()) + " bytes without one";
    if (untraced.scene != traced.scene) return "the scene text differs from the traced run's";
    // Only the first trace limit line is taken out of the traced messages, so a second one would
    // show up as a difference.
    if (untraced.messages != without(traced.messages, trace_limit_message)) {
        return "the messages differ from the traced run's:\n" + untraced.messages + "against:\n" + traced.messages;
    }
    // The expected status is worked out anew instead of copied, because the trace's limit alone
    // can give the traced run status 1. Such a run without damage should be 0 when untraced, and
    // with damage 2; a scene limit or a refusal stays 1.
    const int status = stopped_by_limit(traced) || refused_as_no_zem_file(traced) ? 1 : tells_damage(traced) ? 2 : 0;
    if (untraced.status != status || untraced.trace_level != traced.trace_level) {
        return "status " + std::to_string(untraced.status) + " and trace level " +
               std::to_string(untraced.trace_level) + " where the traced run ends with " +
               std::to_string(traced.status) + " and " + std::to_string(traced.trace_level);
    }
    return {};
}

bool quotes_balance(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash matters only inside a quotation, where it hides the next character: "a\"b"
        // closes at its last quote. In the same way "//" starts a comment only outside one, so a
        // quoted path with two slashes is read to its end.
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && line.substr(i, 2) == "//") {
            break;
        }
    }
    return !quoted;
}

bool braces_balance(std::string_view text) {
    long depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            // An unescaped line end inside a quotation is a fault at once; without this, a quote
            // left open on one line could be closed by chance by one on a later line.
            if (quoted) return false;
        } else if (quoted) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (text.substr(i, 2) == "//") {
            // Stops one short of the newline so that the loop's own step lands on it. Without a
            // newline, npos is clamped to the text's size and the loop ends.
            i = std::min(text.find('\n', i), text.size()) - 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth < 0) {
            return false;
        }
    }
    return depth == 0 && !quoted;
}

namespace {

constexpr std::string_view hint_marker = ": --salvage translates what is whole\n";

// Tells a file damaged at its end, which --salvage can take on, from input that is no ZEM file at
// all; salvage_fault expects different endings for the two.
bool refused_with_salvage_hint(const zem::TranslationResult& run) {
    return refused_as_no_zem_file(run) && run.messages.ends_with(hint_marker);
}

// The first line of the messages that starts so, or npos.
std::size_t first_line_starting(std::string_view messages, std::string_view start) {
    for (std::size_t begin = 0; begin < messages.size(); begin = messages.find('\n', begin) + 1) {
        if (messages.substr(begin).starts_with(start)) return begin;
        // Without this stop, a last line lacking its newline would make the step compute npos + 1,
        // which is 0, and the scan would start over.
        if (messages.find('\n', begin) == std::string_view::npos) break;
    }
    return std::string_view::npos;
}

}  // namespace

std::string problems_of(std::string_view messages) {
    // Matched at the start of a line only. A line beginning "!! glTF: " therefore stays, while one
    // beginning "glTF: " is dropped.
    constexpr std::string_view notes[] = {
        ">>Sample ZEM File reader",   "Zem File version: ", "Povray Section version: ",
        "Modeller Section version: ", "Modeller Name: ",    "glTF: "};
    std::string kept;
    for (std::size_t begin = 0; begin < messages.size();) {
        // The end lies just past the newline, or at the text's size if the last line has none. For
        // "ab\ncd" the first end is 2 + 1 = 3 and the second 4 + 1 = 5. The subtraction cannot
        // wrap, as the loop runs only on a text that is not empty.
        const std::size_t end = std::min(messages.find('\n', begin), messages.size() - 1) + 1;
        const std::string_view line = messages.substr(begin, end - begin);
        if (std::none_of(std::begin(notes), std::end(notes),
                         [&](std::string_view note) { return line.starts_with(note); }))
            kept += line;
        begin = end;
    }
    return kept;
}

std::optional<std::string> line_out_of_order(std::string_view kept, std::string_view whole) {
    // This position only moves forward, so a line standing twice in the kept text needs two lines
    // in the whole one. Against "a\nb\nc\n", the text "a\nc\n" passes by skipping b, but "c\na\n"
    // yields "a": after c nothing is left to search. Taking the earliest match leaves the most
    // lines for those that follow.
    std::size_t from = 0;
    for (std::size_t begin = 0; begin < kept.size();) {
        const std::size_t end = std::min(kept.find('\n', begin), kept.size());
        const std::string_view line = kept.substr(begin, end - begin);
        // The next whole line equal to it, at or after `from`.
        for (;;) {
            if (from >= whole.size()) return std::string(line);
            const std::size_t stop = std::min(whole.find('\n', from), whole.size());
            const bool same = whole.substr(from, stop - from) == line;
            from = stop + 1;
            if (same) break;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// The plain run decides which rules hold: whole without damage, damaged inside, refused with the
// hint, or refused without it. Each of these branches returns before the next, so the code after
// the status test near the end deals only with files damaged at their end and salvaged with status
// 2.
std::string salvage_fault(const zem::TranslationResult& plain, const zem::TranslationResult& salvaged,
                          const std::string* undamaged) {
    const std::string how = "status " + std::to_string(salvaged.status) + ", messages:\n" + salvaged.messages;
    // A whole file without damage, stopped at a limit or not, is translated as without the option.
    if (!refused_as_no_zem_file(plain) && !tells_damage(plain)) {
        if (salvaged.status != plain.status || salvaged.scene != plain.scene || salvaged.trace != plain.trace ||
            salvaged.messages != plain.messages) {
            return "a whole file is translated otherwise with --salvage: " + how;
        }
        return {};
    }
    if (!refused_as_no_zem_file(plain)) {
        // Damage inside: read on past it, nothing made up.
        if (stopped_by_limit(salvaged) || salvaged.messages.find(trace_limit_message) != std::string::npos) return {};
        // Comes after the test for limits, because a run cut short may not have reached the point
        // of telling its damage.
        if (!tells_damage(salvaged)) return "the damage is not told with --salvage: " + how;
        if (salvaged.status == 1 && salvaged.messages.find(nothing_whole_line) == std::string::npos)
            return "a damaged file fails with --salvage: " + how;
        if (salvaged.status != 1 && salvaged.status != 2) return "a damaged file ends so with --salvage: " + how;
        if (salvaged.trace_level != 0) return "the walk left " + std::to_string(salvaged.trace_level) + " chunks open";
        if (!braces_balance(salvaged.scene)) return "the salvaged scene text leaves a brace or a quotation open";
        if (undamaged != nullptr) {
            if (const std::optional<std::string> line = line_out_of_order(salvaged.scene, *undamaged))
                return "a line that the undamaged file does not give there: \"" + *line + "\"";
        }
        return {};
    }
    if (stopped_by_limit(salvaged) || salvaged.messages.find(trace_limit_message) != std::string::npos) return {};
    // Plain refused without a hint, so salvaging must refuse as well, and again without a hint.
    if (!refused_with_salvage_hint(plain)) {
        if (refused_as_no_zem_file(salvaged) && !refused_with_salvage_hint(salvaged)) return {};
        return "a file that is no ZEM file ends otherwise with --salvage: status " + std::to_string(salvaged.status) +
               ", messages:\n" + salvaged.messages;
    }
    if (salvaged.status == 1 && salvaged.messages.find(nothing_whole_line) != std::string::npos) return {};
    if (salvaged.status != 2) {
        return "a file damaged at its end ends with status " + std::to_string(salvaged.status) + ", messages:\n" +
               salvaged.messages;
    }
    if (salvaged.trace_level != 0) return "the walk left " + std::to_string(salvaged.trace_level) + " chunks open";
    if (!braces_balance(salvaged.scene)) return "the salvaged scene text leaves a brace or a quotation open";
    const std::string_view text = salvaged.scene;
    // Visits only lines that end in a newline; a remainder after the last newline is not judged.
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string_view::npos; begin = end + 1) {
        const std::string_view line = text.substr(begin, end - begin);
        if (line.starts_with("#") && !line.starts_with("#declare ") && line != "#version 3.7;")
            return "a directive of its own in the salvaged scene text: " + std::string(line);
    }
    const std::string_view messages = salvaged.messages;
    // From the first salvage line on, each line must be a salvage or a damage line, so the report
    // closes the messages. What comes before it is free.
    const std::size_t report = first_line_starting(messages, salvage_line_start);
    if (report == std::string_view::npos) return "no line \"!! Salvage: \" in the messages:\n" + salvaged.messages;
    for (std::size_t begin = report; begin < messages.size(); begin = messages.find('\n', begin) + 1) {
        if (!messages.substr(begin).starts_with(salvage_line_start) &&
            !messages.substr(begin).starts_with(damage_line_start))
            return "a line after the salvage report:\n" + salvaged.messages;
    }
    return {};
}

std::string pov37_fault(std::uint64_t scene_budget, std::uint64_t trace_budget, const zem::TranslationResult& exact,
                        const zem::TranslationResult& pov37) {
    const bool stopped = stopped_by_limit(pov37), exact_stopped = stopped_by_limit(exact);
    // A file salvaged by both runs ends as a whole one does, but for its status.
    if (pov37.status == 2 && exact.status == 2) {
        if (pov37.scene.size() > scene_budget || pov37.trace.size() > trace_budget) {
            return std::to_string(pov37.scene.size()) + " bytes of scene text and " +
                   std::to_string(pov37.trace.size()) + " of trace past their budgets";
        }
    } else if (const std::string fault = end_fault(pov37, scene_budget, trace_budget); !fault.empty()) {
        return fault;
    }
    // Two finished runs must give equal texts. If one was stopped, its text must be a prefix of
    // the other's: a stopped run's "a\nb\n" agrees with "a\nb\nc\n", but not the reverse. With
    // both stopped, either may be the shorter.
    const auto agree = [&](std::string_view pov37_text, std::string_view exact_text) {
        if (!stopped && !exact_stopped) return pov37_text == exact_text;
        return (stopped && exact_text.starts_with(pov37_text)) || (exact_stopped && pov37_text.starts_with(exact_text));
    };
    if (!agree(pov37.trace, exact.trace)) return "the trace differs from the exact run's";
    // The limit message is taken off first, as it would otherwise break the prefix comparison.
    if (!agree(messages_before_limit(pov37), messages_before_limit(exact)))
        return "the messages differ from the exact run's:\n" + pov37.messages + "against:\n" + exact.messages;
    // No ZEM file has no scene text at all, for either target.
    if (refused_as_no_zem_file(pov37) != refused_as_no_zem_file(exact)) return "only one of the runs refused the file";
    if (refused_as_no_zem_file(pov37)) return {};
    // The extra one is the version line: 10 exact lines need at least 11 here. Only the count is
    // compared, not the lines themselves. A stopped run is exempt, as its text may end anywhere.
    if (!stopped && line_count(pov37.scene) < line_count(exact.scene) + 1) {
        return "the 3.7 scene text has " + std::to_string(line_count(pov37.scene)) + " lines for " +
               std::to_string(line_count(exact.scene));
    }
    const std::string_view text = pov37.scene;
    // An unterminated last line is passed over, since a budget may have cut it inside a quotation
    // or a directive.
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string_view::npos; begin = end + 1) {
        const std::string_view line = text.substr(begin, end - begin);
        if (line.starts_with("#") && !line.starts_with("#declare ") && line != "#version 3.7;")
            return "a directive of its own in the 3.7 scene text: " + std::string(line);
        if (!quotes_balance(line)) return "an open quotation in the 3.7 scene text: " + std::string(line);
    }
    return {};
}

namespace {

// Reads four bytes as a little-endian number, highest byte first into the shift: 02 00 00 00 gives
// 2. The caller must make sure that all four bytes are there. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return value;
}

// What is wrong with a binary glTF container, or nothing.
std::string container_fault(std::string_view glb) {
    if (glb.size() < 12) return "a .glb of " + std::to_string(glb.size()) + " bytes";
    if (u32_at(glb, 0) != 0x46546C67 || u32_at(glb, 4) != 2) return "no glTF 2.0 header";
    if (u32_at(glb, 8) != glb.size()) return "a .glb whose header gives another length";
    std::size_t at = 12;
    int chunks = 0;
    while (at < glb.size()) {
        // The position never passes the end here, because each chunk's length was checked against
        // the remaining bytes before moving on, so the subtraction cannot wrap.
        if (glb.size() - at < 8) return "a chunk header cut short";
        const std::uint32_t length = u32_at(glb, at), type = u32_at(glb, at + 4);
        const std::uint32_t wanted = chunks == 0 ? 0x4E4F534A : 0x004E4942;  // JSON, then BIN
        if (type != wanted || chunks > 1) return "chunk " + std::to_string(chunks) + " of the wrong type";
        // Comparing with what remains, rather than adding the length to the position, keeps a huge
        // length from overflowing. A first chunk of 16 bytes moves the position from 12 to 12 + 8
        // + 16 = 36.
        if (length % 4 != 0 || length > glb.size() - at - 8) return "a chunk of a bad length";
        at += 8 + length;
        ++chunks;
    }
    // A bare 12-byte header passes all tests above without entering the loop, so the missing chunk
    // is caught here.
    return chunks == 0 ? "no JSON chunk" : "";
}

// The messages without a mesh target's own lines.
std::string without_mesh_lines(std::string_view messages, std::string_view note, std::string_view warning) {
    std::string kept;
    for (std::size_t begin = 0; begin < messages.size();) {
        const std::size_t end = std::min(messages.find('\n', begin), messages.size() - 1) + 1;
        const std::string_view line = messages.substr(begin, end - begin);
        if (!line.starts_with(note) && !line.starts_with(warning)) kept += line;
        begin = end;
    }
    return kept;
}

}  // namespace

namespace {

// The lines of a mesh target: "LABEL: " and "!! LABEL: ".
struct MeshLines {
    // The note is matched only at line starts when lines are removed; the warning is also searched
    // for in the whole messages, to explain a status 2.
    std::string note, warning;
};

// Shared by the glTF, OBJ and STL checks, which differ in the line labels and in the function that
// judges the finished file. That function is called last, and only for a scene that is not empty.
std::string mesh_fault(std::uint64_t scene_budget, std::uint64_t trace_budget, const zem::TranslationResult& exact,
                       const zem::TranslationResult& gltf, const MeshLines& lines,
                       const std::function<std::string(const zem::TranslationResult&)>& container) {
    const bool stopped = stopped_by_limit(gltf), exact_stopped = stopped_by_limit(exact);
    const bool warned = gltf.messages.find(lines.warning) != std::string::npos;
    if (gltf.status == 2 && !warned && exact.status != 2) return "status 2 without a line that says why";
    // With status 2 on either side end_fault is left out: a mesh target's warning alone can give
    // 2, with no damage line to account for it. The exact run may then have ended with 0 or 2, or
    // at its limit.
    if (gltf.status == 2 || exact.status == 2) {
        if (gltf.scene.size() > scene_budget || gltf.trace.size() > trace_budget) return "past the budgets";
        if (exact.status != 2 && exact.status != 0 && !exact_stopped) return "status 2 where the exact run failed";
    } else if (const std::string fault = end_fault(gltf, scene_budget, trace_budget); !fault.empty()) {
        return fault;
    }
    // end_fault lets status 1 pass when the trace hit its budget, but beside an exact run that
    // ended with 0 this would be a difference.
    if (!stopped && !exact_stopped && exact.status == 0 && gltf.status == 1)
        return "status 1 where the exact run has 0";
    const auto agree = [&](std::string_view gltf_text, std::string_view exact_text) {
        if (!stopped && !exact_stopped) return gltf_text == exact_text;
        return (stopped && exact_text.starts_with(gltf_text)) || (exact_stopped && gltf_text.starts_with(exact_text));
    };
    if (!agree(gltf.trace, exact.trace)) return "the trace differs from the exact run's";
    // A copy, so that a fault can still quote the full messages. The mesh lines must go before the
    // limit and refusal tests below, which look at how the messages end.
    zem::TranslationResult stripped = gltf;
    stripped.messages = without_mesh_lines(gltf.messages, lines.note, lines.warning);
    if (!agree(messages_before_limit(stripped), messages_before_limit(exact)))
        return "the messages differ from the exact run's:\n" + gltf.messages + "against:\n" + exact.messages;
    if (refused_as_no_zem_file(stripped) != refused_as_no_zem_file(exact))
        return "only one of the runs refused the file";
    // An empty scene is accepted from a run that was stopped, refused or failed with status 1. One
    // that does have text is judged as a whole file even if the run was stopped.
    if (gltf.scene.empty()) {
        return stopped || refused_as_no_zem_file(stripped) || gltf.status == 1 ? "" : "no file from a whole run";
    }
    return container(gltf);
}

}  // namespace

std::string gltf_fault(std::uint64_t scene_budget, std::uint64_t trace_budget, const zem::TranslationResult& exact,
                       const zem::TranslationResult& gltf) {
    return mesh_fault(scene_budget, trace_budget, exact, gltf,
                      {std::string(gltf_note_start), std::string(gltf_warning_start)},
                      [](const zem::TranslationResult& run) { return container_fault(run.scene); });
}

std::string mesh_file_fault(std::uint64_t scene_budget, std::uint64_t trace_budget, const zem::TranslationResult& exact,
                            const zem::TranslationResult& run, zem::SceneTarget target) {
    // Any target other than obj is checked as STL, so callers should pass only those two.
    const bool obj = target == zem::SceneTarget::obj;
    const std::string label = obj ? "OBJ: " : "STL: ";
    return mesh_fault(scene_budget, trace_budget, exact, run, {label, "!! " + label},
                      [obj](const zem::TranslationResult& result) {
                          return obj ? obj_fault(result.scene, result.mtl) : stl_fault(result.scene);
                      });
}

std::string obj_fault(std::string_view obj, std::string_view mtl) {
    // The transparent comparison lets the lookups below use a string_view without building a
    // string. The MTL is read completely first, so the order of its materials does not matter.
    std::set<std::string, std::less<>> materials;
    for (std::size_t begin = 0; begin < mtl.size();) {
        const std::size_t end = std::min(mtl.find('\n', begin), mtl.size());
        const std::string_view line = mtl.substr(begin, end - begin);
        if (line.starts_with("newmtl ")) {
            if (!materials.emplace(line.substr(7)).second) return "two materials named " + std::string(line.substr(7));
        }
        begin = end + 1;
    }
    // Grown while the text is read, so a face may name only what stands before it: after three "v
    // " lines, index 4 is a fault even if a fourth vertex follows.
    std::uint64_t counts[3] = {0, 0, 0};  // v, vt, vn
    if (!obj.starts_with("# zem_rd")) return "an OBJ without its first line";
    for (std::size_t begin = 0; begin < obj.size();) {
        const std::size_t end = obj.find('\n', begin);
        if (end == std::string_view::npos) return "an OBJ whose last line is cut short";
        const std::string_view line = obj.substr(begin, end - begin);
        begin = end + 1;
        if (line.starts_with("v ")) ++counts[0];
        if (line.starts_with("vt ")) ++counts[1];
        if (line.starts_with("vn ")) ++counts[2];
        if (line.starts_with("usemtl ") && materials.count(line.substr(7)) == 0)
            return "a material the MTL lacks: " + std::string(line);
        if (line.starts_with("o ") && (line.size() == 2 || line.find_first_of(" \t\r", 2) != std::string_view::npos))
            return "an object's name that is no one word: " + std::string(line);
        if (!line.starts_with("f ")) continue;
        int corners = 0;
        // Running up to and including the line's size makes a trailing space give an empty corner,
        // which is then refused for lacking a vertex. "f 1 2 3" has corners at 2, 4 and 6; the
        // next position, 8, is past its size of 7.
        for (std::size_t at = 2; at <= line.size();) {
            const std::size_t stop = std::min(line.find(' ', at), line.size());
            const std::string_view corner = line.substr(at, stop - at);
            std::size_t slot = 0;
            // The slot says which count applies: vertex, texture coordinate, normal. In "5//7" the
            // empty middle piece is allowed and 7 is checked against the normals; only the vertex
            // may not be empty.
            for (std::size_t piece = 0; piece <= corner.size() && slot < 3;) {
                const std::size_t slash = std::min(corner.find('/', piece), corner.size());
                const std::string_view number = corner.substr(piece, slash - piece);
                if (!number.empty()) {
                    std::uint64_t value = 0;
                    const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), value);
                    // Indices start at 1, so 0 is refused. Parsing as unsigned refuses a minus
                    // sign, an overflow sets the error, and the pointer test refuses leftovers as
                    // in "3x".
                    if (error != std::errc() || ptr != number.data() + number.size() || value == 0 ||
                        value > counts[slot == 0   ? 0
                                       : slot == 1 ? 1
                                                   : 2])
                        return "a face that names what is not there: " + std::string(line);
                } else if (slot == 0) {
                    return "a face corner without its vertex: " + std::string(line);
                }
                ++slot;
                piece = slash + 1;
            }
            ++corners;
            at = stop + 1;
        }
        if (corners != 3) return "a face of " + std::to_string(corners) + " corners";
    }
    return {};
}

std::string stl_fault(std::string_view stl) {
    if (stl.size() < 84) return "an STL of " + std::to_string(stl.size()) + " bytes";
    // That word opens an ASCII STL, and a reader going by it would take the binary file for text.
    if (stl.starts_with("solid")) return "a binary STL that begins as ASCII STL does";
    const std::uint32_t count = u32_at(stl, 80);
    // 84 is an 80-byte header plus the 4-byte count, and each triangle takes 50 bytes, so 2
    // triangles need 184. The product is formed in 64 bits, as a large count would wrap in 32 and
    // could match a short file.
    if (stl.size() != 84 + 50 * std::uint64_t{count})
        return "an STL of " + std::to_string(stl.size()) + " bytes for " + std::to_string(count) + " triangles";
    return {};
}

}  // namespace zem_test
