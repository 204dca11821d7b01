/*
 * Turns glTF accessors, dense, sparse or both, into doubles. Accessor::Check tests type, count,
 * byte ranges and sparse indices once, then keeps raw pointers into the model's buffers, so the
 * model must outlive the Accessor and its buffer data must stay unchanged. Get, CopyTo and
 * AddScaled read through those pointers without range tests of their own and rely on what Check
 * established. In all three, a sparse value takes the place of the dense one for its element.
 */
#include "Accessors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "GltfError.h"

namespace pcache::gltf {

namespace {

// Files are far smaller than this; counts above it are refused before any
// product of them is formed.
constexpr std::uint64_t kLargestCount = std::uint64_t(1) << 40;

// Serves the error texts. Any type other than a scalar or vector comes out as "matrix", an
// unrecognised value included.
const char* TypeName(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return "SCALAR";
    case TINYGLTF_TYPE_VEC2:
      return "VEC2";
    case TINYGLTF_TYPE_VEC3:
      return "VEC3";
    case TINYGLTF_TYPE_VEC4:
      return "VEC4";
    default:
      return "matrix";
  }
}

const char* ComponentName(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      return "BYTE";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return "UNSIGNED_BYTE";
    case TINYGLTF_COMPONENT_TYPE_SHORT:
      return "SHORT";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return "UNSIGNED_SHORT";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      return "UNSIGNED_INT";
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return "FLOAT";
    default:
      return "an unknown type";
  }
}

// Gives 0 for a type not listed. Check takes a remainder by this size, so a component type added
// to some caller's AccessorNeeds must have its case here first.
std::size_t ComponentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

// The results stop at 4, which is also the room DenseFloats has for one element; reading matrices
// would mean changing both.
int ComponentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

// The first byte of `count` elements of `elementSize` bytes at `offset` in
// buffer view `viewIndex`, each `stride` apart; throws Error unless all of
// them lie inside the view and the view inside its buffer.
const unsigned char* ElementsIn(const tinygltf::Model& model, int viewIndex, std::uint64_t offset,
                                std::uint64_t count, std::size_t elementSize, bool strideAllowed,
                                std::size_t& stride, const std::string& role) {
  if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= model.bufferViews.size()) {
    throw Error(role + " names buffer view " + std::to_string(viewIndex) +
                ", which does not exist");
  }
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(viewIndex)];
  const std::string viewName = "buffer view " + std::to_string(viewIndex);
  if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
    throw Error(viewName + " (" + role + ") names a buffer that does not exist");
  }
  const std::vector<unsigned char>& buffer =
      model.buffers[static_cast<std::size_t>(view.buffer)].data;
  // Written as a subtraction because offset plus length could wrap around; the first test keeps
  // the subtraction from going below zero. With a buffer of 100 bytes and an offset of 40, a
  // length of 60 passes and 61 is refused.
  if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
    throw Error(viewName + " (" + role + ") reaches past the end of its buffer of " +
                std::to_string(buffer.size()) + " bytes");
  }
  // A byteStride of 0 means that elements are tightly packed. A larger one is taken only where the
  // caller allows it, and it may not be smaller than an element, or neighbours would overlap.
  stride = elementSize;
  if (view.byteStride != 0) {
    if (!strideAllowed || view.byteStride < elementSize) {
      throw Error(viewName + " (" + role + ") has a byte stride of " +
                  std::to_string(view.byteStride) + ", which does not suit elements of " +
                  std::to_string(elementSize) + " bytes");
    }
    stride = view.byteStride;
  }
  // The last element needs its own size but not a whole stride, hence count - 1. For a view of 100
  // bytes, offset 4, elements of 12 and stride 16, (100 - 4 - 12) / 16 is 5, so 6 elements fit,
  // the last ending at byte 96. The order of the tests matters: each subtraction is reached once
  // the tests before it have ruled out a wrap.
  const std::uint64_t length = view.byteLength;
  if (count == 0 || count > kLargestCount || offset > length || length - offset < elementSize ||
      count - 1 > (length - offset - elementSize) / stride) {
    throw Error(role + ": " + std::to_string(count) + " elements of " +
                std::to_string(elementSize) + " bytes from byte " + std::to_string(offset) +
                " do not fit in " + viewName + " of " + std::to_string(length) + " bytes");
  }
  return buffer.data() + view.byteOffset + offset;
}

// Reads sparse indices and also the unsigned 16 and 32 bit components. The bytes are copied
// because nothing guarantees that the address is aligned for the wider type. Any type but the two
// named is read as 4 bytes, so callers must have settled the type.
std::uint32_t ReadIndex(const unsigned char* at, int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return at[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t value;
      std::memcpy(&value, at, 2);
      return value;
    }
    default: {
      std::uint32_t value;
      std::memcpy(&value, at, 4);
      return value;
    }
  }
}

