#pragma once

#include <string>

#include "standin/Host.h"

namespace standin_host {

// Vertices ("v x y z") and faces ("f a b c ...", with a/b/c forms and
// negative indices) of an OBJ file; other lines are skipped. Errors name the
// file and line. `path` is UTF-8.
standin::Mesh ReadObj(const std::string& path);

// Writes "v x y z" lines (%.9g) then 1-based "f" lines, through the core's
// FileReplacement: the file appears whole or not at all, and a link, device
// or FIFO stays what it is.
void WriteObj(const std::string& path, const standin::Mesh& mesh);

// The file name of frame `frame` in a pattern holding one %d or %0Nd (%%
// for a percent sign).
std::string FrameFileName(const std::string& pattern, int frame);

}  // namespace standin_host
