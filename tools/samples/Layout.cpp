/*
 * Answers what a layout is and can do by first looking for its core codec; codes from kObjSequence
 * up have none and are told apart by value. The names, kept times and start frames of cache
 * layouts come from that codec, so they need no case here. LayoutOfWord and LayoutWords walk the
 * same two tables, the codecs and then kExchangedWords, so the words a message lists are the words
 * accepted.
 */
#include "Layout.h"

#include <cctype>
#include <vector>

#include "Cli.h"
#include "LayoutTable.h"

namespace pcache {

namespace {

// The words of --layout for the files of other applications; the cache
// layouts' words are their extensions.
struct Named {
  const char* word;
  Layout layout;
};
constexpr Named kExchangedWords[] = {
    {"obj", Layout::kObjSequence}, {"glb", Layout::kGlb},       {"gltf", Layout::kGltf},
    {"usda", Layout::kUsdText},    {"usdc", Layout::kUsdCrate},
};

// The last gap takes `beforeLast` alone: a, b, c with ", " and " or " give "a, b or c", two words
// give "a or b", and one word gets no separator.
std::string Joined(const std::vector<std::string>& words, const std::string& between,
                   const std::string& beforeLast) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? beforeLast : between;
    text += words[i];
  }
  return text;
}

}  // namespace

const char* LayoutName(Layout layout) {
  // The codec is asked first, so the switch needs only the exchanged layouts; a code that neither
  // knows gets an empty string, not null.
  if (const pcformat::LayoutCodec* codec = CodecOf(layout)) return codec->name;
  switch (layout) {
    case Layout::kObjSequence:
      return "OBJ sequence";
    case Layout::kGlb:
      return "glTF binary";
    case Layout::kGltf:
      return "glTF";
    case Layout::kUsdText:
      return "USD text";
    case Layout::kUsdCrate:
      return "USD crate";
    default:
      break;
  }
  return "";
}

const pcformat::LayoutCodec* CodecOf(Layout layout) {
  // The comparison relies on kObjSequence being the lowest exchanged value, above the core's
  // codes.
  return layout < Layout::kObjSequence ? pcformat::FindCodec(static_cast<int>(layout)) : nullptr;
}

Layout LayoutOfCore(int layout) {
  if (pcformat::FindCodec(layout) == nullptr) {
    Fail(kExitFailed, "", pcformat::UnknownLayoutText(layout).text);
  }
  return static_cast<Layout>(layout);
}

bool KeepsTimes(Layout layout) {
  const pcformat::LayoutCodec* codec = CodecOf(layout);
  return codec != nullptr && codec->KeepsTimes();
}

// False for an exchanged layout too, as it has no codec: false does not mean that a start frame is
// kept.
bool KeepsNoStart(Layout layout) {
  const pcformat::LayoutCodec* codec = CodecOf(layout);
  return codec != nullptr && codec->start == pcformat::StartKept::kNone;
}

bool IsGltf(Layout layout) {
  return layout == Layout::kGlb || layout == Layout::kGltf;
}

bool IsUsd(Layout layout) {
  return layout == Layout::kUsdText || layout == Layout::kUsdCrate;
}

std::optional<Layout> LayoutOfWord(const std::string& word) {
  for (const pcformat::LayoutCodec* codec : pcformat::kLayoutCodecs) {
    // The + 1 steps over the extension's dot. The match is exact, so "PC2" is not taken for "pc2".
    if (word == codec->extension + 1) return static_cast<Layout>(codec->code);
  }
  for (const Named& named : kExchangedWords) {
    if (word == named.word) return named.layout;
  }
  return std::nullopt;
}

std::string LayoutWords(const std::string& between, const std::string& beforeLast) {
  std::vector<std::string> words;
  for (const pcformat::LayoutCodec* codec : pcformat::kLayoutCodecs) {
    words.push_back(codec->extension + 1);
  }
  for (const Named& named : kExchangedWords) words.push_back(named.word);
  return Joined(words, between, beforeLast);
}

std::string CacheExtensions(const std::string& between, const std::string& beforeLast) {
  std::vector<std::string> extensions;
  for (const pcformat::LayoutCodec* codec : pcformat::kLayoutCodecs) {
    extensions.push_back(codec->extension);
  }
  return Joined(extensions, between, beforeLast);
}

std::string ExtensionOf(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "shots.v2/cube" has its dot at 5 and its
  // slash at 8, so no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  // tolower is undefined for negative values, which a plain char can give for bytes above 127.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace pcache
