/*
 * Ties a new translation's walk to its messages, and settles each output budget from the settings
 * or else the input's length.
 */
#include "walk/translation.h"

namespace zem {

Translation::Translation(const TranslationSettings& run_settings) : settings(run_settings) {
    // These pointers lead back into this object, so it must not move.
    walk.messages = &messages;
    messages.quiet = settings.quiet;
    walk.translation = this;
}

std::uint64_t scene_budget_of(const Translation& translation) {
    // A budget that is set wins, even 0; the default needs the input already open.
    return translation.settings.scene_budget.value_or(output_budget_for(translation.input.length));
}

std::uint64_t trace_budget_of(const Translation& translation) {
    return translation.settings.trace_budget.value_or(output_budget_for(translation.input.length));
}

void stop_walkers(Translation& translation) { translation.walkers.reset(); }

}  // namespace zem
