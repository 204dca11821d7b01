// What XSILoadPlugin and the apply menu ask of the host, call by call. The
// host calls they make are replaced in this program by recorders (the
// program's own definitions take precedence over the SDK library's), so the
// order and the arguments of every call can be checked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PluginExports.h"
#include "standin/Host.h"

namespace {

// Shared by the recorders and the tests, and emptied by nothing but the tests themselves, so a
// test clears it before the calls it means to check.
std::vector<std::string> calls;

// One ExecuteCommand call. The arguments stay values instead of text, because the menu test
// compares references and looks inside the array of inputs.
struct CommandRun {
  std::string name;
  XSI::CValueArray args;
};
std::vector<CommandRun> commandRuns;

std::string Text(const XSI::CString& s) {
  return XSI::ToUtf8(s);
}

}  // namespace

// Recorders. Each refuses, so that the callers are seen to carry on anyway.
namespace XSI {

// The value follows the recorder's name and one space, so a test can match the whole entry or only
// its "PutAuthor " start.
CStatus PluginRegistrar::PutAuthor(const CString& author) {
  calls.push_back("PutAuthor " + Text(author));
  return CStatus::Fail;
}
// Defined on SIObject, where PutName is declared, and not on PluginRegistrar like its neighbours.
CStatus SIObject::PutName(const CString& name) {
  calls.push_back("PutName " + Text(name));
  return CStatus::Fail;
}
CStatus PluginRegistrar::PutEmail(const CString& email) {
  calls.push_back("PutEmail " + Text(email));
  return CStatus::Fail;
}
CStatus PluginRegistrar::PutURL(const CString& url) {
  calls.push_back("PutURL " + Text(url));
  return CStatus::Fail;
}
CStatus PluginRegistrar::PutVersion(int major, int minor) {
  calls.push_back("PutVersion " + std::to_string(major) + "." + std::to_string(minor));
  return CStatus::Fail;
}
CRef PluginRegistrar::RegisterOperator(const CString& name) {
  calls.push_back("RegisterOperator " + Text(name));
  return CRef();
}
// The two flags are written as numbers: anchor 216 with both flags false ends in " 0 0".
CRef PluginRegistrar::RegisterMenu(int anchor, const CString& name, bool displayName,
                                   bool dynamic) {
  calls.push_back("RegisterMenu " + std::to_string(anchor) + " " + Text(name) + " " +
                  std::to_string(displayName) + " " + std::to_string(dynamic));
  return CRef();
}
CRef PluginRegistrar::RegisterCommand(const CString& name, const CString& scriptName) {
  calls.push_back("RegisterCommand " + Text(name) + " " + Text(scriptName));
  return CRef();
}
// The result argument is left untouched, and the failure returned lets the menu test see that one
// refused run does not stop the next.
CStatus Application::ExecuteCommand(const CString& name, const CValueArray& args, CValue&) {
  commandRuns.push_back({Text(name), args});
  return CStatus::Fail;
}

}  // namespace XSI

namespace {

// The first eight calls as they always were, then the items for many
// objects at once.
TEST(Registration, EveryCallInOrderAndSuccessWhateverTheHostSays) {
  calls.clear();
  XSI::PluginRegistrar registrar;
  EXPECT_EQ(XSILoadPlugin(registrar), 0u);
  // Fatal on a mismatch, since the lines below index up to calls[10].
  ASSERT_EQ(calls.size(), 11u);
  // rfind with position 0 matches at the start only. Author, email and URL are checked for their
  // place in the order, not for their values.
  EXPECT_EQ(calls[0].rfind("PutAuthor ", 0), 0u);
  EXPECT_EQ(calls[1], "PutName ZE_VazarErore Plugin");
  EXPECT_EQ(calls[2].rfind("PutEmail ", 0), 0u);
  EXPECT_EQ(calls[3].rfind("PutURL ", 0), 0u);
  EXPECT_EQ(calls[4], "PutVersion 2.0");
  EXPECT_EQ(calls[5], "RegisterOperator ZE_VazarErore");
  EXPECT_EQ(calls[6], "RegisterMenu 216 ApplyZE_VazarErore_Menu 0 0");
  EXPECT_EQ(calls[7], "RegisterCommand Record Point Cache ZR_PC_Record");
  EXPECT_EQ(calls[8], "RegisterMenu 216 ApplyZE_VazarEroreFolder_Menu 0 0");
  EXPECT_EQ(calls[9], "RegisterCommand Record Point Caches ZR_PC_RecordMany");
  EXPECT_EQ(calls[10], "RegisterCommand Apply Point Caches From Folder ZR_PC_ApplyFromFolder");

  // Emptied again so that any call to a recorder during unloading would show up.
  calls.clear();
  EXPECT_EQ(XSIUnloadPlugin(registrar), 0u);
  EXPECT_TRUE(calls.empty());
}

TEST(ApplyMenu, OneAddCustomOpPerSelectedObjectInSelectionOrder) {
  standin::Host host;
  for (const char* name : {"a", "b", "c"}) host.AddGrid(name, 2, 2);
  // The selection differs from the order of creation (a, b, c), so a menu that walked the scene
  // instead of the selection would fail here.
  host.Select({"c", "a", "b"});
  commandRuns.clear();
  XSI::CRef context;
  EXPECT_EQ(ApplyZE_VazarErore(context), 0u);  // although every run failed

  ASSERT_EQ(commandRuns.size(), 3u);
  const char* order[] = {"c", "a", "b"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(order[i]);
    const CommandRun& run = commandRuns[i];
    // Looked up through the host, independently of the arguments the menu passed, to give the
    // expected reference.
    const XSI::CRef primitive = host.GetObject(order[i]).GetActivePrimitive();
    EXPECT_EQ(run.name, "AddCustomOp");
    ASSERT_EQ(run.args.GetCount(), 5);
    EXPECT_EQ(Text(run.args[0]), "ZE_VazarErore");
    EXPECT_TRUE(static_cast<XSI::CRef>(run.args[1]) == primitive);
    // The object's primitive is passed twice: alone as the second argument, and here as the single
    // entry of the input array.
    const XSI::CRefArray inputs = run.args[2];
    ASSERT_EQ(inputs.GetCount(), 1);
    EXPECT_TRUE(inputs[0] == primitive);
    EXPECT_TRUE(run.args[3].IsEmpty());
    EXPECT_TRUE(run.args[4].IsEmpty());
  }
}

TEST(ApplyMenu, NothingSelectedRunsNothingAndSaysToSelectFirst) {
  standin::Host host;
  host.AddGrid("a", 2, 2);
  commandRuns.clear();
  XSI::CRef context;
  // 0x80070057 is E_INVALIDARG, the code for an invalid argument.
  EXPECT_EQ(ApplyZE_VazarErore(context), 0x80070057u);
  EXPECT_TRUE(commandRuns.empty());
  // Exactly one message is expected, and the count is fatal because entry 0 is read next.
  ASSERT_EQ(host.GetLog().size(), 1u);
  EXPECT_EQ(host.GetLog()[0].severity, XSI::siErrorMsg);
  EXPECT_NE(host.GetLog()[0].message.find("select the objects"), std::string::npos)
      << host.GetLog()[0].message;
}

}  // namespace
