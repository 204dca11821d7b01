/*
 * Turns floating-point values into text in a stack buffer, with snprintf for a fixed precision and
 * std::to_chars for the shortest exact form.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pcache {

std::string FormatNumber(double value) {
  // printf may write a NaN whose sign bit is set as "-nan".
  if (std::isnan(value)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string FormatFloat32(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

std::string FormatShortest(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  // to_chars adds no terminating null, so written.ptr marks the end.
  return std::string(text, written.ptr);
}

std::string FormatShortest(float value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

}  // namespace pcache
