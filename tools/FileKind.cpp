#include "FileKind.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "CacheFile.h"
#include "MddFormat.h"
#include "PointCacheFormat.h"

namespace pcache {

namespace {

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Whether a file too short for any header begins as a cache's header would:
// then it is a cache cut short, and the core says so.
bool StartOfAHeader(const std::string& first, FileKind& kind) {
  const std::size_t n = first.size();
  if (std::memcmp(first.data(), pcformat::kPc2Magic, std::min<std::size_t>(n, 12)) == 0) {
    kind = FileKind::kPc2;
    return true;
  }
  unsigned char ptsVersion[4];
  const std::int32_t version = pcformat::kPtsVersion;
  std::memcpy(ptsVersion, &version, 4);
  kind = FileKind::kPts;
  return std::memcmp(first.data(), ptsVersion, std::min<std::size_t>(n, 4)) == 0;
}

bool LooksLikeText(const std::string& first) {
  if (first.empty()) return false;
  std::size_t odd = 0;
  for (const char c : first) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) return false;
    if (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t' && byte != '\f') ++odd;
  }
  return odd * 20 <= first.size();
}

bool HasLineStarting(const std::string& text, const char* start) {
  const std::size_t length = std::strlen(start);
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, length, start) == 0) return true;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

std::string WhatElse(const FileHead& file) {
  const std::string& first = file.first;
  if (first.size() >= 12 && first.compare(0, 11, pcformat::kPc2Signature) == 0) {
    return "it begins with \"POINTCACHE2\", but its twelfth byte is not the zero of the PC2 magic";
  }
  if (first.compare(0, 7, "BLENDER") == 0) return "it is a Blender scene (.blend)";
  if (first.compare(0, 4, "glTF") == 0) {
    return "it is a glTF asset (.glb), which pcache convert and diff read";
  }
  if (LooksLikeText(first)) {
    const std::size_t start = first.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && first[start] == '{' &&
        first.find("\"asset\"") != std::string::npos) {
      return "it is text, a glTF asset by its JSON, which pcache convert and diff read as a .gltf";
    }
    if (HasLineStarting(first, "v ") || HasLineStarting(first, "f ")) {
      return "it is text, an OBJ mesh by its lines (pcache convert reads a sequence of OBJ files "
             "through a pattern such as f.%04d.obj)";
    }
    return "it is text";
  }
  return "it does not begin with the PC2 magic, and its counts describe no PTS or MDD file of " +
         std::to_string(file.size) + " bytes";
}

}  // namespace

Recognition Recognise(const FileHead& file) {
  Recognition result;
  const std::string& first = file.first;
  if (file.size < pcformat::kPtsHeaderSize) {
    if (StartOfAHeader(first, result.kind)) return result;
    result.kind = FileKind::kNotACache;
    result.why = WhatElse(file);
    return result;
  }
  if (std::memcmp(first.data(), pcformat::kPc2Magic, 12) == 0) {
    result.kind = FileKind::kPc2;
    return result;
  }
  const unsigned char* bytes = Bytes(first);
  const std::int32_t version = SignedWord(LoadLittleEndian32(bytes));
  const std::int32_t ptsSamples = SignedWord(LoadLittleEndian32(bytes + 8));
  const std::int32_t ptsPoints = SignedWord(LoadLittleEndian32(file.last));
  std::int64_t ptsSize = 0;
  // The writer's version marks a PTS file even when it is cut short or lacks
  // its trailer, so that check can say what is wrong with it.
  if (version == pcformat::kPtsVersion ||
      (pcformat::ExpectedFileSize(pcformat::kPts, ptsPoints, ptsSamples, ptsSize) &&
       ptsSize == file.size)) {
    result.kind = FileKind::kPts;
    return result;
  }
  const std::int32_t frames = SignedWord(LoadBigEndian32(bytes));
  const std::int32_t points = SignedWord(LoadBigEndian32(bytes + 4));
  std::int64_t mddSize = 0;
  if (mdd::ExpectedFileSize(frames, points, mddSize) && mddSize == file.size) {
    result.kind = FileKind::kMdd;
    result.mddFrames = frames;
    result.mddPoints = points;
    result.why = "it is an MDD file (" + std::to_string(frames) + " frames of " +
                 std::to_string(points) + " points), which pcache convert reads";
    return result;
  }
  result.why = WhatElse(file);
  return result;
}

Recognition RecogniseBuffer(const unsigned char* data, std::size_t size) {
  FileHead head;
  head.size = static_cast<std::int64_t>(size);
  head.first.assign(reinterpret_cast<const char*>(data), std::min(size, kFileHeadSize));
  if (size >= 4) std::memcpy(head.last, data + size - 4, 4);
  return Recognise(head);
}

bool ReadFileHead(const std::string& path, FileHead& head, bool& regular, std::string& error) {
  CacheFile file;
  regular = false;
  if (!file.OpenForReading(path.c_str())) {
    error = CacheFile::ErrorText(file.LastError());
    return false;
  }
  head.size = file.RegularFileSize();
  if (head.size < 0) return true;
  regular = true;
  head.first.resize(static_cast<std::size_t>(std::min<std::int64_t>(head.size, kFileHeadSize)));
  const std::int64_t wanted = static_cast<std::int64_t>(head.first.size());
  bool read = wanted == 0 || file.ReadAt(0, &head.first[0], wanted) == wanted;
  if (read && head.size >= 4) read = file.ReadAt(head.size - 4, head.last, 4) == 4;
  if (!read) {
    error = file.LastError() != 0 ? CacheFile::ErrorText(file.LastError())
                                  : "the file changed while it was read";
    return false;
  }
  return true;
}

}  // namespace pcache
