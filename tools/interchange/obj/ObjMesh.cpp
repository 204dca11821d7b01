/*
 * Reads OBJ text in a single pass into a mesh built on the side. The file entry point loads the
 * whole file into memory and hands it to the text entry point, which splits lines, takes words
 * from each and dispatches on the first. Faces refer to what earlier lines defined, so each index
 * is resolved against the counts reached so far. A fault in a vertex, texture coordinate or face
 * ends the read with its line number, while one in a normal only switches normals off.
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

#include "Utf8FileSystemPath.h"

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

// The whole word must be a number: "1.5x" leaves characters over and is refused, as is an empty
// word. from_chars takes no leading plus, so it is removed first. It does read "inf" and "nan",
// which is why finiteness is tested as well.
bool ParseFinite(std::string_view word, double& value) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Zero passes here, and callers must refuse it, since OBJ indices start at 1. A number too large
// for long long fails and leaves `value` as the caller set it.
bool ParseIndex(std::string_view word, long long& value) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& text) {
  std::error_code error;
  const fs::file_status status = fs::status(utf8_paths::FileSystemPath(path), error);
  if (!fs::exists(status)) return std::string("no such file");
  if (fs::is_directory(status)) return std::string("is a directory");
  // A FIFO or a device could block or never end; meshes are plain files.
  if (!fs::is_regular_file(status)) return std::string("not a regular file");
#ifdef _WIN32
  // The narrow fopen reads the name in the code page, not as UTF-8.
  std::FILE* file = _wfopen(utf8_paths::FileSystemPath(path).c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) return std::string("cannot open: ") + std::strerror(errno);
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // fread returns 0 both at the end and on an error, so the stream is asked which it was, and
  // before fclose, after which it may no longer be used.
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
  // Everything is gathered here and moved into `mesh` only at the end, so each early return leaves
  // the caller's mesh untouched.
  ObjMesh read;
  // Normals were long skipped: a fault in them leaves them out, never the mesh.
  const auto dropNormals = [&read](long long line, const std::string& why) {
    // The first problem is the one kept. Its text also serves as the switch: once it is set, later
    // "vn" lines are skipped and faces add no normal entries, so both cleared arrays stay empty.
    if (!read.normalProblem.empty()) return;
    read.normalProblem = "line " + std::to_string(line) + ": " + why;
    read.normals.clear();
    read.cornerNormals.clear();
  };

  long long lineNumber = 0;
  const auto at = [&lineNumber](const std::string& what) {
    return std::optional<std::string>("line " + std::to_string(lineNumber) + ": " + what);
  };
  const char* cursor = text.data();
  const char* const end = cursor + text.size();
  while (cursor < end) {
    // A line ends at "\n", "\r\n" or a "\r" alone, as each system writes them.
    const char* const lineStart = cursor;
    const char* lineEnd = cursor;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    ++lineNumber;
    Words words(cursor, lineEnd);
    // "\r\n" is stepped over as one ending; taken as two, it would add an empty line and put the
    // line numbers in messages out of step with the file.
    cursor = lineEnd + (lineEnd + 1 < end && lineEnd[0] == '\r' && lineEnd[1] == '\n' ? 2 : 1);

    const std::string_view kind = words.Next();
    if (kind == "mtllib" || kind == "usemtl" || kind == "g" || kind == "o" || kind == "s") {
      std::string_view line(lineStart, std::size_t(lineEnd - lineStart));
      line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
      // The face count so far records where the statement stood: a "usemtl" read after two faces
      // stores 2, and so belongs just before face 2, counted from 0.
      read.groupings.push_back({read.FaceCount(), std::string(line)});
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
      // Counts and corner indices are ints, so the limit is checked before the vertex is added.
      if (read.positions.size() / 3 >= static_cast<std::size_t>(INT_MAX)) {
        return at("more vertices than a cache can hold");
      }
      read.positions.insert(read.positions.end(), xyz, xyz + 3);
    } else if (kind == "vt") {
      // v may be left out, and is then 0.
      double uv[2] = {0, 0};
      for (double& value : uv) {
        const std::string_view word = words.Next();
        // Only the second number may be missing. An empty first word goes on to ParseFinite, which
        // refuses it, and the line is reported.
        if (word.empty() && &value != uv) break;
        if (!ParseFinite(word, value)) {
          return at(word.empty() ? "a texture coordinate needs a number"
                                 : "texture coordinate \"" + std::string(word) +
                                       "\" is not a finite number");
        }
      }
      if (read.texcoords.size() / 2 >= static_cast<std::size_t>(INT_MAX)) {
        return at("more texture coordinates than the reader holds");
      }
      read.texcoords.insert(read.texcoords.end(), uv, uv + 2);
    } else if (kind == "vn") {
      double xyz[3];
      bool finite = true;
      // After the first bad word the rest of `xyz` stays unset. It is never used then, because
      // dropNormals has set the problem that the next test skips on.
      for (double& value : xyz) finite = finite && ParseFinite(words.Next(), value);
      if (!finite) dropNormals(lineNumber, "a normal needs three finite numbers");
      if (!read.normalProblem.empty()) continue;
      if (read.normals.size() / 3 >= static_cast<std::size_t>(INT_MAX)) {
        dropNormals(lineNumber, "more normals than the reader holds");
        continue;
      }
      read.normals.insert(read.normals.end(), xyz, xyz + 3);
    } else if (kind == "f") {
      const long long defined = read.VertexCount();
      const std::size_t first = read.corners.size();
      for (std::string_view corner = words.Next(); !corner.empty(); corner = words.Next()) {
        // The vertex index, then the texture and normal indices after slashes.
        const std::string_view vertex = corner.substr(0, corner.find('/'));
        long long index = 0;
        if (!ParseIndex(vertex, index) || index == 0) {
          return at("bad face corner \"" + std::string(corner) + "\"");
        }
        // Negative indices count back from the vertices read so far: with 8 defined, -1 gives 7
        // and -8 gives 0, while -9 gives -1 and is refused below.
        const long long zeroBased = index > 0 ? index - 1 : defined + index;
        if (zeroBased < 0 || zeroBased >= defined) {
          return at("face corner " + std::string(corner) + " names a vertex not yet defined (" +
                    std::to_string(defined) + " so far)");
        }
        read.corners.push_back(static_cast<int>(zeroBased));
        // A texture coordinate the corner cannot name leaves it without one:
        // the mesh's faces serve without them.
        read.cornerTexcoords.push_back(-1);
        const std::size_t slash = corner.find('/');
        // What follows the first slash: "2/3" for "7/2/3" and "/3" for "7//3". The normal is then
        // what follows the next slash, "3" in both, and is empty for "7" and "7/2".
        const std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : corner.substr(slash + 1);
        if (read.normalProblem.empty()) {
          const std::size_t second = rest.find('/');
          const std::string_view normal =
              second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
          read.cornerNormals.push_back(-1);
          long long named = 0;
          const long long normals = static_cast<long long>(read.normals.size() / 3);
          const bool parsed = ParseIndex(normal, named) && named != 0;
          const long long zeroBasedNormal = named > 0 ? named - 1 : normals + named;
          if (parsed && zeroBasedNormal >= 0 && zeroBasedNormal < normals) {
            read.cornerNormals.back() = static_cast<int>(zeroBasedNormal);
          } else if (!normal.empty()) {
            // Only a normal that is written but cannot be resolved is a fault; an absent one keeps
            // its -1. Dropping clears the entry just pushed along with all earlier ones.
            dropNormals(lineNumber, "face corner " + std::string(corner) +
                                        " names a normal not yet defined (" +
                                        std::to_string(normals) + " so far)");
          }
        }
        // Normals are dealt with above this point, since the exits from here on are for the
        // texture index alone. One that is unreadable, zero or out of range leaves the -1 in place
        // without an error.
        if (slash == std::string_view::npos) continue;
        long long texcoord = 0;
        if (!ParseIndex(rest.substr(0, rest.find('/')), texcoord) || texcoord == 0) continue;
        const long long texcoords = read.TexcoordCount();
        const long long zeroBasedTexcoord = texcoord > 0 ? texcoord - 1 : texcoords + texcoord;
        if (zeroBasedTexcoord >= 0 && zeroBasedTexcoord < texcoords) {
          read.cornerTexcoords.back() = static_cast<int>(zeroBasedTexcoord);
        }
      }
      if (read.corners.size() - first < 3) return at("a face needs at least three corners");
      if (read.corners.size() > static_cast<std::size_t>(INT_MAX)) {
        return at("more face corners than the reader holds");
      }
      // The end of this face is the start of the next, so the list, which begins with 0, always
      // has one entry more than there are faces.
      read.faceStarts.push_back(static_cast<int>(read.corners.size()));
    }
  }
  mesh = std::move(read);
  return std::nullopt;
}

}  // namespace pcache
