/*
 * Reads OBJ text in one pass into vertices, faces and optional texture coordinates and normals. A
 * file is loaded whole and handed to the text reader, which walks its lines and words as views and
 * builds the result aside. Faults come in two grades: a bad vertex or face ends the read with its
 * line number, while a bad texture coordinate or normal only drops that attribute for the mesh and
 * leaves the reason in it.
 */
#include "ObjMesh.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pcache {

namespace {

namespace fs = std::filesystem;

// One line of the file, read word by word.
class Words {
 public:
  Words(const char* begin, const char* end) : at_(begin), end_(end) {}

  // The next word, or an empty one at the end of the line.
  std::string_view Next() {
    while (at_ < end_ && IsSpace(*at_)) ++at_;
    const char* start = at_;
    while (at_ < end_ && !IsSpace(*at_)) ++at_;
    return std::string_view(start, static_cast<std::size_t>(at_ - start));
  }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
  }
  const char* at_;
  const char* end_;
};

// from_chars takes no leading plus, so it is removed first. The parse must end where the word
// ends, which refuses "1.5x", and isfinite is needed because from_chars accepts "inf" and "nan".
bool ParseFinite(std::string_view word, double& value) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// A number too large for long long fails like a malformed one. 0 passes, so callers test for it
// themselves, as OBJ indices start at 1.
bool ParseIndex(std::string_view word, long long& value) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// The texture coordinates or normals of the corners, as far as they can be
// used: the first problem drops them for the whole mesh.
struct CornerAttribute {
  // A flat list, 2 numbers per texture coordinate or 3 per normal; `width` must be that same
  // number.
  std::vector<double> values;
  std::vector<int> corners;  // empty until a corner names one
  std::string problem;

  int Defined(int width) const { return static_cast<int>(values.size() / width); }
  void Drop(long long line, const std::string& why) {
    if (!problem.empty()) return;
    problem = "line " + std::to_string(line) + ": " + why;
    values.clear();
    corners.clear();
  }
  // The index word of corner `cornerIndex` ("" when it names none); corners
  // that name none get -1.
  void Add(std::string_view word, std::size_t cornerIndex, int width, long long line,
           const char* what) {
    if (!problem.empty() || word.empty()) return;
    long long index = 0;
    if (!ParseIndex(word, index) || index == 0) {
      Drop(line, std::string("bad ") + what + " index \"" + std::string(word) + "\"");
      return;
    }
    const long long defined = Defined(width);
    // With 8 entries defined, 3 becomes 2, -1 becomes 7, and -9 becomes -1, which is refused.
    const long long zeroBased = index > 0 ? index - 1 : defined + index;
    if (zeroBased < 0 || zeroBased >= defined) {
      Drop(line, std::string(what) + " " + std::string(word) + " is not yet defined (" +
                     std::to_string(defined) + " so far)");
      return;
    }
    // Fills the gap left by corners that named none: if corners 0 to 3 had no index and corner 4
    // has one, four -1 go in first. The list is never longer than cornerIndex, since each corner
    // is added at most once and in order, so nothing is cut off.
    corners.resize(cornerIndex, -1);
    corners.push_back(static_cast<int>(zeroBased));
  }
};

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& text) {
  std::error_code error;
  // This overload does not throw when the lookup fails; the status tells. It follows symbolic
  // links, so a link to a plain file is accepted.
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return std::string("no such file");
  if (fs::is_directory(status)) return std::string("is a directory");
  // A FIFO or a device could block or never end; meshes are plain files.
  if (!fs::is_regular_file(status)) return std::string("not a regular file");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string("cannot open: ") + std::strerror(errno);
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // fread gives 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::string("cannot read the file");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadObjMesh(const std::string& path, ObjMesh& mesh) {
  std::string text;
  if (auto problem = ReadWholeFile(path, text)) return problem;
  return ReadObjMeshText(text, mesh);
}

