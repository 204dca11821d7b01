#pragma once

// Every writer of the project, each run as a program the way a user runs it:
// the recorder (through standin-host), pcache convert (a cache, a USD crate
// file and a glTF binary asset), pcache plot and standin-host's eval. A test
// of what writers do to their targets runs them all through this one table.
// The including test declares PLUGIN, HOST and PCACHE in zr_add_test, for
// ZR_PLUGIN_LIBRARY, ZR_STANDIN_HOST and PCACHE_EXE.

#include <string>
#include <vector>

#include "Bytes.h"
#include "ProgramRun.h"
#include "Scratch.h"

namespace zrtest {

struct WriterRun {
  bool succeeded = false;
  int exitCode = -1;    // 141 (128 + SIGPIPE) and the like: ended by a signal
  std::string message;  // standard error
};

// One run of a writer.
struct WriteJob {
  std::string work;    // where it runs, holding what writers::MakeSources made
  std::string target;  // the file it writes
  std::string prefix;  // shell text before the program: a change of user, limits
  // Well over what a pipe holds (64 KiB), rather than a few hundred bytes.
  bool large = false;
};

namespace writers {

// Runs `program` with `args` as `job` says.
inline WriterRun Run(const WriteJob& job, const std::string& program,
                     const std::vector<std::string>& args, bool (*succeeded)(const RunResult&)) {
  const RunResult result = RunProgram(program, args, {job.work, job.prefix});
  WriterRun run{succeeded(result), result.exitCode, result.err};
  if (result.exitCode == 124 && job.prefix.find("timeout ") != std::string::npos) {
    run.message += "(stopped by its time limit)";
  }
  return run;
}

inline bool ExitZero(const RunResult& run) {
  return run.exitCode == 0;
}

inline bool ReturnsTrue(const RunResult& run) {
  return run.exitCode == 0 && run.out.find("return true (bool)") != std::string::npos;
}

// standin-host on `script`, written into the job's folder.
inline WriterRun RunScript(const WriteJob& job, const std::string& script,
                           bool (*succeeded)(const RunResult&)) {
  const std::string path = job.work + "/run.host";
  WriteFile(path, Bytes(script));
  return Run(job, ZR_STANDIN_HOST, {path}, succeeded);
}

// What every conversion says of the axes and scale, and a USD layer of its
// unit, is no complaint: the run without that note.
inline WriterRun WithoutNote(WriterRun run, const std::string& note_start) {
  const std::size_t note = run.message.find(": note: " + note_start);
  if (note == std::string::npos) return run;
  const std::size_t before = run.message.rfind('\n', note);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  const std::size_t end = run.message.find('\n', note);
  run.message.erase(start, end == std::string::npos ? end : end + 1 - start);
  return run;
}

inline WriterRun WithoutAxesNote(WriterRun run) {
  return WithoutNote(std::move(run), "axes");
}

inline const char kAnimatedGrid[] =
    "grid src 2 2\n"
    "deform src wave 0.5 4 0.2\n";

inline std::string Record(const std::string& target, int lastFrame) {
  return "run ZR_PC_Record " + Quoted(target) + " src 1 " + std::to_string(lastFrame) +
         " 1 1 false\n";
}

// The sources of the convert and plot writers in `work`: source.pc2, the
// 2 x 2 grid over frames 1 to 3, and long.pc2, over frames 1 to 2000.
inline bool MakeSources(const std::string& work) {
  const WriteJob job{work, work + "/source.pc2", "", false};
  const std::string script = "load " + Quoted(ZR_PLUGIN_LIBRARY) + "\n" + kAnimatedGrid +
                             Record(work + "/source.pc2", 3) + Record(work + "/long.pc2", 2000);
  return RunScript(job, script, ReturnsTrue).succeeded;
}

}  // namespace writers

struct Writer {
  const char* name;
  WriterRun (*run)(const WriteJob& job);
  // How the program ends when it could not write: the recorder answers false
  // and its script goes on; the others stop with a message.
  int failureExit;
};

inline const Writer kWriters[] = {
    {"recorder",
     [](const WriteJob& job) {
       const std::string script = "load " + Quoted(ZR_PLUGIN_LIBRARY) + "\n" +
                                  writers::kAnimatedGrid +
                                  writers::Record(job.target, job.large ? 2000 : 3);
       return writers::RunScript(job, script, writers::ReturnsTrue);
     },
     0},
    {"pcache_convert",
     [](const WriteJob& job) {
       return writers::WithoutAxesNote(writers::Run(
           job, PCACHE_EXE,
           {"convert", job.large ? "long.pc2" : "source.pc2", job.target, "--layout", "pc2"},
           writers::ExitZero));
     },
     1},
    {"pcache_convert_usd",
     [](const WriteJob& job) {
       return writers::WithoutNote(
           writers::WithoutAxesNote(writers::Run(job, PCACHE_EXE,
                                                 {"convert", job.large ? "long.pc2" : "source.pc2",
                                                  job.target, "--layout", "usdc", "--fps", "24"},
                                                 writers::ExitZero)),
           "metersPerUnit");
     },
     1},
    {"pcache_convert_glb",
     [](const WriteJob& job) {
       return writers::WithoutAxesNote(
           writers::Run(job, PCACHE_EXE,
                        {"convert", job.large ? "long.pc2" : "source.pc2", job.target, "--layout",
                         "glb", "--fps", "24"},
                        writers::ExitZero));
     },
     1},
    {"pcache_plot",
     [](const WriteJob& job) {
       std::vector<std::string> args = {
           "plot", job.large ? "long.pc2" : "source.pc2", "--point", "0", "-o", job.target};
       if (job.large) args.insert(args.end(), {"--frames", "1:20"});
       return writers::Run(job, PCACHE_EXE, args, writers::ExitZero);
     },
     1},
    {"standin_host_eval",
     [](const WriteJob& job) {
       const std::string grid = job.large ? "grid src 100 100\n" : writers::kAnimatedGrid;
       return writers::RunScript(job, grid + "eval src 2 " + Quoted(job.target) + "\n",
                                 writers::ExitZero);
     },
     1},
};

}  // namespace zrtest
