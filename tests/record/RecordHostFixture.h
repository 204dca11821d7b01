#pragma once

// A host with the plug-in loaded, a scratch folder for cache files, and
// helpers to run the recorder and read back what it wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Scratch.h"
#include "standin/Host.h"

struct RecordRun {
  XSI::CStatus status;
  XSI::CValue returnValue;
};

class RecordCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.LoadPlugin(ZR_PLUGIN_LIBRARY);
    host_.ClearLog();
  }

  std::string PathOf(const std::string& name) const { return scratch_.Path(name); }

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

  // Every file in the scratch folder, temporaries included, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.Dir())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static zrtest::Bytes ReadBytes(const std::string& path) { return zrtest::ReadFile(path); }

  // The 4-byte value at `offset`; 0 when the bytes do not reach it.
  template <typename T>
  static T ValueAt(const zrtest::Bytes& bytes, std::size_t offset) {
    if constexpr (std::is_same_v<T, float>) {
      return bytes.FloatAt(offset);
    } else {
      return static_cast<T>(bytes.IntAt(offset));
    }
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

  zrtest::Scratch scratch_;
  standin::Host host_;
};
