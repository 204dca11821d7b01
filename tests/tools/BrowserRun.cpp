/*
 * Runs Chromium once per call on a local page and collects what it leaves behind: the document
 * from stdout, its messages from stderr, and the screenshot and network log from files in the
 * scratch folder. Those files have fixed names, so calls that share a folder must follow one
 * another. StartTag and ElementContent then search the dumped document as plain text, without
 * parsing HTML.
 */
#include "BrowserRun.h"

#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "PcacheRun.h"

namespace pcache_test {

namespace {

// Returns an image of width and height 0 when the file is missing or cannot be decoded.
Image ReadPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Image image;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // Set between the two libpng calls: the first fills in the file's own format, and both the
  // buffer size and the decoding follow this one. At 4 bytes a pixel, 800 x 600 takes 1920000
  // bytes.
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba = std::move(pixels);
  return image;
}

}  // namespace

bool HaveChromium() {
  return access(kChromium, X_OK) == 0;
}

Rendered OpenInChromium(const std::filesystem::path& scratch, const std::string& page,
                        const std::string& fragment, const BrowserOptions& options) {
  std::filesystem::create_directories(scratch);
  const std::filesystem::path profile = scratch / "profile";
  const std::filesystem::path shot = scratch / "shot.png";
  const std::filesystem::path net = scratch / "net.json";
  std::filesystem::remove_all(profile);
  // Without this, a run that writes no screenshot or log would hand back those of the run before.
  std::filesystem::remove(shot);
  std::filesystem::remove(net);

  std::vector<std::string> args = {
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--hide-scrollbars",
      "--force-device-scale-factor=1",
      "--host-resolver-rules=MAP * ~NOTFOUND",
      "--user-data-dir=" + profile.string(),
      "--window-size=" + std::to_string(options.width) + "," + std::to_string(options.height),
      "--dump-dom",
  };
  // Chromium refuses to start as root while its sandbox is on.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  if (options.screenshot) args.push_back("--screenshot=" + shot.string());
  if (options.netLog) args.push_back("--log-net-log=" + net.string());
  args.push_back("file://" + std::filesystem::absolute(page).string() + "#" + fragment);

  zrtest::RunOptions run;
  // A browser that hangs is stopped after 60 seconds with a nonzero status, which leaves ran
  // false.
  run.shellPrefix = "timeout 60 ";
  const zrtest::RunResult result = zrtest::RunProgram(kChromium, args, run);
  Rendered rendered;
  rendered.ran = result.exitCode == 0;
  rendered.dom = result.out;
  rendered.log = result.err;
  if (options.screenshot) rendered.screenshot = ReadPng(shot);
  if (options.netLog && std::filesystem::exists(net)) rendered.netLog = ReadFile(net.string());
  return rendered;
}

std::string StartTag(const std::string& dom, const std::string& id) {
  // The leading space keeps an attribute such as data-id from matching.
  const std::size_t at = dom.find(" id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const std::size_t open = dom.rfind('<', at);
  const std::size_t close = dom.find('>', at);
  if (open == std::string::npos || close == std::string::npos) return "";
  return dom.substr(open, close + 1 - open);
}

std::string ElementContent(const std::string& dom, const std::string& id) {
  const std::string tag = StartTag(dom, id);
  if (tag.empty()) return "";
  // For a tag that starts with "<div id=", the space is at 4, so 3 characters from 1 give "div".
  const std::string name = tag.substr(1, tag.find_first_of(" >") - 1);
  const std::size_t begin = dom.find(tag) + tag.size();
  // A nested element of the same kind ends the content early: in "<div id="a"><div>x</div>y</div>"
  // the result is "<div>x".
  const std::size_t end = dom.find("</" + name + ">", begin);
  return end == std::string::npos ? "" : dom.substr(begin, end - begin);
}

}  // namespace pcache_test
