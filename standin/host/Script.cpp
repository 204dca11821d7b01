#include "Script.h"

#include <cmath>
#include <functional>
#include <map>

#include "ObjFile.h"
#include "Printing.h"
#include "Tokens.h"
#include "standin/Names.h"

namespace standin_host {
namespace {

using Args = std::vector<Token>;

// What the latest menu or run line gave. `ran` stays false until there is one, so that expect can
// refuse to check a default status.
struct Outcome {
  bool ran = false;
  XSI::CStatus status;
  XSI::CValue returnValue;
};

// OBJECT or OBJECT/INDEX: the object and which of its operators.
struct OperatorTarget {
  std::string object;
  int index = -1;  // -1: the only one
};

class Runner {
 public:
  Runner(standin::Host& host, std::ostream& out) : host_(host), out_(out) {}

  // Runs one line. Every error it ends with, the host's own among them,
  // shows the usage of the line's command.
  void Run(const Args& words) {
    // The words must not be empty; RunScript skips lines without any.
    const std::string& name = words[0].text;
    const auto found = Commands().find(name);
    if (found == Commands().end()) throw UnknownCommand(name);
    const Command& command = found->second;
    // The command name is not counted. These limits are coarse: key accepts 4 to 13 words here and
    // checks the exact shapes itself, as deform and expect do.
    const int given = static_cast<int>(words.size()) - 1;
    if (given < command.minArgs || (command.maxArgs >= 0 && given > command.maxArgs)) {
      throw ScriptError("usage: " + UsageOf(words));
    }
    try {
      (this->*command.run)(Args(words.begin() + 1, words.end()));
      // The host's own errors (a callback it cannot find, a command that
      // will not set up) stop the script like a bad line does.
      const std::vector<std::string> errors = host_.TakeErrors();
      // A command can return normally and still leave errors in the host; joined into one message,
      // they take the same path as an exception.
      if (!errors.empty()) {
        std::string message = errors.front();
        for (size_t i = 1; i < errors.size(); ++i) message += "; " + errors[i];
        throw ScriptError(message);
      }
    } catch (const std::exception& e) {
      const std::string message = e.what();
      // rfind from position 0 tests for a prefix. Such a message already is the usage, so it
      // passes on unchanged instead of having the usage added a second time.
      if (message.rfind("usage: ", 0) == 0) throw;
      throw ScriptError(message + " (usage: " + UsageOf(words) + ")");
    }
  }

 private:
  struct Command {
    int minArgs;
    int maxArgs;  // -1: any
    std::string usage;
    // Receives the arguments without the command name, so a[0] is the first word after it.
    void (Runner::*run)(const Args&);
  };

  static const std::map<std::string, Command>& Commands() {
    // Built once, on the first call. The map is sorted by name, so the list in an unknown-command
    // error is alphabetical.
    static const std::map<std::string, Command> commands = {
        {"load", {1, 1, "load PATH", &Runner::Load}},
        {"unload", {1, 1, "unload PATH", &Runner::Unload}},
        {"grid", {3, 4, "grid NAME NX NY [SIZE]", &Runner::Grid}},
        {"obj", {2, 2, "obj NAME FILE", &Runner::Obj}},
        {"objseq", {4, 4, "objseq NAME PATTERN FIRST LAST", &Runner::ObjSeq}},
        {"deform",
         {3, 5, "deform NAME wave AMP WAVELENGTH SPEED | deform NAME twist DEGREES",
          &Runner::Deform}},
        {"key", {4, 13, "key NAME FRAME TX TY TZ [RX RY RZ [SX SY SZ]]", &Runner::Key}},
        {"select", {0, -1, "select [NAME...]", &Runner::Select}},
        {"time", {1, 1, "time FRAME", &Runner::Time}},
        {"fps", {1, 1, "fps FRAMES_PER_SECOND", &Runner::FrameRate}},
        {"folder", {0, 1, "folder [PATH]", &Runner::Folder}},
        {"menu", {1, 1, "menu LABEL", &Runner::Menu}},
        {"run", {1, -1, "run COMMAND [ARG...]", &Runner::RunCommand}},
        {"set", {2, 3, "set OBJECT[/INDEX] PARAM VALUE", &Runner::Set}},
        {"eval", {3, 4, "eval OBJECT FRAME FILE [world]", &Runner::Eval}},
        {"ops", {1, 1, "ops OBJECT", &Runner::Ops}},
        {"params", {1, 1, "params OBJECT[/INDEX]", &Runner::Params}},
        {"layout", {1, 1, "layout OBJECT[/INDEX]", &Runner::Layout}},
        {"log", {0, 0, "log", &Runner::Log}},
        {"echo", {0, -1, "echo [TEXT...]", &Runner::Echo}},
        {"expect",
         {2, -1,
          "expect status CODE | expect return VALUE | expect log TEXT... | " + kExpectPointUsage,
          &Runner::Expect}},
    };
    return commands;
  }

