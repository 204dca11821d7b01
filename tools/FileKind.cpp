#include "FileKind.h"

#include <string_view>

namespace pcache {

namespace {

// A glTF asset is no cache the core knows, but convert and diff read it: a
// .glb by its magic, a .gltf by its JSON (the asset's facts near its start,
// where writers put them).
Recognition WithGltf(Recognition result, const unsigned char* first, std::size_t size) {
  if (result.kind != FileKind::kNotACache) return result;
  const std::string_view head(reinterpret_cast<const char*>(first), size);
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  if (head.compare(0, 4, "glTF") == 0) {
    result.why = "it is a glTF asset (.glb), which pcache convert and diff read";
  } else if (start != std::string_view::npos && head[start] == '{' &&
             head.find("\"asset\"") != std::string_view::npos) {
    result.why =
        "it is text, a glTF asset by its JSON, which pcache convert and diff read as a .gltf";
  }
  return result;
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
  return WithGltf(
      InWords(pcformat::RecogniseBuffer(data, size, name), static_cast<std::int64_t>(size)), data,
      size < pcformat::kRecognitionHeadSize ? size : pcformat::kRecognitionHeadSize);
}

Recognition RecogniseFile(const std::string& path, bool& readable) {
  pcformat::FileHead head;
  int error = 0;
  readable = pcformat::ReadFileHead(path.c_str(), head, error) && head.regular;
  if (!readable) {
    Recognition unknown;
    unknown.kind = FileKind::kPc2;
    return unknown;
  }
  return WithGltf(InWords(pcformat::Recognise(head.Bytes(path.c_str())), head.size), head.first,
                  head.firstSize);
}

}  // namespace pcache
