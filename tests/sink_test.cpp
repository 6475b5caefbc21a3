// The sinks of the output streams, each kind on its own: what is written
// reaches its target whole and in order, however the writes fall against
// the buffers; the write that would pass the budget throws and is not
// made; blocks of records kept on a worker stop past their limit and, sent
// on, take their place among the records around them; a stream that
// cannot be written stops the run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "output/sink.h"
#include "support/cli.h"
#include "support/text_compare.h"

namespace {

enum class Target { stream, string };

const char* name_of(Target target) { return target == Target::stream ? "stream" : "string"; }

// The largest budget, which no test reaches.
constexpr std::uint64_t unbounded = UINT64_MAX;

// The number of whole pieces, of these sizes, that fit a budget.
std::size_t pieces_that_fit(const std::vector<std::uint64_t>& sizes, std::uint64_t budget) {
    std::size_t count = 0;
    for (std::uint64_t total = 0; count < sizes.size() && sizes[count] <= budget - total; ++count)
        total += sizes[count];
    return count;
}

// Budgets at the edges of the pieces whose ends are given: at each end,
// one byte short of it and one past it, and none at all.
std::vector<std::uint64_t> budgets_around(const std::vector<std::uint64_t>& ends) {
    std::vector<std::uint64_t> budgets{0, 1};
    for (const std::uint64_t end : ends) {
        for (const std::uint64_t budget : {end - 1, end, end + 1}) budgets.push_back(budget);
    }
    return budgets;
}

// --- Text -----------------------------------------------------------------

// The capacity of the buffer of a sink of text of the kind.
std::size_t text_buffer_of(Target target) {
    std::uint64_t budget = unbounded;
    if (target == Target::string) {
        std::string text;
        zem::StringSceneSink sink;
        sink.open(&text, &budget);
        return sink.buffer.capacity;
    }
    zem::StreamSceneSink sink;
    sink.open(std::fopen("/dev/null", "wb"), &budget);
    return sink.buffer.capacity;
}

// Text that falls every way against a buffer of this size: short pieces,
// one that fills the buffer to the byte, pieces of the buffer's size less
// one and of its size, one of several buffers. Neighbours differ, so that a
// piece out of place shows.
std::vector<std::string> text_pieces(std::size_t text_buffer) {
    std::vector<std::string> pieces;
    std::size_t total = 0;
    const auto add = [&](std::size_t size) {
        pieces.emplace_back(size, static_cast<char>('a' + pieces.size() % 26));
        total += size;
    };
    const auto add_short = [&](int count) {
        for (int i = 0; i < count; ++i) add(static_cast<std::size_t>(i % 60 + 1));
    };
    add_short(200);
    EXPECT_LT(total, text_buffer);
    add(text_buffer - total);
    add_short(30);
    add(text_buffer - 1);
    add(text_buffer);
    add_short(30);
    add(text_buffer * 5 / 2);
    add_short(30);
    return pieces;
}

// Writes the pieces in turn, every other short one put together in place
// in room larger than it takes; the number written before the budget
// stopped them.
std::size_t write_pieces(zem::SceneSink& sink, const std::vector<std::string>& pieces) {
    std::size_t written = 0;
    try {
        for (const std::string& piece : pieces) {
            if (written % 2 == 1 && piece.size() < 4096) {
                zem::write_in_place(sink, piece.size() + 7, [&](char* room) {
                    std::memcpy(room, piece.data(), piece.size());
                    return room + piece.size();
                });
            } else {
                zem::write_text(sink, piece);
            }
            ++written;
        }
    } catch (const zem::OutputLimitReached&) {}
    return written;
}

struct TextRun {
    std::string text;  // what reached the target
    std::size_t written = 0;
    std::uint64_t counted = 0;
};

// The pieces through a sink of text of the kind, counting toward `budget`,
// which is then closed.
TextRun text_through(Target target, const std::vector<std::string>& pieces, std::uint64_t* budget) {
    TextRun run;
    if (target == Target::string) {
        zem::StringSceneSink sink;
        sink.open(&run.text, budget);
        run.written = write_pieces(sink, pieces);
        sink.close();
        run.counted = sink.counted;
        return run;
    }
    const zem_test::TempDir dir;
    zem::StreamSceneSink sink;
    sink.open(std::fopen(dir.file("text").c_str(), "wb"), budget);
    run.written = write_pieces(sink, pieces);
    sink.close();
    EXPECT_FALSE(sink.stream.failure.failed);
    run.counted = sink.counted;
    run.text = zem_test::read_file(dir.file("text"));
    return run;
}

std::string joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += pieces[i];
    return text;
}

