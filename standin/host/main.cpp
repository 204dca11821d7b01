// standin-host SCRIPT | - | --help
// Runs a host script: loads plug-ins, builds a scene, applies operators
// through the plug-ins' menus, runs commands and writes evaluated geometry.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "Locale.h"
#include "Script.h"
#include "Utf8Arguments.h"
#include "Utf8FileSystemPath.h"

namespace {

constexpr const char* kUsage =
    "usage: standin-host SCRIPT   run a host script (see standin/host/README.md)\n"
    "       standin-host -        read the script from standard input\n"
    "       standin-host --help   this text (./--help names a script of that name)\n";

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Opens the script (named in UTF-8), or says on stderr why it cannot be
// read as one.
bool OpenScript(const std::string& name, std::ifstream& file) {
  const std::filesystem::path path = utf8_paths::FileSystemPath(name);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    std::cerr << "standin-host: " << name << " is a directory, not a script\n";
    return false;
  }
  errno = 0;
  file.open(path, std::ios::binary);
  if (!file) {
    std::cerr << "standin-host: cannot open " << name;
    if (errno != 0) std::cerr << ": " << std::strerror(errno);
    std::cerr << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same report bytes on every target: no carriage return before each
  // line end, so expected outputs and the demo's files compare as they are.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  standin_host::UseEnvironmentLocale();
  // The script's name in UTF-8, as the script's own words are.
  const std::vector<std::string> arguments = utf8_arguments::Arguments(argc, argv);
  utf8_arguments::UseUtf8Console();
  if (arguments.size() != 2) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string name = arguments[1];
  if (name == "--help" || name == "-h") {
    std::cout << kUsage;
    return std::cout.flush() ? 0 : kExitError;
  }
  // Any other option is a mistake, never the name of a script.
  if (name.size() > 1 && name[0] == '-') {
    std::cerr << "standin-host: unknown option " << name << "\n" << kUsage;
    return kExitUsage;
  }
  std::ifstream file;
  if (name != "-" && !OpenScript(name, file)) return kExitError;
  std::istream& script = name == "-" ? std::cin : file;
  const std::string scriptName = name == "-" ? "<stdin>" : name;
  int result = kExitError;
  try {
    standin::Host host;
    host.SetLogListener([](const standin::LogEntry& entry) {
      // The host's errors come out as script errors instead.
      if (entry.fromHost && entry.severity == XSI::siErrorMsg) return;
      std::cerr << "[" << standin::SeverityName(entry.severity) << "] " << entry.message << "\n";
    });
    result = standin_host::RunScript(host, script, scriptName, std::cout, std::cerr);
  } catch (const std::exception& e) {
    // Only the plug-ins' unloading at the end can get here.
    std::cerr << "standin-host: " << e.what() << "\n";
    return kExitError;
  }
  // A script that could not be read to its end did not run whole.
  if (result == 0 && script.bad()) {
    std::cerr << "standin-host: cannot read " << scriptName << " to its end\n";
    return kExitError;
  }
  return result;
}
