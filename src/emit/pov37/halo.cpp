// Halos, which 3.7 no longer has, as the media that 3.7 has in their place.
#include <algorithm>

#include "emit/pov37/profile.h"

namespace zem::pov37 {

namespace {

constexpr RgbPiece white{1, 1, 1};

}  // namespace

std::optional<HaloMedia> Profile::halo_media(std::uint32_t halo) const {
    const std::optional<std::uint32_t> kind_line = halo_line(halo, LineRole::halo_kind);
    const std::optional<std::uint32_t> mapping_line = halo_line(halo, LineRole::halo_mapping);
    if (!kind_line || !mapping_line) return std::nullopt;
    const Token kind_word = node(*kind_line).keyword, mapping_word = node(*mapping_line).keyword;
    const auto kind = std::find_if(std::begin(halo_kinds), std::end(halo_kinds),
                                   [&](const HaloKind& entry) { return entry.halo == kind_word; });
    const auto mapping = std::find_if(std::begin(halo_mappings), std::end(halo_mappings),
                                      [&](const HaloMapping& entry) { return entry.halo == mapping_word; });
    if (kind == std::end(halo_kinds) || mapping == std::end(halo_mappings)) return std::nullopt;
    return HaloMedia{kind, mapping};
}

// A halo's body as the media that 3.7 has in its place: its kind as
// emission, absorption or scattering (of white: the colour map, in the
// density, gives the colour), its mapping as the density's pattern, its
// exponent as the density's poly_wave, and its colour map, turbulence,
// frequency and phase in the density too. Sampling settings stay where
// 3.7 takes their values; the rest becomes comments.
void Profile::rewrite_halo_as_media(std::uint32_t halo, const HaloMedia& media, Way way) {
    const std::vector<std::uint32_t> body = children(halo);
    // The lines that say what the halo is, which the media says otherwise.
    const auto is_halo_word = [&](std::uint32_t child) {
        return node(child).kind == NodeKind::line && node(child).role != LineRole::none;
    };
    int dust_type = 1;
    std::optional<std::uint32_t> eccentricity;
    for (const std::uint32_t child : body) {
        if (!is_line(child)) continue;
        if (node(child).keyword == kw_dust_type) {
            SceneRecord record;
            SceneTree::Pieces pieces = tree_.pieces(child);
            while (pieces.next(record))
                if (record.kind == TreeRecord::integer) {
                    dust_type = record.integer;
                    break;
                }
        }
        if (node(child).keyword == kw_eccentricity) eccentricity = child;
    }
    const bool eccentric = media.kind->scattering && dust_type == eccentric_dust_type;

    put_block_open(media_word, way);
    for (const std::uint32_t child : body)
        if (is_halo_word(child)) put_original(child, as_original_comment);
    if (media.kind->emission) {
        put_word(emission_word, way);
        put(white, way);
        put_line_end(way);
    }
    if (media.kind->absorption) {
        put_word(absorption_word, way);
        put(white, way);
        put_line_end(way);
    }
    if (media.kind->scattering) {
        put_block_open(scattering_word, way);
        LineBuffer type;
        type.add_int(dust_type);
        type.add(", ");
        out_.put_text(type.view(), way.commented);
        put(white, way);
        put_line_end(way);
        if (eccentric && eccentricity) put_value_line(word(kw_eccentricity), value_of(*eccentricity), way);
        put_block_close(way);
    }
    const auto goes_to_density = [&](std::uint32_t child) {
        const SceneNode& n = node(child);
        return n.kind == NodeKind::block || n.keyword == kw_exponent || is_one_of(n.keyword, density_modifiers);
    };
    for (const std::uint32_t child : body) {
        if (is_halo_word(child) || goes_to_density(child)) continue;
        const Token keyword = node(child).keyword;
        const double value = is_line(child) ? value_of(child) : 0;
        if (keyword == kw_aa_level && !(value >= 1)) {
            put_integer_line(word(kw_aa_level), 1, way);
        } else if ((keyword == kw_samples && value >= 1) || (keyword == kw_aa_threshold && value > 0) ||
                   keyword == kw_aa_level || keyword == kw_jitter) {
            rewrite_line(child, no_keyword, way);
        } else {
            put_original(child, as_original_comment);
        }
    }
    put_block_open(density_word, way);
    put_word(media.mapping->density_pattern, way);
    put_line_end(way);
    for (const std::uint32_t child : body) {
        if (is_halo_word(child) || !goes_to_density(child)) continue;
        if (node(child).kind == NodeKind::block) {
            put_head(child, way);
            rewrite_children(child, node(child).keyword, way);
            put_close(child, way);
        } else if (node(child).keyword == kw_exponent) {
            put_line(child, way, poly_wave_word);
        } else {
            rewrite_line(child, no_keyword, way);
        }
    }
    put_block_close(way);
    put_block_close(way);
}

}  // namespace zem::pov37
