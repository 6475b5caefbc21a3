/*
 * Holds each thread's pointer to its current walk, and passes messages on to that walk's sink.
 */
#include "walk/walk_state.h"

namespace zem {

// Starts null on every thread, so a WalkScope must come before any walk_state().
thread_local constinit WalkState* WalkScope::current_ = nullptr;

void write_message(std::string_view text) {
    WalkState& walk = walk_state();
    if (walk.messages == nullptr) internal_error("a worker of the parallel walk wrote a message");
    write_message(*walk.messages, text);
}

void write_note(std::string_view text) {
    WalkState& walk = walk_state();
    if (walk.messages == nullptr) internal_error("a worker of the parallel walk wrote a message");
    write_note(*walk.messages, text);
}

}  // namespace zem
