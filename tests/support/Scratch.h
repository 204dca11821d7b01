#pragma once

// The scratch folder (ScratchFolder.h) as a GoogleTest fixture.

#include <gtest/gtest.h>

#include "ScratchFolder.h"

namespace zrtest {

// A test with a scratch folder of its own.
class ScratchTest : public ::testing::Test {
 protected:
  Scratch scratch;
};

}  // namespace zrtest
