#pragma once

// The pieces of the plug-in's log messages, as wide text: the host's own
// strings take them whole (host::Text).

#include <string>

// What every message of the plug-in begins with, written once: PluginLog.h
// puts it before each message it logs.
constexpr const wchar_t kLogPrefix[] = L"RO_Rezed: ";

// `text` in double quotes, as every name and path enters a message: a
// control character in it is escaped ("\n", "\t", "\r", "\x1b" and, for
// those of Latin-1, "\u0085"), so that a name cannot break a line of the
// log or move a terminal's cursor. Every other character stays as it is.
std::wstring Quoted(const std::wstring& text);

// The shortest decimal form that reads back as `value` ("1.5", "3", "1e+20"),
// with a point whatever the locale; "nan", "inf" and "-inf" for values that
// are not finite (playback's ShortestNumber).
std::wstring NumberText(double value);

// Narrow text in the C library's multibyte encoding, as the core's messages
// are; a byte that does not convert comes out as '?'.
std::wstring WideText(const char* text);

// ASCII text, as playback's words are, whatever the locale; a byte beyond
// ASCII comes out as '?'.
std::wstring WideFromAscii(const std::string& text);
