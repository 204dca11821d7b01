#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "FileNameLimit.h"
#include "PointCacheCore.h"

// Reading: OpenCache tells what the file is and parses its header and,
// under "memory", loads the file; AddressData places the read window at a
// sample; the reads copy from it.

using namespace pcformat;

namespace {

// The first read of an open covers the header and, for a small PTS file,
// its trailer, in one call; it also holds the start of sample 0.
constexpr std::int64_t kProbeSize = 4096;

// Where an address that no file can hold puts the reader: past every end,
// yet far from overflowing as reads advance it.
constexpr std::int64_t kPastEnd = std::numeric_limits<std::int64_t>::max() / 4;

// Play that moves by more samples than this between evaluations is taken
// for a jump: nothing is read ahead of it.
constexpr std::int64_t kMostSamplesAhead = 2;

std::int64_t Min(std::int64_t a, std::int64_t b) {
  return a < b ? a : b;
}

// Bytes of samples the header describes, cut to the bytes the file holds
// after its header; no product here can overflow.
std::int64_t ReadableBodySize(const PointCacheHeader& h, std::int64_t bytesAfterHeader) {
  if (h.numPoints <= 0 || h.numSamples <= 0 || bytesAfterHeader <= 0) return 0;
  const std::int64_t sampleSize = kPositionSize * h.numPoints;
  if (h.numSamples > bytesAfterHeader / sampleSize) return bytesAfterHeader;
  return sampleSize * h.numSamples;
}

// Rates compare by value, and a rate that is no number matches itself, so
// that it is placed once, not at every call.
bool SameRate(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// A layout that keeps each sample's time, which a reader places on frames at
// its frame rate.
bool KeepsTimes(int layout) {
  const LayoutCodec* codec = FindCodec(layout);
  return codec != nullptr && codec->KeepsTimes();
}

// A layout whose values are turned on the way: big-endian.
bool TurnsValues(int layout) {
  const LayoutCodec* codec = FindCodec(layout);
  return codec != nullptr && codec->order == ByteOrder::kBigEndian;
}

}  // namespace

int PointCacheCore::OpenCache(const char* name, int loadOption) {
  if (name == nullptr || name[0] == '\0') {
    fileName[0] = '\0';
    return RefuseOpen(OpenReason::kNoFileName, "no file name");
  }
  if (std::strcmp(name, fileName) != 0) {
    ReleaseReader();
    ReleaseScratch();
    fileName[0] = '\0';
  } else if ((buffer || inStream.IsOpen()) && !HeldFileIsCurrent()) {
    // Re-recorded, replaced or rewritten since it was opened: what is held
    // no longer describes the file of that name.
    ReleaseReader();
    ReleaseScratch();
  }
  const bool inMemory = loadOption == kLoadMemory;
  if ((buffer || inStream.IsOpen()) && KeepsTimes(pcType) && headerFromFile &&
      !SameRate(placedAtRate, frameRate) && !PlaceHeldMddTimesAgain()) {
    ReleaseReader();
  }
  if (buffer) {
    if (inMemory) return 1;
    buffer.Release();
    ResetWindow();
  }
  if (inStream.IsOpen()) {
    if (!inMemory) return 1;
    inStream.Close();
    ResetWindow();
  }
  return OpenAndParse(name, loadOption);
}

// Nothing is held: open and parse. Until the end, nothing of the previous
// file's description is replaced, so a failure leaves it intact.
int PointCacheCore::OpenAndParse(const char* name, int loadOption) {
  const bool inMemory = loadOption == kLoadMemory;
  auto fail = [this](OpenReason reason, const char* text) {
    inStream.Close();
    ResetWindow();
    fileName[0] = '\0';
    return RefuseOpen(reason, text);
  };
  auto failWithError = [&](OpenReason reason, const char* what, int error) {
    char text[kErrorTextSize];
    std::snprintf(text, sizeof text, "%s: %s", what, CacheFile::ErrorText(error));
    return fail(reason, text);
  };
  char tooLong[kErrorTextSize];
  if (FileNameTooLong(name, kFileNameSize, tooLong, sizeof tooLong))
    return fail(OpenReason::kFileNameTooLong, tooLong);
  const FileLookStamp openedAt = CacheFile::LookStamp();
  CacheFile::Kind kind = CacheFile::Kind::kRegular;
  FileIdentity opened;
  if (inStream.OpenForReading(name)) {
    // Only a regular file has a size to trust; a FIFO or a device could
    // block or never end.
    if (!inStream.Inspect(kind, opened)) {
      return failWithError(OpenReason::kCannotOpen, "cannot open", inStream.LastError());
    }
  } else {
    const int error = inStream.LastError();
    // With no descriptor free, a file that other readers stream is still
    // theirs to share.
    const bool noneFree = error == EMFILE || error == ENFILE;
    if (!noneFree || loadOption != kLoadStream || !inStream.ShareOpen(name, opened)) {
      return failWithError(OpenReason::kCannotOpen, "cannot open", error);
    }
  }
  if (kind != CacheFile::Kind::kRegular) {
    const bool directory = kind == CacheFile::Kind::kDirectory;
    return fail(OpenReason::kNotRegularFile, directory ? "is a directory" : "not a regular file");
  }
  const std::int64_t size = opened.size;

  // "frame" reopens the file at every evaluation: when the name leads to the
  // very file last parsed, unchanged (see FileIdentity), its header is the
  // one read then, and its samples are read from the file as ever.
  if (!inMemory && headerFromFile && block != nullptr && std::strcmp(name, fileName) == 0 &&
      opened == heldIdentity && (!KeepsTimes(pcType) || SameRate(placedAtRate, frameRate))) {
    if (loadOption == kLoadStream) inStream.Share(name, opened);
    lastLook = openedAt;
    readPos = 0;
    turnReads = TurnsValues(pcType);
    ResetWindow();
    return 1;
  }

  // The head of the file tells what it is; under "stream" and "frame" it
  // is the first block of the samples too.
  if (!inMemory && block == nullptr) {
    // On a whole step, as ReadIntoScratch places its reads.
    blockStorage.reset(new (std::nothrow) unsigned char[kBlockSize + kCopyStep]);
    if (!blockStorage) return fail(OpenReason::kOutOfMemory, "not enough memory to read the file");
    const auto address = reinterpret_cast<std::uintptr_t>(blockStorage.get());
    block = blockStorage.get() + (kCopyStep - address % kCopyStep) % kCopyStep;
  }
  recognition = Recognition();
  unsigned char probe[kProbeSize];
  unsigned char* const first = inMemory ? probe : block;
  std::int64_t got = inStream.ReadAt(0, first, Min(size, kProbeSize));
  if (got < 0) return failWithError(OpenReason::kReadFailed, "cannot read", inStream.LastError());
  unsigned char last[4] = {};
  const bool lastRead =
      size > got && size >= kValueSize && NeedsLastBytes(first, static_cast<std::size_t>(got));
  if (lastRead && inStream.ReadAt(size - kValueSize, last, kValueSize) != kValueSize) {
    return failWithError(OpenReason::kReadFailed, "cannot read", inStream.LastError());
  }
  FileBytes bytes;
  bytes.first = first;
  bytes.firstSize = static_cast<std::size_t>(Min(got, kRecognitionHeadSize));
  bytes.size = size;
  // A file the probe holds whole, but longer than the head that recognition
  // looks at, ends within the probe.
  const bool probeHoldsEnd = got == size && size >= kValueSize;
  bytes.last = lastRead ? last : probeHoldsEnd ? first + size - kValueSize : nullptr;
  bytes.name = name;
  bytes.lostPtsPoints = lostPtsPoints;
  recognition = Recognise(bytes);
  const Recognition& recognised = recognition;
  if (!recognised.IsCache()) return fail(OpenReason::kNotACache, recognised.text);
  if (recognised.ptsPointsLost && recognised.numPoints <= 0) {
    return fail(OpenReason::kPointCountLost, recognised.text);
  }
  const int type = recognised.layout;
  const LayoutCodec* const codec = FindCodec(type);
  if (codec == nullptr) return fail(OpenReason::kNotACache, UnknownLayoutText(type).text);
  // MDD's header holds its times: it grows with the sample count.
  const std::int64_t headBytes = recognised.headerSize;
  auto tooShort = [&](std::int64_t bytesHeld) {
    char text[kErrorTextSize];
    if (codec->KeepsTimes() && headBytes > kMddCountsSize) {
      std::snprintf(text, sizeof text,
                    "too short for a header: %lld bytes, an MDD header of %d times takes %lld",
                    static_cast<long long>(bytesHeld), recognised.numSamples,
                    static_cast<long long>(headBytes));
    } else {
      std::snprintf(text, sizeof text,
                    "too short for a header: %lld bytes, %s %s header takes %lld",
                    static_cast<long long>(bytesHeld), codec->article, codec->name,
                    static_cast<long long>(headBytes));
    }
    return fail(OpenReason::kShorterThanHeader, text);
  };
  if (recognised.headerCut || size < headBytes) return tooShort(got < size ? got : size);

  // "memory" takes the loaded copy of this very file when another reader
  // holds one; MDD values in it are turned once, as it is loaded.
  LoadedFileHold whole;
  const unsigned char* head = first;
  if (inMemory) {
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::ptrdiff_t>::max()) {
      return fail(OpenReason::kOutOfMemory, "too large to load into memory");
    }
    switch (whole.Take(inStream, name, opened, TurnsValues(type) ? headBytes : -1)) {
      case LoadedFileHold::Outcome::kLoaded:
        break;
      case LoadedFileHold::Outcome::kOutOfMemory:
        return fail(OpenReason::kOutOfMemory, "not enough memory to load the file");
      case LoadedFileHold::Outcome::kReadFailed:
        return failWithError(OpenReason::kReadFailed, "cannot read", inStream.LastError());
    }
    got = whole.Size();
    head = whole.Bytes();
    // The file is what was read, should it have shrunk since.
    if (got < headBytes) return tooShort(got);
  }
  const std::int64_t measured = inMemory ? got : size;

