#pragma once

// How pcache writes a number in its messages, reports and names: one rule
// for each thing a number can be, so that the same value reads the same in
// every command.

#include <string>

namespace pcache {

// Nine significant digits ("%.9g"), enough to give a float32 back exactly:
// a frame, a step, a rate, a coordinate. "nan" whatever its sign bit.
std::string FormatNumber(double value);

// Seven significant digits ("%.7g"), those a float32 holds for certain: a
// time read from float32 seconds, or a frame made from one, without the
// digits its rounding adds.
std::string FormatFloat32(double value);

// The fewest digits that read back as `value` ("0.1", "1e+20"), as
// std::to_chars writes it; for a float, as a float.
std::string FormatShortest(double value);
std::string FormatShortest(float value);

}  // namespace pcache
