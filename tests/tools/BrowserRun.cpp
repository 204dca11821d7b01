#include "BrowserRun.h"

#include <png.h>
#include <unistd.h>

#include <cstdlib>

#include "PcacheRun.h"

namespace pcache_test {

namespace {

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Image ReadPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Image image;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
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
  const std::filesystem::path dom = scratch / "dom.html";
  const std::filesystem::path shot = scratch / "shot.png";
  const std::filesystem::path net = scratch / "net.json";
  const std::filesystem::path log = scratch / "chromium.log";
  std::filesystem::remove_all(profile);
  std::filesystem::remove(shot);
  std::filesystem::remove(net);

  std::string command = std::string("timeout 60 ") + kChromium +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --hide-scrollbars"
                        " --force-device-scale-factor=1 '--host-resolver-rules=MAP * ~NOTFOUND'"
                        " --user-data-dir=" +
                        Quoted(profile.string()) +
                        " --window-size=" + std::to_string(options.width) + "," +
                        std::to_string(options.height) + " --dump-dom";
  if (geteuid() == 0) command += " --no-sandbox";
  if (options.screenshot) command += " --screenshot=" + Quoted(shot.string());
  if (options.netLog) command += " --log-net-log=" + Quoted(net.string());
  command += " " + Quoted("file://" + std::filesystem::absolute(page).string() + "#" + fragment);
  command += " >" + Quoted(dom.string()) + " 2>" + Quoted(log.string()) + " </dev/null";

  Rendered rendered;
  rendered.ran = std::system(command.c_str()) == 0;
  rendered.dom = ReadFile(dom);
  if (options.screenshot) rendered.screenshot = ReadPng(shot);
  if (options.netLog) rendered.netLog = ReadFile(net);
  return rendered;
}

std::string StartTag(const std::string& dom, const std::string& id) {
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
  const std::string name = tag.substr(1, tag.find_first_of(" >") - 1);
  const std::size_t begin = dom.find(tag) + tag.size();
  const std::size_t end = dom.find("</" + name + ">", begin);
  return end == std::string::npos ? "" : dom.substr(begin, end - begin);
}

}  // namespace pcache_test