  // The last value of the file (PTS keeps its point count there) is often
  // within the first read.
  const unsigned char* lastValue = last;
  if (inMemory || measured <= got) lastValue = head + measured - kValueSize;
  PointCacheHeader parsed = codec->decodeHeader(head, lastValue);
  if (recognised.ptsPointsLost) parsed.numPoints = recognised.numPoints;
  pcformat::SampleSpacing placed;
  if (codec->KeepsTimes()) {
    const std::int64_t timesSize = headBytes - kMddCountsSize;
    if (headBytes <= got) {
      placed = PlaceMddTimes(head + kMddCountsSize, parsed.numSamples, parsed);
    } else {
      // Times beyond the first read: as many as the file holds, so no more
      // memory than its size.
      std::unique_ptr<unsigned char[]> times(new (std::nothrow) unsigned char[timesSize]);
      if (!times) return fail(OpenReason::kOutOfMemory, "not enough memory to read the file");
      if (inStream.ReadAt(kMddCountsSize, times.get(), timesSize) != timesSize) {
        if (inStream.LastError() != 0) {
          return failWithError(OpenReason::kReadFailed, "cannot read", inStream.LastError());
        }
        return tooShort(kMddCountsSize);
      }
      placed = PlaceMddTimes(times.get(), parsed.numSamples, parsed);
    }
  }
  // "frame" parses at every evaluation: the record is filled anew, not
  // allocated anew.
  if (!header) {
    header.reset(new (std::nothrow) PointCacheHeader(parsed));
    if (!header) return fail(OpenReason::kOutOfMemory, "not enough memory to read the file");
  } else {
    *header = parsed;
  }
  spacing = placed;
  placedAtRate = frameRate;
  heldIdentity = opened;
  headerFromFile = true;
  lastLook = openedAt;
  pcType = type;
  storedPtsRate = type == kPts ? PtsRateField(head) : 0;
  fileSize = measured;
  headerSize = headBytes;
  dataSize = ReadableBodySize(parsed, measured - headBytes);
  std::memcpy(fileName, name, std::strlen(name) + 1);
  readPos = 0;
  ForgetPlay();
  if (inMemory) {
    turnReads = false;  // the copy was turned as it was loaded
    buffer.Swap(whole);
    inStream.Close();
    windowData = buffer.Bytes() + headBytes;
    windowLength = dataSize;
  } else {
    turnReads = TurnsValues(type);
    if (loadOption == kLoadStream) inStream.Share(name, opened);
    windowData = block + headBytes;
    windowLength = got > headBytes ? Min(got - headBytes, dataSize) : 0;
    TurnRead(block + headBytes, windowLength);
  }
  windowOffset = 0;
  cursor = windowData;
  limit = windowData + windowLength;
  NoteMissingSamples(parsed, measured);
  ++parses;
  return 1;
}