TEST(SceneSinks, EveryPieceLeavesWholeAndInOrder) {
    for (const Target target : {Target::stream, Target::string}) {
        const std::vector<std::string> pieces = text_pieces(text_buffer_of(target));
        const std::string whole = joined(pieces, pieces.size());
        std::uint64_t budget = unbounded;
        const TextRun counting = text_through(target, pieces, &budget);
        EXPECT_EQ(counting.written, pieces.size()) << name_of(target);
        EXPECT_TRUE(counting.text == whole) << name_of(target) << ": the text differs";
        EXPECT_EQ(counting.counted, whole.size()) << name_of(target);
        EXPECT_EQ(budget, unbounded - whole.size()) << name_of(target);

        const TextRun uncounted = text_through(target, pieces, zem::no_budget);
        EXPECT_TRUE(uncounted.text == whole) << name_of(target) << ": the text differs";
        EXPECT_EQ(uncounted.counted, 0u) << name_of(target);
    }
}

// Whatever the budget, the pieces that fit it are written and the next one
// is not, be it short, put together in place or longer than the buffer.
TEST(SceneSinks, TheWriteThatWouldPassTheBudgetIsNotMade) {
    for (const Target target : {Target::stream, Target::string}) {
        const std::size_t text_buffer = text_buffer_of(target);
        const std::vector<std::string> pieces = text_pieces(text_buffer);
        std::vector<std::uint64_t> sizes, ends;
        for (const std::string& piece : pieces) {
            sizes.push_back(piece.size());
            ends.push_back((ends.empty() ? 0 : ends.back()) + piece.size());
        }
        // The edges of the pieces as long as the buffer or longer, of the
        // piece that fills the buffer, of a short piece written in place,
        // and the end.
        std::vector<std::uint64_t> edges{ends[150], ends[151], ends.back()};
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].size() >= text_buffer / 2) edges.insert(edges.end(), {ends[i - 1], ends[i]});
        }
        for (const std::uint64_t budget : budgets_around(edges)) {
            std::uint64_t left = budget;
            const TextRun run = text_through(target, pieces, &left);
            const std::size_t fit = pieces_that_fit(sizes, budget);
            const std::uint64_t fit_size = fit == 0 ? 0 : ends[fit - 1];
            EXPECT_EQ(run.written, fit) << name_of(target) << ", budget " << budget;
            EXPECT_TRUE(run.text == joined(pieces, fit))
                << name_of(target) << ", budget " << budget << ": the text differs";
            EXPECT_EQ(run.counted, fit_size) << name_of(target) << ", budget " << budget;
            EXPECT_EQ(left, budget - fit_size) << name_of(target) << ", budget " << budget;
        }
    }
}

// Scene text (which counts toward the budget) that cannot be written stops
// the run at the next block; text that counts toward none, such as the
// text for POV-Ray 3.7 written from records that have counted, goes on,
// and the failure is recorded in both.
TEST(SceneSinks, StreamThatCannotBeWrittenStopsTheRunIfItCounts) {
    const std::vector<std::string> pieces = text_pieces(text_buffer_of(Target::stream));
    for (const bool counts : {true, false}) {
        std::uint64_t budget = unbounded;
        zem::StreamSceneSink sink;
        sink.open(std::fopen("/dev/full", "wb"), counts ? &budget : zem::no_budget);
        bool stopped = false;
        try {
            for (const std::string& piece : pieces) zem::write_text(sink, piece);
        } catch (const zem::OutputWriteFailed&) {
            stopped = true;
        }
        sink.close();
        EXPECT_EQ(stopped, counts);
        EXPECT_TRUE(sink.stream.failure.failed);
        EXPECT_EQ(sink.stream.failure.error, ENOSPC);
    }
}

// --- Records --------------------------------------------------------------

// A test record of three bytes: a character and, in two bytes, low first,
// how many times its text repeats it.
constexpr std::size_t piece_record = 3;

