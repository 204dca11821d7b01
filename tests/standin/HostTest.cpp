/*
 * Drives a standin::Host the way a user and a plug-in would, and checks what comes back. The
 * fixture loads the test plug-in before each test; its callbacks leave "trace " messages in the
 * host's log, which the helpers read back to show which callbacks ran, how often and in what
 * order. Operators are put on objects through the AddCustomOp command and later addressed by
 * object name and position in the order applied. Evaluating an object runs its operators, so tests
 * that count updates depend on how often they evaluate. The lifetime test stands outside the
 * fixture because a second host cannot be made while one exists.
 */
#include <gtest/gtest.h>
#include <standin/Host.h>

#include <algorithm>
#include <cmath>

using namespace XSI;
using standin::Host;

namespace {

// Each test gets its own host, so scene, log and operators start afresh. The log already holds the
// traces of loading the plug-in when a test body begins.
class StandinHost : public ::testing::Test {
 protected:
  void SetUp() override { host.LoadPlugin(TEST_PLUGIN_PATH); }

  // What the test plug-in's callbacks reported, in order, without "trace ".
  std::vector<std::string> Traces() const {
    // The log also carries the host's own warnings and errors, so only messages that start with
    // "trace " are kept, and substr(6) cuts off those six characters.
    std::vector<std::string> traces;
    for (const auto& entry : host.GetLog()) {
      if (entry.message.rfind("trace ", 0) == 0) traces.push_back(entry.message.substr(6));
    }
    return traces;
  }
  // Matches by prefix: "OffsetOp_Update" counts the updates of every instance, while
  // "OffsetOp_Update rigOp" narrows the count to one.
  int Count(const std::string& prefix) const {
    const auto traces = Traces();
    return static_cast<int>(std::count_if(traces.begin(), traces.end(), [&](const std::string& t) {
      return t.rfind(prefix, 0) == 0;
    }));
  }

  // Runs AddCustomOp with the object's primitive both as the output and as the only input. An
  // empty name leaves the fourth argument empty, and the fifth is never set. Callers that pass no
  // result get a local one, because RunCommand needs somewhere to put its value.
  CStatus Apply(const char* type, const std::string& object, const char* name = "",
                CValue* result = nullptr) {
    const CRef primitive = host.GetObject(object).GetActivePrimitive();
    CRefArray inputs(1);
    inputs[0] = primitive;
    CValueArray args(5);
    args[0] = type;
    args[1] = primitive;
    args[2] = inputs;
    if (*name) args[3] = name;
    CValue ignored;
    return host.RunCommand("AddCustomOp", args, result ? *result : ignored);
  }

  // Evaluates the object at the frame, which can run its operators and so add update traces.
  MATH::CVector3 Point(const std::string& object, double frame, int index = 0) {
    return host.Evaluate(object, frame).points[index];
  }

