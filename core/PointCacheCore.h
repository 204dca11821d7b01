#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "CacheFile.h"
#include "FileRecognition.h"
#include "FileReplacement.h"
#include "LoadedFile.h"
#include "PointCacheFormat.h"
#include "PointCacheHeader.h"
#include "ReadScratch.h"
#include "ReaderFile.h"
#include "SampleSpacing.h"

// Why the last OpenCache failed, or, after one that succeeded, what of the
// file its header describes is missing. GetOpenReasonText says it in words.
enum class OpenReason : int {
  kNone = 0,  // opened, and every sample the header counts is in the file
  // OpenCache returned -1:
  kNoFileName,
  kFileNameTooLong,
  kCannotOpen,         // the system's refusal (no such file, no permission, ...)
  kNotRegularFile,     // a directory, a device or a FIFO
  kNotACache,          // an OBJ file, text, or bytes of no layout (see FileRecognition.h)
  kShorterThanHeader,  // too short for the header of its layout
  kPointCountLost,     // a PTS file without its trailer, and no count given
  kReadFailed,
  kOutOfMemory,
  // OpenCache returned 1, but not every sample can be read:
  kImpossibleCounts,  // a negative count, or counts no file could hold
  kBodyCutShort,      // the file ends before the last sample the header counts
};

// Reader and writer of one point cache file: reads PC2, PTS and MDD, writes
// PC2 and PTS.
//
// Results: 1 success, 0 nothing to do, -1 a file cannot be opened or created.
// OpenCache takes a pcformat::LoadOption: "stream" keeps the file open,
// "frame" leaves closing to the caller after every evaluation, "memory"
// loads the file once and closes it.
//
// What a file is comes from its bytes and name (FileRecognition.h): a file of
// no layout fails to open, with a reason that says what it is. Every read
// gives this machine's floats, whatever the layout's byte order (MDD values
// are big-endian, turned as they are read, or once when loaded).
//
// Reads never leave the file or the loaded data: a value past the end of the
// samples reads as 0. Byte offsets are 64-bit, so caches over 2 GiB work.
// Under "memory", readers of the same unchanged file share one loaded copy;
// under "stream", one descriptor (ReaderFile.h).
//
// Reading follows the file on disk: with the same name, a held file or
// loaded buffer is kept only while the name still leads to that file,
// unchanged; otherwise it is opened and parsed anew. The name is looked at
// again once this process wrote a file or a coarse clock ticked (see
// FileLookStamp), so a call costs no system call in between.
//
// Writing goes through FileReplacement: a good file is never replaced with a
// half-written one, and links, devices and FIFOs stay what they are.
class PointCacheCore {
 public:
  // The longest name, terminator included: Linux's own (PATH_MAX), so any
  // path the system opens is taken.
  static constexpr int kFileNameSize = 4096;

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
  // The same for a file of `batch`: Close completes it, and the batch's
  // Commit puts it in place with the others. The file is open only while a
  // block of its values goes out, so that thousands of caches written side
  // by side hold a descriptor for each folder of the batch, not for each
  // file; what waits meanwhile is at most one block (64 KiB) per file.
  int WriteCache(const char* fileName, int numPoints, float startFrame, float sampleRate,
                 int numSamples, int pcType, FileReplacementBatch& batch);
  inline int Write(double value);
  inline int Write(float value);
  inline int Write(int value);
  // Appends `count` float32 values, as `count` calls of Write(float) would:
  // a large run goes to the file in one call, without a copy. Returns 1, or 0
  // when not writing or the write failed.
  int WriteFloats(const float* values, std::int64_t count);

  int Close();
  bool IsReadingCache() const { return inStream.IsOpen(); }
  bool IsWritingCache() const { return output.IsOpen() && !writeError; }

  int GetVersion(int& version) const;
  int GetNumPoints(int& numPoints) const;
  int GetStartTime(double& startFrame) const;
  int GetSampleRate(double& sampleRate) const;
  int GetNumSamples(int& numSamples) const;
  // Of the file last opened for reading, the samples whose every value lies
  // in the file: all of them unless the file was cut short, 0 without one.
  int GetWholeSamples() const;
  int GetPCType() const { return pcType; }
  void DeleteBuffer();

