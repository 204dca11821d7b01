#include "Locale.h"

#include <clocale>

namespace standin_host {

void UseEnvironmentLocale() {
  // The host's own numbers never go through the C library's locale-aware
  // formatting (it writes and parses them with std::to_chars and
  // std::from_chars), so the whole locale can follow the environment.
  std::setlocale(LC_ALL, "");
}

}  // namespace standin_host