  static inline const std::string kExpectPointUsage =
      "expect point OBJECT FRAME INDEX X Y Z [TOLERANCE]";

  // The usage of the line's command; for expect, of the check it names.
  static std::string UsageOf(const Args& words) {
    // "expect" alone, or with an unknown check, falls through to the table's usage, which lists
    // all four checks.
    if (words[0].text == "expect" && words.size() > 1) {
      const std::string& what = words[1].text;
      if (what == "status") return "expect status CODE";
      if (what == "return") return "expect return VALUE";
      if (what == "log") return "expect log TEXT...";
      if (what == "point") return kExpectPointUsage;
    }
    // at() throws for a name outside the table, so this is for commands that Run has already
    // found.
    return Commands().at(words[0].text).usage;
  }

  // Builds the error and leaves the throwing to the caller. A near name brings its usage along;
  // with none, all the commands are listed.
  static ScriptError UnknownCommand(const std::string& name) {
    std::vector<std::string> names;
    for (const auto& entry : Commands()) names.push_back(entry.first);
    const std::string nearest = standin::NearestName(name, names);
    if (!nearest.empty()) {
      return ScriptError("unknown command " + name + "; did you mean " + nearest +
                         "? (usage: " + Commands().at(nearest).usage + ")");
    }
    std::string list;
    for (const std::string& known : names) list += (list.empty() ? "" : ", ") + known;
    return ScriptError("unknown command " + name + "; the commands are " + list);
  }

  // ---------------------------------------------------------------- helpers

  OperatorTarget Target(const std::string& text) const {
    OperatorTarget target;
    // The last slash splits the text: "cube/1" gives object "cube" and index 1. Without a slash,
    // substr takes the whole text as the object.
    const size_t slash = text.rfind('/');
    target.object = text.substr(0, slash);
    if (slash != std::string::npos) {
      target.index = ParseInt(text.substr(slash + 1), "the operator index after " + target.object);
    }
    const int count = static_cast<int>(host_.GetOperators(target.object).size());
    // With no index, the object must have exactly one operator, which becomes index 0. Guessing
    // among several could change the wrong one, so the error spells out the range to choose from.
    if (target.index < 0) {
      if (count == 0) throw ScriptError(target.object + " has no operator");
      if (count > 1) {
        throw ScriptError(target.object + " has " + std::to_string(count) +
                          " operators: name one as " + target.object + "/0 to " + target.object +
                          "/" + std::to_string(count - 1));
      }
      target.index = 0;
    }
    return target;
  }

  // A command argument: quoted text stays text; true/false, whole numbers
  // and other numbers take their kind; any other word is text.
  static XSI::CValue ArgumentValue(const Token& token) {
    const std::string& t = token.text;
    // Quotes are the way to pass "12" or "true" as text, so this test must precede the others.
    if (token.quoted) return XSI::CValue(XSI::FromUtf8(t));
    if (t == "true") return XSI::CValue(true);
    if (t == "false") return XSI::CValue(false);
    // Whole numbers are tried before other numbers, or 5 would become a double. A failed parse
    // only means trying the next kind, so the names for the error messages are left empty.
    try {
      return XSI::CValue(ParseInt(t, ""));
    } catch (const ScriptError&) {
    }
    try {
      return XSI::CValue(ParseDouble(t, ""));
    } catch (const ScriptError&) {
    }
    return XSI::CValue(XSI::FromUtf8(t));
  }

  void Remember(const XSI::CStatus& status, const XSI::CValue& returnValue) {
    last_.ran = true;
    last_.status = status;
    last_.returnValue = returnValue;
  }

  // ---------------------------------------------------------------- commands

  void Load(const Args& a) { host_.LoadPlugin(a[0].text); }
  void Unload(const Args& a) { host_.UnloadPlugin(a[0].text); }

  void Grid(const Args& a) {
    const int nx = ParseInt(a[1].text, "NX");
    const int ny = ParseInt(a[2].text, "NY");
    const double size = a.size() > 3 ? ParseDouble(a[3].text, "SIZE") : 10.0;
    host_.AddGrid(a[0].text, nx, ny, size);
  }

