// Every example of tools/README.md runs as shown: each "$ pcache ..." line of
// its code blocks, in order, in one folder that holds the files the README
// names, prints what the lines after it show and exits as its "# exit N"
// says (0 when it says nothing).

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

struct Example {
  int line = 0;  // of the command in the README
  std::vector<std::string> words;
  int exitCode = 0;
  std::string output;
};

// The words of a command line as a POSIX shell splits them, for the quoting
// the README uses: '...' and "..." around a word or part of one.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (const char c : line) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::vector<Example> ReadExamples(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> examples;
  std::string line;
  bool inBlock = false;
  Example* current = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      current = nullptr;
      continue;
    }
    if (!inBlock) continue;
    if (line.rfind("$ ", 0) == 0) {
      Example example;
      example.line = number;
      std::string command = line.substr(2);
      if (const std::size_t mark = command.find("  # exit "); mark != std::string::npos) {
        example.exitCode = std::stoi(command.substr(mark + 9));
        command.resize(mark);
      }
      example.words = Words(command);
      examples.push_back(example);
      current = &examples.back();
    } else if (current) {
      current->output += line + "\n";
    }
  }
  return examples;
}

// The files the README's examples name, beside the Blender and OpenUSD fixtures.
void MakeTheExampleFolder(const zrtest::Scratch& scratch) {
  using zrtest::Sample;
  const std::vector<Sample> walk = {
      {0, 0, 0, 1, 2, 3}, {3, 0, 1, 2, 2.5, 3}, {6, -0.5, 0.5, 3, 4, 4.5}, {9, -1, 0, 4, 5, 6}};
  scratch.Write("walk.pc2", zrtest::Pc2File(2, 1, 1, walk));
  scratch.Write("walk.pts", zrtest::PtsFile(2, 1, walk));
  // Three samples of two points and no trailer; the last float, 5, is what
  // a reader takes for the point count.
  scratch.Write("broken.pts", zrtest::PtsFile(2, 0, {walk[0], walk[1], {0, 0, 0, 0, 0, 5}}, false));
  for (const char* folder : {"blender", "openusd"}) {
    const std::filesystem::path fixtures = scratch.Path(std::string("tests/fixtures/") + folder);
    std::filesystem::create_directories(fixtures);
    std::filesystem::copy(std::string(ZR_FIXTURES_DIR) + "/" + folder, fixtures,
                          std::filesystem::copy_options::recursive);
  }
}

TEST_F(Pcache, ReadmeExamplesRunAsShown) {
  const std::vector<Example> examples = ReadExamples(ZR_TOOLS_README);
  ASSERT_GT(examples.size(), 20u);
  MakeTheExampleFolder(scratch_);
  zrtest::RunOptions options;
  options.workDir = Dir();
  for (const Example& example : examples) {
    ASSERT_FALSE(example.words.empty());
    ASSERT_EQ(example.words[0], "pcache") << "README line " << example.line;
    const std::vector<std::string> args(example.words.begin() + 1, example.words.end());
    const RunResult run = RunPcache(args, options);
    EXPECT_EQ(run.exitCode, example.exitCode) << "README line " << example.line << "\n" << run.err;
    EXPECT_EQ(run.out + run.err, example.output) << "README line " << example.line;
  }
}

// The README's synopsis is every command's usage as its --help prints it,
// with "usage: " taken off the front of its first line and the indent of the
// others.
TEST_F(Pcache, ReadmeSynopsisIsEveryCommandsUsage) {
  std::ifstream in(ZR_TOOLS_README);
  std::stringstream readme;
  readme << in.rdbuf();
  std::istringstream commands(Lines(RunPcache({"--help"}).out));
  int checked = 0;
  for (std::string line; std::getline(commands, line);) {
    // The list of commands: "  NAME ARGUMENTS   what it does".
    if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    std::istringstream help(Lines(RunPcache({name, "--help"}).out));
    std::string usage;
    for (std::string helpLine; std::getline(help, helpLine) && !helpLine.empty();) {
      const std::size_t cut = std::string("usage: ").size();
      ASSERT_GT(helpLine.size(), cut) << name;
      usage += helpLine.substr(cut) + "\n";
    }
    EXPECT_NE(readme.str().find("\n" + usage), std::string::npos)
        << "tools/README.md does not show the usage of " << name << ":\n"
        << usage;
    ++checked;
  }
  EXPECT_EQ(checked, 8);
}

}  // namespace
}  // namespace pcache_test