  Host host;
};

TEST_F(StandinHost, LoadingCallsTheItemsSetupInRegistrationOrder) {
  EXPECT_EQ(Traces(),
            (std::vector<std::string>{"XSILoadPlugin", "OffsetReport_Init", "TestMenu_Init"}));
  // "Missing Callback" is listed although its callback does not exist; that only matters once the
  // item is run.
  EXPECT_EQ(host.GetMenuItemLabels(),
            (std::vector<std::string>{"Apply Offset", "Missing Callback"}));
  // Operators are defined when first used, not at load.
  EXPECT_EQ(Count("OffsetOp_Define"), 0);
}

// Two runs over two selected objects make four instances, hence four Init calls and two operators
// on each object, but one Define for the type they share.
TEST_F(StandinHost, MenuAppliesToEachSelectedObjectDefiningTheTypeOnce) {
  host.AddGrid("a", 2, 2);
  host.AddGrid("b", 2, 2);
  host.Select({"a", "b"});
  EXPECT_EQ(host.RunMenuItem("Apply Offset"), CStatus::OK);
  EXPECT_EQ(host.RunMenuItem("Apply Offset"), CStatus::OK);
  EXPECT_EQ(Count("OffsetOp_Define"), 1);
  EXPECT_EQ(Count("OffsetOp_Init"), 4);
  EXPECT_EQ(host.GetOperators("a").size(), 2u);
  EXPECT_EQ(host.GetOperators("b").size(), 2u);
}

// Two kinds of failure: the item's callback answers with a status, while a label the host does not
// know throws.
TEST_F(StandinHost, MenuWithNothingSelectedFailsAndAppliesNothing) {
  host.AddGrid("a", 2, 2);
  EXPECT_EQ(host.RunMenuItem("Apply Offset"), CStatus::InvalidArgument);
  EXPECT_TRUE(host.GetOperators("a").empty());
  EXPECT_THROW(host.RunMenuItem("No Such Entry"), standin::HostError);
}

TEST_F(StandinHost, MissingCallbacksAreErrorsNamingThem) {
  host.AddGrid("a", 2, 2);
  EXPECT_EQ(host.RunMenuItem("Missing Callback"), CStatus::Fail);
  EXPECT_EQ(Apply("BrokenOp", "a"), CStatus::Fail);
  EXPECT_EQ(Apply("NoSuchOp", "a"), CStatus::InvalidArgument);
  // Taking the errors also empties the host's list, which the last check of this test needs in
  // order to find nothing.
  const auto errors = host.TakeErrors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("NotExported"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("BrokenOp_Update"), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("NoSuchOp"), std::string::npos) << errors[2];
  // An operator that could not be set up is not left on the object, so ScaleOp, applied next, gets
  // index 0.
  EXPECT_TRUE(host.GetOperators("a").empty());
  // Optional callbacks that are absent are simply skipped: ScaleOp has no
  // _DefineLayout and no _Term.
  EXPECT_EQ(Apply("ScaleOp", "a"), CStatus::OK);
  host.GetLayout("a", 0);
  host.UnloadPlugin(TEST_PLUGIN_PATH);
  EXPECT_TRUE(host.TakeErrors().empty());
}

// The read at frame 5 shows that the primitive gives the operator's result without an explicit
// Evaluate. The refused write passes four positions, the grid's own count, so it is not refused
// for its size.
TEST_F(StandinHost, AddCustomOpReadsThePrimitiveBelowAndWritesItsOutput) {
  host.AddGrid("g", 2, 2, 2.0);  // point 0 at (-1, 0, -1)
  CValue result;
  ASSERT_EQ(Apply("OffsetOp", "g", "", &result), CStatus::OK);
  const CustomOperator op(static_cast<CRef>(result));
  ASSERT_TRUE(op.IsValid());
  EXPECT_EQ(ToUtf8(op.GetType()), "OffsetOp");
  // With Dy at its default of 1, point 0 goes from (-1, 0, -1) to (2, 1, -1).
  host.SetParameter("g", 0, "Dx", CValue(3.0));
  const MATH::CVector3 p = Point("g", 1);
  EXPECT_EQ(p, MATH::CVector3(2, 1, -1));
  // The object's primitive now yields the operator's result at any time.
  const Geometry geometry = host.GetObject("g").GetActivePrimitive().GetGeometry(5.0);
  EXPECT_EQ(geometry.GetPoints().GetPositionArray()[0], MATH::CVector3(2, 1, -1));
  // Outside an operator's Update the geometry is read only.
  EXPECT_EQ(geometry.GetPoints().PutPositionArray(MATH::CVector3Array(4)), CStatus::AccessDenied);
}

TEST_F(StandinHost, MuteSkipsTheUpdateAndPassesTheInputThrough) {
  host.AddGrid("g", 2, 2, 2.0);
  ASSERT_EQ(Apply("OffsetOp", "g"), CStatus::OK);
  // Given as text on purpose: the host converts it to the parameter's bool.
  host.SetParameter("g", 0, "Mute", CValue(L"true"));
  EXPECT_EQ(Point("g", 1), MATH::CVector3(-1, 0, -1));
  EXPECT_EQ(Count("OffsetOp_Update"), 0);
}

TEST_F(StandinHost, OperatorsStackInTheOrderApplied) {
  host.AddGrid("g", 2, 2, 2.0);
  ASSERT_EQ(Apply("ScaleOp", "g"), CStatus::OK);   // ×2
  ASSERT_EQ(Apply("OffsetOp", "g"), CStatus::OK);  // then +1 in y
  // The y value shows the order: scaling first gives 0 × 2 + 1 = 1, while offsetting first would
  // give (0 + 1) × 2 = 2.
  EXPECT_EQ(Point("g", 1), MATH::CVector3(-2, 1, -2));
  // Index 0 is ScaleOp, the first applied. Muted, it passes its input through and the offset still
  // works on it.
  host.SetParameter("g", 0, "Mute", CValue(true));
  EXPECT_EQ(Point("g", 1), MATH::CVector3(-1, 1, -1));
}

// The refused write does not fail the evaluation: the four input points come back, and the log
// holds a warning with 0x80070057, the invalid-argument code.
TEST_F(StandinHost, WrongPointCountIsRefusedAndTheInputKept) {
  host.AddGrid("g", 2, 2, 2.0);
  ASSERT_EQ(Apply("ShrinkOp", "g"), CStatus::OK);
  EXPECT_EQ(host.Evaluate("g", 1).points.GetCount(), 4);
  const auto& log = host.GetLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const standin::LogEntry& e) {
    return e.severity == siWarningMsg && e.message.find("0x80070057") != std::string::npos;
  }));
}

