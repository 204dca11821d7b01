// pcache's readers and its command line on arbitrary input. The input's
// first line is a command line (the words after "pcache", split at spaces);
// the rest is a file, written to the scratch folder under every name a
// command line may use: a.pc2, a.pts, a.mdd, a.bin, a.glb, a.gltf, rest.obj
// and the OBJ sequence f1.obj to f3.obj; b.pc2 holds the same bytes with
// the last one changed, for diff. The file is also read on its own, as
// bytes, by the recogniser of the files pcache exchanges and the OBJ reader,
// and through PointCacheCore as a.mdd, as the operator and every command
// read it.
//
// The command runs from the scratch folder with only plain relative paths:
// an input with a word that starts with a separator, holds a backslash or
// a ".." is skipped, so that nothing outside the folder is read or written.
// Files it writes may not grow past 64 MiB (a write beyond fails), so that a
// resampling into millions of samples ends soon.
//
// What must hold: nothing crashes or reads outside a buffer; a command ends
// with an exit code of 0, 1 or 2, or with one of pcache's own errors, whose
// message is not empty; no other exception escapes a command (it would reach
// the user as the bare words of the library that threw it); a command never
// writes over a file it reads (the word after its name, the files of an OBJ
// pattern there, --mesh's file); the readers keep to what they promise (faces
// name vertices that exist, the core opens what its recogniser calls a
// cache with its header whole, and nothing else (a PTS file that lost its
// point count only by a count given), and reads every whole sample of it).

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "ObjMesh.h"
#include "ObjSequence.h"
#include "PointCacheCore.h"
#include "SampleSource.h"
#include "ScratchFolder.h"

namespace {

constexpr rlim_t kMaxFileSize = 64u << 20;
constexpr std::size_t kMaxWords = 24;
constexpr const char* kFileNames[] = {"a.pc2",  "a.pts",  "a.mdd",  "a.bin",  "a.glb",
                                      "a.gltf", "f1.obj", "f2.obj", "f3.obj", "rest.obj"};

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz_pcache: %s\n", what.c_str());
  std::abort();
}

const zrtest::Scratch& Scratch() {
  static const zrtest::Scratch scratch("fuzz-pcache");
  return scratch;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A word that names nothing outside the working folder, whatever it is.
bool StaysInside(const std::string& word) {
  return !word.empty() && word[0] != '/' && word.find('\\') == std::string::npos &&
         word.find("..") == std::string::npos && word.find('\0') == std::string::npos;
}

// The readers on the bytes themselves.
void ReadAlone(const std::string& file) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  for (const char* name : {"a.glb", "a.gltf", "a.usd"}) {
    pcache::ExchangeLayoutOf(bytes, std::min<std::size_t>(file.size(), 512), name);
  }

  pcache::ObjMesh mesh;
  if (const auto wrong = pcache::ReadObjMeshText(file, mesh)) {
    if (wrong->empty()) Broken("an OBJ refusal without a reason");
  } else {
    for (const int corner : mesh.corners) {
      if (corner < 0 || corner >= mesh.VertexCount()) Broken("a face names no vertex");
    }
    for (int f = 0; f < mesh.FaceCount(); ++f) {
      if (mesh.faceStarts[f + 1] - mesh.faceStarts[f] < 3) Broken("a face of fewer than 3 corners");
    }
  }
}

// The files of the folder that the command line reads, as far as its words
// tell: the first word after the command (IN, FILE, CACHE or A) and the value
// of --mesh; an OBJ pattern reads the files of frames 1 to 3.
std::vector<std::string> InputsNamed(const std::vector<std::string>& words) {
  std::vector<std::string> named;
  if (words.size() > 1) named.push_back(words[1]);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--mesh" && i + 1 < words.size()) named.push_back(words[i + 1]);
    if (words[i].rfind("--mesh=", 0) == 0) named.push_back(words[i].substr(7));
  }
  std::vector<std::string> files;
  for (const std::string& word : named) {
    pcache::FramePattern pattern;
    if (!pcache::FramePattern::NamesObjSequence(word) || pattern.Parse(word)) {
      files.push_back(word);
      continue;
    }
    for (long long frame = 1; frame <= 3; ++frame) files.push_back(pattern.Name(frame));
  }
  return files;
}

