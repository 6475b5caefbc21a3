#include "walk/translation.h"

namespace zem {

Translation::Translation(const TranslationSettings& run_settings) : settings(run_settings) {
    walk.messages = &messages;
    walk.translation = this;
}

std::uint64_t output_budget_of(const Translation& translation) {
    return translation.settings.output_budget.value_or(output_budget_for(translation.input.length));
}

void stop_walkers(Translation& translation) { translation.walkers.reset(); }

}  // namespace zem
