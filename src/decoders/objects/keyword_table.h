// Tables that map a small index stored in an object's values (a light type,
// a spline type, a julia function) to the keyword it stands for.
#pragma once

#include <cstddef>

#include "format/tokens.h"

namespace zem {

// A token that names no keyword: written, it gives keyword_name's fallback,
// "unknown_token".
inline constexpr Token no_keyword = keyword_token_count;

static_assert(keyword_name(no_keyword) == unknown_token_name);

// The keyword at index in table, or no_keyword for an index outside it.
template <std::size_t N>
constexpr Token keyword_at(const Token (&table)[N], std::size_t index) {
    return index < N ? table[index] : no_keyword;
}

}  // namespace zem