  // MDD files keep times in seconds: they are placed on frames at this rate,
  // frames per second (pcformat::kDefaultFramesPerSecond until set). A new
  // rate applies from the next OpenCache on: an MDD file held is placed
  // again at the new rate then, without being reopened. The header's start
  // frame and step are the placed ones: sample 0 at its time x rate, the step
  // from the times by the rule of SampleSpacing.h.
  void SetFrameRate(double framesPerSecond) { frameRate = framesPerSecond; }
  double GetFrameRate() const { return frameRate; }
  // A PTS file keeps its point count only in its trailer, the end of the
  // file: one cut short, or whose writer never closed it, has lost it and
  // cannot be opened (kPointCountLost) unless the count is given here, from
  // the next OpenCache on (0: none). Files that keep their count ignore it.
  void SetLostPtsPointCount(int points) { lostPtsPoints = points > 0 ? points : 0; }
  // False for an MDD file whose times are not evenly spaced to float32
  // rounding; true for every other file. Such a file plays its samples along
  // the line from its first time to its last.
  bool HasEvenTimes() const { return spacing.even; }
  // How the samples of the file last parsed lie on frames: for an MDD file
  // whose times are not evenly spaced, its first irregular sample and where
  // it lies (SampleSpacing.h); for every other file, evenly spaced.
  const pcformat::SampleSpacing& GetSampleSpacing() const { return spacing; }

  // What a caller needs to explain a failure and to read a file fast; the
  // calls above keep their integer results.

  // Why the last OpenCache failed, or what its file lacks (kNone when
  // nothing): kept until the next OpenCache that parses a file or fails.
  OpenReason GetOpenReason() const { return openReason; }
  // The same in a few words, without the file name (the caller names the
  // file); empty for kNone.
  const char* GetOpenReasonText() const { return openReasonText; }
  // What the last OpenCache that read a file's head recognised of it
  // (FileRecognition.h): its layout, counts and what it is in words; empty
  // (kUnknown, no text) when the head could not be read. A "frame" reopen
  // of the file it holds, unchanged, keeps it.
  const pcformat::Recognition& GetRecognition() const { return recognition; }
  // The rate field of the PTS file last opened, as stored (the sample rate
  // is taken from it); 0 for a PC2 file.
  int GetStoredPtsRate() const { return storedPtsRate; }
  // Reads up to `count` entries of the PTS trailer of the file held (the
  // numSamples values after the last sample, each meant to hold the point
  // count), from entry `first` on. Returns how many were read: fewer when the
  // file holds fewer (cut short inside its trailer), 0 for a PC2 or MDD file,
  // when no file is held, or when the file ends before its trailer.
  int ReadTrailer(std::int64_t first, int* values, int count);
  // Reads up to `count` of the stored times, in seconds, of the MDD file
  // held, from time `first` on, as this machine's floats (bit for bit).
  // Returns how many were read: fewer when the file holds fewer, 0 for
  // another layout or when no file is held.
  int ReadStoredTimes(std::int64_t first, float* seconds, int count);

  // True when, since the last successful WriteCache, a write, the trailer,
  // the flush, the close or the final move failed; the target was then left
  // as it was, unless LostEarlierContent. False after a clean Close.
  bool HasWriteError() const { return writeError; }
  // True when the file was being written in place (one with other names)
  // and a failure or DiscardWrite left it cut: its earlier content is gone,
  // and GetErrorText says how much of the new one it holds.
  bool LostEarlierContent() const { return writeLostEarlier; }
  // What the last failure of WriteCache, a write or Close was, without the
  // file name (the caller names the file); empty when there was none.
  const char* GetErrorText() const { return errorText; }
  // Abandons the file being written: the target is left as it was (one
  // written in place keeps what it got; GetErrorText then says so).
  void DiscardWrite();

  // Places the reader at point `point` (0 to numPoints) of `sample`: where
  // AddressData and then 3 * point reads would leave it.
  int AddressPoint(int sample, int numPoints, int point);
  // Takes the next `count` values, exactly as `count` calls of ReadFloat
  // would, in a few copies: from what the reader holds in memory, else
  // straight from the open file into `values`, reading only their bytes.
  int ReadFloats(float* values, int count);
  // The next `count` values where they lie in the loaded file, taken as
  // ReadFloats would take them; null (and nothing taken) when they are not
  // all in memory.
  const float* ReadInPlace(int count);
  // For values that ReadInPlace cannot give: makes room for `reads` calls of
  // ReadIntoScratch of `count` values in all, in a scratch that the reader
  // keeps from one call to the next (reused while it is large enough,
  // released when the file held changes). Earlier reads into it are given
  // up. False when memory is short.
  bool PrepareScratch(std::size_t count, int reads);
  // The next `count` values, taken as ReadFloats would take them, into the
  // scratch after the reads since PrepareScratch.
  const float* ReadIntoScratch(int count);
  // From the next PrepareScratch on, reads into `shared` instead of a
  // scratch of its own (which goes), or, with null, into one of its own
  // again. Readers that share a scratch must not read at the same time: what
  // one read into it is gone once another prepares it. Values read and
  // positions played are the same either way.
  void ShareScratch(ReadScratch* shared);

