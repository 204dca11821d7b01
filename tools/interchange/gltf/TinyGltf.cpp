// The one translation unit that compiles the glTF library's implementation.
// Its configuration (the target's compile definitions) keeps it from loading
// images or reading files by itself: every file it reads comes through our
// callbacks. Its writers to files still name std::ofstream without the
// header that declares it; we never call them.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
