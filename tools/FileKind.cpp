/*
 * Decides what a file or memory buffer is and puts the answer into words for the user. USD is
 * tried first, then glTF, and only then the core's recogniser, whose result InWords translates.
 * The first match ends the search, so the order decides when content could fit more than one kind.
 * PC2 and PTS results carry no explanation, because callers accept them as point caches.
 */
#include "FileKind.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "UsdLayer.h"

namespace pcache {

namespace {

// A USD layer is no layout of the core's; it is told by its first bytes.
bool RecogniseUsd(const unsigned char* first, std::size_t size, Recognition& result) {
  // On no match the result is left untouched, so the caller can go on to the next test with it.
  const auto encoding = usd::RecogniseLayer(first, size);
  if (!encoding) return false;
  result.kind = FileKind::kUsd;
  result.why = std::string("it is a USD layer (") + usd::EncodingName(*encoding) +
               "), which pcache convert and diff read";
  return true;
}

// Nor is a glTF asset: a .glb is told by its magic, a .gltf by its name or by
// its JSON (the asset's facts near its start, where writers put them).
bool RecogniseGltf(const unsigned char* first, std::size_t size, const char* name,
                   Recognition& result) {
  const std::string_view head(reinterpret_cast<const char*>(first), size);
  std::string extension;
  // The name may be null, which leaves the extension empty. The search runs over the whole path,
  // so "a.b/file" yields ".b/file", which matches nothing.
  if (const char* dot = name ? std::strrchr(name, '.') : nullptr) {
    for (const char* c = dot; *c; ++c) {
      extension += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
  }
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  // The magic must stand at byte 0, while the JSON test skips leading white space. A head shorter
  // than four bytes simply compares unequal, and one that is all white space leaves start at npos,
  // which must be tested before head[start] is read.
  if (head.compare(0, 4, "glTF") == 0) {
    result.why = "it is a glTF asset (.glb), which pcache convert and diff read";
  } else if (extension == ".gltf" || (start != std::string_view::npos && head[start] == '{' &&
                                      head.find("\"asset\"") != std::string_view::npos)) {
    result.why = "it is a glTF asset (.gltf), which pcache convert and diff read";
  } else {
    return false;
  }
  result.kind = FileKind::kGltf;
  return true;
}

}  // namespace

Recognition InWords(const pcformat::Recognition& recognised, std::int64_t size) {
  Recognition result;
  switch (recognised.kind) {
    case pcformat::FileKind::kPc2:
      result.kind = FileKind::kPc2;
      return result;
    case pcformat::FileKind::kPts:
      result.kind = FileKind::kPts;
      return result;
    case pcformat::FileKind::kMdd:
      // A truncated MDD file leaves the switch with kind still kNotACache and its counts unset,
      // and gets its wording after the switch.
      if (recognised.CutShort(size)) break;
      result.kind = FileKind::kMdd;
      result.mddFrames = recognised.numSamples;
      result.mddPoints = recognised.numPoints;
      result.why = "it is an MDD file (" + std::to_string(recognised.numSamples) + " frames of " +
                   std::to_string(recognised.numPoints) + " points), which pcache convert reads";
      return result;
    case pcformat::FileKind::kObj:
      result.why =
          "it is text, an OBJ mesh by its lines (pcache convert reads a sequence of OBJ files "
          "through a pattern such as f.%04d.obj)";
      return result;
    case pcformat::FileKind::kText:
      result.why = "it is text";
      return result;
    case pcformat::FileKind::kUnknown:
      result.why = recognised.Detail();
      return result;
  }
  result.why = std::string("it ") + recognised.text;  // an MDD file cut short
  return result;
}

Recognition RecogniseBuffer(const unsigned char* data, std::size_t size, const char* name) {
  Recognition other;
  if (RecogniseUsd(data, size, other)) return other;
  // The glTF test sees at most kRecognitionHeadSize bytes, so an "asset" key further in does not
  // count. The USD test and the core get the full size.
  const std::size_t head =
      size < pcformat::kRecognitionHeadSize ? size : pcformat::kRecognitionHeadSize;
  if (RecogniseGltf(data, head, name, other)) return other;
  return InWords(pcformat::RecogniseBuffer(data, size, name), static_cast<std::int64_t>(size));
}

Recognition RecogniseFile(const std::string& path, bool& readable) {
  pcformat::FileHead head;
  int error = 0;
  // Something that can be read but is not a regular file counts as unreadable too. The kPc2 kind
  // set below keeps RequirePointCache from rejecting it as "not a point cache" before the open
  // reports the cause.
  readable = pcformat::ReadFileHead(path.c_str(), head, error) && head.regular;
  if (!readable) {
    Recognition unknown;
    unknown.kind = FileKind::kPc2;
    return unknown;
  }
  Recognition other;
  if (RecogniseUsd(head.first, head.firstSize, other)) return other;
  if (RecogniseGltf(head.first, head.firstSize, path.c_str(), other)) return other;
  return InWords(pcformat::Recognise(head.Bytes(path.c_str())), head.size);
}

}  // namespace pcache
