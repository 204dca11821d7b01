#pragma once

// The in-memory host behind the XSI types, as the host program and tests
// drive it. One Host exists at a time; XSI::Application reaches it.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "xsi/sdk.h"

namespace standin {

// A request the host cannot carry out: unknown object, library that does not
// load, a value that does not convert. The message says what and why.
class XSI_SDK_API HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LogEntry {
  int severity = XSI::siInfoMsg;
  std::string message;  // UTF-8
  // True for the host's own errors (a missing callback, a failed command
  // setup), false for what plug-ins log.
  bool fromHost = false;
};

// "fatal", "error", "warning", "info", "verbose", or "severity N".
XSI_SDK_API std::string SeverityName(int severity);

struct Mesh {
  XSI::MATH::CVector3Array points;
  std::vector<std::vector<int>> faces;  // 0-based point indices
};

// A key of an object's global transform; rotation in degrees (X, Y, Z).
struct TransformKey {
  double frame = 0.0;
  XSI::MATH::CVector3 translation{0.0, 0.0, 0.0};
  XSI::MATH::CVector3 rotation{0.0, 0.0, 0.0};
  XSI::MATH::CVector3 scaling{1.0, 1.0, 1.0};
};

// A procedural animation of an object's base points, applied after the
// base shape and before any operator.
struct Deformation {
  enum class Kind { Wave, Twist };
  Kind kind = Kind::Wave;
  // Wave: y += amplitude * sin(2 pi (x - speed * frame) / wavelength).
  double amplitude = 0.0;
  double wavelength = 1.0;
  double speed = 0.0;
  // Twist: rotation about the Y axis by degreesPerFrame * frame * h, where
  // h runs from 0 at the lowest point to 1 at the highest (1 everywhere on a
  // flat object).
  double degreesPerFrame = 0.0;
};

struct ParameterInfo {
  std::string name;  // script name
  std::string displayName;
  std::string description;
  int dataType = 0;  // XSI::siVariantType code
  int flags = 0;
  bool builtIn = false;  // the host's own "Mute"
  XSI::CValue value;
  XSI::CValue defaultValue, minimum, maximum, suggestedMinimum, suggestedMaximum;
};

// "string", "double", "int", "bool", or "type N" for other codes.
XSI_SDK_API std::string DataTypeName(int dataType);

struct LayoutNode {
  enum class Kind { Page, Group, Row, Item, Enum };
  Kind kind = Kind::Page;
  std::string name;  // item and enum: the parameter; group: the caption
  std::string label;
  std::string controlType;
  bool border = true;                                           // groups
  int width = 0;                                                // groups
  std::vector<std::pair<std::string, XSI::CValue>> attributes;  // in the order set
  XSI::CValueArray choices;                                     // enum: label, value, ...
  std::vector<LayoutNode> children;
};

struct OperatorInfo {
  std::string type;
  std::string name;
};

// An evaluation of the scene that a plug-in asked for (ProjectItem::
// EvaluateAt): the item it asked it of, and the frame.
struct EvaluationEntry {
  std::string item;
  double frame = 0.0;
};

class HostState;

class XSI_SDK_API Host {
 public:
  // Becomes the process's host; a second one while the first lives is a
  // HostError.
  Host();
  // Ends every operator instance (their Term), then unloads the plug-ins in
  // reverse order of loading.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static Host* Current();

  // --- Plug-ins
  // Loads the library, calls XSILoadPlugin, then sets up the commands
  // (their _Init) and fills the menus (their _Init), in registration order.
  void LoadPlugin(const std::string& path);
  // Ends the plug-in's operator instances, calls its commands' _Term and
  // _Unload, then XSIUnloadPlugin, and closes the library.
  void UnloadPlugin(const std::string& path);
  std::vector<std::string> GetMenuItemLabels();
  // Runs the entry's callback and returns its status; HostError when no
  // entry has that label.
  XSI::CStatus RunMenuItem(const std::string& label);
  // Runs a command by script name or name (also the host's "AddCustomOp").
  XSI::CStatus RunCommand(const std::string& name, const XSI::CValueArray& args,
                          XSI::CValue& returnValue);

  // --- Scene (every object is created below the scene root)
  XSI::Model GetSceneRoot() const;
  XSI::X3DObject AddMesh(const std::string& name, Mesh mesh);
  // NX x NY points in the XZ plane, point i + NX*j at
  // (-size/2 + size*i/(NX-1), 0, -size/2 + size*j/(NY-1)), quads between.
  XSI::X3DObject AddGrid(const std::string& name, int nx, int ny, double size = 10.0);
  // One mesh per frame from firstFrame on; between frames the points blend
  // linearly, outside the range they hold.
  XSI::X3DObject AddMeshSequence(const std::string& name, std::vector<Mesh> frames, int firstFrame);
  void AddDeformation(const std::string& object, const Deformation& deformation);
  // A key at a frame that already has one replaces it.
  void AddKey(const std::string& object, const TransformKey& key);
  XSI::X3DObject GetObject(const std::string& name) const;  // HostError when none
  bool HasObject(const std::string& name) const;
  void Select(const std::vector<std::string>& names);
  void SetCurrentTime(double frame);
  double GetCurrentTime() const;
  // The scene's frames per second (25 at first), which plug-ins read with
  // XSI::Application::GetFrameRate; HostError unless positive and finite.
  // Every primitive is evaluated again after a change.
  void SetFrameRate(double framesPerSecond);
  double GetFrameRate() const;

  // --- Evaluation: the object's geometry at a frame, every operator run.
  // Position arrays are copy-on-write: a plug-in's copy of an input, and the
  // host's of an output, share the values until one side writes. With
  // copies set, every array a plug-in gets or puts is copied instead, as a
  // host without such arrays does.
  void SetPositionCopies(bool copies);
  Mesh Evaluate(const std::string& object, double frame);
  // The same without the faces, for callers that only look at points.
  XSI::MATH::CVector3Array EvaluatePoints(const std::string& object, double frame);
  // Every evaluation of the scene that plug-ins asked for so far, oldest
  // first; ClearEvaluations forgets them.
  const std::vector<EvaluationEntry>& GetEvaluations() const;
  void ClearEvaluations();

  // --- Operators of an object, in the order applied
  std::vector<OperatorInfo> GetOperators(const std::string& object) const;
  XSI::CustomOperator GetOperator(const std::string& object, int index) const;
  std::vector<ParameterInfo> GetParameters(const std::string& object, int index) const;
  // Converts the value to the parameter's declared kind; HostError when it
  // does not convert or there is no such parameter.
  void SetParameter(const std::string& object, int index, const std::string& parameter,
                    const XSI::CValue& value);
  // The operator type's property page, as its DefineLayout builds it (a
  // page of every parameter in order when the plug-in has no such callback).
  LayoutNode GetLayout(const std::string& object, int index);

  // --- Dialogs
  // The folder that a plug-in's folder dialog (Application::PickFolder)
  // answers with from now on, as the user would choose it; empty: the
  // dialogs are cancelled, as they are at first.
  void SetFolderChoice(const std::string& folder);

  // --- Log
  const std::vector<LogEntry>& GetLog() const;
  void ClearLog();
  // Called for every entry as it is logged.
  void SetLogListener(std::function<void(const LogEntry&)> listener);
  // The host's own errors since the last call (also in the log), oldest
  // first; the host program turns them into script errors.
  std::vector<std::string> TakeErrors();

  HostState& State() { return *state_; }

 private:
  std::unique_ptr<HostState> state_;
};

}  // namespace standin
