// The parser of typed numbers and the formatters of amounts, reals and
// integers in fixed-width cells, tables and printouts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qu {

// Blanks at both ends are ignored; thousands commas must stand in groups of
// three before the point; "12 3/4" style fractions are read. An empty text
// succeeds with -8888; a failure gives false and -8888.
bool ParseNumber(std::string_view text, double& value);
// The parsed value, or -8888 when the text does not parse.
double NumberOrBlank(std::string_view text);

// Two decimals rounded to cents (half away from zero), thousands commas when
// asked and room allows, then one decimal, none, and finally a scientific
// form. Exactly width characters unless even the shortest scientific form
// is wider.
std::string FormatAmount(double x, int width, bool commas);
// Right-aligned in width with as many decimals as fit, at most four.
std::string FormatReal(double x, int width);
// Right-aligned in width (longer when the number needs more).
std::string FormatInteger(int16_t n, int width);

}  // namespace qu