// The capacity of the buffer of a sink of records.
std::size_t record_buffer() {
    std::uint64_t budget = unbounded;
    std::vector<zem::RecordBlock> blocks;
    zem::KeptRecordSink sink;
    sink.open(&blocks, SIZE_MAX, budget);
    return sink.buffer.capacity;
}

char* repeat_characters(const std::byte* records, std::size_t size, char* out) {
    for (std::size_t at = 0; at + piece_record <= size; at += piece_record) {
        const std::size_t count =
            std::to_integer<std::size_t>(records[at + 1]) | std::to_integer<std::size_t>(records[at + 2]) << 8;
        std::memset(out, std::to_integer<int>(records[at]), count);
        out += count;
    }
    return out;
}

struct Piece {
    char character;
    std::uint16_t count;
};

// Records that fill a buffer of records to its end long before their text
// fills a block (text of one byte each), and records that stand for a
// block's text long before they fill the buffer (text of 1000 to 4000 bytes
// each), in turns, some 40 buffers and blocks in all, whatever their sizes.
std::size_t short_pieces_per_turn() { return 3 * record_buffer() / piece_record; }
std::size_t long_pieces_per_turn() { return static_cast<std::size_t>(7 * zem::deferred_block_text / 2500); }

std::vector<Piece> record_pieces() {
    std::vector<Piece> pieces;
    for (int turn = 0; turn < 4; ++turn) {
        for (std::size_t i = 0; i < short_pieces_per_turn(); ++i)
            pieces.push_back({static_cast<char>('a' + i % 26), 1});
        for (std::size_t i = 0; i < long_pieces_per_turn(); ++i) {
            pieces.push_back(
                {static_cast<char>('A' + i % 26), static_cast<std::uint16_t>(1000 + i * 2654435761u % 3000)});
        }
    }
    return pieces;
}

std::string text_of(const std::vector<Piece>& pieces, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text.append(pieces[i].count, pieces[i].character);
    return text;
}

// Adds the pieces from `from` to `to` as records; the number added before
// the budget, or a limit of what is kept, stopped them.
std::size_t add_pieces(zem::RecordSink& sink, const std::vector<Piece>& pieces, std::size_t from, std::size_t to) {
    std::size_t added = 0;
    try {
        for (std::size_t i = from; i < to; ++i) {
            std::byte* room = zem::add_record(sink, piece_record, pieces[i].count);
            room[0] = static_cast<std::byte>(pieces[i].character);
            room[1] = static_cast<std::byte>(pieces[i].count & 0xFF);
            room[2] = static_cast<std::byte>(pieces[i].count >> 8);
            ++added;
        }
    } catch (const zem::OutputLimitReached&) {}
    return added;
}

struct RecordRun {
    std::string text;
    std::size_t added = 0;      // pieces added to the sink itself
    std::uint64_t counted = 0;  // by the sink itself
};

// A sink of records of the kind, counting toward `budget`, with `write`
// handed the sink, and then closed.
template <class Write>
RecordRun records_through(Target target, std::uint64_t& budget, Write&& write) {
    RecordRun run;
    if (target == Target::string) {
        zem::StringRecordSink sink;
        sink.open(&run.text, budget, repeat_characters);
        run.added = write(sink);
        sink.close();
        run.counted = sink.counted;
        return run;
    }
    const zem_test::TempDir dir;
    zem::StreamRecordSink sink;
    sink.open(std::fopen(dir.file("trace").c_str(), "wb"), budget, repeat_characters);
    run.added = write(sink);
    sink.close();
    EXPECT_FALSE(sink.stream.failure.failed);
    run.counted = sink.counted;
    run.text = zem_test::read_file(dir.file("trace"));
    return run;
}

TEST(RecordSinks, RecordsLeaveAsTheirTextInOrder) {
    const std::vector<Piece> pieces = record_pieces();
    const std::string whole = text_of(pieces, 0, pieces.size());
    for (const Target target : {Target::stream, Target::string}) {
        std::uint64_t budget = unbounded;
        const RecordRun run = records_through(
            target, budget, [&](zem::RecordSink& sink) { return add_pieces(sink, pieces, 0, pieces.size()); });
        EXPECT_EQ(run.added, pieces.size()) << name_of(target);
        EXPECT_TRUE(run.text == whole) << name_of(target) << ": the text differs";
        EXPECT_EQ(run.counted, whole.size()) << name_of(target);
        EXPECT_EQ(budget, unbounded - whole.size()) << name_of(target);
    }
}

