#include <cerrno>
#include <cstdio>
#include <new>

#include "HeaderCodec.h"
#include "PointCacheCore.h"

// Writing: WriteCache creates a temporary file beside the target and writes
// the header; Write collects values in a block; Close completes the file and
// only then moves it over the target.

using namespace pcformat;

namespace {

// Temporary names already taken (a crashed run of an earlier process with
// the same id) are skipped; this many tries means something else is wrong.
constexpr int kTemporaryNameTries = 100;

}  // namespace

int PointCacheCore::WriteCache(const char* name, int numPoints, float startFrame, float sampleRate,
                               int numSamples, int type) {
  if (IsWritingCache()) return 0;
  DiscardWrite();  // a writer that failed leaves nothing behind
  errorText[0] = '\0';
  auto refuse = [this](const char* what, int error) {
    if (error != 0) {
      std::snprintf(errorText, sizeof errorText, "%s: %s", what, CacheFile::ErrorText(error));
    } else {
      std::snprintf(errorText, sizeof errorText, "%s", what);
    }
    return -1;
  };

  if (name == nullptr || name[0] == '\0') return refuse("no file name", 0);
  std::size_t nameLength = 0;
  while (nameLength < kFileNameSize && name[nameLength] != '\0') ++nameLength;
  if (nameLength >= kFileNameSize) return refuse("the file name is too long", 0);
  if (!writeBlock) writeBlock.reset(new (std::nothrow) unsigned char[kBlockSize]);
  std::unique_ptr<PointCacheHeader> record(new (std::nothrow) PointCacheHeader);
  if (!writeBlock || !record) return refuse("out of memory", 0);

  int mode = 0;
  const CacheFile::Kind kind = CacheFile::Inspect(name, &mode);
  if (kind == CacheFile::Kind::Directory) return refuse("is a directory", 0);
  if (kind == CacheFile::Kind::Other) {
    // A device or FIFO cannot be replaced: it is written as it is.
    if (!outStream.OpenForWriting(name)) {
      return refuse("cannot create the file", outStream.LastError());
    }
    writeInPlace = true;
  } else {
    // Replacing by rename would succeed where writing the file would not.
    if (kind == CacheFile::Kind::Regular && !CacheFile::IsWritable(name)) {
      return refuse("cannot create the file", EACCES);
    }
    if (!CreateTemporary(name)) return refuse("cannot create the file", outStream.LastError());
    if (kind == CacheFile::Kind::Regular) outStream.SetMode(mode);
    writeInPlace = false;
  }
  std::memcpy(writeTarget, name, nameLength + 1);
  pcType = type;
  writeError = false;
  writeCursor = writeBlock.get();
  writeLimit = writeBlock.get() + kBlockSize;

  if (type != kPts && type != kPc2) return 1;  // no header: the file holds what Write appends
  record->signature = type == kPc2 ? kPc2Signature : nullptr;
  record->version = type == kPc2 ? kPc2Version : kPtsVersion;
  record->numPoints = numPoints;
  record->startFrame = startFrame;
  record->sampleRate = sampleRate;
  record->numSamples = numSamples;
  if (type == kPc2) {
    EncodePc2Header(writeCursor, *record);
    writeCursor += kPc2HeaderSize;
  } else {
    EncodePtsHeader(writeCursor, *record);
    writeCursor += kPtsHeaderSize;
  }
  header = std::move(record);
  return 1;
}

bool PointCacheCore::CreateTemporary(const char* target) {
  const int process = CacheFile::ProcessId();
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::snprintf(writeTemp, sizeof writeTemp, "%s.%d-%d.tmp", target, process, attempt);
    if (outStream.CreateNew(writeTemp)) return true;
    if (outStream.LastError() != EEXIST) break;
  }
  writeTemp[0] = '\0';
  return false;
}

int PointCacheCore::WriteSlow(const void* value) {
  if (!IsWritingCache() || !FlushWriteBlock()) return 0;
  std::memcpy(writeCursor, value, 4);
  writeCursor += 4;
  return 1;
}

bool PointCacheCore::FlushWriteBlock() {
  const auto count = static_cast<std::size_t>(writeCursor - writeBlock.get());
  writeCursor = writeBlock.get();
  if (count == 0 || outStream.WriteAll(writeBlock.get(), count)) return true;
  FailWrite(nullptr, outStream.LastError());
  return false;
}

void PointCacheCore::FinishWriter() {
  if (pcType == kPts && header) {
    for (int i = 0; i < header->numSamples && IsWritingCache(); ++i) Write(header->numPoints);
  }
  if (!writeError) FlushWriteBlock();
  // The data must be on disk before the name points at it.
  if (!writeError && !writeInPlace && !outStream.Sync()) FailWrite(nullptr, outStream.LastError());
  if (!outStream.Close() && !writeError) FailWrite(nullptr, outStream.LastError());
  if (!writeInPlace) {
    if (!writeError) {
      const int error = CacheFile::Replace(writeTemp, writeTarget);
      if (error != 0) FailWrite("cannot replace the file", error);
    }
    if (writeError) CacheFile::Remove(writeTemp);
  }
  writeCursor = nullptr;
  writeLimit = nullptr;
  writeTemp[0] = '\0';
}

void PointCacheCore::DiscardWrite() {
  if (!outStream.IsOpen()) return;
  outStream.Close();
  if (!writeInPlace) CacheFile::Remove(writeTemp);
  writeCursor = nullptr;
  writeLimit = nullptr;
  writeTemp[0] = '\0';
}

void PointCacheCore::FailWrite(const char* what, int error) {
  writeError = true;
  writeCursor = nullptr;
  writeLimit = nullptr;
  if (what != nullptr) {
    std::snprintf(errorText, sizeof errorText, "%s: %s", what, CacheFile::ErrorText(error));
  } else {
    std::snprintf(errorText, sizeof errorText, "%s", CacheFile::ErrorText(error));
  }
}
