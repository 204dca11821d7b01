#include "FileKind.h"

namespace pcache {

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
  return InWords(pcformat::Recognise(head.Bytes(path.c_str())), head.size);
}

}  // namespace pcache
