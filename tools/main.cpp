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

// Print this with fputs, not as a printf format: the text itself holds "%04d", which printf would
// read as a conversion. main writes it to stderr when no command is given and to stdout when help
// is asked for, so that help can be piped.
constexpr const char* kUsage =
    "usage: pcache COMMAND ...\n"
    "  info FILE... [--json]                    what each cache holds\n"
    "  check FILE... [--points N] [--json]      every problem that keeps each from playing\n"
    "  convert IN OUT [--layout pc2|pts|mdd|obj|glb|gltf|usda|usdc] [--frames A:B]\n"
    "          [--start F] [--step S [--mode M] [--tension T] [--bias B]] [--fps F]\n"
    "          [--mesh REST.obj] [--gltf-interpolation linear|step] [--allow-large]\n"
    "          [--gltf-mesh NAME] [--gltf-animation NAME] [--name NAME] [--prim PATH]\n"
    "                                           rewrite a cache in the layout OUT names:\n"
    "                                           .pc2, .pts, .mdd, an OBJ sequence such as\n"
    "                                           frames/f.%04d.obj, a glTF asset (.glb, .gltf)\n"
    "                                           or a USD layer (.usda, .usdc, .usd); IN may\n"
    "                                           be any of them (MDD, .glb and USD by their\n"
    "                                           bytes, OBJ by its pattern); --frames trims,\n"
    "                                           --step resamples with the operator's curve,\n"
    "                                           --start shifts, --fps maps MDD and glTF\n"
    "                                           seconds to frames and gives a USD layer's\n"
    "                                           rate (default 25, or the file's own); --mesh\n"
    "                                           gives OBJ files, a glTF asset and a USD mesh\n"
    "                                           their faces, --name the USD prim's name,\n"
    "                                           --gltf-mesh and --prim what of a glTF asset\n"
    "                                           or USD layer is read; positions are carried\n"
    "                                           as stored, axes unchanged, but for glTF's\n"
    "                                           Y up, turned to and from a Z-up cache\n"
    "  diff A B [--tolerance T] [--json] [--fps F] [--gltf-mesh NAME] [--gltf-animation NAME]\n"
    "          [--prim PATH]\n"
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

// The first word picks a function through FindCommand, which gets the remaining words and either
// returns an exit code or throws. Each way out of a throw prints one line on stderr and returns
// its own code; a returned code is passed on only once stdout has been flushed without error.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return pcache::kExitUsage;
  }
  // argv[1] exists here because fewer than two arguments returned above.
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kUsage, stdout);
    return pcache::kExitOk;
  }
  // With only a command name both pointers are equal and the list is empty. For "pcache info a.pc2
  // --json" argc is 4 and the list is {"a.pc2", "--json"}.
  const std::vector<std::string> words(argv + 2, argv + argc);
  const pcache::CommandFunction run = pcache::FindCommand(name);
  // A null pointer is how an unknown name comes back; it must be caught before the call below.
  if (run == nullptr) {
    std::fprintf(stderr, "pcache: unknown command \"%s\" (pcache --help lists them)\n",
                 name.c_str());
    return pcache::kExitUsage;
  }
  // Left unset on purpose: each handler below returns, so the value is read only after run has
  // assigned it.
  int exitCode;
  // Handlers are tried from top to bottom. std::bad_alloc derives from std::exception, so its
  // handler has to stay above the general one or its message would never appear.
  try {
    exitCode = run(words);
  } catch (const pcache::ToolError& error) {
    // What the command has printed so far goes out first, so that it stands before the error line
    // when both streams end in the same place.
    std::fflush(stdout);
    // Not every error concerns a file; without this test such a message would start with an empty
    // name and a stray colon.
    if (error.file.empty()) {
      std::fprintf(stderr, "pcache: %s\n", error.message.c_str());
    } else {
      std::fprintf(stderr, "pcache: %s: %s\n", error.file.c_str(), error.message.c_str());
    }
    // The code comes from whoever threw the error, while the two handlers below report kExitFailed
    // whatever happened.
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
    // ferror also remembers a write that failed earlier, when a full buffer was emptied during the
    // command and the last flush had nothing left to report. This failure replaces the command's
    // own code.
    std::fprintf(stderr, "pcache: cannot write the output: %s\n", std::strerror(errno));
    return pcache::kExitFailed;
  }
  return exitCode;
}
