// pcache's layouts over the core's table: each cache layout by its code,
// word and name, the words that messages and help list, and a code that no
// layout has refused with the core's one message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CacheOutput.h"
#include "Cli.h"
#include "Layout.h"
#include "LayoutTable.h"

namespace {

using pcache::Layout;

TEST(PcacheLayouts, EachCacheLayoutIsTheCoresByCodeWordAndName) {
  for (const pcformat::LayoutCodec* codec : pcformat::kLayoutCodecs) {
    SCOPED_TRACE(codec->name);
    const Layout layout = pcache::LayoutOfCore(codec->code);
    EXPECT_EQ(static_cast<int>(layout), codec->code);
    EXPECT_EQ(pcache::CodecOf(layout), codec);
    EXPECT_STREQ(pcache::LayoutName(layout), codec->name);
    EXPECT_EQ(pcache::LayoutOfWord(codec->extension + 1), layout);
  }
  for (const Layout other :
       {Layout::kObjSequence, Layout::kGlb, Layout::kGltf, Layout::kUsdText, Layout::kUsdCrate}) {
    EXPECT_EQ(pcache::CodecOf(other), nullptr) << pcache::LayoutName(other);
  }
  EXPECT_EQ(pcache::LayoutWords(", ", " or "), "pc2, pts, mdd, obj, glb, gltf, usda or usdc");
  EXPECT_EQ(pcache::LayoutWords("|", "|"), "pc2|pts|mdd|obj|glb|gltf|usda|usdc");
  EXPECT_EQ(pcache::CacheExtensions(", ", " or "), ".pc2, .pts or .mdd");
  // convert's help, made from them, says what it always said.
  for (const pcache::CommandLine* line : pcache::AllCommandLines()) {
    if (line->name != "convert") continue;
    EXPECT_EQ(line->details.rfind("OUT is a .pc2, .pts or .mdd file, an OBJ sequence", 0), 0u)
        << line->details;
    for (const pcache::OptionSpec& option : line->options) {
      if (option.name == "--layout") {
        EXPECT_EQ(option.value, "pc2|pts|mdd|obj|glb|gltf|usda|usdc");
      }
    }
  }
}

TEST(PcacheLayouts, ACodeNoLayoutHasIsRefusedWithTheCoresMessage) {
  pcache::OutputTarget target;
  target.path = "out.x";
  pcache::OutputShape shape;
  shape.points = 1;
  shape.samples = 2;
  const struct {
    int code;
    std::function<void()> use;
  } cases[] = {
      {7, [] { pcache::LayoutOfCore(7); }},
      {-1, [] { pcache::LayoutOfCore(-1); }},
      {3,
       [&] {
         target.layout = static_cast<Layout>(3);
         pcache::OpenSink(target, shape);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      c.use();
      ADD_FAILURE() << "taken";
    } catch (const pcache::ToolError& error) {
      EXPECT_EQ(error.exitCode, pcache::kExitFailed);
      EXPECT_EQ(error.message, "unknown layout code " + std::to_string(c.code));
    }
  }
}

}  // namespace