  // Read-ahead of play, for a cache read from its file ("stream", "frame"):
  // called after each evaluation, it compares the samples the evaluation
  // read from the file with those of the evaluation before. When they moved
  // by one or two samples, forward or back, the system is asked (on Linux;
  // elsewhere nothing is asked) to bring as many samples again in that
  // direction into its page cache, so that the next evaluation finds them
  // read. A jump, a pause or an evaluation that read nothing from the file
  // asks for nothing, and no sample is asked for twice in a row.
  void ReadAheadOfPlay();
  // The last read-ahead asked for since the file was last parsed (a "frame"
  // reopen of the same unchanged file keeps it): its bytes in the file, and
  // how many were asked for in all.
  struct ReadAhead {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::uint64_t count = 0;
  };
  const ReadAhead& GetLastReadAhead() const { return readAhead; }

  // How many files this reader parsed. It moves whenever the samples it
  // reads may be another file's than before, so that a caller may keep what
  // it learnt of them until it moves.
  std::uint64_t GetParseCount() const { return parses; }

  // The name OpenCache last opened, kept after Close; empty after a failed
  // open.
  const char* GetFileName() const { return fileName; }
  // Size of the file last opened for reading, as measured when it was opened.
  std::int64_t GetFileSize() const { return fileSize; }
  // Where sample 0 begins in that file (MDD: after its counts and times).
  std::int64_t GetHeaderSize() const { return headerSize; }
  // Offset of the next value to read, counted from the first value of sample 0.
  std::int64_t GetReadPos() const { return readPos; }
  // Null until a header was parsed or written.
  const PointCacheHeader* GetHeader() const { return header.get(); }

 private:
  static constexpr std::int64_t kBlockSize = 64 * 1024;
  static constexpr std::uintptr_t kPageSize = 4096;
  // Reads land on this alignment, or this far past a slow placement (see
  // ReadIntoScratch).
  static constexpr std::uintptr_t kCopyStep = 64;
  static constexpr int kErrorTextSize = 1024;

  // Reading.
  int OpenAndParse(const char* name, int loadOption);
  // Places MDD samples on frames at frameRate, from their `count` stored
  // times: the start and step go into `parsed`, the spacing is returned.
  pcformat::SampleSpacing PlaceMddTimes(const unsigned char* times, std::int64_t count,
                                        PointCacheHeader& parsed) const;
  // The same for the file held, after a change of rate. False when its times
  // cannot be read again.
  bool PlaceHeldMddTimesAgain();
  int RefuseOpen(OpenReason reason, const char* text);
  void NoteMissingSamples(const PointCacheHeader& parsed, std::int64_t measured);
  // True while fileName still leads to the file that was opened, unchanged.
  // Looks at the name only when the look stamp moved since the last look.
  bool HeldFileIsCurrent();
  void ReleaseReader();
  void ReleaseScratch();
  // The samples of the `bytes` bytes of samples from `at` on, read from the
  // file by the current evaluation (see ReadAheadOfPlay).
  void NoteFileRead(std::int64_t at, std::int64_t bytes);
  void ForgetPlay();
  void ResetWindow();
  void PlaceCursor();
  std::int64_t SampleOffset(int sample, int numPoints) const;
  void FetchBlock();
  // The values of `bytes` bytes read from the file to `at` become this
  // machine's floats (MDD only).
  inline void TurnRead(void* at, std::int64_t bytes) const;
  // The 4 bytes at readPos, or 0 past the end; readPos moves on either way.
  std::uint32_t ReadSlow();
  // The next 4 bytes of the window (stored values, turned where the layout
  // needs it), into `value`.
  inline void ReadWord(void* value);

  // Writing.
  int BeginWrite(const char* fileName, int numPoints, float startFrame, float sampleRate,
                 int numSamples, int pcType, FileReplacementBatch* batch);
  int WriteSlow(const void* value);
  inline int WriteRaw(const void* value);
  bool FlushWriteBlock();
  // A file of a batch waits closed after each write.
  bool WaitClosed();
  void FinishWriter();
  void FailWrite(const char* text);

