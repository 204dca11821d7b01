// pcache helps itself: each command's help lists what its parser accepts,
// a command given too little says what it takes, and a slip of the fingers
// gets the name that was meant.

#include <sstream>

#include "Commands.h"
#include "PcacheRun.h"

namespace pcache_test {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every command's help, by --help and -h alike: its usage line first, then
// every option of the table its parser reads, each with what it does, in
// lines that fit a terminal. The usage line names every option too.
TEST_F(Pcache, EveryCommandsHelpListsEveryOptionItsParserTakes) {
  for (const pcache::Command* command : pcache::AllCommands()) {
    const std::string& name = command->line.name;
    const RunResult help = RunPcache({name, "--help"});
    ASSERT_EQ(help.exitCode, 0) << name << ": " << help.err;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(RunPcache({name, "-h"}).out, help.out) << name;
    EXPECT_EQ(RunPcache({"help", name}).out, help.out) << name;
    EXPECT_EQ(help.out.rfind("usage: pcache " + name + " " + command->line.synopsis, 0), 0u)
        << help.out;
    const std::string usage = help.out.substr(0, help.out.find("\n\n"));
    const std::string options = help.out.substr(help.out.find("\noptions:\n"));
    for (const pcache::OptionSpec& option : command->line.options) {
      EXPECT_TRUE(usage.find(option.name) != std::string::npos ||
                  (!option.alias.empty() && usage.find(option.alias + " ") != std::string::npos))
          << name << " " << option.name;
      // The option's row: its names and value, then what it does.
      const std::string row = (option.alias.empty() ? "" : option.alias + ", ") + option.name +
                              (option.value.empty() ? "" : " " + option.value);
      // What it does follows on its line, or below a long one.
      EXPECT_TRUE(options.find("\n  " + row + "  ") != std::string::npos ||
                  options.find("\n  " + row + "\n    ") != std::string::npos)
          << name << ": " << row << "\n"
          << options;
      ASSERT_FALSE(option.help.empty()) << name << " " << option.name;
    }
    for (const std::string& line : LinesOf(help.out)) {
      EXPECT_LE(line.size(), 79u) << name << ": " << line;
    }
  }
}

// The options of preview that the page depends on, named in its help.
TEST_F(Pcache, PreviewsHelpListsAllItsOptions) {
  const RunResult help = RunPcache({"preview", "--help"});
  ASSERT_EQ(help.exitCode, 0);
  for (const char* option :
       {"--mesh REST.obj", "--frames A:B", "--mode M", "--tension T", "--bias B", "--scene-axes",
        "--budget MIB", "--fps F", "-o, --output OUT.html", "-h, --help"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
  }
}

// What pcache says to a command line it cannot run: exit 2, the error on
// the first line of standard error, and for something missing the usage
// line of the command after it.
TEST_F(Pcache, SaysWhatWasMeant) {
  const std::string cache = Make("a.pc2", SmallPc2());
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line of standard error, whole
    std::string usage;  // what the second line starts with, or "" for no second line
  };
  const std::vector<Case> cases = {
      {{"info"}, "pcache: missing FILE", "usage: pcache info FILE... [--json]"},
      {{"check"}, "pcache: missing FILE", "usage: pcache check FILE... [--points N]"},
      {{"convert", cache}, "pcache: missing IN OUT", "usage: pcache convert IN OUT [--layout"},
      {{"diff", cache}, "pcache: missing A B", "usage: pcache diff A B [--tolerance T]"},
      {{"dump", cache},
       "pcache: dump needs --sample S or --frame F",
       "usage: pcache dump FILE --sample S | --frame F [--points A:B]"},
      {{"plot", cache, "-o", Path("x.svg")},
       "pcache: plot needs --point P",
       "usage: pcache plot FILE --point P -o OUT.svg [--modes all|LIST]"},
      {{"preview", cache},
       "pcache: preview needs -o OUT.html",
       "usage: pcache preview FILE -o OUT.html [--mesh REST.obj]"},
      {{"inof", cache},
       "pcache: unknown command \"inof\"; did you mean info? (pcache --help lists "
       "the commands)",
       ""},
      {{"preveiw", cache},
       "pcache: unknown command \"preveiw\"; did you mean preview? (pcache "
       "--help lists the commands)",
       ""},
      {{"frobnicate"},
       "pcache: unknown command \"frobnicate\" (pcache --help lists the commands)",
       ""},
      // A word reaches pcache whole: its spaces, its quotes and its
      // backslashes, one before a quote and one at the end.
      {{"say \"a\\\" b\\"},
       "pcache: unknown command \"say \"a\\\" b\\\" (pcache --help lists the commands)",
       ""},
      {{"help", "chekc"},
       "pcache: unknown command \"chekc\"; did you mean check? (pcache --help lists the commands)",
       ""},
      {{"plot", cache, "--point", "0", "-O", Path("x.svg")},
       "pcache: unknown option -O of plot; did you mean -o?",
       ""},
      {{"--verison"},
       "pcache: unknown option \"--verison\"; did you mean --version? (pcache "
       "--help lists the commands)",
       ""},
      {{"info", cache, "--jsno"},
       "pcache: unknown option --jsno of info; did you mean --json?",
       ""},
      {{"dump", cache, "--frmae", "1"},
       "pcache: unknown option --frmae of dump; did you mean --frame?",
       ""},
      {{"info", cache, "--mesh", "m.obj"},
       "pcache: --mesh is an option of check, convert and preview, not of info",
       ""},
      {{"plot", cache, "--point", "0", "-o", Path("x.svg"), "--json"},
       "pcache: --json is an option of info, check and diff, not of plot",
       ""},
      {{"dump", cache, "--budget=4", "--sample", "0"},
       "pcache: --budget is an option of preview, not of dump",
       ""},
      {{"info", cache, "--zzzzzz"}, "pcache: unknown option --zzzzzz of info", ""},
      {{"dump", cache, "--sample"}, "pcache: option --sample needs a value: --sample S", ""},
      {{"info", cache, "--json=yes"}, "pcache: option --json takes no value", ""},
  };
  for (const Case& c : cases) {
    const RunResult run = RunPcache(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.error;
    EXPECT_EQ(run.out, "") << c.error;
    const std::vector<std::string> lines = LinesOf(run.err);
    ASSERT_FALSE(lines.empty()) << c.error;
    EXPECT_EQ(lines[0], c.error);
    if (c.usage.empty()) {
      EXPECT_EQ(lines.size(), 1u) << run.err;
    } else {
      ASSERT_GE(lines.size(), 2u) << run.err;
      EXPECT_EQ(lines[1].rfind(c.usage, 0), 0u) << run.err;
      EXPECT_EQ(lines.back(), "(pcache " + c.args[0] + " --help says what each option does)");
    }
  }
}

// pcache --help lists every command, pcache with nothing says the same on
// standard error, and --version names the project's version.
TEST_F(Pcache, SaysWhatItIs) {
  const RunResult help = RunPcache({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const pcache::Command* command : pcache::AllCommands()) {
    EXPECT_NE(help.out.find("\n  " + command->line.name + " " + command->line.synopsis + "  "),
              std::string::npos)
        << command->line.name << "\n"
        << help.out;
  }
  for (const std::string& line : LinesOf(help.out)) EXPECT_LE(line.size(), 79u) << line;
  const RunResult bare = RunPcache({});
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_EQ(bare.err, help.out);

  const RunResult version = RunPcache({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("pcache " ZR_PROJECT_VERSION, 0), 0u) << version.out;
  EXPECT_EQ(LinesOf(version.out).size(), 1u) << version.out;
}

}  // namespace
}  // namespace pcache_test
