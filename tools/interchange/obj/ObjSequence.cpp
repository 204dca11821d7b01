/*
 * Maps frame numbers to file names and back, lists the frames present in a folder, and writes a
 * frame's points as OBJ text. Parse splits a pattern into folder, prefix, number format and
 * suffix, and must succeed before the other members give meaningful names. Name joins those parts,
 * FrameOf undoes it and checks itself against Name, and ListFrames runs FrameOf over a folder's
 * entries. ObjText stands apart from the pattern: it takes positions from the caller and faces,
 * texture coordinates and grouping statements from a mesh.
 */
#include "ObjSequence.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Utf8FileSystemPath.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pcache {

namespace {

namespace fs = std::filesystem;

// The fewest digits that give a double back (a rest mesh's texture
// coordinates, as its file wrote them).
std::string Shortest(double value) {
  char text[40];
  // Seventeen significant digits give any finite double back, so the last try succeeds for those.
  // 0.1 stops at the first try as "0.1", while a third needs 16 digits.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// A normal for each point, of unit length: the sum of the normals of the
// faces around it, each by Newell's rule and so weighted by its area; a
// point on no face, or on faces of no area, gets none (0, 0, 0).
std::vector<float> SmoothNormals(const float* xyz, int points, const ObjMesh& mesh) {
  std::vector<double> sum(std::size_t(std::max(points, 0)) * 3, 0.0);
  for (int f = 0; f < mesh.FaceCount(); ++f) {
    double n[3] = {0, 0, 0};
    const int first = mesh.faceStarts[f], last = mesh.faceStarts[f + 1];
    for (int c = first; c < last; ++c) {
      const float* a = xyz + 3 * std::size_t(mesh.corners[c]);
      const float* b = xyz + 3 * std::size_t(mesh.corners[c + 1 < last ? c + 1 : first]);
      // Summing over the edges, the last one closing back to the first corner, handles any number
      // of corners and faces that are not flat. The result is twice the area long: a unit square
      // in x and y, counter-clockwise, gives (0, 0, 2). The sums and differences are taken in
      // double to keep float rounding out.
      n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
      n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
      n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    for (int c = first; c < last; ++c) {
      for (int k = 0; k < 3; ++k) sum[3 * std::size_t(mesh.corners[c]) + k] += n[k];
    }
  }
  std::vector<float> normals(sum.size(), 0.0f);
  for (std::size_t i = 0; i < sum.size(); i += 3) {
    const double length =
        std::sqrt(sum[i] * sum[i] + sum[i + 1] * sum[i + 1] + sum[i + 2] * sum[i + 2]);
    // Written as a negation so that a NaN length is skipped too; the normal then keeps its zeros.
    if (!(length > 0) || !std::isfinite(length)) continue;
    for (int k = 0; k < 3; ++k) normals[i + k] = static_cast<float>(sum[i + k] / length);
  }
  return normals;
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

bool EndsWithObj(const std::string& text) {
  if (text.size() < 4) return false;
  std::string end = text.substr(text.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".obj";
}

}  // namespace

// A cheap test that any percent sign passes, even "%%"; whether the pattern is usable is for Parse
// to say.
bool FramePattern::NamesObjSequence(const std::string& text) {
  return EndsWithObj(text) && text.find('%') != std::string::npos;
}

std::optional<std::string> FramePattern::Parse(const std::string& text) {
  const std::string usage =
      "a sequence's name takes the frame number as %d or %0Nd, as in "
      "f.%04d.obj (%% for a percent sign)";
  // The last separator is found first, because a conversion can be judged to be in the folder or
  // in the name only once it is known where the name starts.
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsSeparator(text[i])) nameStart = i + 1;
  }
  std::string folder, prefix, suffix;
  int width = 0;
  bool zeroPadded = false;
  bool converted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string& part = i < nameStart ? folder : (converted ? suffix : prefix);
    if (text[i] != '%') {
      part += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      part += '%';
      ++i;
      continue;
    }
    std::size_t at = i + 1;
    const bool zero = at < text.size() && text[at] == '0';
    if (zero) ++at;
    int digits = 0;
    // A single width digit is taken: "%04d" gives zero padding and 4, "%d" gives 0, and "%12d" is
    // refused because a 2 stands where the d must be.
    if (at < text.size() && text[at] >= '1' && text[at] <= '9') digits = text[at++] - '0';
    if (at >= text.size() || text[at] != 'd') return usage + ", not \"" + text + "\"";
    if (i < nameStart) return "the frame number must be in the file's name, not in its folder";
    if (converted) return "the name holds the frame number twice: " + usage;
    converted = true;
    zeroPadded = zero;
    width = digits;
    i = at;
  }
  if (!converted) return usage;
  // The members change only once the whole text is accepted, so a failed Parse leaves an earlier
  // pattern in force.
  text_ = text;
  folder_ = folder;
  prefix_ = prefix;
  suffix_ = suffix;
  width_ = width;
  zeroPadded_ = zeroPadded;
  return std::nullopt;
}

std::string FramePattern::Name(long long frame) const {
  char number[32];
  // The width is a minimum, never a cut: with "%04d", 7 gives "0007", -7 gives "-007" and 12345
  // stays whole. With a width of at most 9, the longest result is a 64-bit number's 20 characters.
  std::snprintf(number, sizeof number, zeroPadded_ ? "%0*lld" : "%*lld", width_, frame);
  return folder_ + prefix_ + number + suffix_;
}

std::optional<long long> FramePattern::FrameOf(const std::string& fileName) const {
  // At least one character must remain between prefix and suffix. The length test comes first, so
  // the two cannot overlap and the subtraction cannot wrap.
  if (fileName.size() <= prefix_.size() + suffix_.size() ||
      fileName.compare(0, prefix_.size(), prefix_) != 0 ||
      fileName.compare(fileName.size() - suffix_.size(), suffix_.size(), suffix_) != 0) {
    return std::nullopt;
  }
  const std::string middle =
      fileName.substr(prefix_.size(), fileName.size() - prefix_.size() - suffix_.size());
  // Spaces of a width without zeros, then an optional sign, then digits.
  std::size_t at = middle.find_first_not_of(' ');
  if (at == std::string::npos) return std::nullopt;
  const bool negative = middle[at] == '-';
  if (negative) ++at;
  // Eighteen digits stay below the largest long long, so the sum below cannot overflow.
  if (at >= middle.size() || middle.size() - at > 18) return std::nullopt;
  long long value = 0;
  for (; at < middle.size(); ++at) {
    if (middle[at] < '0' || middle[at] > '9') return std::nullopt;
    value = value * 10 + (middle[at] - '0');
  }
  if (negative) value = -value;
  // Formatting the number again settles padding and sign at once: "f.7.obj" reads as 7 under
  // "f.%04d.obj" but comes back as "f.0007.obj" and is refused. No two names can therefore stand
  // for the same frame.
  if (Name(value) != folder_ + fileName) return std::nullopt;
  return value;
}

std::string FramePattern::Folder() const {
  return folder_.empty() ? "." : folder_;
}

std::optional<std::string> FramePattern::ListFrames(std::vector<long long>& frames) const {
  frames.clear();
#ifdef _WIN32
  // The system's own listing: the C runtime's, under std::filesystem, finds
  // nothing in a folder whose name is past the plain form's 260 characters.
  const std::wstring pattern = (utf8_paths::FileSystemPath(Folder()) / L"*").native();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;  // an empty folder
    return "cannot list the folder " + Folder() + ": " +
           std::system_category().message(static_cast<int>(GetLastError()));
  }
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
      continue;
    if (const auto frame = FrameOf(fs::path(found.cFileName).u8string())) frames.push_back(*frame);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(frames.begin(), frames.end());
  return std::nullopt;
#else
  std::error_code error;
  fs::directory_iterator entries(utf8_paths::FileSystemPath(Folder()), error);
  if (error) return "cannot list the folder " + Folder() + ": " + error.message();
  // A failed increment makes the iterator equal to the end, so the loop stops and the error is
  // told apart from a normal end only by the check after it.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    if (!entries->is_regular_file(ignored)) continue;
    if (const auto frame = FrameOf(entries->path().filename().u8string())) frames.push_back(*frame);
  }
  if (error) return "cannot list the folder " + Folder() + ": " + error.message();
  // Directory entries come in no promised order.
  std::sort(frames.begin(), frames.end());
  return std::nullopt;
