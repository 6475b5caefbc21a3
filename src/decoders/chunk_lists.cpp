/*
 * Answers questions about chunk kinds from their tokens alone: which kinds hold a list, and which
 * child may stand under which parent. The answers come from two constant arrays and the tables of
 * object and declaration kinds, with no state kept between calls. is_child_kind_of asks
 * holds_one_table whether the parent is strict about its children, and falls back on is_named_kind
 * when it is not.
 */
#include "decoders/chunk_lists.h"

#include <algorithm>
#include <iterator>

#include "decoders/materials/declaration_kinds.h"
#include "decoders/objects/object_kinds.h"

namespace zem {

namespace {

constexpr Token sections[] = {
    ZEM_FILESECTION_TAG,   ZEM_POVRAYSECTION_TAG,   ZEM_GLOBALSECTION_TAG, ZEM_ENVIRONMENTSECTION_TAG,
    ZEM_CAMERASECTION_TAG, ZEM_MATERIALSECTION_TAG, ZEM_OBJECTSECTION_TAG,
};

// The lists of members that no table of kinds holds: those inside a CSG
// object, a blob, a mesh and an object's modifiers.
constexpr Token member_lists[] = {
    GROUP_ZEM_TOKEN, kw_bounded_by, kw_clipped_by, BLOBCOMPONENT_ZEM_TOKEN, MESHDATA_ZEM_TOKEN,
};

template <std::size_t count>
bool among(const Token (&tokens)[count], Token identifier) {
    return std::find(std::begin(tokens), std::end(tokens), identifier) != std::end(tokens);
}

}  // namespace

ListKind chunk_list_kind(Token identifier) {
    if (among(sections, identifier)) return ListKind::section;
    if (among(member_lists, identifier)) return ListKind::members;
    // A hit here is final: an object kind without members gives none, and the declaration table is
    // not asked.
    if (const StatementKind* object = find_object_kind(identifier)) {
        return object->members != Members::none ? ListKind::members : ListKind::none;
    }
    if (const DeclarationKind* declaration = find_declaration_kind(identifier)) {
        return declaration->holds_list ? ListKind::members : ListKind::none;
    }
    return ListKind::none;
}

bool holds_one_table(Token parent) {
    switch (parent) {
    case ZEM_FILESECTION_TAG:
    case ZEM_POVRAYSECTION_TAG:
    case ZEM_OBJECTSECTION_TAG:
    case GROUP_ZEM_TOKEN:
    case kw_bounded_by:
    case kw_clipped_by:
    case ZEM_MATERIALSECTION_TAG: return true;
    default: return false;
    }
}

// The switch sees only parents that holds_one_table accepts. One added there without a case here
// falls to the default and is held to the object kinds.
bool is_child_kind_of(Token parent, Token child) {
    if (!holds_one_table(parent)) return is_named_kind(child);
    switch (parent) {
    case ZEM_FILESECTION_TAG: return child == ZEM_POVRAYSECTION_TAG || child == ZEM_MODELLERSECTION_TAG;
    // The sections array lists the file and Povray sections too, so both are ruled out to leave
    // the five scene sections.
    case ZEM_POVRAYSECTION_TAG:
        return among(sections, child) && child != ZEM_FILESECTION_TAG && child != ZEM_POVRAYSECTION_TAG;
    case ZEM_MATERIALSECTION_TAG: return find_declaration_kind(child) != nullptr;
    default: return find_object_kind(child) != nullptr;  // the object lists
    }
}

bool is_named_kind(Token identifier) {
    return identifier < std::size(KeywordTable) || system_token_name(identifier) != unknown_system_token_name;
}

bool is_own_member_kind(Token list, Token member) {
    return list == LAYEREDTEXTURE_ZEM_TOKEN && member == SIMPLETEXTURE_ZEM_TOKEN;
}

}  // namespace zem
