// pcache: inspect, check, convert, dump, plot and preview point cache files.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"

namespace {

constexpr const char* kUsage =
    "usage: pcache COMMAND ...\n"
    "  info FILE [--json]                       what the cache holds\n"
    "  check FILE [--points N]                  every problem that keeps it from playing\n"
    "  convert IN OUT [--layout pc2|pts] [--start F]\n"
    "                                           rewrite it in the other layout\n"
    "  dump FILE --sample S [--points A:B]      positions of one sample\n"
    "  plot FILE --point P [--modes all|LIST] [--tension T] [--bias B] -o OUT.svg\n"
    "                                           chart of one point under each curve\n"
    "  preview CACHE [--mesh REST.obj] [--frames A:B] [--mode M] [--scene-axes] -o OUT.html\n"
    "                                           a page that plays the cache in a browser\n"
    "Exit status: 0 success, 1 problems found or output not written, 2 bad usage or\n"
    "unreadable input.\n";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"info", pcache::RunInfo}, {"check", pcache::RunCheck}, {"convert", pcache::RunConvert},
    {"dump", pcache::RunDump}, {"plot", pcache::RunPlot},   {"preview", pcache::RunPreview},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return pcache::kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kUsage, stdout);
    return pcache::kExitOk;
  }
  const std::vector<std::string> words(argv + 2, argv + argc);
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    int exitCode;
    try {
      exitCode = command.run(words);
    } catch (const pcache::ToolError& error) {
      std::fflush(stdout);
      if (error.file.empty()) {
        std::fprintf(stderr, "pcache: %s\n", error.message.c_str());
      } else {
        std::fprintf(stderr, "pcache: %s: %s\n", error.file.c_str(), error.message.c_str());
      }
      return error.exitCode;
    }
    // A full disk or a closed pipe behind stdout must not pass for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "pcache: cannot write the output: %s\n", std::strerror(errno));
      return pcache::kExitFailed;
    }
    return exitCode;
  }
  std::fprintf(stderr, "pcache: unknown command \"%s\" (pcache --help lists them)\n", name.c_str());
  return pcache::kExitUsage;
}
