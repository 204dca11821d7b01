// Names as users type them on Windows, whatever the code page: Japanese,
// Cyrillic, accented Latin, an emoji, spaces and quotes, and a path past the
// system's 260 characters. Each is recorded by both record commands, played
// in every load mode, applied from its folder (all through standin-host.exe
// and a script at that name) and read and written by every pcache.exe
// command; what comes out must be what an ASCII name gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CacheFile.h"
#include "FileReplacement.h"
#include "PointCacheCore.h"
#include "ProgramRun.h"
#include "ScratchFolder.h"
#include "UnicodeNames.h"

namespace fs = std::filesystem;

namespace {

struct Name {
  const char* what;
  std::string folder;  // below the scratch folder, UTF-8
  std::string file;    // the cache's name in it, without its extension
};

// A folder path of about 600 bytes in 6 parts, each well inside the 255
// units a part may have, with a character outside ASCII in each.
std::string LongFolder() {
  std::string folder;
  for (int part = 0; part < 6; ++part) {
    if (part > 0) folder += "/";
    folder += "long part " + std::to_string(part) + " \xC3\xA9" + std::string(84, 'x');
  }
  return folder;
}

// The table every path test plays (tests/support/UnicodeNames.h), as far as
// Windows takes its names, the long path apart: it has a test of its own.
std::vector<Name> Names(const std::string& root, bool longPath) {
  std::vector<Name> names;
  for (const zrtest::UnicodeName& name : zrtest::UnicodeNames(root)) {
    const bool isLong = std::string(name.label) == "path_of_600_bytes";
    if (name.windowsTakesIt && isLong == longPath) {
      names.push_back({name.label, name.folder, name.stem});
    }
  }
  return names;
}

// `text` with every `name` in it as NAME.
std::string WithoutName(std::string text, const std::string& name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
    text.replace(at, name.size(), "NAME");
  }
  return text;
}

std::string Read(const std::string& path) {
  return zrtest::ReadFile(path).str();
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::u8path(path), error) && fs::file_size(fs::u8path(path), error) > 0;
}

// Records a wave with both commands into `dir`, plays the first recording
// in stream, frame and memory, and applies the second from its folder:
// each played frame is written beside the cache.
std::string HostScript(const std::string& dir, const std::string& file) {
  using zrtest::Quoted;
  const std::string cache = dir + "/" + file + ".pc2";
  std::string script = "load " + Quoted(ZR_PLUGIN_LIBRARY) + "\n" +
                       "grid src 4 4 2\n"
                       "deform src wave 0.5 2 0.25\n"
                       "run ZR_PC_Record " +
                       Quoted(cache) + " src 1 4 1 1 false\nexpect return true\n" +
                       "select src\nrun ZR_PC_RecordMany " + Quoted(dir + "/many") +
                       " \"\" 1 4 1 1 false\nexpect return true\n" +
                       "grid flat 4 4 2\neval flat 3 " + Quoted(dir + "/base.obj") + "\n" +
                       "select flat\nmenu ZE_VazarErore\nexpect status OK\n" +
                       "set flat FileName " + Quoted(cache) + "\n";
  for (const char* mode : {"stream", "frame", "memory"}) {
    script += std::string("set flat LoadOption ") + mode + "\n" + "eval flat 3 " +
              Quoted(dir + "/" + mode + ".obj") + "\n";
  }
  script += "select src\nfolder " + Quoted(dir + "/many") + "\n" +
            "menu \"ZE_VazarErore from Folder...\"\nexpect status OK\n" + "eval src 3 " +
            Quoted(dir + "/folder.obj") + "\n";
  return script;
}

// Every output pcache.exe writes, by the name it is written to (a sequence
// is read back by its pattern).
const char* const kOutputs[] = {"out.pc2",  "out.pts",  "out.mdd",  "out.glb",
                                "out.gltf", "out.usda", "out.usdc", "frames.%04d.obj"};

// What every program made of the cache at a name: the frames played and the
// tool's outputs (dump's text, the PC2 conversion), none of which holds the
// name itself.
struct Results {
  std::string played;
  std::string cacheAndTools;
};

