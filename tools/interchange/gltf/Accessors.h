#pragma once

// An accessor of a parsed asset, checked against the bytes behind it before
// anything is read: every element it names, dense or sparse, lies inside its
// buffer, so that reading one never leaves it. Counts are checked before any
// allocation that depends on them.

#include <tiny_gltf.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pcache::gltf {

struct AccessorNeeds {
  int type = TINYGLTF_TYPE_VEC3;
  std::vector<int> componentTypes = {TINYGLTF_COMPONENT_TYPE_FLOAT};
  // Whether its elements must be stored (a buffer view), not all zero.
  bool stored = false;
  // Integer components: their values (not normalized), rather than
  // normalized ones read as fractions.
  bool integerValues = false;
};

class Accessor {
 public:
  Accessor() = default;
  // Accessor `index` of `model` for `role` ("the positions of primitive 0");
  // throws Error naming the role when it does not exist, is of another type,
  // or names bytes outside its buffer.
  static Accessor Check(const tinygltf::Model& model, int index, const AccessorNeeds& needs,
                        const std::string& role);

  std::size_t Count() const { return count_; }
  int Components() const { return components_; }
  // Component c of element i; a normalized integer as its fraction, from -1
  // or 0 to 1.
  double Get(std::size_t i, int c) const;
  // Every element into `out`, Count() * Components() values.
  void CopyTo(double* out) const;
  // How many elements AddScaled reads: the stored ones and the sparse ones.
  std::size_t ElementsRead() const { return (dense_.data ? count_ : 0) + sparseCount_; }
  // Adds `weight` times every element to `out`.
  void AddScaled(double weight, double* out) const;

 private:
  struct Stored {
    const unsigned char* data = nullptr;  // none: every element is 0
    std::size_t stride = 0;
    int componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    bool normalized = false;
  };
  static double Component(const Stored& stored, std::size_t i, int c);
  std::size_t SparseIndex(std::size_t j) const;

  std::size_t count_ = 0;
  int components_ = 0;
  Stored dense_;
  std::size_t sparseCount_ = 0;
  Stored sparseIndices_;
  Stored sparseValues_;
};

}  // namespace pcache::gltf
