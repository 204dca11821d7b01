// pcache: inspect, check, convert, dump, plot and preview point cache files.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Cli.h"
#include "Commands.h"

namespace {

constexpr const char* kUsage =
    "usage: pcache COMMAND ...\n"
    "  info FILE... [--json]                    what each cache holds\n"
    "  check FILE... [--points N] [--json]      every problem that keeps each from playing\n"
    "  convert IN OUT [--layout pc2|pts|mdd|obj|glb|gltf] [--frames A:B] [--start F]\n"
    "          [--step S [--mode M] [--tension T] [--bias B]] [--fps F] [--mesh REST.obj]\n"
    "          [--gltf-interpolation linear|step] [--allow-large]\n"
    "          [--gltf-mesh NAME] [--gltf-animation NAME]\n"
    "                                           rewrite a cache in the layout OUT names:\n"
    "                                           .pc2, .pts, .mdd, an OBJ sequence such as\n"
    "                                           frames/f.%04d.obj, or a glTF asset .glb or\n"
    "                                           .gltf; IN may be any of them (MDD and .glb\n"
    "                                           by their bytes, OBJ by its pattern);\n"
    "                                           --frames trims, --step resamples with the\n"
    "                                           operator's curve, --start shifts, --fps maps\n"
    "                                           MDD and glTF seconds to frames (default 25);\n"
    "                                           positions are carried as stored, but glTF's\n"
    "                                           Y-up axes are turned to and from a Z-up cache\n"
    "  diff A B [--tolerance T] [--json] [--fps F] [--gltf-mesh NAME] [--gltf-animation NAME]\n"
    "                                           whether two caches play the same points at\n"
    "                                           the same frames: exit 0 equal (within T,\n"
    "                                           default 0: the same bits), 1 they differ\n"
    "  dump FILE --sample S [--points A:B]      stored positions of one sample\n"
    "  dump FILE --frame F [--mode M] [--tension T] [--bias B] [--scene-axes] [--points A:B]\n"
    "                                           positions the operator plays at frame F\n"
    "  plot FILE --point P [--modes all|LIST] [--frames A:B] [--tension T] [--bias B]\n"
    "          -o OUT.svg                       chart of one point under each curve\n"
    "  preview CACHE [--mesh REST.obj] [--frames A:B] [--mode M] [--scene-axes] -o OUT.html\n"
    "                                           a page that plays the cache in a browser\n"
    "Exit status: 0 success; 1 problems found, caches that differ, or output not written;\n"
    "2 bad usage, unreadable input or a file that is no point cache. With several files,\n"
    "the worst of their results.\n";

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
  const pcache::CommandFunction run = pcache::FindCommand(name);
  if (run == nullptr) {
    std::fprintf(stderr, "pcache: unknown command \"%s\" (pcache --help lists them)\n",
                 name.c_str());
    return pcache::kExitUsage;
  }
  int exitCode;
  try {
    exitCode = run(words);
  } catch (const pcache::ToolError& error) {
    std::fflush(stdout);
    if (error.file.empty()) {
      std::fprintf(stderr, "pcache: %s\n", error.message.c_str());
    } else {
      std::fprintf(stderr, "pcache: %s: %s\n", error.file.c_str(), error.message.c_str());
    }
    return error.exitCode;
  } catch (const std::bad_alloc&) {
    // Whatever was being written is left as it was, as on any failure.
    std::fflush(stdout);
    std::fprintf(stderr, "pcache: not enough memory for the work asked\n");
    return pcache::kExitFailed;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "pcache: %s\n", error.what());
    return pcache::kExitFailed;
  }
  // A full disk or a closed pipe behind stdout must not pass for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "pcache: cannot write the output: %s\n", std::strerror(errno));
    return pcache::kExitFailed;
  }
  return exitCode;
}