  void Obj(const Args& a) { host_.AddMesh(a[0].text, ReadObj(a[1].text)); }

  void ObjSeq(const Args& a) {
    const int first = ParseInt(a[2].text, "FIRST");
    const int last = ParseInt(a[3].text, "LAST");
    // Checked before any file is read. The difference is taken in long long because two ints far
    // apart would overflow; 1 to 100000 differs by 99999 and just passes.
    if (last < first) throw ScriptError("LAST must not come before FIRST");
    if (static_cast<long long>(last) - first >= 100000) throw ScriptError("at most 100000 frames");
    std::vector<standin::Mesh> frames;
    for (int frame = first; frame <= last; ++frame) {
      // All frames are loaded before the host is called, so a missing or bad file adds no partial
      // sequence.
      frames.push_back(ReadObj(FrameFileName(a[1].text, frame)));
    }
    host_.AddMeshSequence(a[0].text, std::move(frames), first);
  }

  void Deform(const Args& a) {
    standin::Deformation d;
    // The table allows 3 to 5 arguments for either form, so each form checks its own count here:
    // five for wave, three for twist.
    if (a[1].text == "wave" && a.size() == 5) {
      d.kind = standin::Deformation::Kind::Wave;
      d.amplitude = ParseDouble(a[2].text, "AMP");
      d.wavelength = ParseDouble(a[3].text, "WAVELENGTH");
      d.speed = ParseDouble(a[4].text, "SPEED");
    } else if (a[1].text == "twist" && a.size() == 3) {
      d.kind = standin::Deformation::Kind::Twist;
      d.degreesPerFrame = ParseDouble(a[2].text, "DEGREES");
    } else {
      throw ScriptError("usage: " + Commands().at("deform").usage);
    }
    host_.AddDeformation(a[0].text, d);
  }

  void Key(const Args& a) {
    // Name and frame, then three, six or nine numbers; a partly given triple is refused.
    if (a.size() != 5 && a.size() != 8 && a.size() != 11) {
      throw ScriptError("usage: " + Commands().at("key").usage);
    }
    const auto number = [&](size_t i) {
      return ParseDouble(a[i].text, "value " + std::to_string(i));
    };
    standin::TransformKey key;
    key.frame = ParseDouble(a[1].text, "FRAME");
    key.translation.Set(number(2), number(3), number(4));
    // Rotation and scaling that are not given keep the values a new TransformKey starts with.
    if (a.size() >= 8) key.rotation.Set(number(5), number(6), number(7));
    if (a.size() == 11) key.scaling.Set(number(8), number(9), number(10));
    host_.AddKey(a[0].text, key);
  }

  void Select(const Args& a) {
    std::vector<std::string> names;
    for (const Token& t : a) names.push_back(t.text);
    host_.Select(names);
  }

  void Time(const Args& a) { host_.SetCurrentTime(ParseDouble(a[0].text, "FRAME")); }

  void FrameRate(const Args& a) { host_.SetFrameRate(ParseDouble(a[0].text, "FRAMES_PER_SECOND")); }

  // What the plug-ins' folder dialogs answer from now on; without PATH
  // they are cancelled.
  void Folder(const Args& a) {
    if (!a.empty() && a[0].text.empty()) throw ScriptError("PATH is empty: give none to cancel");
    host_.SetFolderChoice(a.empty() ? std::string() : a[0].text);
  }

  void Menu(const Args& a) {
    const XSI::CStatus status = host_.RunMenuItem(a[0].text);
    // A menu item has no return value, so this clears the one from an earlier run line. A failing
    // status does not stop the script by itself; it is printed and kept for expect.
    Remember(status, XSI::CValue());
    out_ << "menu " << a[0].text << ": status " << FormatStatus(status) << "\n";
  }

  void RunCommand(const Args& a) {
    XSI::CValueArray args;
    // Starts at 1 because a[0] names the command to run.
    for (size_t i = 1; i < a.size(); ++i) args.Add(ArgumentValue(a[i]));
    XSI::CValue returnValue;
    const XSI::CStatus status = host_.RunCommand(a[0].text, args, returnValue);
    Remember(status, returnValue);
    out_ << "run " << a[0].text << ": status " << FormatStatus(status);
    if (returnValue.IsEmpty()) {
      out_ << ", no return value\n";
    } else {
      out_ << ", return " << FormatValue(returnValue) << " (" << KindOf(returnValue) << ")\n";
    }
  }

