#pragma once

// The reader of USD text layers (.usda): layer metadata, prims nested in
// prims, and their properties. It scans the whole text once when it opens,
// reading the metadata it needs and noting where each time sample of a
// prim's points lies, and parses a sample's numbers only when they are
// asked for. Everything else (other properties and their values,
// relationships, dictionaries, variant sets) is passed over by its
// brackets and quotes alone.

#include <memory>
#include <string>

#include "UsdLayer.h"

namespace pcache::usd {

std::unique_ptr<Layer> OpenTextLayer(std::unique_ptr<ByteSource> bytes, std::string& error);

}  // namespace pcache::usd
