#pragma once

#include <string>

namespace standin {

// A shared library opened by path, its symbols looked up by name.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // `path` is UTF-8. On failure returns false and says why in `error`.
  bool Open(const std::string& path, std::string& error);
  void* Symbol(const char* name) const;
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace standin