  void Set(const Args& a) {
    // Also OBJECT/INDEX.PARAM VALUE in two words.
    std::string targetText = a[0].text;
    std::string param;
    std::string value;
    if (a.size() == 3) {
      param = a[1].text;
      value = a[2].text;
    } else {
      // Splitting at the last dot lets the object name hold dots: "a.b/0.mode" gives target
      // "a.b/0" and parameter "mode".
      const size_t dot = targetText.rfind('.');
      if (dot == std::string::npos) throw ScriptError("usage: " + Commands().at("set").usage);
      param = targetText.substr(dot + 1);
      targetText = targetText.substr(0, dot);
      value = a[1].text;
    }
    // The target is settled first, since ParameterValue needs a definite index to fetch the page.
    const OperatorTarget target = Target(targetText);
    host_.SetParameter(target.object, target.index, param, ParameterValue(target, param, value));
  }

  // VALUE as `set` passes it to the host: where the operator's page shows
  // the parameter as a list of named choices, a label stands for its value
  // ("memory" for 2); a number is taken as it is, and any other word is an
  // error that lists the choices. Elsewhere the host converts the text.
  XSI::CValue ParameterValue(const OperatorTarget& target, const std::string& param,
                             const std::string& value) {
    const XSI::CValue text(XSI::FromUtf8(value));
    const standin::LayoutNode page = host_.GetLayout(target.object, target.index);
    const standin::LayoutNode* list = FindChoiceList(page, param);
    if (list == nullptr) return text;
    std::vector<std::string> labels;
    std::string choices;
    for (int i = 0; i + 1 < list->choices.GetCount(); i += 2) {
      const std::string label = XSI::ToUtf8(list->choices[i].GetAsText());
      if (label == value) return list->choices[i + 1];
      labels.push_back(label);
      choices += (choices.empty() ? "" : ", ") + label + " (" +
                 XSI::ToUtf8(list->choices[i + 1].GetAsText()) + ")";
    }
    try {
      ParseDouble(value, "");
      return text;
    } catch (const ScriptError&) {
    }
    throw ScriptError("parameter " + param + " takes one of " + choices + " or a number, not " +
                      value + standin::DidYouMean(value, labels));
  }

  void Eval(const Args& a) {
    const double frame = ParseDouble(a[1].text, "FRAME");
    standin::Mesh mesh = host_.Evaluate(a[0].text, frame);
    if (a.size() == 4) {
      // Comes before the write, so a wrong word leaves the output file untouched.
      if (a[3].text != "world")
        throw ScriptError("expected \"world\" after the file, not " + a[3].text);
      // World space as a recorder sees it: the object's global transform at that frame.
      const XSI::MATH::CTransformation global =
          host_.GetObject(a[0].text).GetKinematics().GetGlobal().GetTransform(frame);
      // Only the points change; faces refer to them by index and stay valid.
      for (int i = 0; i < mesh.points.GetCount(); ++i) {
        mesh.points[i] = XSI::MATH::MapObjectPositionToWorldSpace(global, mesh.points[i]);
      }
    }
    WriteObj(a[2].text, mesh);
  }

  void Ops(const Args& a) {
    const auto operators = host_.GetOperators(a[0].text);
    for (size_t i = 0; i < operators.size(); ++i) {
      // The number after the slash is the index that set, params and layout take.
      out_ << a[0].text << "/" << i << " " << operators[i].name << " (" << operators[i].type
           << ")\n";
    }
  }

  void Params(const Args& a) {
    const OperatorTarget target = Target(a[0].text);
    PrintParameters(out_, host_.GetParameters(target.object, target.index),
                    host_.GetLayout(target.object, target.index));
  }

  void Layout(const Args& a) {
    const OperatorTarget target = Target(a[0].text);
    PrintLayout(out_, host_.GetLayout(target.object, target.index));
  }

  void Log(const Args&) {
    for (const standin::LogEntry& entry : host_.GetLog()) {
      out_ << "[" << standin::SeverityName(entry.severity) << "] " << entry.message << "\n";
    }
  }

  void Echo(const Args& a) {
    for (size_t i = 0; i < a.size(); ++i) out_ << (i ? " " : "") << a[i].text;
    out_ << "\n";
  }

  // The words of an expect line again, its command first.
  static Args ExpectWords(const Args& a) {
    // Run strips the command name, while UsageOf reads it from the first word and the check from
    // the second.
    Args words = {Token{"expect", false}};
    words.insert(words.end(), a.begin(), a.end());
    return words;
  }

