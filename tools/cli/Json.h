#pragma once

// The little JSON the commands print: strings escaped, numbers that give a
// float32 back exactly, and null for what JSON cannot hold.

#include <string>

namespace pcache {

// JSON has no NaN or infinity: such values go out as null.
std::string JsonNumber(double value);
std::string JsonString(const std::string& text);

}  // namespace pcache