#endif
}

std::string ObjText(const float* xyz, int points, const ObjMesh* faces,
                    const std::string& comment) {
  std::string text = "# " + comment + "\n";
  // Material libraries first, as files name them, before any face uses one.
  const auto library = [](const ObjMesh::Grouping& g) { return g.text.rfind("mtllib", 0) == 0; };
  if (faces) {
    for (const ObjMesh::Grouping& g : faces->groupings) {
      if (library(g)) text += g.text + "\n";
    }
  }
  text.reserve(text.size() + std::size_t(points) * 40);
  char line[96];
  for (std::size_t p = 0; p < std::size_t(std::max(points, 0)); ++p) {
    // Nine significant digits are enough to give any finite float32 back.
    const int length = std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", xyz[3 * p],
                                     xyz[3 * p + 1], xyz[3 * p + 2]);
    text.append(line, static_cast<std::size_t>(length));
  }
  if (!faces) return text;
  for (std::size_t i = 0; i + 1 < faces->texcoords.size(); i += 2) {
    text += "vt " + Shortest(faces->texcoords[i]) + " " + Shortest(faces->texcoords[i + 1]) + "\n";
  }
  const bool normals = faces->HasNormals();
  if (normals) {
    // Normals are computed anew from this frame's points rather than copied from the mesh. There
    // is one per point, in point order, so a corner's normal index is the same as its vertex
    // index.
    const std::vector<float> smooth = SmoothNormals(xyz, points, *faces);
    for (std::size_t i = 0; i < smooth.size(); i += 3) {
      const int length = std::snprintf(line, sizeof line, "vn %.9g %.9g %.9g\n", smooth[i],
                                       smooth[i + 1], smooth[i + 2]);
      text.append(line, static_cast<std::size_t>(length));
    }
  }
  const bool texcoords = faces->cornerTexcoords.size() == faces->corners.size();
  std::size_t grouping = 0;
  const auto groupingsBefore = [&](int face) {
    // `grouping` only moves forward, so each statement is written once; this relies on the list
    // being in order of `facesBefore`. One with 2 is written before face 2, counted from 0.
    // Libraries are passed over, having been written at the top.
    for (; grouping < faces->groupings.size() && faces->groupings[grouping].facesBefore <= face;
         ++grouping) {
      if (!library(faces->groupings[grouping])) text += faces->groupings[grouping].text + "\n";
    }
  };
  for (int f = 0; f < faces->FaceCount(); ++f) {
    groupingsBefore(f);
    text += 'f';
    for (int c = faces->faceStarts[f]; c < faces->faceStarts[f + 1]; ++c) {
      // Stored indices are 0-based and OBJ's start at 1. Vertex 6 with texture coordinate 1
      // becomes "7/2/7", or "7//7" without the texture coordinate, and "7/2" or "7" when no
      // normals are written.
      const std::string vertex = std::to_string(faces->corners[c] + 1);
      const int texcoord = texcoords ? faces->cornerTexcoords[c] : -1;
      text += ' ' + vertex;
      if (texcoord >= 0) text += '/' + std::to_string(texcoord + 1);
      if (normals) text += (texcoord >= 0 ? "/" : "//") + vertex;
    }
    text += '\n';
  }
  // Statements that followed the last face hold the full face count, which the loop never reaches,
  // so they are written here.
  groupingsBefore(faces->FaceCount());
  return text;
}

}  // namespace pcache
