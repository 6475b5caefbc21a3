// The flag Word of an object (a FLAGS chunk among its modifiers): one bit
// per flag keyword.
#pragma once

#include "format/tokens.h"
#include "format/values.h"

namespace zem {

inline constexpr Word flag_no_shadow = 0x0001;
inline constexpr Word flag_open = 0x0002;
inline constexpr Word flag_inverse = 0x0004;
inline constexpr Word flag_smooth = 0x0008;
inline constexpr Word flag_sturm = 0x0040;
inline constexpr Word flag_hierarchy = 0x0400;
inline constexpr Word flag_hollow = 0x0800;

struct ObjectFlag {
    Word mask;
    Token keyword;
};

// The meaningful bits of the flag Word, in the order their keywords are
// written, which is not the order of the bits.
inline constexpr ObjectFlag object_flag_table[] = {
    {flag_smooth, kw_smooth},   {flag_hierarchy, kw_hierarchy}, {flag_sturm, kw_sturm}, {flag_hollow, kw_hollow},
    {flag_inverse, kw_inverse}, {flag_no_shadow, kw_no_shadow}, {flag_open, kw_open},
};

}  // namespace zem
