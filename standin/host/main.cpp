// standin-host SCRIPT | -
// Runs a host script: loads plug-ins, builds a scene, applies operators
// through the plug-ins' menus, runs commands and writes evaluated geometry.

#include <fstream>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "Locale.h"
#include "Script.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same report bytes on every target: no carriage return before each
  // line end, so expected outputs and the demo's files compare as they are.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  standin_host::UseEnvironmentLocale();
  if (argc != 2) {
    std::cerr << "usage: standin-host SCRIPT   (or - to read the script from standard input)\n";
    return 2;
  }
  const std::string name = argv[1];
  std::ifstream file;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      std::cerr << "standin-host: cannot open " << name << "\n";
      return 1;
    }
  }
  std::istream& script = name == "-" ? std::cin : file;
  int result = 1;
  try {
    standin::Host host;
    host.SetLogListener([](const standin::LogEntry& entry) {
      // The host's errors come out as script errors instead.
      if (entry.fromHost && entry.severity == XSI::siErrorMsg) return;
      std::cerr << "[" << standin::SeverityName(entry.severity) << "] " << entry.message << "\n";
    });
    result =
        standin_host::RunScript(host, script, name == "-" ? "<stdin>" : name, std::cout, std::cerr);
  } catch (const std::exception& e) {
    // Only the plug-ins' unloading at the end can get here.
    std::cerr << "standin-host: " << e.what() << "\n";
    return 1;
  }
  return result;
}
