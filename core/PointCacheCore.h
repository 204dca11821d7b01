#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

#include "PointCacheHeader.h"

// Reader and writer of one point cache file (PC2 or PTS layout).
//
// Results: 1 success, 0 nothing to do, -1 a file cannot be opened or created.
// Load options for OpenCache: 0 "stream" (keep the file open), 1 "frame" (the
// caller closes after every evaluation), 2 "memory" (load once, then close).
//
// Reads never leave the file or the loaded data: a value past the end of what
// is there reads as 0. Byte offsets are 64-bit, so caches over 2 GiB work.
class PointCacheCore {
 public:
  static constexpr int kFileNameSize = 500;

  PointCacheCore();
  ~PointCacheCore();
  PointCacheCore(const PointCacheCore&) = delete;
  PointCacheCore& operator=(const PointCacheCore&) = delete;

  // Reading.
  int OpenCache(const char* fileName, int loadOption);
  int AddressData(int sample, int numPoints);
  inline int ReadDouble(double& value);
  inline int ReadFloat(float& value);
  int ReadInt(int& value);

  // Writing.
  int WriteCache(const char* fileName, int numPoints, float startFrame, float sampleRate,
                 int numSamples, int pcType);
  int Write(double value);
  int Write(float value);
  int Write(int value);

  int Close();
  bool IsReadingCache() const;
  bool IsWritingCache() const;

  int GetVersion(int& version) const;
  int GetNumPoints(int& numPoints) const;
  int GetStartTime(double& startFrame) const;
  int GetSampleRate(double& sampleRate) const;
  int GetNumSamples(int& numSamples) const;
  int GetPCType() const;
  void DeleteBuffer();

  // Beyond the classic interface, for tools and tests.
  std::int64_t GetFileSize() const { return fileSize; }
  std::int64_t GetReadPos() const { return readPos; }
  const PointCacheHeader* GetHeader() const { return header.get(); }

 private:
  // Refills the read window when the fast path of ReadFloat runs dry.
  float ReadFloatSlow();

  std::unique_ptr<PointCacheHeader> header;
  std::ifstream inStream;
  std::ofstream outStream;
  std::int64_t fileSize = 0;
  std::unique_ptr<unsigned char[]> buffer;
  std::int64_t bufferSize = 0;
  int pcType = 0;
  std::int64_t readPos = 0;
  char fileName[kFileNameSize] = {};

  // Read window: [cursor, limit) is what ReadFloat may copy from without a
  // call. Under "memory" it spans the loaded buffer; under "stream"/"frame"
  // it is a block of the current sample fetched by one positioned read.
  const unsigned char* cursor = nullptr;
  const unsigned char* limit = nullptr;
};

inline int PointCacheCore::ReadFloat(float& value) {
  if (limit - cursor >= 4) {
    std::memcpy(&value, cursor, 4);
    cursor += 4;
    readPos += 4;
  } else {
    value = ReadFloatSlow();
  }
  return 1;
}

inline int PointCacheCore::ReadDouble(double& value) {
  float f;
  ReadFloat(f);
  value = f;
  return 1;
}
