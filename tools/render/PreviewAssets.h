#pragma once

// The preview page's template, style and script (tools/render/preview/), embedded
// at build time, with the content-security-policy hashes that let exactly
// this style and script run.

namespace pcache {

extern const char* const kPreviewTemplate;
extern const char* const kPreviewStyle;
extern const char* const kPreviewScript;
extern const char* const kPreviewStyleHash;   // "'sha256-...'"
extern const char* const kPreviewScriptHash;  // "'sha256-...'"

}  // namespace pcache
