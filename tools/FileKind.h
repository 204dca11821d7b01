#pragma once

// What a file is, as pcache's commands name it: the core's recogniser
// (FileRecognition.h) told in the words these commands print after "not a
// point cache: ". A PC2 or PTS file, cut short or not, is a point cache; an
// MDD file whose counts describe its size, a USD layer and a glTF asset (told
// by their own first bytes, a .gltf by its name too, before the core looks),
// are what convert and diff read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FileRecognition.h"

namespace pcache {

enum class FileKind {
  kPc2,   // the PC2 magic, or the start of it in a file too short for any header
  kPts,   // the PTS writer's version -100, or counts that describe the file's size
  kMdd,   // big-endian counts that describe the file's size
  kUsd,   // a USD layer: the crate file's magic, or the text layer's first line
  kGltf,  // a glTF asset: a .glb's magic, or a .gltf by its name or its JSON
  kNotACache,
};

struct Recognition {
  FileKind kind = FileKind::kNotACache;
  // For an MDD file: its counts.
  std::int32_t mddFrames = 0;
  std::int32_t mddPoints = 0;
  // For anything that is no point cache (MDD and USD included): why, and
  // what it looks like, in words that follow "not a point cache: ".
  std::string why;
};

// The same, from the core's recognition.
Recognition InWords(const pcformat::Recognition& recognised, std::int64_t size);
// For a file held whole in memory.
Recognition RecogniseBuffer(const unsigned char* data, std::size_t size,
                            const char* name = nullptr);
// For a file. A file that cannot be read, or is no regular file, gives
// `readable` false (and a PC2 kind), for the core to say what is wrong.
Recognition RecogniseFile(const std::string& path, bool& readable);

}  // namespace pcache