  void Expect(const Args& a) {
    const std::string& what = a[0].text;
    if (what == "status" && a.size() == 2) {
      if (!last_.ran) throw ScriptError("expect status: no menu or run yet");
      const std::string actual = FormatStatus(last_.status);
      const std::string& wanted = a[1].text;
      // Accepts the full text, the code alone or the name alone: "0x80070057 InvalidArgument",
      // "0x80070057" or "InvalidArgument". For a code without a name, find gives npos, and adding
      // 1 wraps to 0, so the whole text is compared.
      const bool match = actual == wanted || actual.rfind(wanted + " ", 0) == 0 ||
                         actual.substr(actual.find(' ') + 1) == wanted;
      if (!match) throw ScriptError("expected status " + wanted + ", got " + actual);
    } else if (what == "return" && a.size() == 2) {
      if (!last_.ran) throw ScriptError("expect return: no menu or run yet");
      // Uses the plain text and not FormatValue, so strings are compared without added quotes or
      // escapes. No return value is written as the word empty.
      const std::string actual =
          last_.returnValue.IsEmpty() ? "empty" : XSI::ToUtf8(last_.returnValue.GetAsText());
      if (actual != a[1].text)
        throw ScriptError("expected return " + a[1].text + ", got " + actual);
    } else if (what == "log") {
      std::string text;
      // The words are joined with single spaces, so text with wider gaps has to be quoted. Any log
      // entry that contains the text will do, whatever its severity.
      for (size_t i = 1; i < a.size(); ++i) text += (i > 1 ? " " : "") + a[i].text;
      for (const standin::LogEntry& entry : host_.GetLog()) {
        if (entry.message.find(text) != std::string::npos) return;
      }
      throw ScriptError("no log message holds \"" + text + "\"");
    } else if (what == "point" && (a.size() == 7 || a.size() == 8)) {
      const XSI::MATH::CVector3Array points =
          host_.EvaluatePoints(a[1].text, ParseDouble(a[2].text, "FRAME"));
      const int index = ParseInt(a[3].text, "INDEX");
      if (index < 0 || index >= points.GetCount()) {
        throw ScriptError(a[1].text + " has no point " + a[3].text);
      }
      // The tolerance is absolute and applies to each axis on its own, not to the distance between
      // the points.
      const double tolerance = a.size() == 8 ? ParseDouble(a[7].text, "TOLERANCE") : 1e-9;
      const XSI::MATH::CVector3& p = points[index];
      const double want[3] = {ParseDouble(a[4].text, "X"), ParseDouble(a[5].text, "Y"),
                              ParseDouble(a[6].text, "Z")};
      const double got[3] = {p.GetX(), p.GetY(), p.GetZ()};
      const auto triple = [](const double(&v)[3]) {
        return "(" + FormatG9(v[0]) + ", " + FormatG9(v[1]) + ", " + FormatG9(v[2]) + ")";
      };
      for (int k = 0; k < 3; ++k) {
        // Written as a negated <= so that a NaN coordinate fails the check; a plain > would let it
        // pass.
        if (!(std::fabs(got[k] - want[k]) <= tolerance)) {
          throw ScriptError("point " + a[3].text + " of " + a[1].text + " is " + triple(got) +
                            ", expected " + triple(want) + " within " + FormatG9(tolerance) +
                            ", at frame " + a[2].text);
        }
      }
    } else {
      // Reached by an unknown check and by a known one with the wrong number of words; a known one
      // gets just its own usage.
      throw ScriptError("usage: " + UsageOf(ExpectWords(a)));
    }
  }

  standin::Host& host_;
  std::ostream& out_;
  Outcome last_;
};

}  // namespace

// Returns 0 when every line ran and 1 at the first error, which is written to `err` with the
// script name and line; the lines after it are not run.
int RunScript(standin::Host& host, std::istream& script, const std::string& scriptName,
              std::ostream& out, std::ostream& err) {
  Runner runner(host, out);
  std::string line;
  int lineNumber = 0;
  while (std::getline(script, line)) {
    ++lineNumber;
    try {
      // Inside the try, so a line that cannot be split into words is reported with its number like
      // any other error.
      const std::vector<Token> words = Tokenize(line);
      if (!words.empty()) runner.Run(words);
    } catch (const std::exception& e) {
      // Flushing first keeps the script's output ahead of the error message when both streams end
      // up in the same place.
      out.flush();
      err << scriptName << ":" << lineNumber << ": " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace standin_host
