#pragma once

// A host with the plug-in loaded, a scratch folder for cache files, and
// helpers to run the recorder and read back what it wrote.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <io.h>

#include <filesystem>
#endif

#include "standin/Host.h"

struct RecordRun {
  XSI::CStatus status;
  XSI::CValue returnValue;
};

class RecordHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // No mkdtemp: a unique name in the user's temporary folder, made new.
    std::string pattern = (std::filesystem::temp_directory_path() / "zr-record-XXXXXX").string();
    ASSERT_EQ(_mktemp_s(pattern.data(), pattern.size() + 1), 0);
    ASSERT_EQ(_mkdir(pattern.c_str()), 0);
#else
    char pattern[] = "/tmp/zr-record-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
#endif
    dir_ = pattern;
    host_.LoadPlugin(ZR_PLUGIN_LIBRARY);
    host_.ClearLog();
  }

  void TearDown() override {
    for (const std::string& name : Files()) unlink(PathOf(name).c_str());
    rmdir(dir_.c_str());
  }

  std::string PathOf(const std::string& name) const {
    return dir_ + "/" + name;
  }

  // The command's arguments by position, as a script passes them.
  RecordRun Record(std::initializer_list<XSI::CValue> args) {
    XSI::CValueArray values;
    for (const XSI::CValue& v : args) values.Add(v);
    RecordRun run;
    run.status = host_.RunCommand("ZR_PC_Record", values, run.returnValue);
    return run;
  }

  RecordRun Record(const std::string& file, const std::string& object, double start, double end,
                   double step, int pcType, bool world) {
    return Record({XSI::CValue(XSI::FromUtf8(file)), XSI::CValue(XSI::FromUtf8(object)),
                   XSI::CValue(start), XSI::CValue(end), XSI::CValue(step), XSI::CValue(pcType),
                   XSI::CValue(world)});
  }

  // Every file in the scratch folder, temporaries included.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          names.push_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }

  static std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }

  // The 4-byte values of a file, from byte `offset` on.
  template <typename T>
  static T ValueAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, &bytes[offset], sizeof value);
    return value;
  }

  std::vector<standin::LogEntry> LogOf(int severity) const {
    std::vector<standin::LogEntry> entries;
    for (const standin::LogEntry& e : host_.GetLog())
      if (e.severity == severity) entries.push_back(e);
    return entries;
  }

  // One point at (1, 2, 3), without faces.
  void AddPointObject(const std::string& name, double x = 1, double y = 2, double z = 3) {
    standin::Mesh mesh;
    mesh.points.Resize(1);
    mesh.points[0].Set(x, y, z);
    host_.AddMesh(name, mesh);
  }

  standin::Host host_;
  std::string dir_;
};
