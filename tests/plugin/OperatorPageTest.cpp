// What the operator declares to the host: its parameters with the kinds of
// every value, and its property page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/Host.h"

namespace {

// A value with its kind, so that an integer 100 and a double 100 differ.
std::string Describe(const XSI::CValue& value) {
  // Indexed directly by the number GetType() returns, so the order of the names must follow the
  // host's numbering of kinds, and only 0 to 8 have a name here.
  static const char* const kKinds[] = {"empty", "string", "double", "int",  "bool",
                                       "ptr",   "ref",    "refs",   "array"};
  // An integer 100 becomes "int 100" and a double 100 begins with "double", so comparing these
  // strings catches a wrong kind even where the numbers are equal.
  return std::string(kKinds[value.GetType()]) + " " + XSI::ToUtf8(value.GetAsText());
}

// GoogleTest builds a new fixture for each test, so each starts with its own host, one grid, and
// the operator applied to it at index 0.
class OperatorPage : public ::testing::Test {
 protected:
  // The order matters: the menu entry comes from the loaded plug-in, and it acts on the selected
  // grid.
  void SetUp() override {
    host_.LoadPlugin(ZR_PLUGIN_LIBRARY);
    host_.AddGrid("grid", 2, 2);
    host_.Select({"grid"});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to ask for
    // operator 0 after the menu entry has failed.
    ASSERT_EQ(host_.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  }
  standin::Host host_;
};

TEST_F(OperatorPage, DeclaresTheElevenParametersInOrderWithTheKindsOfEveryValue) {
  using XSI::CValue;
  // Holds an empty string, which is a value of kind "string" and not of kind "empty"; the FileName
  // row expects it for its default and all four limits.
  const CValue text{XSI::CString()};
  struct Row {
    const char *name, *display, *description;
    int type, flags;
    // The literal chooses the kind: 0.0 is a double, 0 an int, false a bool. Offset therefore
    // expects a double -100 but an int 100 as its suggested limits, and rewriting 100 as 100.0
    // would make the test fail.
    CValue def, min, max, suggestedMin, suggestedMax;
  } const expected[] = {
      {"FileName", "FileName", "specify cache file here", 8, 5, text, text, text, text, text},
      {"Offset", "Offset", "", 5, 5, 0.0, -9999.0, 9999.0, -100.0, 100},
      {"Influence", "Influence", "", 5, 5, 1.0, 0.0, 1.0, 0.0, 1.0},
      {"TimeWarp", "Time Warp", "", 5, 5, 1.0, 0.0, 1000.0, 0.0, 10.0},
      {"UseCustomPlayback", "Use custom playback", "", 11, 5, false, true, 0, 0, 0},
      {"customFrame", "frame", "", 5, 5, 0, 0.0, 99999999.0, 0.0, 1000.0},
      {"LoadOption", "LoadOption", "", 3, 4, 0, 0, 2, 0, 2},
      {"UseYUp", "Use cached Y as scene up", "", 11, 4, false, true, 0, 0, 0},
      {"Interpolation", "Interpolation", "Type", 3, 4, 0, 0, 4, 0, 4},
      {"HermiteTension", "HermiteTension", "", 5, 5, 0.0, -1.0, 1.0, -1.0, 1.0},
      {"HermiteBias", "HermiteBias", "", 5, 5, 0.0, -1.0, 1.0, -1.0, 1.0},
  };

  // Dropping the host's own parameters makes index i mean the same parameter here and in the
  // expected table.
  std::vector<standin::ParameterInfo> declared;
  for (const standin::ParameterInfo& p : host_.GetParameters("grid", 0)) {
    if (!p.builtIn) declared.push_back(p);  // the host's own "Mute"
  }
  // Fatal, because the loop below uses one index for both lists and would run past the table if
  // more parameters were declared.
  ASSERT_EQ(declared.size(), std::size(expected));
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const standin::ParameterInfo& got = declared[i];
    const Row& want = expected[i];
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.displayName, want.display) << want.name;
    EXPECT_EQ(got.description, want.description) << want.name;
    EXPECT_EQ(got.dataType, want.type) << want.name;
    EXPECT_EQ(got.flags, want.flags) << want.name;
    EXPECT_EQ(Describe(got.defaultValue), Describe(want.def)) << want.name;
    EXPECT_EQ(Describe(got.minimum), Describe(want.min)) << want.name;
    EXPECT_EQ(Describe(got.maximum), Describe(want.max)) << want.name;
    EXPECT_EQ(Describe(got.suggestedMinimum), Describe(want.suggestedMin)) << want.name;
    EXPECT_EQ(Describe(got.suggestedMaximum), Describe(want.suggestedMax)) << want.name;
  }
  EXPECT_TRUE(host_.GetOperator("grid", 0).GetAlwaysEvaluate());
}

