#pragma once

// The reader of crate files, USD's binary layers (CrateFormat.h), from
// version 0.4 on (compressed structural sections), as applications write
// them today (0.8 and later). It reads the structure whole when it opens and
// the values it needs where they lie; values of other kinds, compressed
// arrays among them, are passed over unread.

#include <memory>
#include <string>

#include "UsdLayer.h"

namespace pcache::usd {

std::unique_ptr<Layer> OpenCrateLayer(std::unique_ptr<ByteSource> bytes, std::string& error);

}  // namespace pcache::usd
