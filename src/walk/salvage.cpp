#include "walk/salvage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <cstdint>
#include <string>
#include <utility>

#include "output/sink.h"
#include "walk/input.h"
#include "walk/translation.h"

namespace zem {

namespace {

// The chunk being decoded, innermost first: what its walk of its own
// children learns about it.
struct Trial {
    ChunkHeader chunk;
    bool children_wrote = false;  // a walk of its children left scene text
    bool walked = false;          // a walk of its children ran
};

}  // namespace

// The walk of one damaged file: the held scene text and what the report holds.
struct Salvage {
    SalvageKinds kinds;
    SalvageReport& report;
    std::string text;                     // the scene held, up to the sink's buffer
    StringSceneSink held;                 // the walk's scene sink while it lasts
    std::unique_ptr<SceneOutput> writer;  // of the walk's form, over `held`
    Trial* trial = nullptr;
    // The last walk of children that ended at an overrun it did not go
    // past: its parent's start and the overrun's.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ended_at_overrun;
    // Where each walk went on, by its parent's start and the start of the
    // child after which it did: a decoder that walks its children twice
    // goes on the same way both times, and is reported once.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> went_on;
};

namespace {

// Where the held scene text and the report stand.
struct Mark {
    StringSceneSink::Mark held;
    std::size_t closed = 0, left_out = 0, resumed = 0;
    std::uint64_t kept_in_scene = 0;
};

// The length of the scene text held, in either form: for the tree, the
// text its records stand for, so that a block that writes no text (an
// empty list of members) counts as nothing in both.
std::uint64_t held_length(const Salvage& salvage) { return salvage.held.mark().counted; }

Mark mark_of(const Salvage& salvage) {
    const SalvageReport& report = salvage.report;
    return {salvage.held.mark(), report.closed.size(), report.left_out.size(), report.resumed.size(),
            report.kept_in_scene};
}

// Everything since the mark taken back: the scene text, its count against
// the budget, and what was reported.
void take_back(Salvage& salvage, const Mark& mark) {
    salvage.held.take_back(mark.held);
    salvage.report.closed.resize(mark.closed);
    salvage.report.left_out.resize(mark.left_out);
    salvage.report.resumed.resize(mark.resumed);
    salvage.report.kept_in_scene = mark.kept_in_scene;
}

void note(std::vector<SalvagedChunk>& chunks, const ChunkHeader& chunk) {
    chunks.push_back({chunk.identifier, chunk.start});
}

bool is_cut(const ChunkHeader& chunk) { return true_end(chunk) > file_length(); }

// A child whose own walk ends at a header this few bytes before its end,
// or fewer, is taken as longer than its header says, and that header as
// the next child's (walk/salvage.h).
constexpr std::uint64_t most_bytes_too_long = 8;

// Whether the chunk's decoder read values that are not the chunk's: past
// its end, or in a child by position past its own.
bool read_short(const ChunkHeader& chunk) {
    if (chunk.depth >= open_chunk_slots) return false;
    const OpenChunk& open = walk_state().open_chunks[chunk.depth];
    return open.read_past_end || open.holds_short;
}

// A header that the end of the file cuts: it starts in the file and ends
// past it. Its length is made up, so the chunk is not decoded, whatever
// that length says.
bool header_is_cut(const ChunkHeader& chunk) {
    return chunk.start < file_length() && chunk.start + std::uint64_t{chunk_header_size} > file_length();
}

// The chunk decoded under a mark, as the comment of walk/salvage.h says.
// Whether the chunk was short (walk/damage.h), and taken back.
bool decode_salvaged(Salvage& salvage, const ChunkHeader& chunk, ChildDecoderRef decode) {
    const bool cut = is_cut(chunk);
    const ListKind list = cut ? salvage.kinds.list_kind(chunk.identifier) : ListKind::none;
    if (cut && list == ListKind::none) {
        note(salvage.report.left_out, chunk);
        return false;
    }
    WalkState& walk = walk_state();
    Trial trial{chunk};
    const Mark mark = mark_of(salvage);
    const std::size_t damage_before = walk.damage.overruns.size() + walk.damage.shorts.size();
    Trial* const outer = std::exchange(salvage.trial, &trial);
    const bool outer_read_past_end = std::exchange(walk.read_past_end, false);
    const bool outer_file_end_traced = std::exchange(walk.file_end_traced, false);
    const auto restore = [&] {
        salvage.trial = outer;
        walk.read_past_end = outer_read_past_end;
        walk.file_end_traced = outer_file_end_traced;
    };
    try {
        decode(chunk);
    } catch (...) {
        // The run stops here; what it leaves holds nothing made up either.
        if (walk.read_past_end) take_back(salvage, mark);
        restore();
        throw;
    }
    const bool short_chunk = read_short(chunk);
    const bool kept = !walk.read_past_end && !short_chunk && (list != ListKind::members || trial.children_wrote);
    if (!kept) {
        take_back(salvage, mark);
        note(salvage.report.left_out, chunk);
    } else {
        if (cut) note(salvage.report.closed, chunk);
        // Inside a section of the Povray section; or a section whole and
        // without damage, which may hold nothing (or only its values, as
        // the global settings do).
        const bool sound = !cut && mark.left_out == salvage.report.left_out.size() &&
                           mark.resumed == salvage.report.resumed.size() &&
                           damage_before == walk.damage.overruns.size() + walk.damage.shorts.size();
        if (chunk.depth >= 3 || (chunk.depth == 2 && (sound || !trial.walked))) ++salvage.report.kept_in_scene;
    }
    restore();
    return short_chunk;
}

// Where a walk of parent's children may go on past damage: the first
// offset from `first` on from which a chain of sound headers
// of kinds the parent holds ends at the parent's end, or runs past the end
// of the file in a parent that the end of the file cuts; none if no
// offset does. A chain of two headers or more that fails marks its
// headers, so that chains that meet it stop there: each offset is followed
// at most once, and one bit is held for each only once such a chain is
// met.
std::optional<std::uint64_t> resume_point(const Salvage& salvage, const ChunkHeader& parent, std::uint64_t first) {
    const std::uint64_t end = true_end(parent);
    const std::uint64_t last = std::min(end, file_length());
    std::vector<bool> failed;
    std::vector<std::uint64_t> path;
    // The end of the last sound header of a named kind met that no chain
    // went on from: what starts before it may be a member of that chunk,
    // not the parent's. (Of any kind, the bytes of values would enclose
    // too much.)
    std::uint64_t enclosed_until = first;
    for (std::uint64_t start = first; start + chunk_header_size <= last; ++start) {
        if (start < enclosed_until) continue;
        path.clear();
        bool reaches = false;
        for (std::uint64_t at = start;;) {
            if (at == end || (at > file_length() && end > file_length())) {
                reaches = true;
                break;
            }
            if (at + chunk_header_size > last) break;  // no whole header, or past the parent
            if (!failed.empty() && failed[static_cast<std::size_t>(at - first)]) break;
            const ChunkHeader header = peek_chunk(at);
            if (header.len < chunk_header_size || at + header.len > end || at + header.len >= offset_limit ||
                !salvage.kinds.child_kind(parent.identifier, header.identifier))
                break;
            path.push_back(at);
            at += header.len;
        }
        if (reaches) return start;
        const ChunkHeader here = peek_chunk(start);
        if (here.len >= chunk_header_size && start + here.len <= end && salvage.kinds.named_kind(here.identifier))
            enclosed_until = start + here.len;
        if (path.size() > 1) {
            if (failed.empty()) failed.assign(static_cast<std::size_t>(last - first), false);
            for (const std::uint64_t at : path) failed[static_cast<std::size_t>(at - first)] = true;
        }
    }
    return std::nullopt;
}

// A chain found past damage in a chunk of kind `damaged`, from `resume`
// on, after the members at its start that a chunk of that kind holds: its
// own, perhaps, which the damage left outside it. At the parent's end if
// the chain holds nothing else.
std::optional<std::uint64_t> past_members(const Salvage& salvage, const ChunkHeader& parent, Token damaged,
                                          std::optional<std::uint64_t> resume) {
    if (!resume) return resume;
    std::uint64_t at = *resume;
    while (at < std::min(true_end(parent), file_length())) {
        const ChunkHeader header = peek_chunk(at);
        if (!salvage.kinds.member_kind(damaged, header.identifier)) break;
        at += header.len;  // a sound header of the chain, which ends inside the parent
    }
    return at;
}

}  // namespace

void walk_salvaged_children(const ChunkHeader& parent, ChildDecoderRef decode_child) {
    Salvage& salvage = *walk_state().salvage;
    Trial* const own = salvage.trial != nullptr && salvage.trial->chunk.start == parent.start &&
                               salvage.trial->chunk.depth == parent.depth
                           ? salvage.trial
                           : nullptr;
    const std::uint64_t before = held_length(salvage);
    if (own != nullptr) own->walked = true;
    for (;;) {
        const ChunkHeader child = open_chunk(&parent);
        if (header_is_cut(child)) {
            // Reported where it is the parent's, which a cut parent is, and
            // named only by an identifier that is there whole.
            if (is_cut(parent) && child.depth < max_chunk_depth && child.start + 2 <= file_length()) {
                note(salvage.report.left_out, child);
            }
            close_chunk(child);
            break;
        }
        const bool inside = lies_inside(child, parent);
        salvage.ended_at_overrun.reset();
        const bool short_chunk = inside && decode_salvaged(salvage, child, decode_child);
        const auto ended = std::exchange(salvage.ended_at_overrun, std::nullopt);
        close_chunk(child);
        const std::pair<std::uint32_t, std::uint32_t> place{parent.start, child.start};
        if (const auto known = salvage.went_on.find(place); known != salvage.went_on.end()) {
            seek_input(known->second);
            continue;
        }
        if (inside && !short_chunk && ended && ended->first == child.start) {
            const std::uint64_t at = ended->second;
            // A few bytes before its end, or in a list of one table of
            // kinds, where a chain is strong evidence: a length too long,
            // not a last child of its own that runs past a length too short.
            const bool near =
                input_position() - at <= most_bytes_too_long || salvage.kinds.holds_one_table(parent.identifier);
            if (at < input_position() && near && resume_point(salvage, parent, at) == at) {
                const std::uint64_t resume = *past_members(salvage, parent, child.identifier, at);
                salvage.report.resumed.push_back({{parent.identifier, parent.start},
                                                  static_cast<std::uint32_t>(at),
                                                  static_cast<std::uint32_t>(resume),
                                                  true,
                                                  {child.identifier, child.start},
                                                  static_cast<std::uint32_t>(true_end(child))});
                salvage.went_on[place] = static_cast<std::uint32_t>(resume);
                seek_input(resume);
                continue;
            }
        }
        if (inside && !short_chunk) continue;
        if (inside) {
            // A length too short leaves the next header inside the chunk's
            // own bytes: where no chain from there ends with the parent,
            // the walk goes on where one does.
            const std::uint64_t next = input_position();
            if (resume_point(salvage, parent, next) == next) continue;
        } else {
            note_walk_end(child, parent);
            if (child.start >= true_end(parent) || !is_overrun(child, parent)) break;
        }
        const std::optional<std::uint64_t> resume = past_members(
            salvage, parent, child.identifier, resume_point(salvage, parent, child.start + std::uint64_t{1}));
        if (!resume) {
            if (!inside) salvage.ended_at_overrun = {{parent.start, child.start}};
            break;
        }
        salvage.report.resumed.push_back(
            {{parent.identifier, parent.start}, child.start, static_cast<std::uint32_t>(*resume), false, {}, 0});
        salvage.went_on[place] = static_cast<std::uint32_t>(*resume);
        seek_input(*resume);
    }
    if (own != nullptr && held_length(salvage) > before) own->children_wrote = true;
}

void walk_salvaged_file(const ChunkHeader& file_section, FileSectionDecoder decode, SalvageKinds kinds,
                        std::uint64_t held_limit, SalvageReport& report) {
    WalkState& walk = walk_state();
    SceneOutput& scene = *walk.scene;
    Salvage salvage{kinds, report, {}, {}, nullptr, nullptr, std::nullopt, {}};
    salvage.held.open(&salvage.text, scene.sink().budget);
    salvage.held.capture_limit = static_cast<std::size_t>(std::min<std::uint64_t>(held_limit, SIZE_MAX));
    salvage.writer = scene.writer_on(salvage.held);
    walk.scene = salvage.writer.get();
    walk.salvage = &salvage;
    // The held scene goes on to the walk's own sink, whose budget it has
    // counted toward already.
    const auto end_salvage = [&] {
        walk.salvage = nullptr;
        walk.scene = &scene;
        hand_on(salvage.held, scene.sink());
    };
    try {
        (void)decode_salvaged(salvage, file_section, ChildDecoderRef(decode));
    } catch (...) {
        end_salvage();
        throw;
    }
    end_salvage();
}

bool read_past_cut() {
    const WalkState& walk = walk_state();
    return walk.salvage != nullptr && walk.read_past_end;
}

}  // namespace zem