  std::unique_ptr<PointCacheHeader> header;
  ReaderFile inStream;     // the reader's file while it is open
  FileReplacement output;  // the writer's file while it is open
  bool writeLostEarlier = false;
  std::int64_t fileSize = 0;
  // "memory": the whole file, on the alignment of floats so that its values
  // can be read where they lie; the samples begin headerSize bytes in.
  LoadedFileHold buffer;
  int pcType = 0;
  std::int64_t readPos = 0;
  char fileName[kFileNameSize] = {};

  // Where the samples of the file being read lie: from headerSize in the
  // file, dataSize bytes long (the body as the header describes it, cut
  // at the end of the file).
  std::int64_t headerSize = 0;
  std::int64_t dataSize = 0;
  int storedPtsRate = 0;
  std::uint64_t parses = 0;
  double frameRate = pcformat::kDefaultFramesPerSecond;
  int lostPtsPoints = 0;
  // For an MDD file: the rate its times were placed at, and whether values
  // read from the open file are turned from big-endian (a loaded copy is
  // turned once, as it is loaded).
  double placedAtRate = pcformat::kDefaultFramesPerSecond;
  bool turnReads = false;
  pcformat::SampleSpacing spacing;
  OpenReason openReason = OpenReason::kNone;
  pcformat::Recognition recognition;
  char openReasonText[kErrorTextSize] = {};
  // The file held (open or loaded) as it was when it was opened; with
  // headerFromFile, also the file that `header` was parsed from.
  FileIdentity heldIdentity;
  bool headerFromFile = false;
  FileLookStamp lastLook;

  // Read window: windowLength bytes of the samples, from offset
  // windowOffset, held in memory at windowData (the loaded buffer, or a
  // block of the open file). [cursor, limit) is the part of it that reads
  // may copy from without a call.
  std::unique_ptr<unsigned char[]> blockStorage;
  unsigned char* block = nullptr;  // kBlockSize bytes in blockStorage
  // Scratch: the reader's own or a shared one, scratchUsed bytes of it
  // taken since PrepareScratch.
  ReadScratch ownScratch;
  ReadScratch* scratch = &ownScratch;
  std::size_t scratchUsed = 0;
  bool scratchPrepared = false;

  // Read-ahead: the first and last sample the current evaluation read from
  // the file, and the previous one's (-1: none); the samples last asked for.
  std::int64_t playFirst = -1;
  std::int64_t playLast = -1;
  std::int64_t playedFirst = -1;
  std::int64_t playedLast = -1;
  std::int64_t aheadFirst = -1;
  std::int64_t aheadLast = -1;
  ReadAhead readAhead;
  const unsigned char* windowData = nullptr;
  std::int64_t windowOffset = 0;
  std::int64_t windowLength = 0;
  const unsigned char* cursor = nullptr;
  const unsigned char* limit = nullptr;

  // Writer: values collect in writeBlock and leave it in one write call.
  // writeCursor == writeLimit (both null) whenever writing is not possible,
  // so Write's fast path needs no other test.
  std::unique_ptr<unsigned char[]> writeBlock;
  unsigned char* writeCursor = nullptr;
  unsigned char* writeLimit = nullptr;
  bool writeError = false;
  bool waitsClosed = false;  // a file of a batch
  char errorText[kErrorTextSize] = {};
};

inline void PointCacheCore::TurnRead(void* at, std::int64_t bytes) const {
  if (turnReads && bytes >= 4) {
    pcformat::MddValuesToNative(static_cast<unsigned char*>(at),
                                static_cast<std::size_t>(bytes / 4));
  }
}

inline void PointCacheCore::ReadWord(void* value) {
  if (limit - cursor >= 4) {
    std::memcpy(value, cursor, 4);
    cursor += 4;
    readPos += 4;
  } else {
    const std::uint32_t bits = ReadSlow();
    std::memcpy(value, &bits, 4);
  }
}

inline int PointCacheCore::ReadFloat(float& value) {
  ReadWord(&value);
  return 1;
}

inline int PointCacheCore::ReadDouble(double& value) {
  float f;
  ReadFloat(f);
  value = f;
  return 1;
}

inline int PointCacheCore::WriteRaw(const void* value) {
  if (writeLimit - writeCursor >= 4) {
    std::memcpy(writeCursor, value, 4);
    writeCursor += 4;
    return 1;
  }
  return WriteSlow(value);
}

inline int PointCacheCore::Write(double value) {
  const float f = static_cast<float>(value);
  return WriteRaw(&f);
}

inline int PointCacheCore::Write(float value) {
  return WriteRaw(&value);
}

inline int PointCacheCore::Write(int value) {
  return WriteRaw(&value);
}
