/*
 * Builds a self-contained HTML preview page as one string from descriptive text and a scene. Text
 * passes through Html, scalar settings become JSON, and the position and face arrays become Base64
 * of little-endian 32-bit words. RenderPreviewPage gathers these pieces and hands them to Fill,
 * which inserts them into the embedded template without escaping anything. Escaping therefore has
 * to happen before a value reaches Fill. The helpers share no state, and a Base64Words object
 * serves for one encoding only.
 */
#include "PreviewPage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PreviewAssets.h"
#include "Utf8.h"

namespace pcache {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Text for HTML element content and quoted attributes.
std::string Html(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8::SequenceLength(text, i);
    const char c = text[i];
    // A length of 0 marks a byte that starts no valid sequence: it alone is replaced and scanning
    // resumes at the next byte, so the loop always advances. Control characters other than tab are
    // replaced too, and that includes line feeds and carriage returns.
    if (length == 0 || (length == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t')) {
      out += kReplacement;
      i += length == 0 ? 1 : length;
      continue;
    }
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

// A JSON number with every digit of the double, which the page computes with
// (the commands' JsonNumber keeps a float32's); JSON has no NaN or infinity,
// so those are null.
std::string ExactJsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  // The longest result, such as "-1.7976931348623157e+308", is 24 characters, so it fits with its
  // terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);  // the same double back
  return text;
}

std::string JsonTriple(const double (&v)[3]) {
  return "[" + ExactJsonNumber(v[0]) + "," + ExactJsonNumber(v[1]) + "," + ExactJsonNumber(v[2]) +
         "]";
}

// The scene as the script reads it. Only numbers and booleans: no text from
// the file can reach a script.
std::string SceneJson(const PreviewScene& s) {
  std::string json = "{";
  // Both name and value go in verbatim, so the value must already be valid JSON. A size above 1
  // means that something follows the opening brace and a comma is due.
  const auto field = [&json](const char* name, const std::string& value) {
    if (json.size() > 1) json += ",";
    json += "\"" + std::string(name) + "\":" + value;
  };
  field("playable", s.playable ? "true" : "false");
  field("startFrame", ExactJsonNumber(s.startFrame));
  field("sampleRate", ExactJsonNumber(s.step));
  field("sampleCount", std::to_string(s.sampleCount));
  field("firstSample", std::to_string(s.firstSample));
  field("embeddedSamples", std::to_string(s.embeddedSamples));
  field("points", std::to_string(s.points));
  // faceStarts holds one entry more than there are faces: 3 entries mean 2 faces. The empty case
  // is tested first because the unsigned size minus 1 would wrap round.
  field("faces", std::to_string(s.faceStarts.empty() ? 0 : s.faceStarts.size() - 1));
  field("firstFrame", ExactJsonNumber(s.firstFrame));
  field("lastFrame", ExactJsonNumber(s.lastFrame));
  field("framesPerSecond", ExactJsonNumber(s.framesPerSecond));
  field("mode", std::to_string(s.mode));
  field("tension", ExactJsonNumber(s.tension));
  field("bias", ExactJsonNumber(s.bias));
  field("bbox", s.hasBox
                    ? "{\"min\":" + JsonTriple(s.boxMin) + ",\"max\":" + JsonTriple(s.boxMax) + "}"
                    : "null");
  return json + "}";
}

// Base64 of 32-bit words, each stored little-endian as the script reads them.
class Base64Words {
 public:
  // Takes the low byte first and flushes at every third byte, so a group may span two words. The
  // word 1 gives bytes 01 00 00 00: the first three become "AQAA" and the last waits for the next
  // word or Finish.
  void Add(std::uint32_t word) {
    for (int k = 0; k < 4; ++k) {
      group_ = (group_ << 8) | ((word >> (8 * k)) & 0xFF);
      if (++bytes_ == 3) Flush();
    }
  }
  // Pads a partial group with zero bits, then overwrites the characters that carry no data with
  // '='. One byte left over gives two '=', two bytes give one; the lone word 1 ends as "AQAAAA==".
  // The text is moved out, so call this once, last.
  std::string Finish() {
    if (bytes_ > 0) {
      const int have = bytes_;
      group_ <<= 8 * (3 - have);
      bytes_ = 3;
      Flush();
      text_.replace(text_.size() - (3 - have), 3 - have, 3 - have, '=');
    }
    return std::move(text_);
  }

 private:
  void Flush() {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int shift = 18; shift >= 0; shift -= 6) text_ += kAlphabet[(group_ >> shift) & 63];
    group_ = 0;
    bytes_ = 0;
  }
  std::uint32_t group_ = 0;
  int bytes_ = 0;
  std::string text_;
};

std::string EncodeFloats(const std::vector<float>& values) {
  Base64Words words;
  for (const float value : values) {
    // Copies the bit pattern, so NaN and infinities survive here, unlike in the JSON.
    std::uint32_t word;
    std::memcpy(&word, &value, 4);
    words.Add(word);
  }
  return words.Finish();
}

// Both arrays run through one encoder, with no padding or separator between them. The boundary has
// to come from elsewhere: when faceStarts is not empty, it takes up the JSON's "faces" plus one
// words.
std::string EncodeInts(const std::vector<std::int32_t>& first,
                       const std::vector<std::int32_t>& second) {
  Base64Words words;
  for (const std::int32_t value : first) words.Add(static_cast<std::uint32_t>(value));
  for (const std::int32_t value : second) words.Add(static_cast<std::uint32_t>(value));
  return words.Finish();
}

std::string Paragraphs(const std::vector<std::string>& lines) {
  std::string html;
  for (const std::string& line : lines) html += "<p>" + Html(line) + "</p>";
  return html;
}

// Replaces each @@NAME@@ of the template by its value in one pass, so that
// nothing a value holds is ever taken for a placeholder.
std::string Fill(const std::string& layout,
                 const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = layout.find("@@", at);
    if (open == std::string::npos) break;
    const std::size_t close = layout.find("@@", open + 2);
    // An opening marker without a partner ends the search, and the rest of the layout is copied as
    // it stands.
    if (close == std::string::npos) break;
    const std::string name = layout.substr(open + 2, close - open - 2);
    out.append(layout, at, open - at);
    bool known = false;
    for (const auto& [key, value] : values) {
      if (key == name) {
        out += value;
        known = true;
        break;
      }
    }
    // An unknown name stays in the output with its markers, and the search resumes after the
    // closing pair, so that pair can't open another placeholder.
    if (!known) out.append(layout, open, close + 2 - open);
    at = close + 2;
  }
  out.append(layout, at, std::string::npos);
  return out;
}

}  // namespace

