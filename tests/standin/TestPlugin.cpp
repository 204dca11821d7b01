// A tiny plug-in for testing the stand-in host: an operator that offsets
// every point, one that scales, one without an Update, a menu and a command.
// Every callback writes "trace NAME" to the host's log so tests can see what
// the host called and in which order.

#include <xsi/sdk.h>

#include <cfloat>
#include <string>

#if defined(_WIN32)
// C linkage keeps the function names unmangled, so the host can look up a callback by its plain
// name, such as OffsetOp_Update.
#define TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace XSI;

namespace {

// The verbose severity is what puts the line into the log as "[verbose] trace NAME", the form the
// script test searches for.
void Trace(const std::string& what) {
  Application().LogMessage(CString(("trace " + what).c_str()), siVerboseMsg);
}

// The one name serves as both script name and display name. The four empty values at the end leave
// the hard and suggested ranges unset, so a parameter added here has no limits of its own.
void AddParam(CustomOperator& op, const char* name, int type, const CValue& def) {
  Parameter unused;
  op.AddParameter(Application().GetFactory().CreateParamDef(
                      CString(name), type, siAnimatable | siPersistable, CString(name), CString(),
                      def, CValue(), CValue(), CValue(), CValue()),
                  unused);
}

// Reads the input below the operator and writes `transform` of it.
template <typename Transform>
CStatus Deform(CRef& in_ctxt, const Transform& transform) {
  // Positions are read from input port 0, changed in a local array and written to the output in
  // one call. Only positions are written, so the points must keep their number and order.
  OperatorContext ctxt(in_ctxt);
  Primitive input(static_cast<CRef>(ctxt.GetInputValue(0)));
  Geometry geometry = input.GetGeometry(DBL_MAX);
  // This returns before anything is written, so the output is left as it was when there is no
  // geometry to read.
  if (!geometry.IsValid()) return CStatus::InvalidArgument;
  MATH::CVector3Array points = geometry.GetPoints().GetPositionArray();
  // The transform receives a reference and edits the point in place; one that returned a new point
  // instead would have no effect.
  for (int i = 0; i < points.GetCount(); ++i) transform(points[i]);
  Primitive output(ctxt.GetOutputTarget());
  return output.GetGeometry(DBL_MAX).GetPoints().PutPositionArray(points);
}

}  // namespace

TEST_EXPORT CStatus XSILoadPlugin(PluginRegistrar& reg) {
  Trace("XSILoadPlugin");
  reg.PutAuthor(L"tests");
  reg.PutName(L"Test Plugin");
  reg.PutVersion(1, 0);
  // An operator's registered name is the prefix of its callbacks, so renaming it here means
  // renaming the functions OffsetOp_Define, OffsetOp_Update and the rest.
  reg.RegisterOperator(L"OffsetOp");
  // The first name, with its space dropped, is the prefix of the callbacks (OffsetReport_Init,
  // OffsetReport_Execute). The second is the one that scripts run.
  reg.RegisterCommand(L"Offset Report", L"TestReport");
  reg.RegisterCommand(L"Frame Rate", L"TestFrameRate");
  reg.RegisterMenu(0, L"TestMenu", false, false);
  reg.RegisterOperator(L"ScaleOp");
  reg.RegisterOperator(L"BrokenOp");
  reg.RegisterOperator(L"ShrinkOp");
  return CStatus::OK;
}

TEST_EXPORT CStatus XSIUnloadPlugin(const PluginRegistrar&) {
  Trace("XSIUnloadPlugin");
  return CStatus::OK;
}

// ---------------------------------------------------------------- OffsetOp

TEST_EXPORT CStatus OffsetOp_Define(CRef& in_ctxt) {
  Trace("OffsetOp_Define");
  CustomOperator op(Context(in_ctxt).GetSource());
  // Asks for evaluation even when no input has changed.
  op.PutAlwaysEvaluate(true);
  AddParam(op, "Dx", siDouble, CValue(0.0));
  AddParam(op, "Dy", siDouble, CValue(1));  // an int default for a double parameter
  // Update does not read Count, Label or Enabled. They give the host an int, a string and a bool
  // to list, set and lay out.
  AddParam(op, "Count", siInt4, CValue(2));
  AddParam(op, "Label", siString, CValue(L"none"));
  AddParam(op, "Enabled", siBool, CValue(true));
  return CStatus::OK;
}