// Dense floats, the common case, without a look at the type per component:
// copied into `out`, or added to it times `weight`.
template <bool kAdd>
void DenseFloats(const unsigned char* data, std::size_t stride, std::size_t count, std::size_t n,
                 double weight, double* out) {
  // Room for the widest element, a VEC4; n must not exceed 4.
  float element[4];
  for (std::size_t i = 0; i < count; ++i, out += n) {
    std::memcpy(element, data + i * stride, n * 4);
    // The source advances by its stride while the output is packed, n values per element. When
    // copying, the old contents of out are not read, so they may be uninitialised.
    for (std::size_t c = 0; c < n; ++c) out[c] = kAdd ? out[c] + weight * element[c] : element[c];
  }
}

}  // namespace

// The tests build on one another: the types are settled before sizes are derived from them, and
// the byte ranges before the sparse indices are read.
Accessor Accessor::Check(const tinygltf::Model& model, int index, const AccessorNeeds& needs,
                         const std::string& role) {
  if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) {
    throw Error(role + " names accessor " + std::to_string(index) + ", which does not exist");
  }
  const tinygltf::Accessor& source = model.accessors[static_cast<std::size_t>(index)];
  const std::string name = role + " (accessor " + std::to_string(index) + ")";
  if (source.type != needs.type) {
    throw Error(name + " is of type " + TypeName(source.type) + ", where " + TypeName(needs.type) +
                " is needed");
  }
  if (std::find(needs.componentTypes.begin(), needs.componentTypes.end(), source.componentType) ==
      needs.componentTypes.end()) {
    throw Error(name + " holds components of " + ComponentName(source.componentType) +
                ", which pcache does not read there");
  }
  // Equality is the refused case: integerValues asks for normalized to be false, and its absence
  // asks for normalized to be true. Floats skip the test, and a normalized flag on them is dropped
  // below.
  const bool integers = source.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
  if (integers && source.normalized == needs.integerValues) {
    throw Error(name +
                (needs.integerValues ? " holds normalized integers"
                                     : " holds integers that are not normalized") +
                ", which pcache does not read there");
  }
  Accessor accessor;
  accessor.count_ = source.count;
  accessor.components_ = ComponentCount(source.type);
  const std::size_t componentSize = ComponentSize(source.componentType);
  const std::size_t elementSize = componentSize * std::size_t(accessor.components_);
  // An accessor that names no buffer view does not pass through ElementsIn for its dense part, so
  // its count has to be bounded here as well.
  if (source.count == 0 || source.count > kLargestCount) {
    throw Error(name + " holds " + std::to_string(source.count) + " elements");
  }
  accessor.dense_.componentType = source.componentType;
  accessor.dense_.normalized = integers && source.normalized;
  // With no buffer view the data pointer stays null, which Component reads as zeros.
  if (source.bufferView >= 0) {
    accessor.dense_.data = ElementsIn(model, source.bufferView, source.byteOffset, source.count,
                                      elementSize, true, accessor.dense_.stride, name);
    // A stride of 14 is long enough for three floats, yet 14 % 4 is 2, so it is refused.
    if (accessor.dense_.stride % componentSize != 0) {
      throw Error(name + ": a byte stride of " + std::to_string(accessor.dense_.stride) +
                  " does not align its components");
    }
  } else if (needs.stored) {
    // Elsewhere an accessor without a buffer view is all zeros, but where
    // its sparse values say.
    throw Error(name + " stores no elements (it names no buffer view)");
  }
  if (source.sparse.isSparse) {
    const auto& sparse = source.sparse;
    // The test for less than 1 comes first, since a negative count would turn into a huge one in
    // the cast.
    if (sparse.count < 1 || static_cast<std::size_t>(sparse.count) > source.count) {
      throw Error(name + ": its sparse part holds " + std::to_string(sparse.count) +
                  " elements, and the accessor " + std::to_string(source.count));
    }
    const int indexType = sparse.indices.componentType;
    if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
      throw Error(name + ": its sparse indices are of " + ComponentName(indexType) +
                  ", where unsigned integers are needed");
    }
    // Both offsets are converted to unsigned below, where a negative one would become a huge
    // number.
    if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) {
      throw Error(name + ": its sparse part has a negative byte offset");
    }
    accessor.sparseCount_ = static_cast<std::size_t>(sparse.count);
    accessor.sparseIndices_.componentType = indexType;
    accessor.sparseIndices_.data =
        ElementsIn(model, sparse.indices.bufferView, std::uint64_t(sparse.indices.byteOffset),
                   accessor.sparseCount_, ComponentSize(indexType), false,
                   accessor.sparseIndices_.stride, name + "'s sparse indices");
    // Replacement values have the component type and normalization of the accessor itself; the
    // indices alone carry a type of their own.
    accessor.sparseValues_.componentType = source.componentType;
    accessor.sparseValues_.normalized = accessor.dense_.normalized;
    accessor.sparseValues_.data =
        ElementsIn(model, sparse.values.bufferView, std::uint64_t(sparse.values.byteOffset),
                   accessor.sparseCount_, elementSize, false, accessor.sparseValues_.stride,
                   name + "'s sparse values");
    // Rising indices below the count: each element is replaced at most once,
    // and Get can search them.
    for (std::size_t j = 0; j < accessor.sparseCount_; ++j) {
      // Indices 2, 5, 9 pass for a count of 10, while 2, 5, 5 fails at position 2. CopyTo and
      // AddScaled write at these indices, so the bound guards their output too, and a repeated
      // index would make AddScaled apply its correction twice.
      const std::size_t at = accessor.SparseIndex(j);
      if (at >= source.count || (j > 0 && at <= accessor.SparseIndex(j - 1))) {
        throw Error(name + ": sparse index " + std::to_string(j) + " (" + std::to_string(at) +
                    ") is not below the count and above the one before it");
      }
    }
  }
  return accessor;
}