std::optional<std::string> ReadObjMeshText(std::string_view text, ObjMesh& mesh) {
  // Filled aside and moved into `mesh` only at the end, so the early returns below cannot leave it
  // half changed.
  ObjMesh read;
  CornerAttribute texcoords, normals;

  long long lineNumber = 0;
  const auto at = [&lineNumber](const std::string& what) {
    return std::optional<std::string>("line " + std::to_string(lineNumber) + ": " + what);
  };
  const char* cursor = text.data();
  const char* const end = cursor + text.size();
  while (cursor < end) {
    // A line ends at "\n", "\r\n" or a "\r" alone, as each system writes them.
    const char* lineEnd = cursor;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    ++lineNumber;
    Words words(cursor, lineEnd);
    // Taking "\r\n" as one line end keeps the line numbers in messages right; as two, it would
    // count such lines twice.
    cursor = lineEnd + (lineEnd + 1 < end && lineEnd[0] == '\r' && lineEnd[1] == '\n' ? 2 : 1);

    const std::string_view kind = words.Next();
    if (kind == "vt" || kind == "vn") {
      const bool normal = kind == "vn";
      CornerAttribute& attribute = normal ? normals : texcoords;
      if (!attribute.problem.empty()) continue;
      double values[3] = {0, 0, 0};
      // A texture coordinate's v (and w, ignored) may be left out.
      const int given = normal ? 3 : 2;
      for (int i = 0; i < given; ++i) {
        const std::string_view word = words.Next();
        // "vt 0.5" is stored as 0.5, 0. A missing first number is still a fault, as is a missing
        // number of a normal.
        if (word.empty() && !normal && i == 1) break;
        if (!ParseFinite(word, values[i])) {
          attribute.Drop(lineNumber, normal ? "a normal needs three finite numbers"
                                            : "a texture coordinate needs finite numbers");
          break;
        }
      }
      if (!attribute.problem.empty()) continue;
      if (attribute.values.size() / given >= static_cast<std::size_t>(INT_MAX)) {
        attribute.Drop(lineNumber, "more entries than the reader holds");
        continue;
      }
      attribute.values.insert(attribute.values.end(), values, values + given);
    } else if (kind == "v") {
      double xyz[3];
      for (double& value : xyz) {
        const std::string_view word = words.Next();
        if (!ParseFinite(word, value)) {
          return at(word.empty()
                        ? "a vertex needs three numbers"
                        : "vertex coordinate \"" + std::string(word) + "\" is not a finite number");
        }
      }
      if (read.positions.size() / 3 >= static_cast<std::size_t>(INT_MAX)) {
        return at("more vertices than a cache can hold");
      }
      read.positions.insert(read.positions.end(), xyz, xyz + 3);
    } else if (kind == "f") {
      // Counted at the face's own line: a face can name only vertices above it, and negative
      // indices count back from this number.
      const long long defined = read.VertexCount();
      const std::size_t first = read.corners.size();
      for (std::string_view corner = words.Next(); !corner.empty(); corner = words.Next()) {
        // "7/2/5" gives vertex 7, texture coordinate 2 and normal 5. "7//5" leaves the texture
        // coordinate empty and "7/2" the normal, which Add takes as naming none.
        const std::size_t slash = corner.find('/');
        const std::string_view vertex = corner.substr(0, slash);
        std::string_view texcoord, normal;
        if (slash != std::string_view::npos) {
          const std::string_view rest = corner.substr(slash + 1);
          const std::size_t second = rest.find('/');
          texcoord = rest.substr(0, second);
          if (second != std::string_view::npos) normal = rest.substr(second + 1);
        }
        long long index = 0;
        if (!ParseIndex(vertex, index) || index == 0) {
          return at("bad face corner \"" + std::string(corner) + "\"");
        }
        const long long zeroBased = index > 0 ? index - 1 : defined + index;
        if (zeroBased < 0 || zeroBased >= defined) {
          return at("face corner " + std::string(corner) + " names a vertex not yet defined (" +
                    std::to_string(defined) + " so far)");
        }
        // Both calls come before the push_back below, while corners.size() is still this corner's
        // own index.
        texcoords.Add(texcoord, read.corners.size(), 2, lineNumber, "texture coordinate");
        normals.Add(normal, read.corners.size(), 3, lineNumber, "normal");
        read.corners.push_back(static_cast<int>(zeroBased));
      }
      if (read.corners.size() - first < 3) return at("a face needs at least three corners");
      if (read.corners.size() > static_cast<std::size_t>(INT_MAX)) {
        return at("more face corners than the reader holds");
      }
      // The end of this face is the start of the next: a triangle and then a quad give 0, 3, 7.
      read.faceStarts.push_back(static_cast<int>(read.corners.size()));
    }
  }
  for (CornerAttribute* attribute : {&texcoords, &normals}) {
    // Corners after the last one with an index get -1 too, so the list is as long as read.corners.
    // An attribute that no corner names keeps an empty list.
    if (!attribute->corners.empty()) attribute->corners.resize(read.corners.size(), -1);
  }
  read.texcoords = std::move(texcoords.values);
  read.cornerTexcoords = std::move(texcoords.corners);
  read.texcoordProblem = std::move(texcoords.problem);
  read.normals = std::move(normals.values);
  read.cornerNormals = std::move(normals.corners);
  read.normalProblem = std::move(normals.problem);
  mesh = std::move(read);
  return std::nullopt;
}

}  // namespace pcache
