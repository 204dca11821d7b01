#include "FileKind.h"

#include "UsdLayer.h"

namespace pcache {

namespace {

// A USD layer is no layout of the core's; it is told by its first bytes.
bool RecogniseUsd(const unsigned char* first, std::size_t size, Recognition& result) {
  const auto encoding = usd::RecogniseLayer(first, size);
  if (!encoding) return false;
  result.kind = FileKind::kUsd;
  result.why = std::string("it is a USD layer (") + usd::EncodingName(*encoding) +
               "), which pcache convert and diff read";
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
  Recognition usd;
  if (RecogniseUsd(data, size, usd)) return usd;
  return InWords(pcformat::RecogniseBuffer(data, size, name), static_cast<std::int64_t>(size));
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
  Recognition usd;
  if (RecogniseUsd(head.first, head.firstSize, usd)) return usd;
  return InWords(pcformat::Recognise(head.Bytes(path.c_str())), head.size);
}

}  // namespace pcache
