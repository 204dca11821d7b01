#pragma once

// Every writer of the project, each run as a program the way a user runs it:
// the recorder (through standin-host), pcache convert (a cache, a USD crate
// file and a glTF binary asset), pcache plot and standin-host's eval. A test of what writers do to
// their targets runs them all through this one table. The including test declares PLUGIN, HOST and
// PCACHE in zr_add_test, for ZR_PLUGIN_LIBRARY, ZR_STANDIN_HOST and PCACHE_EXE.

#include <string>
#include <vector>

#include "Bytes.h"
#include "ProgramRun.h"
#include "Scratch.h"

namespace zrtest {

struct WriterRun {
  bool succeeded = false;
  std::string message;  // standard error
};

namespace writers {

// Runs `program` with `args` in `work`, `prefix` before it (a change of user,
// a time limit).
inline WriterRun Run(const std::string& work, const std::string& prefix, const std::string& program,
                     const std::vector<std::string>& args, bool (*succeeded)(const RunResult&)) {
  const RunResult result = RunProgram(program, args, {work, prefix});
  WriterRun run{succeeded(result), result.err};
  if (result.exitCode == 124 && prefix.find("timeout ") != std::string::npos) {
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

// standin-host on `script`, written into `work`.
inline WriterRun RunScript(const std::string& work, const std::string& prefix,
                           const std::string& script, bool (*succeeded)(const RunResult&)) {
  const std::string path = work + "/run.host";
  WriteFile(path, Bytes(script));
  return Run(work, prefix, ZR_STANDIN_HOST, {path}, succeeded);
}

inline const char kAnimatedGrid[] =
    "grid src 2 2\n"
    "deform src wave 0.5 4 0.2\n";

}  // namespace writers

struct Writer {
  const char* name;
  // Writes `target`; the convert and plot writers read source.pc2 in `work`,
  // which the recorder (the first writer) makes.
  WriterRun (*run)(const std::string& work, const std::string& prefix, const std::string& target);
};

inline const Writer kWriters[] = {
    {"recorder",
     [](const std::string& work, const std::string& prefix, const std::string& target) {
       const std::string script = "load " + Quoted(ZR_PLUGIN_LIBRARY) + "\n" +
                                  writers::kAnimatedGrid + "run ZR_PC_Record " + Quoted(target) +
                                  " src 1 3 1 1 false\n";
       return writers::RunScript(work, prefix, script, writers::ReturnsTrue);
     }},
    {"pcache_convert",
     [](const std::string& work, const std::string& prefix, const std::string& target) {
       return writers::Run(work, prefix, PCACHE_EXE,
                           {"convert", "source.pc2", target, "--layout", "pc2"}, writers::ExitZero);
     }},
    {"pcache_convert_usd",
     [](const std::string& work, const std::string& prefix, const std::string& target) {
       return writers::Run(work, prefix, PCACHE_EXE,
                           {"convert", "source.pc2", target, "--layout", "usdc", "--fps", "24"},
                           writers::ExitZero);
     }},
    {"pcache_convert_glb",
     [](const std::string& work, const std::string& prefix, const std::string& target) {
       WriterRun run =
           writers::Run(work, prefix, PCACHE_EXE,
                        {"convert", "source.pc2", target, "--layout", "glb"}, writers::ExitZero);
       // What every glTF conversion says of the axes is no complaint.
       const std::size_t note = run.message.find(": note: axes: ");
       if (note != std::string::npos) {
         const std::size_t before = run.message.rfind('\n', note);
         const std::size_t start = before == std::string::npos ? 0 : before + 1;
         const std::size_t end = run.message.find('\n', note);
         run.message.erase(start, end == std::string::npos ? end : end + 1 - start);
       }
       return run;
     }},
    {"pcache_plot",
     [](const std::string& work, const std::string& prefix, const std::string& target) {
       return writers::Run(work, prefix, PCACHE_EXE,
                           {"plot", "source.pc2", "--point", "0", "-o", target}, writers::ExitZero);
     }},
    {"standin_host_eval",
     [](const std::string& work, const std::string& prefix, const std::string& target) {
       return writers::RunScript(
           work, prefix,
           std::string(writers::kAnimatedGrid) + "eval src 2 " + Quoted(target) + "\n",
           writers::ExitZero);
     }},
};

}  // namespace zrtest
