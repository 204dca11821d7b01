#pragma once

// The pieces of the plug-in's log messages, as wide text: the host's own
// strings take them whole (host::Text).

#include <string>

// `text` in double quotes.
std::wstring Quoted(const std::wstring& text);

// The shortest decimal form that reads back as `value` ("1.5", "3", "1e+20");
// "nan", "inf" and "-inf" for values that are not finite.
std::wstring NumberText(double value);

// Narrow text in the C library's multibyte encoding, as the core's messages
// are; a byte that does not convert comes out as '?'.
std::wstring WideText(const char* text);
