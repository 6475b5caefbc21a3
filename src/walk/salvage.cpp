#include "walk/salvage.h"

#include <algorithm>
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
};

}  // namespace

// The walk of one cut file: the held scene text and what the report holds.
struct Salvage {
    ListKindTest list_kind;
    SalvageReport& report;
    std::string text;                     // the scene held, up to the sink's buffer
    StringSceneSink held;                 // the walk's scene sink while it lasts
    std::unique_ptr<SceneOutput> writer;  // of the walk's form, over `held`
    Trial* trial = nullptr;
};

namespace {

// Where the held scene text and the report stand.
struct Mark {
    StringSceneSink::Mark held;
    std::size_t closed = 0, left_out = 0;
};

std::uint64_t held_length(const Salvage& salvage) { return salvage.held.mark().held; }

Mark mark_of(const Salvage& salvage) {
    return {salvage.held.mark(), salvage.report.closed.size(), salvage.report.left_out.size()};
}

// Everything since the mark taken back: the scene text, its count against
// the budget, and what was reported.
void take_back(Salvage& salvage, const Mark& mark) {
    salvage.held.take_back(mark.held);
    salvage.report.closed.resize(mark.closed);
    salvage.report.left_out.resize(mark.left_out);
}

void note(std::vector<SalvagedChunk>& chunks, const ChunkHeader& chunk) {
    chunks.push_back({chunk.identifier, chunk.start});
}

bool is_cut(const ChunkHeader& chunk) { return std::uint64_t{chunk.start} + chunk.len > file_length(); }

// A header that the end of the file cuts: it starts in the file and ends
// past it. Its length is made up, so the chunk is not decoded, whatever
// that length says.
bool header_is_cut(const ChunkHeader& chunk) {
    return chunk.start < file_length() && chunk.start + std::uint64_t{chunk_header_size} > file_length();
}

// The chunk decoded under a mark, as the comment of walk/salvage.h says.
void decode_salvaged(Salvage& salvage, const ChunkHeader& chunk, ChildDecoderRef decode) {
    const bool cut = is_cut(chunk);
    const ListKind list = cut ? salvage.list_kind(chunk.identifier) : ListKind::none;
    if (cut && list == ListKind::none) {
        note(salvage.report.left_out, chunk);
        return;
    }
    WalkState& walk = walk_state();
    Trial trial{chunk};
    const Mark mark = mark_of(salvage);
    Trial* const outer = std::exchange(salvage.trial, &trial);
    const bool outer_read_past_end = std::exchange(walk.read_past_end, false);
    const auto restore = [&] {
        salvage.trial = outer;
        walk.read_past_end = outer_read_past_end;
    };
    try {
        decode(chunk);
    } catch (...) {
        // The run stops here; what it leaves holds nothing made up either.
        if (walk.read_past_end) take_back(salvage, mark);
        restore();
        throw;
    }
    const bool kept = !walk.read_past_end && (list != ListKind::members || trial.children_wrote);
    if (!kept) {
        take_back(salvage, mark);
        note(salvage.report.left_out, chunk);
    } else if (cut) {
        note(salvage.report.closed, chunk);
    }
    restore();
}

}  // namespace

void walk_salvaged_children(const ChunkHeader& parent, ChildDecoderRef decode_child) {
    Salvage& salvage = *walk_state().salvage;
    Trial* const own = salvage.trial != nullptr && salvage.trial->chunk.start == parent.start &&
                               salvage.trial->chunk.depth == parent.depth
                           ? salvage.trial
                           : nullptr;
    const std::uint64_t before = held_length(salvage);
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
        if (inside) decode_salvaged(salvage, child, decode_child);
        close_chunk(child);
        if (!inside) break;
    }
    if (own != nullptr && held_length(salvage) > before) own->children_wrote = true;
}

void walk_cut_file(const ChunkHeader& file_section, FileSectionDecoder decode, ListKindTest list_kind,
                   std::uint64_t held_limit, SalvageReport& report) {
    WalkState& walk = walk_state();
    SceneOutput& scene = *walk.scene;
    Salvage salvage{list_kind, report, {}, {}, nullptr, nullptr};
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
        decode_salvaged(salvage, file_section, ChildDecoderRef(decode));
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
