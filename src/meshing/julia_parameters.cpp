/*
 * Turns a julia fractal of the scene model into the parameter struct that the geometry code takes.
 * The algebra keyword is settled first and the function keyword is then looked up in a table.
 * Either one failing ends the call with nullopt, so a caller never sees a half-filled result.
 */
#include "meshing/julia_parameters.h"

#include <algorithm>
#include <iterator>

namespace zem::meshing {

namespace {

using geometry::JuliaFunction;

struct FunctionWord {
    Token keyword;
    JuliaFunction function;
};

constexpr FunctionWord function_words[] = {
    {kw_sqr, JuliaFunction::sqr},     {kw_cube, JuliaFunction::cube},   {kw_exp, JuliaFunction::exp},
    {kw_log, JuliaFunction::ln},      {kw_sin, JuliaFunction::sin},     {kw_asin, JuliaFunction::asin},
    {kw_cos, JuliaFunction::cos},     {kw_acos, JuliaFunction::acos},   {kw_tan, JuliaFunction::tan},
    {kw_atan, JuliaFunction::atan},   {kw_sinh, JuliaFunction::sinh},   {kw_asinh, JuliaFunction::asinh},
    {kw_cosh, JuliaFunction::cosh},   {kw_acosh, JuliaFunction::acosh}, {kw_tanh, JuliaFunction::tanh},
    {kw_atanh, JuliaFunction::atanh}, {kw_pwr, JuliaFunction::pwr},     {kw_reciprocal, JuliaFunction::reciprocal},
};
// Ties the number of rows to the enum: an enumerator added before reciprocal without a row here
// stops the build. For the count to mean this, reciprocal must stay the last enumerator.
static_assert(std::size(function_words) == static_cast<int>(JuliaFunction::reciprocal) + 1);

}  // namespace

std::optional<geometry::JuliaParameters> julia_parameters(const model::JuliaFractal& julia) {
    geometry::JuliaParameters p;
    if (julia.algebra == kw_quaternion) {
        p.algebra = geometry::JuliaAlgebra::quaternion;
    } else if (julia.algebra == kw_hypercomplex) {
        p.algebra = geometry::JuliaAlgebra::hypercomplex;
    } else {
        return std::nullopt;
    }
    const auto word = std::find_if(std::begin(function_words), std::end(function_words),
                                   [&](const FunctionWord& w) { return w.keyword == julia.function; });
    if (word == std::end(function_words)) return std::nullopt;
    p.function = word->function;
    // From here on the numbers are copied as the scene holds them, with no range check.
    std::copy_n(julia.parameter, 4, p.c);
    std::copy_n(julia.exponents, 2, p.exponent);
    p.max_iteration = julia.max_iteration;
    p.precision = julia.precision;
    std::copy_n(julia.slice_normal, 4, p.slice_normal);
    p.slice_distance = julia.slice_distance;
    return p;
}

}  // namespace zem::meshing
