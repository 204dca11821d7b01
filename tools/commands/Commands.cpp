#include "Commands.h"

#include <iterator>

namespace pcache {

namespace {

const Command* const kCommands[] = {
    &kInfoCommand, &kCheckCommand, &kConvertCommand, &kDiffCommand,
    &kDumpCommand, &kPlotCommand,  &kPreviewCommand,
};

}  // namespace

const Command* FindCommand(const std::string& name) {
  for (const Command* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

std::vector<const Command*> AllCommands() {
  return std::vector<const Command*>(std::begin(kCommands), std::end(kCommands));
}

std::string UsageText() {
  std::string text = "usage: pcache COMMAND ...\n";
  for (const Command* command : kCommands) text += command->usage;
  text +=
      "Every command reads PC2, PTS and MDD files, OBJ sequences by a pattern such as\n"
      "frames/f.%04d.obj, glTF assets (.glb, .gltf) and USD layers (.usda, .usdc, .usd);\n"
      "--fps F places MDD and glTF seconds on frames (default 25, or the file's own),\n"
      "--prim PATH, --gltf-mesh NAME and --gltf-animation NAME choose what of a USD layer\n"
      "or glTF asset is read.\n"
      "Exit status: 0 success; 1 problems found, caches that differ, or output not written;\n"
      "2 bad usage, unreadable input or a file that pcache does not read. With several\n"
      "files, the worst of their results.\n";
  return text;
}

}  // namespace pcache