SampleSpacing PointCacheCore::PlaceMddTimes(const unsigned char* times, std::int64_t count,
                                            PointCacheHeader& parsed) const {
  const SampleSpacing placed = MddSpacing(times, count, frameRate);
  parsed.startFrame = static_cast<float>(placed.start);
  parsed.sampleRate = static_cast<float>(placed.step);
  return placed;
}

bool PointCacheCore::PlaceHeldMddTimesAgain() {
  if (!header) return false;
  const std::int64_t count = header->numSamples;
  const std::int64_t timesSize = headerSize - kMddCountsSize;
  if (count < 0 || timesSize != count * kValueSize) return false;
  if (buffer) {
    // The loaded copy keeps the counts and times as stored.
    spacing = PlaceMddTimes(buffer.Bytes() + kMddCountsSize, count, *header);
  } else {
    std::unique_ptr<unsigned char[]> times(new (std::nothrow) unsigned char[timesSize + 1]);
    if (!times || inStream.ReadAt(kMddCountsSize, times.get(), timesSize) != timesSize) {
      return false;
    }
    spacing = PlaceMddTimes(times.get(), count, *header);
  }
  placedAtRate = frameRate;
  return true;
}

int PointCacheCore::RefuseOpen(OpenReason reason, const char* text) {
  openReason = reason;
  std::snprintf(openReasonText, sizeof openReasonText, "%s", text);
  return -1;
}

