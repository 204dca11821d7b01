// standin-host running scripts with the test plug-in: the commands, what
// they print, and errors that name the script line.

#include <gtest/gtest.h>

#include <string>

#include "ProgramRun.h"
#include "Scratch.h"

namespace {

class StandinHostScript : public zrtest::ScratchTest {
 protected:
  // A file of the test's own.
  std::string Temp(const std::string& name) const { return scratch.Path(name); }
  static std::string Slurp(const std::string& path) { return zrtest::ReadFile(path).str(); }

  // Runs standin-host on a script and collects what it printed.
  zrtest::RunResult RunHost(const std::string& script) const {
    // The script has the same name in each run, so a later run in one test overwrites the script
    // before it. The error test builds its expected "script.txt:LINE" prefix from this name, so
    // the two must change together.
    return zrtest::RunProgram(ZR_STANDIN_HOST,
                              {scratch.Write("script.txt", zrtest::Bytes(script))});
  }
};

const std::string kLoad = std::string("load \"") + TEST_PLUGIN_PATH + "\"\n";

// params names a listed value by the label its page gives it; a value that
// no choice has, and a parameter shown otherwise, by the number alone.
TEST_F(StandinHostScript, ParamsShowsTheLabelOfAChoice) {
  // Each expected text has a newline at both ends, so it matches a whole printed line and not a
  // part of one. The leading newline is there to be found because the menu's status line is
  // printed before the parameters.
  const struct {
    const char* set;
    const char* line;
  } cases[] = {
      {"set g Count one\n", "\nCount = 1 (one) (int)\n"},
      {"set g Count 2\n", "\nCount = 2 (two) (int)\n"},
      {"set g Count 3\n", "\nCount = 3 (int)\n"},
      {"set g Dx 2\n", "\nDx = 2 (double)\n"},
  };
  for (const auto& c : cases) {
    const zrtest::RunResult run =
        RunHost(kLoad + "grid g 2 2\nselect g\nmenu \"Apply Offset\"\n" + c.set + "params g\n");
    // A failed assertion ends the whole test, so the cases after it do not run; a failed
    // expectation below lets them go on.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.set << run.out;
  }
}

TEST_F(StandinHostScript, EndToEndThroughThePluginsMenuAndCommand) {
  const std::string frame1 = Temp("frame1.obj");
  const std::string frame3 = Temp("frame3.obj");
  // The script addresses the operator both as g and as g/0, which works while g has a single
  // operator. Dy, Count and Enabled are not set, so the output checked below also fixes their
  // defaults. The expect lines need no check of their own: one that fails gives an exit code other
  // than 0.
  const zrtest::RunResult run = RunHost(kLoad +
                                        "grid g 2 2 2  # four points, y = 0\n"
                                        "key g 1 0 0 0\n"
                                        "key g 3 0 10 0\n"
                                        "deform g wave 0.5 8 1\n"
                                        "select g\n"
                                        "menu \"Apply Offset\"\n"
                                        "set g Dx 1.5\n"
                                        "set g/0.Label \"two words\"\n"
                                        "params g\n"
                                        "eval g 1 " +
                                        frame1 +
                                        "\n"
                                        "eval g 3 " +
                                        frame3 +
                                        "\n"
                                        "run TestReport g 3 2\n"
                                        "expect status OK\n"
                                        "expect return 22\n"
                                        "layout g\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // This compares the whole of standard output, so the commands that are missing here, such as
  // grid, key, eval and expect, must print nothing there when they succeed.
  EXPECT_EQ(run.out,
            "menu Apply Offset: status 0x00000000 OK\n"
            "Mute = false (bool, built-in)\n"
            "Dx = 1.5 (double)\n"
            "Dy = 1 (double)\n"
            "Count = 2 (two) (int)\n"
            "Label = \"two words\" (string)\n"
            "Enabled = true (bool)\n"
            "run TestReport: status 0x00000000 OK, return 22 (double)\n"
            "item Mute\n"
            "group \"Offset\" border=true width=0\n"
            "  row\n"
            "    item Dx label=\"X offset\"\n"
            "      @Step = 0.5 (double)\n"
            "    item Dy\n"
            "  enum Count control=\"Combo\"\n"
            "    choice \"one\" = 1 (int)\n"
            "    choice \"two\" = 2 (int)\n");
  // Wave: y = 0.5 sin(2 pi (x - frame) / 8), then the operator adds (1.5, 1, 0).
  EXPECT_EQ(Slurp(frame1), "v 0.5 0.5 -1\nv 2.5 1 -1\nv 0.5 0.5 1\nv 2.5 1 1\nf 1 2 4 3\n");
  // At frame 3 the points with x = -1 get 0.5 sin(-pi) = 0, so y = 0 + 1 = 1; those with x = 1 get
  // 0.5 sin(-pi / 2) = -0.5, so y = 0.5. The key that lifts g by 10 at this frame does not show,
  // because eval without "world" writes object space.
  EXPECT_EQ(Slurp(frame3), "v 0.5 1 -1\nv 2.5 0.5 -1\nv 0.5 1 1\nv 2.5 0.5 1\nf 1 2 4 3\n");
  // The plug-in's trace goes to standard error, which keeps it out of the exact comparison above.
  EXPECT_NE(run.err.find("[verbose] trace XSILoadPlugin"), std::string::npos) << run.err;
}

TEST_F(StandinHostScript, ObjSequencesBlendBetweenFramesAndHoldOutside) {
  // Only point 0 differs between the two files: its y is 10 in frame 1 and 20 in frame 2. The face
  // ends in -1, which in an OBJ file counts back from the last point read and so means point 3;
  // eval writes it as 3.
  for (int frame : {1, 2}) {
    scratch.Write("seq." + std::to_string(frame) + ".obj",
                  zrtest::Bytes("# frame " + std::to_string(frame) + "\nv 0 " +
                                std::to_string(frame * 10) + " 0\nv 1 0 0\nv 0 0 1\nf 1 2 -1\n"));
  }
  // Frame 1.25 gives 10 + 0.25 * 10 = 12.5 and frame 1.5 gives 15. Frames 0.5 and 9 lie outside
  // the sequence and take the nearest end, 10 and 20.
  const zrtest::RunResult run = RunHost("objseq s " + Temp("seq.%d.obj") +
                                        " 1 2\n"
                                        "expect point s 0.5 0 0 10 0\n"
                                        "expect point s 1.25 0 0 12.5 0\n"
                                        "expect point s 9 0 0 20 0\n"
                                        "eval s 1.5 " +
                                        Temp("blend.obj") + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Slurp(Temp("blend.obj")), "v 0 15 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");
}

TEST_F(StandinHostScript, EvalInWorldSpaceAppliesTheGlobalTransformAtThatFrame) {
  // Point 0 of a 2x2 grid of size 2 lies at (-1, 0, -1); the keys move it by
  // (10, 0, 0) at frame 1 and by (10, 0, 0) plus a quarter turn about Y at 3.
  const zrtest::RunResult run = RunHost(
      "grid g 2 2 2\nkey g 1 10 0 0\nkey g 3 10 0 0 0 90 0\n"
      "eval g 3 " +
      Temp("object.obj") +
      "\n"
      "eval g 3 " +
      Temp("world.obj") + " world\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The lengths, 19 here and 17 below, are those of the first two lines expected, and must change
  // with that text.
  EXPECT_EQ(Slurp(Temp("object.obj")).substr(0, 19), "v -1 0 -1\nv 1 0 -1\n");
  // The quarter turn takes (x, z) to (z, -x), so (-1, 0, -1) becomes (-1, 0, 1), and the move by
  // 10 then gives (9, 0, 1). Moving before turning would give another point.
  EXPECT_EQ(Slurp(Temp("world.obj")).substr(0, 17), "v 9 0 1\nv 9 0 -1\n");
}

TEST_F(StandinHostScript, FpsSetsTheScenesFrameRate) {
  // The first run of the command comes before fps and must return 25, the rate a scene starts
  // with. The second must see the new rate without the plug-in being loaded again.
  const zrtest::RunResult run =
      RunHost(kLoad + "run TestFrameRate\nexpect return 25\nfps 29.97\nrun TestFrameRate\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("run TestFrameRate: status 0x00000000 OK, return 29.97 (double)"),
            std::string::npos)
      << run.out;
}

TEST_F(StandinHostScript, ErrorsNameTheScriptLineAndStop) {
  struct Case {
    std::string script;
    std::string message;  // after "SCRIPT:"
  };
  const Case cases[] = {
      {"bogus 1 2\n", "1: unknown command bogus; the commands are deform, echo, eval,"},
      {"sett g Dx 1\n",
       "1: unknown command sett; did you mean set? (usage: set OBJECT[/INDEX] PARAM VALUE)"},
      {"\n# comment\ngrid g x 2\n",
       "3: NX must be a whole number, not 'x' (usage: grid NAME NX NY [SIZE])"},
      {"grid g 2\n", "1: usage: grid NAME NX NY [SIZE]"},
      {"obj g /no/such/file.obj\n", "1: cannot open /no/such/file.obj (usage: obj NAME FILE)"},
      {"params nothing\n", "1: there is no object nothing"},
      {"grid grid 2 2\nparams gird\n",
       "2: there is no object gird; did you mean grid? (usage: params OBJECT[/INDEX])"},
      {"run TestReprot\n", "1: there is no command TestReprot (usage: run COMMAND [ARG...])"},
      {kLoad + "run TestReprot\n", "2: there is no command TestReprot; did you mean TestReport?"},
      {"grid g 2 2\neval g 1 /no/such/dir/out.obj\n",
       "2: cannot write /no/such/dir/out.obj: cannot create a file in the folder \"/no/such/dir\""},
      {"grid g 2 2\neval g 1 out.obj globe\n", "2: expected \"world\" after the file, not globe"},
      {"load /no/such/plugin.so\n", "1: cannot load plug-in /no/such/plugin.so"},
      {kLoad + "menu \"Missing Callback\"\n",
       "2: plug-in " + std::string(TEST_PLUGIN_PATH) + " does not export the callback NotExported"},
      {kLoad + "grid g 2 2\nselect g\nmenu \"Apply Offset\"\nmenu \"Apply Offset\"\nparams g\n",
       "6: g has 2 operators: name one as g/0 to g/1"},
      {kLoad + "grid g 2 2\nselect g\nmenu \"Apply Offset\"\nset g Dx abc\n",
       "5: parameter Dx takes a double, not abc"},
      {kLoad + "grid g 2 2\nselect g\nmenu \"Apply Offset\"\nset g dx 1\n",
       "5: operator OffsetOp has no parameter dx; did you mean Dx?"},
      {kLoad + "grid g 2 2\nselect g\nmenu \"Apply Offset\"\nset g Count three\n",
       "5: parameter Count takes one of one (1), two (2) or a number, not three"},
      {kLoad + "grid g 2 2\nselect g\nmenu \"Apply Offset\"\nexpect point g 1 0 0 0 0\n",
       "5: point 0 of g is (-5, 1, -5), expected (0, 0, 0) within 1e-09, at frame 1 (usage: "
       "expect point OBJECT FRAME INDEX X Y Z [TOLERANCE])"},
      {"grid g 2 2\nexpect point g 1\n",
       "2: usage: expect point OBJECT FRAME INDEX X Y Z [TOLERANCE]"},
      {"echo \"unclosed\n", "1: unclosed quote"},
      {"fps 0\n",
       "1: the frame rate must be a positive number of frames per second, not 0 (usage: fps "
       "FRAMES_PER_SECOND)"},
      {"fps fast\n", "1: FRAMES_PER_SECOND must be a number"},
      {"folder \"\"\n", "1: PATH is empty: give none to cancel (usage: folder [PATH])"},
      {"objseq s " + Temp("none.%d.obj") + " 1 2\n", "1: cannot open " + Temp("none.1.obj")},
      {"objseq s frame%s.obj 1 2\n", "1: the pattern frame%s.obj may hold %d or %0Nd only"},
      {"obj g " + scratch.Dir() + "\n", "1: cannot open " + scratch.Dir() + ": is a directory"},
      // Words that are not UTF-8 would reach a plug-in as U+FFFD, two names as one.
      {"echo \"out/a\xFF.pc2\"\n",
       "1: the word \"out/a\\xFF.pc2\" is not UTF-8 (byte 5 begins no UTF-8 character)"},
      {"grid g 2 2\neval g 1 b\xC0\xAF.obj\n",
       "2: the word \"b\\xC0\\xAF.obj\" is not UTF-8 (byte 1"},
      {"echo \xED\xA0\x80\n", "1: the word \"\\xED\\xA0\\x80\" is not UTF-8 (byte 0"},
      {"echo \xF4\x90\x80\x80\n", "1: the word \"\\xF4\\x90\\x80\\x80\" is not UTF-8"},
      {"echo ok\necho \xC3\xA9\xE2\x82\n",
       "2: the word \"\xC3\xA9\\xE2\\x82\" is not UTF-8 (byte 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const zrtest::RunResult run = RunHost(c.script);
    EXPECT_NE(run.exitCode, 0);
    // The host names the script by the path it was given, so the prefix is the full path, a colon
    // and then the line number that begins the message.
    const std::string expected = Temp("script.txt") + ":" + c.message;
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  }
}

// UTF-8 words of every length pass as they are.
TEST_F(StandinHostScript, TakesUtf8Words) {
  // The words hold characters of one, two, three and four bytes. The quotes group the first two
  // words and are not printed.
  const zrtest::RunResult run = RunHost("echo \"caf\xC3\xA9 \xE2\x82\xAC\" \xF0\x9F\x8E\xAC\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC\n");
}

// A line of an OBJ file ends at "\n", "\r\n" or a "\r" alone.
TEST_F(StandinHostScript, ObjReadsEveryLineEnd) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CRLF");
    // The comment comes first on purpose: were "\r" alone not taken as a line end, the comment
    // would run on to the end of the file and no point would be read.
    scratch.Write("tri.obj", zrtest::Bytes("# a triangle" + end + "v 0 0 0" + end + "v 1 0 0" +
                                           end + "v 0 1 0" + end + "f 1 2 3" + end));
    const zrtest::RunResult run =
        RunHost("obj m " + Temp("tri.obj") + "\neval m 1 " + Temp("out.obj") + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // What eval writes ends its lines with "\n" whichever line end was read.
    EXPECT_EQ(Slurp(Temp("out.obj")), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  }
}

// The command line as standin/host/README.md gives it: a script, - for
// standard input, --help or -h for the usage (exit 0); a folder, a missing
// file (exit 1) or any other command line (exit 2) says what is wrong.
TEST_F(StandinHostScript, CommandLine) {
  // A file named like the option lies in the folder the program runs in. Plain --help must still
  // print the usage, while ./--help must run the file.
  scratch.Write("--help", zrtest::Bytes("echo a script named --help\n"));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the start of standard output
    std::string err;  // in standard error
  };
  const std::string usage = "usage: standin-host SCRIPT";
  // The usage goes to standard output when it is asked for, with exit code 0, and to standard
  // error when the command line is wrong, with exit code 2.
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"./--help"}, 0, "a script named --help\n", ""},
      {{scratch.Dir()}, 1, "", "standin-host: " + scratch.Dir() + " is a directory, not a script"},
      {{Temp("missing.host")}, 1, "", "standin-host: cannot open " + Temp("missing.host")},
      {{}, 2, "", usage},
      {{"a.host", "b.host"}, 2, "", usage},
      {{"--verbose"}, 2, "", "standin-host: unknown option --verbose\n" + usage},
  };
  for (const Case& c : cases) {
    // The case without arguments has no first element to read, so it gets a name of its own.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const zrtest::RunResult run = zrtest::RunProgram(ZR_STANDIN_HOST, c.args, {scratch.Dir(), ""});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Only the start is compared, as long as the expected text; an empty one sets no condition on
    // standard output.
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    // An empty text would be found in any output, so a case that expects no error needs this
    // comparison of its own.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
}

}  // namespace