TEST_F(StandinHost, UserDataIsKeptPerInstanceAndReleasedByTerm) {
  host.AddGrid("a", 2, 2);
  host.AddGrid("b", 2, 2);
  ASSERT_EQ(Apply("OffsetOp", "a", "opA"), CStatus::OK);
  ASSERT_EQ(Apply("OffsetOp", "b", "opB"), CStatus::OK);
  host.Evaluate("a", 1);
  host.Evaluate("a", 2);
  host.Evaluate("b", 1);
  host.UnloadPlugin(TEST_PLUGIN_PATH);
  // opB starts at 1 after opA has reached 2; a count shared by the instances would have given it
  // 3. On unloading, the operators' Term calls come before those of the plug-in's items, and
  // XSIUnloadPlugin is last.
  const std::vector<std::string> expected = {
      "OffsetOp_Update opA 1 at 1", "OffsetOp_Update opA 2 at 2",
      "OffsetOp_Update opB 1 at 1", "OffsetOp_Term opA",
      "OffsetOp_Term opB",          "OffsetReport_Term",
      "OffsetReport_Unload",        "XSIUnloadPlugin"};
  auto traces = Traces();
  // Keeps only the tail that is compared, dropping the load, Define and Init traces. There must be
  // at least as many traces as expected entries for this iterator to be valid.
  traces.erase(traces.begin(), traces.end() - static_cast<long>(expected.size()));
  EXPECT_EQ(traces, expected);
  EXPECT_TRUE(host.GetOperators("a").empty());
}

TEST_F(StandinHost, CommandsFillDefaultsAndReturnTheirValue) {
  host.AddGrid("g", 2, 2, 2.0);
  ASSERT_EQ(Apply("OffsetOp", "g"), CStatus::OK);  // point 0 y = 1
  // Keys at frames 1 and 3 make frame 2 an interpolated 20, so the full call gives (1 + 20) × 3 =
  // 63.
  host.AddKey("g", {1.0, {0, 10, 0}});
  host.AddKey("g", {3.0, {0, 30, 0}});
  struct Case {
    CValueArray args;
    unsigned status;
    CValue result;
  };
  CValueArray onlyName(1), all(3), tooMany(4);
  onlyName[0] = all[0] = L"g";
  all[1] = 2.0;  // world y = 1 + 20
  all[2] = 3;
  // A valid name, so only the number of arguments, four where the command has three, can be the
  // cause of the refusal.
  tooMany[0] = L"g";
  const Case cases[] = {
      {CValueArray(), CStatus::InvalidArgument, CValue()},  // objName "" finds nothing
      {onlyName, CStatus::OK, CValue(11.0)},                // frame 1, scale 1
      {all, CStatus::OK, CValue(63.0)},
      {tooMany, CStatus::InvalidArgument, CValue()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.GetCount());
    // Starts with a value so that a failing command that left its result alone would be noticed:
    // the expected result is then empty.
    CValue result(L"stale");
    EXPECT_EQ(host.RunCommand("TestReport", c.args, result), c.status);
    EXPECT_EQ(result, c.result);
  }
  // Three of the four cases reach the callback; the one with too many arguments is refused before
  // it.
  EXPECT_EQ(Count("OffsetReport_Execute 3"), 3);  // always all three arguments
  // The command's EvaluateAt ran the operator; its GetGeometry at the same
  // frame reused that evaluation.
  EXPECT_EQ(Count("OffsetOp_Update"), 2);
  CValue byName;
  EXPECT_EQ(host.RunCommand("Offset Report", onlyName, byName), CStatus::OK);
}