// Takes a position in the sparse list, below sparseCount_, and returns the number of the element
// it replaces.
std::size_t Accessor::SparseIndex(std::size_t j) const {
  return ReadIndex(sparseIndices_.data + j * sparseIndices_.stride, sparseIndices_.componentType);
}

// The index i counts within the given storage: for sparseValues_ it is the position in the sparse
// list, not the element number. Neither i nor c is tested.
double Accessor::Component(const Stored& stored, std::size_t i, int c) {
  if (!stored.data) return 0;
  const unsigned char* at =
      stored.data + i * stored.stride + std::size_t(c) * ComponentSize(stored.componentType);
  switch (stored.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float value;
      std::memcpy(&value, at, 4);
      return value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return stored.normalized ? at[0] / 255.0 : at[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const double value = static_cast<signed char>(at[0]);
      // The signed range has one more step below zero than above: -128 / 127 is about -1.008, so
      // it is held at -1. The 16 bit case does the same for -32768.
      return stored.normalized ? std::max(value / 127.0, -1.0) : value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      // A double holds every 32 bit integer exactly, so nothing is lost before the division.
      const double value = ReadIndex(at, stored.componentType);
      if (!stored.normalized) return value;
      return stored.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? value / 65535.0
                                                                            : value / 4294967295.0;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t stored16;
      std::memcpy(&stored16, at, 2);
      const double value = stored16;
      return stored.normalized ? std::max(value / 32767.0, -1.0) : value;
    }
    default:
      return 0;
  }
}

// Binary search over the rising sparse indices, falling back to the dense value. With indices 2,
// 5, 9, element 5 is found at position 1 at once, while element 4 narrows the range to nothing and
// is read from the dense part. The search is repeated for each component, so CopyTo suits bulk
// reading better.
double Accessor::Get(std::size_t i, int c) const {
  if (sparseCount_ > 0) {
    std::size_t low = 0, high = sparseCount_;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      const std::size_t at = SparseIndex(middle);
      if (at == i) return Component(sparseValues_, middle, c);
      if (at < i) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
  }
  return Component(dense_, i, c);
}

// The dense pass must come first, because the sparse pass overwrites its results. Without dense
// data the general loop still runs and fills out with zeros.
void Accessor::CopyTo(double* out) const {
  const std::size_t n = std::size_t(components_);
  if (dense_.data && dense_.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    DenseFloats<false>(dense_.data, dense_.stride, count_, n, 1, out);
  } else {
    for (std::size_t i = 0; i < count_; ++i) {
      for (std::size_t c = 0; c < n; ++c) out[i * n + c] = Component(dense_, i, int(c));
    }
  }
  for (std::size_t j = 0; j < sparseCount_; ++j) {
    const std::size_t i = SparseIndex(j);
    for (std::size_t c = 0; c < n; ++c) {
      out[i * n + c] = Component(sparseValues_, j, int(c));
    }
  }
}

// An accessor without dense data adds nothing in the first pass, since its elements are zero.
void Accessor::AddScaled(double weight, double* out) const {
  const std::size_t n = std::size_t(components_);
  if (dense_.data && dense_.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    DenseFloats<true>(dense_.data, dense_.stride, count_, n, weight, out);
  } else if (dense_.data) {
    for (std::size_t i = 0; i < count_; ++i) {
      for (std::size_t c = 0; c < n; ++c) {
        out[i * n + c] += weight * Component(dense_, i, int(c));
      }
    }
  }
  // A sparse value replaces the dense one: the difference is added.
  for (std::size_t j = 0; j < sparseCount_; ++j) {
    const std::size_t i = SparseIndex(j);
    for (std::size_t c = 0; c < n; ++c) {
      // Take out at 10, weight 0.5, a dense value of 2 and a sparse one of 5: the dense pass gives
      // 11, and 0.5 * (5 - 2) brings it to 12.5, the same as 10 + 0.5 * 5. Without dense data the
      // subtracted value is 0.
      out[i * n + c] +=
          weight * (Component(sparseValues_, j, int(c)) - Component(dense_, i, int(c)));
    }
  }
}

}  // namespace pcache::gltf