// Runs everything at `name` in `scratch`; every failure is reported there.
Results RunEverything(const zrtest::Scratch& scratch, const Name& name) {
  Results results;
  const std::string dir = scratch.Path(name.folder);
  std::error_code error;
  fs::create_directories(fs::u8path(dir + "/many"), error);
  EXPECT_FALSE(error) << error.message();
  const std::string cache = dir + "/" + name.file + ".pc2";

  // The host: its script lies at the name too, so the name reaches it on
  // its command line as well as in its words.
  const std::string script = dir + "/" + name.file + ".host";
  zrtest::WriteFile(script, zrtest::Bytes(HostScript(dir, name.file)));
  const zrtest::RunResult host = zrtest::RunProgram(ZR_STANDIN_HOST, {script});
  EXPECT_EQ(host.exitCode, 0) << host.out << host.err;
  EXPECT_TRUE(Exists(cache)) << cache;
  EXPECT_TRUE(Exists(dir + "/many/src.pc2"));
  EXPECT_EQ(Read(dir + "/many/src.pc2"), Read(cache)) << "both record commands, one recording";
  // Played, not passed through: the flat grid was moved by the cache.
  EXPECT_NE(Read(dir + "/stream.obj"), Read(dir + "/base.obj"));
  for (const char* frame : {"stream", "frame", "memory", "folder"}) {
    const std::string obj = Read(dir + "/" + frame + ".obj");
    EXPECT_FALSE(obj.empty()) << frame;
    results.played += std::string(frame) + ":\n" + obj;
  }

  // pcache: every command reads the name, and writes each output by it.
  std::string tool;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"info", cache},
           {"check", cache},
           {"dump", cache, "--sample", "2"},
           {"plot", cache, "--point", "5", "-o", dir + "/chart.svg"},
           {"preview", cache, "-o", dir + "/page.html"},
       }) {
    const zrtest::RunResult run = zrtest::RunProgram(PCACHE_EXE, args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.err;
    if (args[0] == "info") {
      EXPECT_NE(run.out.find(cache), std::string::npos) << "names printed in UTF-8: " << run.out;
    }
    if (args[0] == "dump") tool += WithoutName(run.out, cache);
  }
  EXPECT_TRUE(Exists(dir + "/chart.svg"));
  EXPECT_TRUE(Exists(dir + "/page.html"));
  EXPECT_NE(Read(dir + "/page.html").find(name.file), std::string::npos)
      << "the page names the cache as it is named";
  for (const char* output : kOutputs) {
    const std::string out = dir + "/" + output;
    const zrtest::RunResult run = zrtest::RunProgram(PCACHE_EXE, {"convert", cache, out});
    EXPECT_EQ(run.exitCode, 0) << output << ": " << run.err;
    const bool sequence = std::string(output).find('%') != std::string::npos;
    EXPECT_TRUE(Exists(sequence ? dir + "/frames.0001.obj" : out)) << output;
    // Each output read back by its name. A PTS file starts at frame 0; glTF
    // turns the axes, which rounds.
    const zrtest::RunResult diff =
        zrtest::RunProgram(PCACHE_EXE, {"diff", cache, out, "--by-sample", "--tolerance", "1e-6"});
    EXPECT_EQ(diff.exitCode, 0) << output << ": " << diff.out << diff.err;
  }
  results.cacheAndTools = Read(cache) + tool + Read(dir + "/out.pc2");
  return results;
}

class WindowsUnicodeNames : public ::testing::Test {
 protected:
  zrtest::Scratch scratch_;
};

TEST_F(WindowsUnicodeNames, EveryNamePlaysRecordsAndConvertsAsAnAsciiNameDoes) {
  const Results reference = RunEverything(scratch_, {"ASCII", "plain", "wave"});
  ASSERT_FALSE(HasFailure());
  for (const Name& name : Names(scratch_.Dir(), false)) {
    SCOPED_TRACE(name.what);
    const Results results = RunEverything(scratch_, name);
    EXPECT_EQ(results.played, reference.played);
    EXPECT_EQ(results.cacheAndTools, reference.cacheAndTools);
  }
}

TEST_F(WindowsUnicodeNames, A600BytePathPlaysRecordsAndConvertsAsAShortOneDoes) {
  const std::vector<Name> names = Names(scratch_.Dir(), true);
  ASSERT_EQ(names.size(), 1u);
  const Name& name = names.front();
  EXPECT_EQ(scratch_.Path(name.folder + "/" + name.file + ".pc2").size(), 600u);
  const Results reference = RunEverything(scratch_, {"short", "plain", "wave"});
  ASSERT_FALSE(HasFailure());
  const Results results = RunEverything(scratch_, name);
  EXPECT_EQ(results.played, reference.played);
  EXPECT_EQ(results.cacheAndTools, reference.cacheAndTools);
}

// The extended form's limit is the system's last word: a longer name is
// refused, saying the limit, before anything is written; one just inside
// the plain form's 260 and one far past it are both written.
TEST_F(WindowsUnicodeNames, NamesPastThePlainLimitAreWrittenAndTooLongOnesNameTheLimit) {
  const std::string deep = scratch_.Path(LongFolder() + "/" + LongFolder());
  std::error_code error;
  fs::create_directories(fs::u8path(deep), error);
  ASSERT_FALSE(error) << error.message();
  for (const std::string& path : {deep + "/written.bin", scratch_.Path("short.bin")}) {
    FileReplacement file;
    ASSERT_TRUE(file.WriteWhole(path.c_str(), "data", 4)) << file.ErrorText();
    EXPECT_EQ(Read(path), "data");
    // By its wide name too.
    FileReplacement wide;
    ASSERT_TRUE(wide.Begin(fs::u8path(path).c_str())) << wide.ErrorText();
    ASSERT_TRUE(wide.Write("wide", 4) && wide.Commit()) << wide.ErrorText();
    EXPECT_EQ(Read(path), "wide");
    CacheFile read;
    EXPECT_TRUE(read.OpenForReading(path.c_str())) << read.LastError();
  }

  const std::string tooLong = scratch_.Path(std::string(40000, 'y') + ".bin");
  FileReplacement file;
  EXPECT_FALSE(file.Begin(tooLong.c_str()));
  EXPECT_EQ(file.Error(), ENAMETOOLONG);
  EXPECT_NE(std::string(file.ErrorText()).find("32766"), std::string::npos) << file.ErrorText();
  CacheFile read;
  EXPECT_FALSE(read.OpenForReading(tooLong.c_str()));
  EXPECT_EQ(read.LastError(), ENAMETOOLONG);

  // A name that is no UTF-8 is refused as such, never read in a code page.
  const std::string notUtf8 = scratch_.Path("caf\xE9.bin");
  EXPECT_FALSE(file.Begin(notUtf8.c_str()));
  EXPECT_EQ(file.Error(), EILSEQ) << file.ErrorText();
  EXPECT_FALSE(read.OpenForReading(notUtf8.c_str()));
  EXPECT_EQ(read.LastError(), EILSEQ);
}

}  // namespace