// An open that succeeded still says when samples the header counts are not
// all in the file: playback then holds the last whole one.
void PointCacheCore::NoteMissingSamples(const PointCacheHeader& parsed, std::int64_t measured) {
  openReason = OpenReason::kNone;
  openReasonText[0] = '\0';
  std::int64_t expected = 0;
  if (!ExpectedFileSize(pcType, parsed.numPoints, parsed.numSamples, expected)) {
    openReason = OpenReason::kImpossibleCounts;
    std::snprintf(openReasonText, sizeof openReasonText,
                  "counts that no file holds: %d samples of %d points", parsed.numSamples,
                  parsed.numPoints);
  } else if (measured < expected) {
    openReason = OpenReason::kBodyCutShort;
    std::snprintf(openReasonText, sizeof openReasonText,
                  "cut short: %lld bytes where the header implies %lld, %d of %d samples whole",
                  static_cast<long long>(measured), static_cast<long long>(expected),
                  GetWholeSamples(), parsed.numSamples);
  }
}

bool PointCacheCore::HeldFileIsCurrent() {
  const FileLookStamp stamp = CacheFile::LookStamp();
  if (stamp == lastLook) return true;
  lastLook = stamp;
  FileIdentity now;
  return CacheFile::IdentifyPath(fileName, now) && now == heldIdentity;
}

std::int64_t PointCacheCore::SampleOffset(int sample, int numPoints) const {
  if (sample < 0 || numPoints < 0) return kPastEnd;
  const std::int64_t positions = static_cast<std::int64_t>(sample) * numPoints;
  return positions <= kPastEnd / kPositionSize ? positions * kPositionSize : kPastEnd;
}