// The style and script go in unescaped, since a policy hash matches only the exact content of its
// element; any change to either needs a new hash.
std::string RenderPreviewPage(const PreviewText& text, const PreviewScene& scene) {
  // Nothing may be fetched, framed or submitted: the page and what it holds
  // is all there is.
  const std::string policy = std::string("default-src 'none'; script-src ") + kPreviewScriptHash +
                             "; style-src " + kPreviewStyleHash +
                             "; img-src 'none'; base-uri 'none'; form-action 'none'";
  std::string facts;
  for (const PreviewFact& fact : text.facts) {
    const std::string id = fact.id.empty() ? "" : " id=\"" + Html(fact.id) + "\"";
    facts += "\n    <dt>" + Html(fact.label) + "</dt><dd" + id + ">" + Html(fact.value) + "</dd>";
  }
  std::string curves;
  // An option's value is the curve's index, so the order of text.curves is significant.
  for (std::size_t mode = 0; mode < text.curves.size(); ++mode) {
    curves += "\n    <option value=\"" + std::to_string(mode) + "\" data-described=\"" +
              Html(text.curves[mode].described) + "\">" + Html(text.curves[mode].name) +
              "</option>";
  }
  std::string warnings;
  for (const std::string& warning : text.warnings)
    warnings += "\n    <li>" + Html(warning) + "</li>";

  return Fill(kPreviewTemplate, {
                                    {"CSP", policy},
                                    {"TITLE", Html(text.title)},
                                    {"STYLE", kPreviewStyle},
                                    {"MESSAGE_HIDDEN", text.problems.empty() ? " hidden" : ""},
                                    {"MESSAGE", Paragraphs(text.problems)},
                                    {"FACTS", facts},
                                    {"CURVES", curves},
                                    {"WARNINGS", warnings},
                                    {"DATA", SceneJson(scene)},
                                    {"POSITIONS", EncodeFloats(scene.positions)},
                                    {"FACES", EncodeInts(scene.faceStarts, scene.corners)},
                                    {"SCRIPT", kPreviewScript},
                                });
}

}  // namespace pcache
