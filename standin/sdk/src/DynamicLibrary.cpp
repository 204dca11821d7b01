#include "DynamicLibrary.h"

#if defined(_WIN32)
#include <windows.h>

#include "xsi/CString.h"
#else
#include <dlfcn.h>
#endif

namespace standin {

#if defined(_WIN32)

bool DynamicLibrary::Open(const std::string& path, std::string& error) {
  Close();
  // The wide call, so that a UTF-8 path outside the ANSI code page loads.
  const XSI::CString wide = XSI::FromUtf8(path);
  HMODULE module = LoadLibraryW(wide.GetWideString());
  if (!module) {
    error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return false;
  }
  handle_ = reinterpret_cast<void*>(module);
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Close() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

#else

bool DynamicLibrary::Open(const std::string& path, std::string& error) {
  Close();
  // A bare file name would send dlopen searching the system's folders; a
  // plug-in path is always a file path.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error = why ? why : "dlopen failed";
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

#endif

}  // namespace standin
