// The one table of layouts: each codec found by its code and by its files'
// names, and claiming its own files; a code that no layout has is an error
// with one message wherever the code is asked about it.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FileRecognition.h"
#include "PointCacheCore.h"
#include "PointCacheFormat.h"

namespace {

using pcformat::FileKind;
using zrtest::Bytes;
using zrtest::Sample;

TEST(LayoutTable, EachLayoutIsFoundByItsCodeAndNameAndClaimsItsOwnFiles) {
  const std::vector<Sample> samples(3, Sample(6, 1.5));
  const struct {
    int code;
    const char* name;
    const char* upperCaseFile;
    FileKind kind;
    Bytes whole;
  } cases[] = {
      {pcformat::kPc2, "PC2", "SHOT.PC2", FileKind::kPc2, zrtest::Pc2File(2, 1, 1, samples)},
      {pcformat::kPts, "PTS", "SHOT.PTS", FileKind::kPts, zrtest::PtsFile(2, 1, samples)},
      {pcformat::kMdd, "MDD", "SHOT.MDD", FileKind::kMdd,
       zrtest::MddFile(2, {0, 0.04f, 0.08f}, samples)},
  };
  ASSERT_EQ(pcformat::kLayoutCount, std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const pcformat::LayoutCodec* codec = pcformat::FindCodec(c.code);
    ASSERT_NE(codec, nullptr);
    // In the order a folder's files are preferred.
    EXPECT_EQ(pcformat::kLayoutCodecs[i], codec);
    EXPECT_STREQ(codec->name, c.name);
    EXPECT_EQ(pcformat::CodecOfName(c.upperCaseFile), codec);
    EXPECT_EQ(pcformat::CodecOfName((std::string("shot") + codec->extension + ".bak").c_str()),
              nullptr);

    const pcformat::Recognition whole = pcformat::RecogniseBuffer(
        reinterpret_cast<const unsigned char*>(c.whole.data()), c.whole.size(), "no-extension");
    EXPECT_EQ(whole.kind, c.kind) << whole.text;
    EXPECT_EQ(whole.layout, c.code);
    EXPECT_EQ(whole.expectedSize, static_cast<std::int64_t>(c.whole.size()));
    // An empty file is the layout its name gives.
    const pcformat::Recognition empty = pcformat::RecogniseBuffer(nullptr, 0, c.upperCaseFile);
    EXPECT_EQ(empty.kind, c.kind);
    EXPECT_TRUE(empty.headerCut);
  }
}

TEST(LayoutTable, ACodeNoLayoutHasIsAnErrorWithOneMessage) {
  for (const int code : {-1, 3, 7, 256, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(pcformat::FindCodec(code), nullptr);
    EXPECT_EQ(pcformat::HeaderSize(code, 4), -1);
    std::int64_t size = 99;
    EXPECT_FALSE(pcformat::ExpectedFileSize(code, 2, 3, size));
    EXPECT_EQ(std::string(pcformat::UnknownLayoutText(code).text),
              "unknown layout code " + std::to_string(code));
  }
}

}  // namespace
