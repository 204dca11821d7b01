#pragma once

// The one table of layouts: a row for each codec. Every list of layouts,
// their names and their extensions, in core, playback, tools and the
// plug-in, is read from here; a layout is added by its codec file and its
// row.

#include <cstddef>

#include "LayoutCodec.h"
#include "MddCodec.h"
#include "Pc2Codec.h"
#include "PtsCodec.h"

namespace pcformat {

// In the order a folder's files are preferred when an object has several:
// PC2 first (it keeps any start frame and step), then PTS, then MDD.
inline constexpr const LayoutCodec* kLayoutCodecs[] = {
    &kPc2Codec,
    &kPtsCodec,
    &kMddCodec,
};
constexpr std::size_t kLayoutCount = sizeof kLayoutCodecs / sizeof kLayoutCodecs[0];

// The codec of a layout code, or null when no layout has that code: the
// caller then says so in the one message UnknownLayoutText gives.
constexpr const LayoutCodec* FindCodec(int code) {
  for (const LayoutCodec* codec : kLayoutCodecs) {
    if (codec->code == code) return codec;
  }
  return nullptr;
}

// The codec whose extension a file name ends in, in any case; null for none.
inline const LayoutCodec* CodecOfName(const char* name) {
  for (const LayoutCodec* codec : kLayoutCodecs) {
    if (HasExtension(name, codec->extension)) return codec;
  }
  return nullptr;
}

}  // namespace pcformat