// A file already written to takes the records' text after what it holds:
// a file written at offsets from where the stream stood, one opened for
// appending in order.
TEST(RecordSinks, RecordsFollowWhatTheFileHeldBefore) {
    const std::vector<Piece> pieces = record_pieces();
    const std::string whole = text_of(pieces, 0, pieces.size());
    for (const char* mode : {"wb", "ab"}) {
        const zem_test::TempDir dir;
        const std::string held = "held before\n";
        dir.write("trace", std::vector<std::uint8_t>(held.begin(), held.end()));
        std::FILE* file = std::fopen(dir.file("trace").c_str(), mode);
        ASSERT_NE(file, nullptr);
        if (mode[0] == 'w') {
            std::fputs("written before\n", file);
            std::fflush(file);
        }
        std::uint64_t budget = unbounded;
        zem::StreamRecordSink sink;
        sink.open(file, budget, repeat_characters);
        EXPECT_EQ(add_pieces(sink, pieces, 0, pieces.size()), pieces.size()) << mode;
        sink.close();
        EXPECT_FALSE(sink.stream.failure.failed) << mode;
        const std::string before = mode[0] == 'w' ? "written before\n" : held;
        EXPECT_TRUE(zem_test::read_file(dir.file("trace")) == before + whole) << mode << ": the text differs";
    }
}

// The records of a worker kept in blocks, counting toward the worker's own
// budget, take their place between the records written before and after
// them, as the parallel walk sends them on; their text is counted by the
// worker's sink alone.
TEST(RecordSinks, KeptBlocksSentOnTakeTheirPlaceAmongTheRecords) {
    const std::vector<Piece> pieces = record_pieces();
    const std::size_t first = pieces.size() / 3, last = 2 * pieces.size() / 3;
    const std::string whole = text_of(pieces, 0, pieces.size());
    const std::uint64_t kept_text = text_of(pieces, first, last).size();
    for (const Target target : {Target::stream, Target::string}) {
        std::uint64_t budget = unbounded, worker_budget = unbounded;
        std::vector<zem::RecordBlock> blocks;
        zem::KeptRecordSink worker_trace;
        worker_trace.open(&blocks, SIZE_MAX, worker_budget);
        ASSERT_EQ(add_pieces(worker_trace, pieces, first, last), last - first);
        worker_trace.close();
        EXPECT_GT(blocks.size(), 10u);
        EXPECT_EQ(worker_trace.counted, kept_text);
        std::size_t kept_size = 0;
        for (const zem::RecordBlock& block : blocks) kept_size += block.size;
        EXPECT_EQ(worker_trace.kept, kept_size);
        EXPECT_EQ(kept_size, (last - first) * piece_record);

        const RecordRun run = records_through(target, budget, [&](zem::RecordSink& sink) {
            std::size_t added = add_pieces(sink, pieces, 0, first);
            zem::send_record_blocks(sink, blocks);
            return added + add_pieces(sink, pieces, last, pieces.size());
        });
        EXPECT_TRUE(blocks.empty()) << name_of(target);
        EXPECT_TRUE(run.text == whole) << name_of(target) << ": the text differs";
        EXPECT_EQ(run.counted, whole.size() - kept_text) << name_of(target);
        EXPECT_EQ(budget, unbounded - run.counted) << name_of(target);
    }
}

TEST(RecordSinks, TheRecordThatWouldPassTheBudgetIsNotMade) {
    const std::vector<Piece> pieces = record_pieces();
    std::vector<std::uint64_t> sizes, ends;
    for (const Piece& piece : pieces) {
        sizes.push_back(piece.count);
        ends.push_back((ends.empty() ? 0 : ends.back()) + piece.count);
    }
    // The edges of the first record after a buffer fills, of records deep
    // in later blocks, and of the last.
    const std::size_t filled = record_buffer() / piece_record;
    const std::size_t turn = short_pieces_per_turn() + long_pieces_per_turn();
    const std::vector<std::uint64_t> edges{ends[filled - 1], ends[filled], ends[turn + short_pieces_per_turn() / 3],
                                           ends[3 * turn - long_pieces_per_turn() / 2], ends.back()};
    for (const Target target : {Target::stream, Target::string}) {
        for (const std::uint64_t budget : budgets_around(edges)) {
            std::uint64_t left = budget;
            const RecordRun run = records_through(
                target, left, [&](zem::RecordSink& sink) { return add_pieces(sink, pieces, 0, pieces.size()); });
            const std::size_t fit = pieces_that_fit(sizes, budget);
            const std::uint64_t fit_size = fit == 0 ? 0 : ends[fit - 1];
            EXPECT_EQ(run.added, fit) << name_of(target) << ", budget " << budget;
            EXPECT_TRUE(run.text == text_of(pieces, 0, fit))
                << name_of(target) << ", budget " << budget << ": the text differs";
            EXPECT_EQ(left, budget - fit_size) << name_of(target) << ", budget " << budget;
        }
    }
}

