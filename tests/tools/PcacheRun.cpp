/*
 * Runs pcache through the shell with both streams sent to files, then reads those files back into
 * a RunResult. Everything lies under one scratch root per process: the two stream files, which
 * each run overwrites, and a folder for each test, made in SetUp and removed in TearDown. Runs
 * within one process must therefore follow one another.
 */
#include "PcacheRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pcache_test {

namespace {

// Only a single quote is special inside single quotes, so it closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The process id keeps test programs that run at the same time apart.
std::filesystem::path ScratchRoot() {
  return std::filesystem::temp_directory_path() / ("pcache_tests." + std::to_string(getpid()));
}

// Removes the scratch folder of this test program when it ends.
class ScratchCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchRoot(), ignored);
  }
};
// Registered during static initialization, before the tests run; googletest owns the object and
// deletes it.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

}  // namespace

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

RunResult RunPcache(const std::vector<std::string>& args) {
  const std::filesystem::path root = ScratchRoot();
  std::filesystem::create_directories(root);
  const std::filesystem::path out = root / "stdout.txt";
  const std::filesystem::path err = root / "stderr.txt";
  std::string command = Quote(PCACHE_EXE);
  for (const std::string& arg : args) command += " " + Quote(arg);
  // With /dev/null as stdin, a command that reads it meets the end at once instead of waiting.
  command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
  const int status = std::system(command.c_str());
  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

void PcacheTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have slashes in their names, which would otherwise make nested folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  dir_ = ScratchRoot() / name;
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

void PcacheTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// Folders are not created here, so any subfolder in `name` must exist already.
std::string PcacheTest::Make(const std::string& name, const std::string& bytes) {
  WriteFile(dir_ / name, bytes);
  return Path(name);
}

}  // namespace pcache_test
