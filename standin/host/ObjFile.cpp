#include "ObjFile.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "FileReplacement.h"
#include "Tokens.h"
#include "Utf8FileSystemPath.h"

namespace standin_host {
namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) {
  return utf8_paths::FileSystemPath(utf8);
}

// The whole word has to be a number: "1.5x" fails because from_chars stops before the end.
// from_chars takes no leading plus sign, so one is stepped over first.
bool ReadNumber(std::istringstream& words, double& out) {
  std::string word;
  if (!(words >> word)) return false;
  const char* begin = word.data();
  const char* end = begin + word.size();
  if (*begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, out);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

standin::Mesh ReadObj(const std::string& path) {
  // A folder opens as a stream that reads nothing: it would pass as an empty mesh.
  std::error_code error;
  // With an error code, a path that cannot be examined yields false instead of a filesystem
  // exception, and the open below reports it.
  if (fs::is_directory(PathOf(path), error))
    throw ScriptError("cannot open " + path + ": is a directory");
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw ScriptError("cannot open " + path);
  standin::Mesh mesh;
  int lineNumber = 0;
  const auto fail = [&](const std::string& why) {
    throw ScriptError(path + ":" + std::to_string(lineNumber) + ": " + why);
  };
  std::string block;
  while (std::getline(in, block)) {
    // A line ends at "\n", "\r\n" or a "\r" alone, as each system writes them.
    if (!block.empty() && block.back() == '\r') block.pop_back();
    // Text with "\r" alone arrives as one block, since the outer loop splits at "\n"; the inner
    // loop splits it again.
    std::istringstream lines(block);
    std::string line;
    while (std::getline(lines, line, '\r')) {
      ++lineNumber;
      std::istringstream words(line);
      std::string kind;
      if (!(words >> kind)) continue;
      if (kind == "v") {
        double x = 0, y = 0, z = 0;
        // Numbers after the third, such as a weight or a colour, are left unread.
        if (!ReadNumber(words, x) || !ReadNumber(words, y) || !ReadNumber(words, z)) {
          fail("a vertex needs three numbers");
        }
        mesh.points.Add(XSI::MATH::CVector3(x, y, z));
      } else if (kind == "f") {
        std::vector<int> face;
        std::string corner;
        while (words >> corner) {
          const std::string first = corner.substr(0, corner.find('/'));
          long long index = 0;
          const auto result = std::from_chars(first.data(), first.data() + first.size(), index);
          if (result.ec != std::errc() || result.ptr != first.data() + first.size() || index == 0) {
            fail("bad face corner '" + corner + "'");
          }
          const long long count = mesh.points.GetCount();
          // With 8 points so far, 3 becomes 2 and -1 becomes 7, the latest point; 9 and -9 fall
          // outside and are refused.
          const long long zeroBased = index > 0 ? index - 1 : count + index;
          if (zeroBased < 0 || zeroBased >= count) {
            fail("face corner " + corner + " names a vertex not yet defined");
          }
          face.push_back(static_cast<int>(zeroBased));
        }
        if (face.size() < 3) fail("a face needs at least three corners");
        mesh.faces.push_back(std::move(face));
      }
    }
  }
  // getline also stops on a read error, which would otherwise pass as a shorter mesh.
  if (in.bad()) throw ScriptError("error reading " + path);
  return mesh;
}

void WriteObj(const std::string& path, const standin::Mesh& mesh) {
  FileReplacement output;
#ifdef _WIN32
  const std::wstring name = PathOf(path).wstring();
  bool written = output.Begin(name.c_str());
#else
  bool written = output.Begin(path.c_str());
#endif
  // Text goes out in blocks: a mesh of a million points is tens of MB.
  constexpr std::size_t kBlock = 1 << 16;
  std::string text;
  // Once a write fails, `written` stays false: later calls do nothing and both loops below end.
  const auto put = [&](bool last) {
    if (written && (last || text.size() >= kBlock)) {
      written = output.Write(text.data(), text.size());
      text.clear();
    }
  };
  const XSI::MATH::CVector3* p = mesh.points.GetArray();
  for (int i = 0; i < mesh.points.GetCount() && written; ++i) {
    text += "v " + FormatG9(p[i].GetX()) + " " + FormatG9(p[i].GetY()) + " " +
            FormatG9(p[i].GetZ()) + "\n";
    put(false);
  }
  for (std::size_t f = 0; f < mesh.faces.size() && written; ++f) {
    text += 'f';
    for (int index : mesh.faces[f]) text += " " + std::to_string(index + 1);
    text += '\n';
    put(false);
  }
  // Sends the rest, which has not reached the block size, and must come before Commit.
  put(true);
  if (!written || !output.Commit()) {
    throw ScriptError("cannot write " + path + ": " + output.ErrorText());
  }
}

std::string FrameFileName(const std::string& pattern, int frame) {
  std::string name;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      name += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      name += '%';
      ++i;
      continue;
    }
    // %d or %0Nd
    size_t j = i + 1;
    int width = 0;
    if (j < pattern.size() && pattern[j] == '0') {
      ++j;
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
        width = width * 10 + (pattern[j++] - '0');
      }
    }
    if (j >= pattern.size() || pattern[j] != 'd' || width > 32) {
      throw ScriptError("the pattern " + pattern + " may hold %d or %0Nd only");
    }
    // Widening before the negation keeps the lowest int from overflowing.
    std::string digits = std::to_string(frame < 0 ? -static_cast<long long>(frame) : frame);
    // The minus sign counts towards the width, as in printf: %04d gives 0007 for 7 and -007 for
    // -7.
    if (static_cast<int>(digits.size()) < width - (frame < 0 ? 1 : 0)) {
      digits.insert(0, static_cast<size_t>(width - (frame < 0 ? 1 : 0)) - digits.size(), '0');
    }
    name += (frame < 0 ? "-" : "") + digits;
    ++conversions;
    i = j;
  }
  // Without a conversion, all frames would share one name.
  if (conversions != 1)
    throw ScriptError("the pattern " + pattern + " needs exactly one %d or %0Nd");
  return name;
}

}  // namespace standin_host
