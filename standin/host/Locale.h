#pragma once

namespace standin_host {

// Takes the C locale from the environment, as a desktop application does, so
// that plug-ins convert wide paths to the user's multibyte encoding.
void UseEnvironmentLocale();

}  // namespace standin_host
