#pragma once

// The plug-in library as the stand-in host loads it (ZR_PLUGIN_LIBRARY, set
// by the build). libFuzzer counts coverage in every instrumented library and
// cannot forget one that is unloaded, so the target holds the library open
// for its whole life: the host's unloading then only drops its own
// reference, and the next load is a lookup.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

inline const char* PluginLibrary() {
  static void* const held = [] {
    void* handle = dlopen(ZR_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      std::fprintf(stderr, "zr fuzz: cannot load %s: %s\n", ZR_PLUGIN_LIBRARY, dlerror());
      std::abort();
    }
    return handle;
  }();
  (void)held;
  return ZR_PLUGIN_LIBRARY;
}