TEST_F(StandinHost, FrameRateIsTheScenesFrom25OnAndOnlyPositive) {
  // Asks through a plug-in command, so the checks see the rate a plug-in gets and not just the
  // host's own getter.
  const auto rate = [&] {
    CValue result;
    EXPECT_EQ(host.RunCommand("TestFrameRate", CValueArray(), result), CStatus::OK);
    return static_cast<double>(result);
  };
  EXPECT_EQ(rate(), 25.0);
  host.SetFrameRate(29.97);
  EXPECT_EQ(rate(), 29.97);
  EXPECT_EQ(host.GetFrameRate(), 29.97);
  // NaN is tried on its own because it compares false with everything and would pass a plain "not
  // above zero" test.
  for (double wrong : {0.0, -24.0, std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(host.SetFrameRate(wrong), standin::HostError) << wrong;
  }
  // The refused values have left the last good rate in place.
  EXPECT_EQ(rate(), 29.97);
}

TEST_F(StandinHost, TransformsInterpolateLinearlyBetweenKeysAndHoldOutside) {
  host.AddGrid("g", 2, 2);
  // The later key is added first, so the host has to order keys by frame and not by insertion.
  host.AddKey("g", {10.0, {10, 20, 30}, {0, 90, 0}, {3, 3, 3}});
  host.AddKey("g", {0.0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}});
  const KinematicState global = host.GetObject("g").GetKinematics().GetGlobal();
  struct Case {
    double frame;
    MATH::CVector3 t, r, s;
  };
  // Frame 5 lies halfway between the keys, so each value is the mean of the two; -5 and 15 lie
  // outside and take the nearest key's values.
  const Case cases[] = {
      {-5, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {5, {5, 10, 15}, {0, 45, 0}, {2, 2, 2}},
      {15, {10, 20, 30}, {0, 90, 0}, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    const MATH::CTransformation t = global.GetTransform(c.frame);
    EXPECT_EQ(t.GetTranslation(), c.t) << c.frame;
    EXPECT_EQ(t.GetRotationXYZAngles(), c.r) << c.frame;
    EXPECT_EQ(t.GetScaling(), c.s) << c.frame;
  }
  // GetTransform without a time uses the host's current time, and the state fetched earlier
  // follows the change.
  host.SetCurrentTime(5);
  EXPECT_EQ(global.GetTransform().GetTranslation(), MATH::CVector3(5, 10, 15));
}

TEST_F(StandinHost, ParametersKeepTheirDeclaredKinds) {
  host.AddGrid("g", 2, 2);
  ASSERT_EQ(Apply("OffsetOp", "g"), CStatus::OK);
  const auto params = host.GetParameters("g", 0);
  std::vector<std::string> shown;
  // Flattens each parameter to name, value, kind and origin, so one comparison covers them all,
  // order included. The built-in Mute takes index 0, which puts Dy at 2, Count at 3 and Label at
  // 4.
  for (const auto& p : params) {
    shown.push_back(p.name + "=" + ToUtf8(p.value.GetAsText()) + ":" +
                    standin::DataTypeName(p.dataType) + (p.builtIn ? ":built-in" : ""));
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Mute=false:bool:built-in", "Dx=0:double", "Dy=1:double",
                                      "Count=2:int", "Label=none:string", "Enabled=true:bool"}));
  EXPECT_EQ(params[2].value.GetType(), CValue::siDouble);  // declared with an int default
  // The text "2.5" ends up as 3 in the int parameter, so the host rounds and does not cut off the
  // fraction.
  host.SetParameter("g", 0, "Count", CValue(L"2.5"));
  host.SetParameter("g", 0, "Label", CValue(4.5));
  EXPECT_EQ(host.GetParameters("g", 0)[3].value, CValue(3));
  EXPECT_EQ(host.GetParameters("g", 0)[4].value, CValue(L"4.5"));
  // Text that is no number, a parameter that does not exist and an operator index past the last
  // one all throw.
  EXPECT_THROW(host.SetParameter("g", 0, "Dx", CValue(L"abc")), standin::HostError);
  EXPECT_THROW(host.SetParameter("g", 0, "Nope", CValue(1)), standin::HostError);
  EXPECT_THROW(host.GetParameters("g", 1), standin::HostError);
}