int PointCacheCore::AddressData(int sample, int numPoints) {
  readPos = SampleOffset(sample, numPoints);
  PlaceCursor();
  return 1;
}

// Unlike AddressData, fetches nothing yet: the read that follows decides
// whether the block or the caller's memory receives the file's bytes.
int PointCacheCore::AddressPoint(int sample, int numPoints, int point) {
  readPos = SampleOffset(sample, numPoints);
  if (point > 0) readPos += static_cast<std::int64_t>(point) * kPositionSize;
  if (readPos >= windowOffset && readPos - windowOffset < windowLength) {
    cursor = windowData + (readPos - windowOffset);
    limit = windowData + windowLength;
  } else {
    cursor = nullptr;
    limit = nullptr;
  }
  return 1;
}

const float* PointCacheCore::ReadInPlace(int count) {
  const std::int64_t bytes = std::int64_t{count} * kValueSize;
  if (!buffer || count < 0 || limit - cursor < bytes) return nullptr;
  // Both header sizes and every value offset are multiples of 4, so the
  // values lie on the floats of the buffer.
  const float* values = reinterpret_cast<const float*>(cursor);
  cursor += bytes;
  readPos += bytes;
  return values;
}

int PointCacheCore::ReadFloats(float* values, int count) {
  if (count <= 0) return 1;
  const std::int64_t ready = Min((limit - cursor) / kValueSize, count);
  if (ready > 0) {
    std::memcpy(values, cursor, static_cast<std::size_t>(ready * kValueSize));
    cursor += ready * kValueSize;
    readPos += ready * kValueSize;
    values += ready;
    count -= static_cast<int>(ready);
  }
  // What the window lacks comes straight from the file, no more than the
  // values take: the block keeps what it holds for later reads.
  if (count > 0 && inStream.IsOpen() && readPos < dataSize) {
    const std::int64_t wanted = Min(std::int64_t{count} * kValueSize, dataSize - readPos);
    const std::int64_t got = inStream.ReadAt(headerSize + readPos, values, wanted);
    NoteFileRead(readPos, got);
    const int taken = got > 0 ? static_cast<int>(got / kValueSize) : 0;
    TurnRead(values, std::int64_t{taken} * kValueSize);
    cursor = nullptr;
    limit = nullptr;
    readPos += std::int64_t{taken} * kValueSize;
    values += taken;
    count -= taken;
  }
  // Past the end of the samples, or of a file that shrank since it was
  // opened, values read as 0.
  if (count > 0) {
    std::memset(values, 0, static_cast<std::size_t>(count) * kValueSize);
    readPos += std::int64_t{count} * kValueSize;
    cursor = nullptr;
    limit = nullptr;
  }
  return 1;
}

bool PointCacheCore::PrepareScratch(std::size_t count, int reads) {
  static_assert(ReadScratch::kAlignment % kCopyStep == 0, "reads land on whole steps");
  scratchPrepared = false;
  const std::size_t slots = reads > 0 ? static_cast<std::size_t>(reads) : 1;
  if (count > (std::numeric_limits<std::size_t>::max() / 2 - slots * kCopyStep) / kValueSize) {
    return false;
  }
  // On a cache line. Where in its page the scratch starts was measured not
  // to matter (the same times from 0 to 4 032 bytes past a page boundary, in
  // turns within one process); where each copy lands beside its source's
  // place in its page does, and ReadIntoScratch sees to that.
  if (!scratch->Reserve(count * kValueSize + slots * kCopyStep)) return false;
  scratchUsed = 0;
  scratchPrepared = true;
  return true;
}

void PointCacheCore::ShareScratch(ReadScratch* shared) {
  ReadScratch* const next = shared != nullptr ? shared : &ownScratch;
  if (next == scratch) return;
  scratch = next;
  ownScratch.Release();
  scratchUsed = 0;
  scratchPrepared = false;
}

