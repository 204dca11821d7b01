#pragma once

// Opens pages in headless Chromium, as a user's browser would open a file,
// and reads back what it rendered: the document after its scripts ran, a
// screenshot and the browser's log of network requests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pcache_test {

// The browser the configure found (cmake/Prerequisites.cmake).
constexpr const char* kChromium = ZR_CHROMIUM;

// RGBA pixels, row after row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* At(int x, int y) const {
    return rgba.data() + 4 * (std::size_t(y) * width + x);
  }
};

struct Rendered {
  bool ran = false;  // the browser exited 0
  std::string dom;
  Image screenshot;
  std::string netLog;  // JSON, one event per line
  std::string log;     // what the browser wrote on stderr
};

struct BrowserOptions {
  int width = 800;
  int height = 600;
  bool screenshot = false;
  bool netLog = false;
};

bool HaveChromium();

// Opens file://PAGE#FRAGMENT with a fresh profile in `scratch`. Nothing can
// reach the network: every host name resolves to nothing.
Rendered OpenInChromium(const std::filesystem::path& scratch, const std::string& page,
                        const std::string& fragment, const BrowserOptions& options);

// Of the element with this id in a dumped document: its start tag, and what
// lies between it and the first closing tag of its kind (markup and entities
// left as they are). Both are "" when there is no such element.
std::string StartTag(const std::string& dom, const std::string& id);
std::string ElementContent(const std::string& dom, const std::string& id);

}  // namespace pcache_test
