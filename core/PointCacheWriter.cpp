#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "FileNameLimit.h"
#include "PointCacheCore.h"
#include "PointCacheFormat.h"

// Writing: WriteCache opens the target through a FileReplacement and writes
// the header; Write collects values in a block; Close completes the file, and
// only then does it take the target's place.

using namespace pcformat;

namespace {

// As much of `text` as fits, always terminated.
template <std::size_t kSize>
void CopyText(char (&out)[kSize], const char* text) {
  std::size_t n = 0;
  for (; n + 1 < kSize && text[n] != '\0'; ++n) out[n] = text[n];
  out[n] = '\0';
}

}  // namespace

int PointCacheCore::WriteCache(const char* name, int numPoints, float startFrame, float sampleRate,
                               int numSamples, int type) {
  return BeginWrite(name, numPoints, startFrame, sampleRate, numSamples, type, nullptr);
}

int PointCacheCore::WriteCache(const char* name, int numPoints, float startFrame, float sampleRate,
                               int numSamples, int type, FileReplacementBatch& batch) {
  return BeginWrite(name, numPoints, startFrame, sampleRate, numSamples, type, &batch);
}

int PointCacheCore::BeginWrite(const char* name, int numPoints, float startFrame, float sampleRate,
                               int numSamples, int type, FileReplacementBatch* batch) {
  if (IsWritingCache()) return 0;
  DiscardWrite();  // a writer that failed leaves nothing behind
  errorText[0] = '\0';
  writeLostEarlier = false;
  auto refuse = [this](const char* text) {
    CopyText(errorText, text);
    return -1;
  };

  if (name == nullptr || name[0] == '\0') return refuse("no file name");
  char tooLong[kErrorTextSize];
  if (FileNameTooLong(name, kFileNameSize, tooLong, sizeof tooLong)) return refuse(tooLong);
  if (!writeBlock) writeBlock.reset(new (std::nothrow) unsigned char[kBlockSize]);
  std::unique_ptr<PointCacheHeader> record(new (std::nothrow) PointCacheHeader);
  if (!writeBlock || !record) return refuse("out of memory");
  if (!(batch != nullptr ? output.Begin(name, *batch) : output.Begin(name))) {
    return refuse(output.ErrorText());
  }
  // The header waits in the block with the first values.
  waitsClosed = batch != nullptr;
  if (waitsClosed && !output.Suspend()) {
    refuse(output.ErrorText());
    output.Abandon();
    return -1;
  }

  pcType = type;
  headerFromFile = false;  // the reader's parse no longer describes `header`
  writeError = false;
  writeCursor = writeBlock.get();
  writeLimit = writeBlock.get() + kBlockSize;

  // A layout whose header a record cannot give (MDD's times), or a code no
  // layout has: no header, and the file holds what Write appends.
  const LayoutCodec* codec = FindCodec(type);
  if (codec == nullptr || codec->encodeHeader == nullptr) return 1;
  record->signature = codec->signature;
  record->version = codec->version;
  record->numPoints = numPoints;
  record->startFrame = startFrame;
  record->sampleRate = sampleRate;
  record->numSamples = numSamples;
  codec->encodeHeader(writeCursor, *record);
  writeCursor += codec->headerSize(numSamples < 0 ? 0 : numSamples);
  header = std::move(record);
  return 1;
}

int PointCacheCore::WriteSlow(const void* value) {
  if (!IsWritingCache() || !FlushWriteBlock() || !WaitClosed()) return 0;
  std::memcpy(writeCursor, value, 4);
  writeCursor += 4;
  return 1;
}

int PointCacheCore::WriteFloats(const float* values, std::int64_t count) {
  if (!IsWritingCache()) return 0;
  if (count <= 0) return 1;
  if (static_cast<std::uint64_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(float)) {
    FailWrite("too many values for one write");
    return 0;
  }
  const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
  if (static_cast<std::int64_t>(bytes) <= writeLimit - writeCursor) {
    std::memcpy(writeCursor, values, bytes);
    writeCursor += bytes;
    return 1;
  }
  // More than the block holds: what it holds goes first, then the values
  // themselves, in one write and without a copy.
  if (!FlushWriteBlock()) return 0;
  if (static_cast<std::int64_t>(bytes) < kBlockSize) {
    std::memcpy(writeCursor, values, bytes);
    writeCursor += bytes;
    return WaitClosed() ? 1 : 0;
  }
  if (!output.Write(values, bytes)) {
    FailWrite(output.ErrorText());
    return 0;
  }
  return WaitClosed() ? 1 : 0;
}

bool PointCacheCore::FlushWriteBlock() {
  const auto count = static_cast<std::size_t>(writeCursor - writeBlock.get());
  writeCursor = writeBlock.get();
  if (count == 0 || output.Write(writeBlock.get(), count)) return true;
  FailWrite(output.ErrorText());
  return false;
}

bool PointCacheCore::WaitClosed() {
  if (!waitsClosed || output.Suspend()) return true;
  FailWrite(output.ErrorText());
  return false;
}

void PointCacheCore::FinishWriter() {
  if (pcType == kPts && header) {
    for (int i = 0; i < header->numSamples && IsWritingCache(); ++i) Write(header->numPoints);
  }
  if (!writeError) FlushWriteBlock();
  if (!writeError && !output.Commit()) FailWrite(output.ErrorText());
  output.Abandon();  // after a failure: the temporary file goes
  writeCursor = nullptr;
  writeLimit = nullptr;
}

void PointCacheCore::DiscardWrite() {
  if (!output.IsOpen()) return;
  output.Abandon();
  if (output.LostEarlierContent() && !writeError) {
    writeLostEarlier = true;
    CopyText(errorText, output.ErrorText());
  }
  writeCursor = nullptr;
  writeLimit = nullptr;
}

void PointCacheCore::FailWrite(const char* text) {
  writeError = true;
  writeLostEarlier = output.LostEarlierContent();
  writeCursor = nullptr;
  writeLimit = nullptr;
  CopyText(errorText, text);
}