const float* PointCacheCore::ReadIntoScratch(int count) {
  if (!scratchPrepared) return nullptr;
  unsigned char* const scratchStart = scratch->Start();
  const std::size_t scratchSize = scratch->Size();
  unsigned char* at = scratchStart + scratchUsed;
  // Some processors copy from the page cache at a fraction of their speed
  // when the destination lies up to 32 bytes past the source's place in its
  // page; the values go a step further along then. Offsets and the scratch
  // are on whole values, so the step keeps them on floats.
  const auto source = static_cast<std::uintptr_t>(headerSize + readPos);
  const std::uintptr_t distance = (reinterpret_cast<std::uintptr_t>(at) - source) % kPageSize;
  if (distance > 0 && distance < kCopyStep) at += kCopyStep - distance;
  const std::size_t bytes = static_cast<std::size_t>(count > 0 ? count : 0) * kValueSize;
  if (at + bytes > scratchStart + scratchSize) return nullptr;  // more than was prepared
  float* values = reinterpret_cast<float*>(at);
  ReadFloats(values, count);
  scratchUsed = static_cast<std::size_t>(at + bytes - scratchStart);
  return values;
}

int PointCacheCore::ReadInt(int& value) {
  ReadWord(&value);
  return 1;
}

int PointCacheCore::ReadTrailer(std::int64_t first, int* values, int count) {
  if (!header || pcType != kPts || first < 0 || count <= 0) return 0;
  const std::int64_t entries = header->numSamples;
  if (entries <= 0 || first >= entries) return 0;
  // The trailer follows the last sample: a file cut short holds what of it
  // reaches the end of the file, one cut inside its samples none of it.
  std::int64_t body = 0;
  if (header->numPoints < 0 || !PositionBytes(std::int64_t{header->numPoints} * entries, body)) {
    return 0;
  }
  const std::int64_t trailerAt = headerSize + body;
  if (trailerAt > fileSize) return 0;
  const std::int64_t held = Min(entries, (fileSize - trailerAt) / kValueSize);
  const std::int64_t wanted = Min(count, held - first);
  if (wanted <= 0) return 0;
  const std::int64_t at = trailerAt + first * kValueSize;
  const std::int64_t bytes = wanted * kValueSize;
  if (buffer) {
    std::memcpy(values, buffer.Bytes() + at, static_cast<std::size_t>(bytes));
    return static_cast<int>(wanted);
  }
  if (!inStream.IsOpen()) return 0;
  const std::int64_t got = inStream.ReadAt(at, values, bytes);
  return got > 0 ? static_cast<int>(got / kValueSize) : 0;
}

int PointCacheCore::ReadStoredTimes(std::int64_t first, float* seconds, int count) {
  if (!header || !KeepsTimes(pcType) || first < 0 || count <= 0) return 0;
  const std::int64_t stored = (headerSize - kMddCountsSize) / kValueSize;
  if (first >= stored) return 0;
  const std::int64_t wanted = Min(count, stored - first);
  const std::int64_t at = kMddCountsSize + first * kValueSize;
  const std::int64_t bytes = wanted * kValueSize;
  std::int64_t got = 0;
  if (buffer) {
    // The loaded copy keeps the counts and times as stored.
    std::memcpy(seconds, buffer.Bytes() + at, static_cast<std::size_t>(bytes));
    got = bytes;
  } else if (inStream.IsOpen()) {
    got = inStream.ReadAt(at, seconds, bytes);
  }
  if (got <= 0) return 0;
  const std::int64_t read = got / kValueSize;
  MddValuesToNative(reinterpret_cast<unsigned char*>(seconds), static_cast<std::size_t>(read));
  return static_cast<int>(read);
}

void PointCacheCore::DeleteBuffer() {
  if (!buffer) return;
  buffer.Release();
  ResetWindow();
}

void PointCacheCore::ReleaseReader() {
  buffer.Release();
  inStream.Close();
  ResetWindow();
}

// A shared scratch stays with the others that share it.
void PointCacheCore::ReleaseScratch() {
  ownScratch.Release();
  scratchUsed = 0;
  scratchPrepared = false;
}