// One line per node, indented by depth.
void Outline(const standin::LayoutNode& node, int depth, std::string& out) {
  using Kind = standin::LayoutNode::Kind;
  // Two spaces per level: the page at depth 0 has none, an item inside a row inside a group, at
  // depth 3, has six.
  std::string line(2 * depth, ' ');
  switch (node.kind) {
    case Kind::Page:
      line += "page";
      break;
    case Kind::Group:
      line += "group '" + node.name + "' " + (node.border ? "true " : "false ") +
              std::to_string(node.width);
      break;
    case Kind::Row:
      line += "row";
      break;
    case Kind::Item:
      line += "item " + node.name + " '" + node.label + "' '" + node.controlType + "'";
      break;
    case Kind::Enum:
      line += "enum " + node.name + " '" + node.label + "' '" + node.controlType + "'";
      // The choices are one flat list in which label and value alternate, so "linear" and 0 print
      // as [string linear] [int 0], and five modes give ten entries.
      for (int i = 0; i < node.choices.GetCount(); ++i)
        line += " [" + Describe(node.choices[i]) + "]";
      break;
  }
  // Attributes are printed in the order the node yields them, so that order is part of the
  // expected text.
  for (const auto& attribute : node.attributes) {
    line += " " + attribute.first + "=[" + Describe(attribute.second) + "]";
  }
  out += line + "\n";
  // Children follow their parent's line and append to the same string, so the text reads top to
  // bottom as the page is nested.
  for (const standin::LayoutNode& child : node.children) Outline(child, depth + 1, out);
}

TEST_F(OperatorPage, LaysOutMuteThenFiveGroups) {
  // The whole page is compared as one text, so a missing, extra, moved or relabelled node fails.
  const std::string expected =
      "page\n"
      "  item Mute '' ''\n"
      "  group 'Main' true 0\n"
      "    row\n"
      "      item FileName 'FileName' 'FilePath'"
      " FileFilter=[string pc2 files (*.pc2)|*.pc2|pts files (*.pts)|*.pts|mdd files "
      "(*.mdd)|*.mdd|All Files (*.*)|*.*||]"
      " OpenFile=[bool true] InitialDir=[string project] MustExist=[bool true]\n"
      "  group 'Attributes' true 0\n"
      "    row\n"
      "      item Offset '' ''\n"
      "    row\n"
      "      item Influence '' ''\n"
      "    row\n"
      "      item TimeWarp '' ''\n"
      "  group 'Custom Playback' true 0\n"
      "    row\n"
      "      item UseCustomPlayback '' ''\n"
      "      item customFrame '' ''\n"
      "  group 'Interpolation' true 0\n"
      "    row\n"
      "      enum Interpolation '' 'Combo' [string linear] [int 0] [string cosine] [int 1]"
      " [string cubic] [int 2] [string hermite] [int 3] [string bezier] [int 4]\n"
      "    row\n"
      "      item HermiteTension '' ''\n"
      "      item HermiteBias '' ''\n"
      "  group 'Cache Handling' true 0\n"
      "    row\n"
      "      enum LoadOption '' 'Combo' [string stream] [int 0] [string frame] [int 1]"
      " [string memory] [int 2]\n"
      "      item UseYUp '' ''\n";
  std::string first, second;
  Outline(host_.GetLayout("grid", 0), 0, first);
  Outline(host_.GetLayout("grid", 0), 0, second);  // the page is cleared before it is rebuilt
  // Both outlines are held against the expected text, since comparing them only with each other
  // would accept the same mistake made twice.
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
}

}  // namespace