TEST_EXPORT CStatus OffsetOp_DefineLayout(CRef& in_ctxt) {
  Trace("OffsetOp_DefineLayout");
  PPGLayout layout(Context(in_ctxt).GetSource());
  // Starting from an empty layout keeps a repeated call from adding the same items twice.
  layout.Clear();
  layout.AddItem(L"Mute");
  layout.AddGroup(L"Offset", true, 0);
  layout.AddRow();
  layout.AddItem(L"Dx", L"X offset").PutAttribute(L"Step", CValue(0.5));
  layout.AddItem(L"Dy");
  layout.EndRow();
  // The array alternates label and value, so its size is twice the number of choices: four entries
  // make "one" = 1 and "two" = 2.
  CValueArray choices(4);
  choices[0] = L"one";
  choices[1] = 1;
  choices[2] = L"two";
  choices[3] = 2;
  layout.AddEnumControl(L"Count", choices, CString(), L"Combo");
  layout.EndGroup();
  return CStatus::OK;
}

TEST_EXPORT CStatus OffsetOp_Init(CRef& in_ctxt) {
  Trace("OffsetOp_Init");
  // The counter of updates belongs to the operator instance: it is allocated here, handed over as
  // user data, raised in OffsetOp_Update and freed in OffsetOp_Term.
  Context(in_ctxt).PutUserData(CValue(static_cast<void*>(new int(0))));
  return CStatus::OK;
}

TEST_EXPORT CStatus OffsetOp_Update(CRef& in_ctxt) {
  OperatorContext ctxt(in_ctxt);
  // The value is first converted to the untyped pointer that Init stored and only then to int*.
  // Without user data the pointer is null, nothing is counted, and the trace shows -1.
  int* updates = static_cast<int*>(static_cast<void*>(ctxt.GetUserData()));
  if (updates) ++*updates;
  Trace("OffsetOp_Update " + ToUtf8(SIObject(ctxt.GetSource()).GetName()) + " " +
        std::to_string(updates ? *updates : -1) + " at " +
        ToUtf8(CValue(ctxt.GetTime().GetTime()).GetAsText()));
  const double dx = ctxt.GetParameterValue(L"Dx");
  const double dy = ctxt.GetParameterValue(L"Dy");
  // Capturing by reference works because Deform calls the lambda before it returns. With Dx = 1.5
  // and Dy = 1 the point (-1, -0.5, -1) becomes (0.5, 0.5, -1).
  return Deform(in_ctxt, [&](MATH::CVector3& p) { p.Set(p.GetX() + dx, p.GetY() + dy, p.GetZ()); });
}

TEST_EXPORT CStatus OffsetOp_Term(CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  Trace("OffsetOp_Term " + ToUtf8(SIObject(ctxt.GetSource()).GetName()));
  // Deleting a null pointer does nothing, so an instance without user data passes through here as
  // well.
  delete static_cast<int*>(static_cast<void*>(ctxt.GetUserData()));
  return CStatus::OK;
}

// ---------------------------------------------------------------- ScaleOp (no layout, no Term)

TEST_EXPORT CStatus ScaleOp_Define(CRef& in_ctxt) {
  CustomOperator op(Context(in_ctxt).GetSource());
  AddParam(op, "Factor", siDouble, CValue(2.0));
  return CStatus::OK;
}

TEST_EXPORT CStatus ScaleOp_Init(CRef&) {
  return CStatus::OK;
}

TEST_EXPORT CStatus ScaleOp_Update(CRef& in_ctxt) {
  // The factor applies to all three coordinates about the object's origin, so the default of 2
  // moves (1, 0, -1) to (2, 0, -2).
  const double factor = OperatorContext(in_ctxt).GetParameterValue(L"Factor");
  return Deform(in_ctxt, [&](MATH::CVector3& p) {
    p.Set(p.GetX() * factor, p.GetY() * factor, p.GetZ() * factor);
  });
}

// ---------------------------------------------------------------- BrokenOp (no Update)

TEST_EXPORT CStatus BrokenOp_Define(CRef&) {
  // Definition succeeds, so the lack of an Update callback can show only later, when the operator
  // is to be evaluated.
  return CStatus::OK;
}
TEST_EXPORT CStatus BrokenOp_Init(CRef&) {
  return CStatus::OK;
}

// ---------------------------------------------------------------- ShrinkOp (writes one point too
// few)

TEST_EXPORT CStatus ShrinkOp_Define(CRef&) {
  return CStatus::OK;
}
TEST_EXPORT CStatus ShrinkOp_Init(CRef&) {
  return CStatus::OK;
}

TEST_EXPORT CStatus ShrinkOp_Update(CRef& in_ctxt) {
  OperatorContext ctxt(in_ctxt);
  // The count comes from the input, so the array below is one short for a mesh of any size: a grid
  // of four points gets three positions.
  const int count =
      Primitive(static_cast<CRef>(ctxt.GetInputValue(0))).GetGeometry().GetPoints().GetCount();
  // The status of the write is passed on, so the caller learns how the wrong count was received.
  return Primitive(ctxt.GetOutputTarget())
      .GetGeometry()
      .GetPoints()
      .PutPositionArray(MATH::CVector3Array(count - 1));
}