TEST_F(StandinHost, LayoutIsBuiltByDefineLayoutOrDefaultsToEveryParameter) {
  host.AddGrid("g", 2, 2);
  ASSERT_EQ(Apply("OffsetOp", "g"), CStatus::OK);
  ASSERT_EQ(Apply("ScaleOp", "g"), CStatus::OK);
  using Kind = standin::LayoutNode::Kind;
  for (int twice = 0; twice < 2; ++twice) {  // Clear makes a second call give the same page
    const standin::LayoutNode page = host.GetLayout("g", 0);
    // The sizes are checked fatally at each level before the children are indexed. The references
    // below point into page and last only as long as it does.
    ASSERT_EQ(page.children.size(), 2u);
    EXPECT_EQ(page.children[0].name, "Mute");
    const standin::LayoutNode& group = page.children[1];
    EXPECT_EQ(group.kind, Kind::Group);
    EXPECT_EQ(group.name, "Offset");
    ASSERT_EQ(group.children.size(), 2u);
    const standin::LayoutNode& row = group.children[0];
    ASSERT_EQ(row.children.size(), 2u);
    EXPECT_EQ(row.children[0].label, "X offset");
    ASSERT_EQ(row.children[0].attributes.size(), 1u);
    EXPECT_EQ(row.children[0].attributes[0].second, CValue(0.5));
    EXPECT_EQ(group.children[1].kind, Kind::Enum);
    EXPECT_EQ(group.children[1].controlType, "Combo");
    EXPECT_EQ(group.children[1].choices.GetCount(), 4);
  }
  // ScaleOp has no _DefineLayout, so its page lists its parameters in order, the built-in Mute
  // first.
  const standin::LayoutNode fallback = host.GetLayout("g", 1);
  ASSERT_EQ(fallback.children.size(), 2u);
  EXPECT_EQ(fallback.children[0].name, "Mute");
  EXPECT_EQ(fallback.children[1].name, "Factor");
}

TEST_F(StandinHost, ViewsOfTheWrongKindAreInvalid) {
  const X3DObject object = host.AddGrid("g", 2, 2);
  EXPECT_TRUE(object.IsValid());
  // Wrapping a reference in a view of another kind is allowed and gives an invalid view, so
  // IsValid is how a caller tells the kinds apart.
  EXPECT_FALSE(Primitive(object.GetRef()).IsValid());
  EXPECT_FALSE(X3DObject(object.GetActivePrimitive().GetRef()).IsValid());
  // The scene root counts as a model, which an ordinary object does not.
  EXPECT_TRUE(Model(host.GetSceneRoot().GetRef()).IsValid());
  EXPECT_FALSE(Model(object.GetRef()).IsValid());
  EXPECT_EQ(host.GetSceneRoot().FindChild(L"g", L"", CStringArray()).GetRef(), object.GetRef());
  EXPECT_FALSE(host.GetSceneRoot().FindChild(L"h", L"", CStringArray()).IsValid());
}

// The host keeps an index of names: it must find what a search of the scene
// would, as objects are added and renamed, the first of a name shared.
TEST_F(StandinHost, ObjectsAreFoundByTheNamesTheyHoldNow) {
  X3DObject a = host.AddGrid("a", 2, 2);
  X3DObject b = host.AddGrid("b", 2, 2);
  EXPECT_EQ(host.GetObject("b").GetRef(), b.GetRef());
  // The rename must both drop the old name and add the new one, as the next two checks show.
  ASSERT_TRUE(b.PutName(L"c").Succeeded());
  EXPECT_FALSE(host.HasObject("b"));
  EXPECT_EQ(host.GetObject("c").GetRef(), b.GetRef());
  // Takes the name that the rename freed; a stale entry would still lead to the first holder.
  const X3DObject another = host.AddGrid("b", 2, 2);
  EXPECT_EQ(host.GetObject("b").GetRef(), another.GetRef());
  // Now two objects are called "c". The one added to the scene first wins, although the other took
  // the name earlier.
  ASSERT_TRUE(a.PutName(L"c").Succeeded());
  EXPECT_FALSE(host.HasObject("a"));
  EXPECT_EQ(host.GetObject("c").GetRef(), a.GetRef());
  EXPECT_EQ(host.GetSceneRoot().FindChild(L"c", L"", CStringArray()).GetRef(), a.GetRef());
}

