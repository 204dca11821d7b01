#include "FileRecognition.h"

#include <cstdio>
#include <cstring>

#include "CacheFile.h"
#include "LayoutTable.h"

namespace pcformat {

namespace {

constexpr const char kNoCache[] = "is no point cache: ";

// One zero byte rules text out. Other control characters may make up a twentieth of the bytes, so
// 100 bytes may hold 5 but not 6; bytes from 0x80 up pass, which lets UTF-8 through.
bool LooksLikeText(const unsigned char* bytes, std::size_t n) {
  if (n == 0) return false;
  std::size_t odd = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char byte = bytes[i];
    if (byte == 0) return false;
    if (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t' && byte != '\f') ++odd;
  }
  return odd * 20 <= n;
}

// A line of the head that begins with `start` (a vertex or a face).
bool HasLineStarting(const unsigned char* bytes, std::size_t n, const char* start) {
  const std::size_t length = std::strlen(start);
  // `at` stands at the start of a line on each turn. A run of line ends is skipped whole, which
  // covers CR LF and blank lines alike; a line that begins with spaces does not match.
  for (std::size_t at = 0; at < n;) {
    if (n - at >= length && std::memcmp(bytes + at, start, length) == 0) return true;
    while (at < n && bytes[at] != '\n' && bytes[at] != '\r') ++at;
    while (at < n && (bytes[at] == '\n' || bytes[at] == '\r')) ++at;
  }
  return false;
}

// A cache of `codec`, its counts and header size in `r`: what of it the
// file holds, in words.
void DescribeCache(Recognition& r, const LayoutCodec& codec, std::int64_t size) {
  r.kind = codec.kind;
  r.layout = codec.code;
  const char* name = codec.name;
  const char* article = codec.article;
  if (r.headerCut) {
    std::snprintf(r.text, sizeof r.text, "is %s %s file cut short in its header", article, name);
    return;
  }
  std::int64_t expected = 0;
  if (codec.fileSize(r.numPoints, r.numSamples, expected)) r.expectedSize = expected;
  if (r.numPoints > 0 && r.numSamples > 0) {
    const std::int64_t whole = (size - r.headerSize) / (kPositionSize * r.numPoints);
    r.wholeSamples = whole < r.numSamples ? whole : r.numSamples;
  }
  if (r.expectedSize < 0) {
    std::snprintf(r.text, sizeof r.text,
                  "is %s %s file with counts that no file holds: %d samples of %d points", article,
                  name, r.numSamples, r.numPoints);
  } else if (size < r.expectedSize && r.numPoints > 0 && r.wholeSamples == r.numSamples) {
    std::snprintf(r.text, sizeof r.text,
                  "is %s %s file of %d samples of %d points cut short after its samples", article,
                  name, r.numSamples, r.numPoints);
  } else if (size < r.expectedSize && r.numPoints > 0) {
    std::snprintf(r.text, sizeof r.text, "is %s %s file cut short at sample %lld of %d", article,
                  name, static_cast<long long>(r.wholeSamples), r.numSamples);
  } else if (size < r.expectedSize) {
    std::snprintf(r.text, sizeof r.text, "is %s %s file cut short", article, name);
  } else {
    std::snprintf(r.text, sizeof r.text, "is %s %s file of %d samples of %d points", article, name,
                  r.numSamples, r.numPoints);
  }
}

// A PTS file that has lost its trailer, and with it its point count. When
// its size is a header and whole samples of some count, its writer may have
// stopped after the last sample without closing the file: that count is
// named as a likely one, never taken.
Recognition& LostPointCount(Recognition& r, const LayoutCodec& codec, std::int64_t size) {
  r.kind = codec.kind;
  r.layout = codec.code;
  std::int64_t likely = 0;
  if (PtsPointsWithoutTrailer(size, r.numSamples, likely) && likely <= 0x7fffffff) {
    std::snprintf(r.text, sizeof r.text,
                  "is a PTS file of %d samples without its trailer: its point count, kept only "
                  "there, is lost (%lld if its writer stopped after the last sample)",
                  r.numSamples, static_cast<long long>(likely));
  } else {
    std::snprintf(r.text, sizeof r.text,
                  "is a PTS file of %d samples cut short: its point count, kept only in its "
                  "trailer, is lost",
                  r.numSamples);
  }
  return r;
}

// The file ends inside the header of `codec`.
Recognition& HeaderCut(Recognition& r, const LayoutCodec& codec, std::int64_t size) {
  r.headerCut = true;
  if (r.headerSize == 0) r.headerSize = codec.headerSize(r.numSamples < 0 ? 0 : r.numSamples);
  DescribeCache(r, codec, size);
  return r;
}

// What the codec that claimed the file read of it, in words.
Recognition& Claimed(Recognition& r, const LayoutCodec& codec, const LayoutClaim& claim,
                     std::int64_t size) {
  r.numPoints = claim.numPoints;
  r.numSamples = claim.numSamples;
  r.headerSize = claim.headerSize;
  r.ptsPointsLost = claim.pointsLost;
  if (claim.headerCut) return HeaderCut(r, codec, size);
  if (claim.pointsLost && claim.numPoints <= 0) return LostPointCount(r, codec, size);
  DescribeCache(r, codec, size);
  return r;
}

void Unknown(Recognition& r, const char* detail) {
  r.kind = FileKind::kUnknown;
  std::snprintf(r.text, sizeof r.text, "%s%s", kNoCache, detail);
  // Where the detail starts within the text, for callers that want it without the prefix; sizeof
  // counts the closing zero, hence the - 1.
  r.detailAt = sizeof kNoCache - 1;
}

// The layout an empty file is taken for: the one its name gives, else PC2.
const LayoutCodec& CodecOfEmptyFile(const char* name) {
  const LayoutCodec* named = CodecOfName(name);
  return named != nullptr ? *named : kPc2Codec;
}

}  // namespace

// A PC2 file is known by its first bytes alone. Any other may be a PTS file, whose point count is
// in its last four, so the caller has to supply those too.
bool NeedsLastBytes(const unsigned char* first, std::size_t firstSize) {
  return firstSize < sizeof kPc2Magic || !IsPc2Magic(first);
}

Recognition Recognise(const FileBytes& file) {
  Recognition r;
  const unsigned char* head = file.first;
  const std::size_t n =
      file.firstSize < kRecognitionHeadSize ? file.firstSize : kRecognitionHeadSize;
  const std::int64_t size = file.size;
  if (size <= 0 || n == 0) {
    HeaderCut(r, CodecOfEmptyFile(file.name), 0);
    std::snprintf(r.text, sizeof r.text, "is empty");
    return r;
  }

  // Caches, by their own bytes.
  unsigned char last[4] = {};
  if (size >= 4) {
    if (size <= static_cast<std::int64_t>(n)) {
      std::memcpy(last, head + size - 4, 4);
    } else if (file.last != nullptr) {
      std::memcpy(last, file.last, 4);
    }
  }
  LayoutProbe probe;
  probe.first = head;
  probe.firstSize = n;
  probe.size = size;
  probe.last = last;
  probe.name = file.name;
  probe.lostPtsPoints = file.lostPtsPoints;
  for (const LayoutCodec* codec : kLayoutCodecs) {
    LayoutClaim claim;
    if (codec->claimByBytes(probe, claim)) return Claimed(r, *codec, claim, size);
  }

  // Text: caches always hold zero bytes early on (an MDD file's counts begin
  // with one), text never does.
  if (LooksLikeText(head, n)) {
    if (HasLineStarting(head, n, "v ") || HasLineStarting(head, n, "f ") ||
        HasExtension(file.name, ".obj")) {
      r.kind = FileKind::kObj;
      std::snprintf(r.text, sizeof r.text, "is an OBJ file");
    } else {
      r.kind = FileKind::kText;
      std::snprintf(r.text, sizeof r.text, "is text");
    }
    return r;
  }

  // A cache cut short that has no mark of its own but its name.
  for (const LayoutCodec* codec : kLayoutCodecs) {
    LayoutClaim claim;
    if (codec->claimByName != nullptr && codec->claimByName(probe, claim)) {
      return Claimed(r, *codec, claim, size);
    }
  }

  if (n >= sizeof kPc2Magic && std::memcmp(head, kPc2Signature, sizeof kPc2Magic - 1) == 0) {
    Unknown(r,
            "it begins with \"POINTCACHE2\", but its twelfth byte is not the zero of the PC2 "
            "magic");
  } else if (n >= 7 && std::memcmp(head, "BLENDER", 7) == 0) {
    Unknown(r, "it is a Blender scene (.blend)");
  } else {
    char detail[Recognition::kTextSize - sizeof kNoCache + 1];
    std::snprintf(detail, sizeof detail,
                  "it does not begin with the PC2 magic, and its counts describe no PTS or MDD "
                  "file of %lld bytes",
                  static_cast<long long>(size));
    Unknown(r, detail);
  }
  return r;
}

// Copies nothing: the view points into `data`, which need only last for this call.
Recognition RecogniseBuffer(const unsigned char* data, std::size_t size, const char* name) {
  FileBytes file;
  file.first = data;
  file.firstSize = size < kRecognitionHeadSize ? size : kRecognitionHeadSize;
  file.size = static_cast<std::int64_t>(size);
  if (size >= 4) file.last = data + size - 4;
  file.name = name;
  return Recognise(file);
}

// The view points into this FileHead and at `name`, so both must outlive it. Files under 4 bytes
// have no last word to give.
FileBytes FileHead::Bytes(const char* name) const {
  FileBytes file;
  file.first = first;
  file.firstSize = firstSize;
  file.size = size;
  file.last = size >= 4 ? last : nullptr;
  file.name = name;
  return file;
}

// True means that the look succeeded, not that there is a cache: for a directory, pipe or device
// it returns true with `regular` still false and no bytes read. On false, `error` holds the errno
// value.
bool ReadFileHead(const char* path, FileHead& head, int& error) {
  head = FileHead();
  CacheFile file;
  if (!file.OpenForReading(path)) {
    error = file.LastError();
    return false;
  }
  CacheFile::Kind kind;
  FileIdentity identity;
  if (!file.Inspect(kind, identity)) {
    error = file.LastError();
    return false;
  }
  if (kind != CacheFile::Kind::kRegular) return true;
  head.regular = true;
  head.size = identity.size;
  const std::int64_t wanted = head.size < static_cast<std::int64_t>(kRecognitionHeadSize)
                                  ? head.size
                                  : static_cast<std::int64_t>(kRecognitionHeadSize);
  const std::int64_t got = wanted > 0 ? file.ReadAt(0, head.first, wanted) : 0;
  bool read = got == wanted;
  head.firstSize = got > 0 ? static_cast<std::size_t>(got) : 0;
  // Read separately since the tail of a large file lies beyond the head; in a small file the two
  // overlap.
  if (read && head.size >= 4) read = file.ReadAt(head.size - 4, head.last, 4) == 4;
  if (!read) {
    // 0: the file was cut short while it was read.
    error = file.LastError();
    return false;
  }
  return true;
}

}  // namespace pcformat