// ---------------------------------------------------------------- menu

TEST_EXPORT CStatus TestMenu_Init(CRef& in_ctxt) {
  Trace("TestMenu_Init");
  Menu menu(Context(in_ctxt).GetSource());
  MenuItem item;
  menu.AddCallbackItem(L"Apply Offset", L"ApplyOffset", item);
  // No function named NotExported exists in the plug-in. The item can be added all the same, and
  // the error appears when it is chosen.
  return menu.AddCallbackItem(L"Missing Callback", L"NotExported", item);
}

// Applies OffsetOp to every selected object, as a plug-in's apply menu does.
TEST_EXPORT CStatus ApplyOffset(CRef&) {
  Trace("ApplyOffset");
  Application app;
  Selection selection = app.GetSelection();
  if (selection.GetCount() == 0) return CStatus::InvalidArgument;
  for (int i = 0; i < selection.GetCount(); ++i) {
    // The same primitive is passed as output and as input, so the operator reads the shape below
    // it and writes the result back to that object. Each call adds a further operator, which is
    // how a script gets g/0 and g/1.
    const CRef primitive = X3DObject(selection[i]).GetActivePrimitive();
    CRefArray inputs(1);
    inputs[0] = primitive;
    // The command takes its arguments by position. The last two stay empty.
    CValueArray args(5);
    args[0] = L"OffsetOp";
    args[1] = primitive;
    args[2] = inputs;
    CValue ignored;
    app.ExecuteCommand(L"AddCustomOp", args, ignored);
  }
  return CStatus::OK;
}

// ---------------------------------------------------------------- command

TEST_EXPORT CStatus OffsetReport_Init(CRef& in_ctxt) {
  Trace("OffsetReport_Init");
  Command command(Context(in_ctxt).GetSource());
  // Execute reads the arguments by index, so the order here is a contract: name, frame, scale. The
  // defaults also suggest the types, a double for the frame and an int for the scale.
  ArgumentArray args = command.GetArguments();
  args.Add(L"objName", CValue(L""));
  args.Add(L"frame", CValue(1.0));
  args.Add(L"scale", CValue(1));
  command.EnableReturnValue(true);
  return CStatus::OK;
}

// Returns the world-space y of the object's point 0 at the frame, times scale.
TEST_EXPORT CStatus OffsetReport_Execute(CRef& in_ctxt) {
  Context ctxt(in_ctxt);
  const CValueArray args = ctxt.GetAttribute(L"Arguments");
  Trace("OffsetReport_Execute " + std::to_string(args.GetCount()));
  // The final true makes the search go below the root's direct children. An unknown name gives an
  // invalid object, which is refused before any geometry is touched.
  X3DObject object =
      Application().GetActiveSceneRoot().FindChild(args[0].GetAsText(), L"", CStringArray(), true);
  if (!object.IsValid()) return CStatus::InvalidArgument;
  const double frame = args[1];
  const int scale = args[2];
  // Geometry and transform are both taken at this same frame; mixing frames would pair a deformed
  // point with the wrong pose.
  object.EvaluateAt(frame);
  const MATH::CVector3Array points =
      object.GetActivePrimitive(frame).GetGeometry(frame).GetPoints().GetPositionArray();
  const MATH::CTransformation global = object.GetKinematics().GetGlobal().GetTransform(frame);
  const MATH::CVector3 world = MATH::MapObjectPositionToWorldSpace(global, points[0]);
  // Object-space y = 1 under a lift of 10 is 11 in world space, and a scale of 2 returns 22. The
  // product of a double and an int is a double, which is the type the host prints.
  ctxt.PutAttribute(L"ReturnValue", CValue(world.GetY() * scale));
  return CStatus::OK;
}

TEST_EXPORT CStatus OffsetReport_Term(CRef&) {
  Trace("OffsetReport_Term");
  return CStatus::OK;
}

TEST_EXPORT CStatus OffsetReport_Unload(CRef&) {
  Trace("OffsetReport_Unload");
  return CStatus::OK;
}

// ---------------------------------------------------------------- frame rate

TEST_EXPORT CStatus FrameRate_Init(CRef& in_ctxt) {
  // The command declares no arguments, only that it returns a value, which Execute then supplies
  // through the ReturnValue attribute.
  Command(Context(in_ctxt).GetSource()).EnableReturnValue(true);
  return CStatus::OK;
}

// Returns the scene's frame rate.
TEST_EXPORT CStatus FrameRate_Execute(CRef& in_ctxt) {
  // The rate is asked for on each run rather than stored, so a change made between two runs shows
  // up in the second.
  Context(in_ctxt).PutAttribute(L"ReturnValue", CValue(Application().GetFrameRate()));
  return CStatus::OK;
}
