// ZEM bytes from a readable description, for tests and examples.
//
//   # a comment, to the end of the line
//   define SPHERE 239            a local name for a number
//   chunk FILESECTION {          a chunk: identifier, then its data; the
//     word 0x0100                length is computed, header included
//     chunk 0x5060 len=3 { }     ... unless given, for a damaged chunk
//   }
//
// Values: byte N..., word N..., dword N..., double X..., dvector X Y Z,
// uv U V, matrix (twelve numbers), colour R G B F T (five Doubles),
// string "text" (escapes \n \t \r \0 \\ \" \xHH), and the escape hatch
// bytes HH HH ... (hexadecimal). A Word may be written negative: -1 is
// 0xFFFF. Doubles take everything strtod reads: nan, -inf, 1e300.
//
// Identifiers are numbers or names: the system tokens under their names
// without the _ZEM_TOKEN or ZEM_..._TAG decoration (FILESECTION,
// POVRAYSECTION, SIMPLEPIGMENT, PATTERN_MOD, ...), or names made with
// define. The product's own token table is not used, so that a wrong entry
// in it cannot hide itself.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zem_test {

// Throws std::runtime_error, naming the line, for a malformed description.
std::vector<std::uint8_t> zem_bytes(std::string_view description);

}  // namespace zem_test
