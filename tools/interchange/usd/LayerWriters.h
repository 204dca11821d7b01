#pragma once

// The two encodings' writers behind StartLayer, which has checked the plan.

#include <memory>

#include "NumberText.h"  // numbers as the layer stores them: FormatShortest
#include "UsdWriter.h"

namespace pcache::usd {

std::unique_ptr<LayerWriter> StartTextWriter(const LayerPlan& plan, ByteSink& sink,
                                             std::string& error);
std::unique_ptr<LayerWriter> StartCrateWriter(const LayerPlan& plan, ByteSink& sink,
                                              std::string& error);

// A time code as text: the float32 frame in the fewest digits, without an
// exponent.
std::string TimeCodeText(double timeCode);

}  // namespace pcache::usd