// The scene root evaluated at a time runs every object's operators once,
// also an operator that reads another object; what a plug-in then asks of
// each object at that time is what that evaluation computed.
TEST_F(StandinHost, TheSceneRootEvaluatesEveryObjectOnce) {
  host.AddGrid("rig", 2, 2);
  host.AddGrid("skin", 2, 2);
  host.AddGrid("plain", 2, 2);
  ASSERT_EQ(Apply("OffsetOp", "rig", "rigOp"), CStatus::OK);
  ASSERT_EQ(Apply("OffsetOp", "plain", "plainOp"), CStatus::OK);
  // Built by hand because Apply uses an object's own primitive as input, and here skin must read
  // rig's. The fifth argument is left out altogether.
  CRefArray inputs(1);
  inputs[0] = host.GetObject("rig").GetActivePrimitive().GetRef();
  CValueArray args(4);
  args[0] = L"OffsetOp";
  args[1] = host.GetObject("skin").GetActivePrimitive().GetRef();
  args[2] = inputs;
  args[3] = L"skinOp";
  CValue ignored;
  ASSERT_EQ(host.RunCommand("AddCustomOp", args, ignored), CStatus::OK);

  // Drops what the set-up left behind, so that the counts below belong to the scene root's
  // evaluation alone.
  host.ClearLog();
  host.ClearEvaluations();
  host.GetSceneRoot().EvaluateAt(4);
  for (const char* op : {"rigOp", "skinOp", "plainOp"}) {
    EXPECT_EQ(Count(std::string("OffsetOp_Update ") + op), 1) << op;
  }
  // Only the root's evaluation is recorded; the objects evaluated on its behalf add no entries.
  ASSERT_EQ(host.GetEvaluations().size(), 1u);
  EXPECT_EQ(host.GetEvaluations()[0].item, "Scene_Root");
  EXPECT_EQ(host.GetEvaluations()[0].frame, 4);
  // The skin plays the rig's points moved by its own operator as well.
  const MATH::CVector3Array skin =
      host.GetObject("skin").GetActivePrimitive(4).GetGeometry(4).GetPoints().GetPositionArray();
  // Each of the two operators adds 1 to y, so 2 shows that rig's result went in; skin's own grid
  // would have given 1.
  EXPECT_EQ(skin[0], MATH::CVector3(-5, 2, -5));
  EXPECT_EQ(Count("OffsetOp_Update"), 3) << "nothing evaluated again";

  const CRefArray operators = host.GetObject("skin").GetActivePrimitive().GetOperators();
  // The operator belongs to the primitive it writes, not to the one it reads, so rig still has
  // just its own.
  ASSERT_EQ(operators.GetCount(), 1);
  EXPECT_EQ(ToUtf8(CustomOperator(operators[0]).GetType()), "OffsetOp");
  EXPECT_EQ(host.GetObject("rig").GetActivePrimitive().GetOperators().GetCount(), 1);
}

TEST_F(StandinHost, TheFolderDialogAnswersAsTheHostIsTold) {
  // Starts non-empty to show that a cancelled dialog clears the caller's string.
  CString folder(L"stale");
  EXPECT_EQ(Application().PickFolder(L"Which?", folder), CStatus::Abort) << "cancelled at first";
  EXPECT_TRUE(folder.IsEmpty());
  // The accented letters check that a path outside ASCII survives the way through CString and back
  // to UTF-8.
  host.SetFolderChoice("caches/\u00e9t\u00e9");
  EXPECT_EQ(Application().PickFolder(L"Which?", folder), CStatus::OK);
  EXPECT_EQ(ToUtf8(folder), "caches/\u00e9t\u00e9");
}

// A plain TEST, since the fixture would already hold a host and the first one here would throw.
// The failed second host must leave the first in service, which the valid Application shows.
TEST(StandinHostLifetime, OnlyOneHostAtATime) {
  Host first;
  EXPECT_THROW(Host second, standin::HostError);
  EXPECT_TRUE(Application().IsValid());
}

}  // namespace
