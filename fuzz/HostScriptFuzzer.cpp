// The stand-in host's script runner and its OBJ reader on arbitrary text: an
// input is a host script, and what follows its first line "#obj" (a comment
// to the runner) is the OBJ file that the script's obj and objseq lines can
// read, as a.obj and seq1.obj to seq3.obj. The OBJ file is also read on its
// own. A cache of the 2 x 2 grid lies beside them as c.pc2 and c.pts.
//
// The script runs in a fresh host, from the scratch folder, with only the
// lines that are safe on this machine (the others are left empty, so line
// numbers stay): plug-ins load from the product's own path, given as
// ${ZR_FUZZ_PLUGIN}; every file named is a plain name in the scratch folder;
// grids, sequences and recordings stay small enough for a fuzzer's input.
// What the lines say is otherwise up to the fuzzer: every command, every
// argument, quotes, escapes, comments and ${NAME} in every place.
//
// What must hold: nothing crashes and no exception escapes the runner; a
// script that fails says where, as SCRIPT:LINE: message.

#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ObjFile.h"
#include "PluginLibrary.h"
#include "RecordSampling.h"
#include "ScratchFolder.h"
#include "Script.h"
#include "Tokens.h"
#include "standin/Host.h"

namespace {

using standin_host::ScriptError;
using standin_host::Token;

constexpr const char* kScriptName = "fuzz.host";
constexpr long long kMaxGridPoints = 10000;
constexpr long long kMaxSequenceFrames = 20;
constexpr int kMaxRecordSamples = 200;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "host script: %s\n", what.c_str());
  std::abort();
}

const zrtest::Scratch& Scratch() {
  static const zrtest::Scratch scratch("fuzz-host-script");
  return scratch;
}

// A name that stays in the working folder: no separator, not a folder.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool ParsesAs(const std::string& text, long long& value) {
  try {
    value = standin_host::ParseInt(text, "");
    return true;
  } catch (const ScriptError&) {
    return false;
  }
}

// A record argument as the runner passes it (see the runner's
// ArgumentValue), read as the command reads a number.
double RecordNumber(const std::vector<Token>& words, std::size_t i, double absent) {
  if (i >= words.size()) return absent;
  const Token& t = words[i];
  if (t.quoted) return XSI::CValue(XSI::FromUtf8(t.text));
  if (t.text == "true") return 1.0;
  if (t.text == "false") return 0.0;
  try {
    return standin_host::ParseDouble(t.text, "");
  } catch (const ScriptError&) {
    return XSI::CValue(XSI::FromUtf8(t.text));
  }
}

bool SafeLine(const std::vector<Token>& words) {
  if (words.empty()) return true;
  const std::string& command = words[0].text;
  const auto arg = [&](std::size_t i) -> const std::string& {
    static const std::string none;
    return i < words.size() ? words[i].text : none;
  };
  long long a = 0, b = 0;
  if (command == "load" || command == "unload") {
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i].text != PluginLibrary()) return false;
    }
    return true;
  }
  if (command == "obj") return words.size() < 3 || PlainName(arg(2));
  if (command == "objseq") {
    if (words.size() > 2 && !PlainName(arg(2))) return false;
    return !(ParsesAs(arg(3), a) && ParsesAs(arg(4), b)) || b - a < kMaxSequenceFrames;
  }
  if (command == "grid") {
    return !(ParsesAs(arg(2), a) && ParsesAs(arg(3), b)) || a * b <= kMaxGridPoints;
  }
  if (command == "eval") return words.size() < 4 || PlainName(arg(3));
  if (command == "set") {
    // set OBJECT PARAM VALUE, or set OBJECT.PARAM VALUE
    const bool fileName = (words.size() == 4 && arg(2) == "FileName") ||
                          (words.size() == 3 && arg(1).size() >= 9 &&
                           arg(1).compare(arg(1).size() - 9, 9, ".FileName") == 0);
    return !fileName || PlainName(words.back().text);
  }
  if (command == "run") {
    // Any command may be the recorder, by either of its names.
    if (words.size() > 2 && !PlainName(arg(2))) return false;
    const double start = RecordNumber(words, 4, 0.0);
    const double end = WidenedEndFrame(start, RecordNumber(words, 5, 0.0));
    return CountRecordSamples(start, end, RecordNumber(words, 6, 0.0)) <= kMaxRecordSamples;
  }
  return true;
}

// The script with every unsafe line left empty.
std::string SafeScript(const std::string& script) {
  std::istringstream lines(script);
  std::string safe;
  std::string line;
  while (std::getline(lines, line)) {
    bool keep = true;
    try {
      keep = SafeLine(standin_host::Tokenize(line));
    } catch (const ScriptError&) {
      // The runner stops at this line before it does anything.
    }
    if (keep) safe += line;
    safe += '\n';
  }
  return safe;
}

// The grid's cache: 4 points, 3 samples from frame 1.
void WriteCaches() {
  std::vector<zrtest::Sample> samples;
  for (int k = 0; k < 3; ++k) {
    zrtest::Sample sample;
    for (int j = 0; j < 12; ++j) sample.push_back(k + 0.25 * j);
    samples.push_back(sample);
  }
  zrtest::WriteFile("c.pc2", zrtest::Pc2File(4, 1.0f, 1.0f, samples));
  zrtest::WriteFile("c.pts", zrtest::PtsFile(4, 1, samples));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::abort();
  if (::setenv("ZR_FUZZ_PLUGIN", PluginLibrary(), 1) != 0) std::abort();
  // Every plain name a script uses lands in the scratch folder.
  if (::chdir(Scratch().Dir().c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string marker = "\n#obj\n";
  const std::size_t split = input.find(marker);
  const std::string script = input.substr(0, split);
  const std::string obj = split == std::string::npos ? "" : input.substr(split + marker.size());

  Scratch().Clear();
  zrtest::WriteFile("a.obj", zrtest::Bytes(obj));
  for (const char* frame : {"seq1.obj", "seq2.obj", "seq3.obj"})
    zrtest::WriteFile(frame, zrtest::Bytes(obj));
  WriteCaches();

  // The reader alone.
  try {
    const standin::Mesh mesh = standin_host::ReadObj("a.obj");
    for (const std::vector<int>& face : mesh.faces) {
      for (int index : face) {
        if (index < 0 || index >= mesh.points.GetCount()) Broken("a face names no vertex");
      }
    }
  } catch (const ScriptError& e) {
    if (std::string(e.what()).empty()) Broken("an OBJ error without a message");
  }

  std::istringstream lines(SafeScript(script));
  std::ostringstream out, err;
  int result = 0;
  {
    standin::Host host;
    result = standin_host::RunScript(host, lines, kScriptName, out, err);
  }
  if (result != 0 && err.str().rfind(std::string(kScriptName) + ":", 0) != 0) {
    Broken("a failed script did not say where: " + err.str());
  }
  if (result == 0 && !err.str().empty()) Broken("a script that ran printed an error");
  return 0;
}