void PointCacheCore::NoteFileRead(std::int64_t at, std::int64_t bytes) {
  if (!header || header->numPoints <= 0 || at < 0 || bytes <= 0) return;
  const std::int64_t sampleBytes = kPositionSize * header->numPoints;
  const std::int64_t first = at / sampleBytes;
  const std::int64_t last = (at + bytes - 1) / sampleBytes;
  if (playFirst < 0 || first < playFirst) playFirst = first;
  if (last > playLast) playLast = last;
}

void PointCacheCore::ForgetPlay() {
  playFirst = playLast = playedFirst = playedLast = aheadFirst = aheadLast = -1;
  readAhead = ReadAhead();
}

void PointCacheCore::ReadAheadOfPlay() {
  const std::int64_t first = playFirst;
  const std::int64_t last = playLast;
  const std::int64_t earlierFirst = playedFirst;
  const std::int64_t earlierLast = playedLast;
  playedFirst = first;
  playedLast = last;
  playFirst = playLast = -1;
  if (!inStream.IsOpen() || !header || header->numPoints <= 0 || first < 0 || earlierFirst < 0) {
    return;
  }
  const std::int64_t sampleBytes = kPositionSize * header->numPoints;
  // Every sample of which the file holds a byte.
  const std::int64_t samples = (dataSize + sampleBytes - 1) / sampleBytes;
  const std::int64_t forward = last - earlierLast;
  const std::int64_t back = earlierFirst - first;
  std::int64_t from = 0;
  std::int64_t to = -1;
  if (forward >= 1 && forward <= kMostSamplesAhead && first >= earlierFirst) {
    from = last + 1;
    to = last + forward;
    if (aheadFirst <= from && from <= aheadLast) from = aheadLast + 1;
  } else if (back >= 1 && back <= kMostSamplesAhead && last <= earlierLast) {
    from = first - back;
    to = first - 1;
    if (aheadFirst <= to && to <= aheadLast) to = aheadFirst - 1;
  }
  if (from < 0) from = 0;
  if (to >= samples) to = samples - 1;
  if (from > to) return;
  aheadFirst = from;
  aheadLast = to;
  const std::int64_t begin = from * sampleBytes;
  const std::int64_t end = Min((to + 1) * sampleBytes, dataSize);
  readAhead.offset = headerSize + begin;
  readAhead.length = end - begin;
  ++readAhead.count;
  inStream.WillNeed(readAhead.offset, readAhead.length);
}

void PointCacheCore::ResetWindow() {
  windowData = nullptr;
  windowOffset = 0;
  windowLength = 0;
  cursor = nullptr;
  limit = nullptr;
}

// Serves readPos from the window when it lies there, else fetches a block.
void PointCacheCore::PlaceCursor() {
  if (readPos >= windowOffset && readPos - windowOffset < windowLength) {
    cursor = windowData + (readPos - windowOffset);
    limit = windowData + windowLength;
    return;
  }
  cursor = nullptr;
  limit = nullptr;
  FetchBlock();
}

// One positioned read of the samples from readPos on, as much as the block
// holds; past the end of the samples there is nothing to fetch.
void PointCacheCore::FetchBlock() {
  if (!inStream.IsOpen() || readPos < 0 || readPos > dataSize - kValueSize) return;
  windowLength = 0;
  cursor = nullptr;
  limit = nullptr;
  const std::int64_t got =
      inStream.ReadAt(headerSize + readPos, block, Min(kBlockSize, dataSize - readPos));
  NoteFileRead(readPos, got);
  if (got < kValueSize) return;
  TurnRead(block, got);
  windowData = block;
  windowOffset = readPos;
  windowLength = got;
  cursor = windowData;
  limit = windowData + got;
}

// The window ran dry: refill it from the file, or deliver 0 past the end.
std::uint32_t PointCacheCore::ReadSlow() {
  FetchBlock();
  std::uint32_t bits = 0;
  if (limit - cursor >= 4) {
    std::memcpy(&bits, cursor, 4);
    cursor += 4;
  } else {
    cursor = nullptr;
    limit = nullptr;
  }
  readPos += 4;
  return bits;
}