// A worker holds at most about its limit of records: the block that takes
// it past stops the run, and what it kept by then is the start of its
// records, whole.
TEST(RecordSinks, KeptBlocksStopOncePastTheirLimit) {
    const std::vector<Piece> pieces = record_pieces();
    const std::size_t buffer = record_buffer(), limit = 3 * buffer + buffer / 8;
    std::uint64_t budget = unbounded;
    std::vector<zem::RecordBlock> blocks;
    zem::KeptRecordSink worker_trace;
    worker_trace.open(&blocks, limit, budget);
    const std::size_t added = add_pieces(worker_trace, pieces, 0, pieces.size());
    EXPECT_LT(added, pieces.size());
    EXPECT_GT(worker_trace.kept, limit);
    EXPECT_LE(worker_trace.kept, limit + buffer);
    worker_trace.close();
    std::uint64_t receiving_budget = unbounded;
    std::string text;
    zem::StringRecordSink sink;
    sink.open(&text, receiving_budget, repeat_characters);
    zem::send_record_blocks(sink, blocks);
    sink.close();
    EXPECT_TRUE(text == text_of(pieces, 0, added)) << "the text differs";
}

// Trace that cannot be written stops alone: the run goes on, every record
// still counts toward the budget, as if written, and the failure is
// recorded for the run to tell.
TEST(RecordSinks, StreamThatCannotBeWrittenStopsAloneAndTheRunGoesOn) {
    const std::vector<Piece> pieces = record_pieces();
    std::uint64_t budget = unbounded;
    zem::StreamRecordSink sink;
    sink.open(std::fopen("/dev/full", "wb"), budget, repeat_characters);
    EXPECT_NO_THROW(add_pieces(sink, pieces, 0, pieces.size()));
    EXPECT_NO_THROW(add_pieces(sink, pieces, 0, pieces.size()));  // long after the failure is known
    sink.close();
    EXPECT_EQ(unbounded - budget, 2 * text_of(pieces, 0, pieces.size()).size());
    EXPECT_TRUE(sink.stream.failure.failed);
    EXPECT_EQ(sink.stream.failure.error, ENOSPC);
}

// A record counted at a length other than that of its text would have let
// the budget pass, or stopped short of it: the program ends.
TEST(RecordSinksDeathTest, TextOfAnotherLengthThanCountedEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto miscounted = [] {
        std::uint64_t budget = unbounded;
        std::string text;
        zem::StringRecordSink sink;
        sink.open(&text, budget, repeat_characters);
        std::byte* room = zem::add_record(sink, piece_record, 4);
        room[0] = std::byte{'x'};
        room[1] = std::byte{3};
        room[2] = std::byte{0};
        sink.close();
    };
    EXPECT_DEATH(miscounted(), "internal error: a trace record's text is not of the length counted");
}

// --- Messages -------------------------------------------------------------

TEST(MessageSinks, EachMessageIsWrittenAtOnceAndAFailureOnlyRecorded) {
    std::string messages;
    zem::MessageSink to_string;
    to_string.open(&messages);
    zem::write_message(to_string, "first\n");
    EXPECT_EQ(messages, "first\n");
    zem::write_message(to_string, "second\n");
    EXPECT_EQ(messages, "first\nsecond\n");

    zem::MessageSink to_full_device;
    std::FILE* full = std::fopen("/dev/full", "w");
    to_full_device.open(full);
    zem::write_message(to_full_device, "lost\n");
    EXPECT_TRUE(to_full_device.failure.failed);
    EXPECT_EQ(to_full_device.failure.error, ENOSPC);
    std::fclose(full);
}

}  // namespace