// a.mdd through the core, as the operator plays it: it opens exactly when
// the recogniser calls it a cache whose header is whole, and every whole
// sample reads.
void ReadThroughCore(const std::string& file) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  const pcformat::Recognition told = pcformat::RecogniseBuffer(bytes, file.size(), "a.mdd");
  if (told.kind == pcformat::FileKind::kUnknown && told.Detail()[0] == '\0') {
    Broken("the core's recogniser gave no reason");
  }
  PointCacheCore core;
  // A PTS file that lost its point count opens only by a count given: then
  // by one that may or may not fit it.
  const bool countLost = told.ptsPointsLost && !told.headerCut;
  bool opened = core.OpenCache("a.mdd", pcformat::kLoadMemory) == 1;
  if (opened != (told.IsCache() && !told.headerCut && !countLost)) {
    Broken(std::string("the core and its recogniser disagree: ") + told.text + "; " +
           core.GetOpenReasonText());
  }
  if (countLost) {
    core.SetLostPtsPointCount(1 + static_cast<int>(file.size() % 7));
    opened = core.OpenCache("a.mdd", pcformat::kLoadMemory) == 1;
    if (!opened) Broken(std::string("a count given does not open ") + told.text);
  }
  if (!opened) return;
  int points = 0;
  core.GetNumPoints(points);
  const int whole = core.GetWholeSamples();
  if (whole <= 0 || points <= 0) return;
  std::vector<float> xyz(3 * static_cast<std::size_t>(points));
  for (int s = 0; s < whole; ++s) {
    core.AddressData(s, points);
    core.ReadFloats(xyz.data(), 3 * points);
  }
}

// One command line, as main() runs it.
void RunCommandLine(const std::vector<std::string>& words) {
  if (words.empty()) return;
  const pcache::Command* command = pcache::FindCommand(words[0]);
  if (command == nullptr) return;
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  int exitCode = 0;
  try {
    exitCode = command->run(rest);
  } catch (const pcache::HelpAsked&) {
    return;  // main() prints the command's help
  } catch (const pcache::ToolError& error) {
    if (error.message.empty()) Broken("an error without a message");
    exitCode = error.exitCode;
  } catch (const std::bad_alloc&) {
    return;  // main() says there is not enough memory for the work asked
  } catch (const std::exception& error) {
    Broken(std::string("an exception that is not pcache's own: ") + error.what());
  }
  if (exitCode < 0 || exitCode > 2) Broken("exit code " + std::to_string(exitCode));
}

// The limit on the size of any file written, and the signal that a write
// past it would send ignored, for the length of one command.
class SizeLimit {
 public:
  SizeLimit() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
    rlimit limit = savedLimit_;
    limit.rlim_cur = kMaxFileSize;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  SizeLimit(const SizeLimit&) = delete;
  SizeLimit& operator=(const SizeLimit&) = delete;

 private:
  rlimit savedLimit_{};
  struct sigaction savedAction_ = {};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::abort();
  if (::chdir(Scratch().Dir().c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::vector<std::string> words =
      Words(std::string_view(input).substr(0, lineEnd == std::string::npos ? 0 : lineEnd));
  const std::string file = lineEnd == std::string::npos ? input : input.substr(lineEnd + 1);

  ReadAlone(file);

  if (words.size() > kMaxWords) return 0;
  for (const std::string& word : words) {
    if (!StaysInside(word)) return 0;
  }
  Scratch().Clear();
  for (const char* name : kFileNames) zrtest::WriteFile(name, zrtest::Bytes(file));
  std::string other = file;
  if (!other.empty()) other.back() = static_cast<char>(other.back() ^ 1);
  zrtest::WriteFile("b.pc2", zrtest::Bytes(other));
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const std::string& name : InputsNamed(words)) {
    for (const char* known : kFileNames) {
      if (name == known) inputs.emplace_back(name, file);
    }
    if (name == "b.pc2") inputs.emplace_back(name, other);
  }
  ReadThroughCore(file);
  // What the command prints goes to a file of the folder, emptied each time.
  if (std::freopen("stdout.txt", "w", stdout) == nullptr) std::abort();
  {
    const SizeLimit limit;
    RunCommandLine(words);
  }
  std::fflush(stdout);
  for (const auto& [name, bytes] : inputs) {
    if (zrtest::ReadFile(name).str() != bytes) Broken("the command wrote over its input " + name);
  }
  return 0;
}
