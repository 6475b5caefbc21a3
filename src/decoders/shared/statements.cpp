/*
 * Frames a body written by the kind's own decoder; for a declaration the name is read first, so
 * the body decoder starts just after it.
 */
#include "decoders/shared/statements.h"

#include "emit/emit.h"
#include "walk/readers.h"

namespace zem {

void decode_statement(const StatementKind& kind, const ChunkHeader& chunk) {
    open_statement(kind);
    kind.decode_body(chunk);
    close_block();
}

void decode_declaration(const DeclarationKind& kind, const ChunkHeader& declaration) {
    emit_declaration_head(kind, read_string());
    kind.decode_body(declaration);
    end_declaration();
}

}  // namespace zem
