#pragma once

// Why an asset cannot be read or written: words for the person who has to
// fix it, without the file's name, which the caller's message carries.

#include <stdexcept>
#include <string>

namespace pcache::gltf {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace pcache::gltf
