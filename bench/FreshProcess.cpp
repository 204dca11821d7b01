/*
 * Registers benchmarks whose work is done in a forked child and whose results are replayed in the
 * parent. The child turns its Trial into lines of text and sends them through a pipe; the parent
 * reads to end of file, reaps the child and decodes the text into a Trial of its own. The
 * benchmark loop then only hands out the stored times, and verdicts are added in the parent, so a
 * later case can look one up as its baseline.
 */
#include "FreshProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace bench {
namespace {

// The case's process writes one line per item: "error TEXT", "time S",
// "counter NAME VALUE" and "verdict TARGET RATIO CASE BOUND PEAK BUDGET NAME";
// numbers as %.17g, which read back exactly.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Decode must match this line for line. Counter names may hold no whitespace, since they are read
// back as one word, and error texts and verdict names no newline. The verdict's name goes last
// because it may contain spaces.
std::string Encode(const Trial& trial) {
  std::string out;
  if (trial.Failed()) out += "error " + trial.error + "\n";
  for (const double s : trial.caseSeconds) out += "time " + Number(s) + "\n";
  for (const auto& c : trial.counters) out += "counter " + c.first + " " + Number(c.second) + "\n";
  if (trial.hasVerdict) {
    const Verdict& v = trial.verdict;
    out += "verdict " + Number(v.target) + " " + Number(v.ratio) + " " + Number(v.caseMs) + " " +
           Number(v.boundMs) + " " + Number(v.peakMiB) + " " + Number(v.budgetMiB) + " " + v.name +
           "\n";
  }
  return out;
}

void Decode(const std::string& text, Trial& trial) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "error") {
      // Skips the six characters of "error " and keeps the rest with its spaces.
      trial.error = line.substr(6);
    } else if (kind == "time") {
      double s = 0;
      in >> s;
      trial.caseSeconds.push_back(s);
    } else if (kind == "counter") {
      std::string name;
      double value = 0;
      in >> name >> value;
      trial.counters.emplace_back(name, value);
    } else if (kind == "verdict") {
      Verdict& v = trial.verdict;
      in >> v.target >> v.ratio >> v.caseMs >> v.boundMs >> v.peakMiB >> v.budgetMiB;
      std::getline(in >> std::ws, v.name);
      trial.hasVerdict = true;
    }
  }
}

// One write may take only part of the text, so this goes on from where the last one stopped,
// retrying when a signal interrupts it. Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Runs the case in a child and returns what it found.
Trial RunInChild(const std::function<void(Trial&)>& run, int iterations) {
  Trial result(iterations);
  int channel[2];
  if (::pipe(channel) != 0) {
    result.Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    return result;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) {
    result.Fail(std::string("cannot fork: ") + std::strerror(errno));
    ::close(channel[0]);
    ::close(channel[1]);
    return result;
  }
  if (child == 0) {
    ::close(channel[0]);
    Trial trial(iterations);
    run(trial);
    const bool sent = WriteAll(channel[1], Encode(trial));
    // No exit handlers: the suite's scratch folder belongs to the parent.
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  // Reading ends when the child's write end closes, which is why the parent has closed its own
  // copy first. Waiting for the child before reading could hang: a child with more text than the
  // pipe holds blocks until someone reads.
  for (;;) {
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Decoded before the status is judged, so that an error the case sent itself is kept instead of
  // the general "did not report".
  Decode(text, result);
  if (WIFSIGNALED(status)) {
    result.Fail("the case's process was killed by signal " + std::to_string(WTERMSIG(status)));
  } else if (!result.Failed() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    result.Fail("the case's process did not report");
  }
  return result;
}

// The 10M-point cases: their time per point against the same case at 1M.
void ComparePerPoint(const CaseOptions& options, Trial& trial) {
  // The baseline must have run earlier in this process; if it left no verdict, the comparison is
  // skipped silently.
  const Verdict* base = FindVerdict(options.baseline);
  if (base == nullptr || base->caseMs <= 0 || options.points <= 0) return;
  // For example, 10M points against 1M give a scale of 10: a baseline of 50 ms allows 500 ms, and
  // a case of 600 ms has a ratio of 1.2.
  const double scale = static_cast<double>(options.points) / options.baselinePoints;
  Verdict perPoint;
  perPoint.name = trial.verdict.name + " per point vs " + std::to_string(options.baselinePoints);
  perPoint.target = options.perPointTarget;
  perPoint.caseMs = trial.verdict.caseMs;
  perPoint.boundMs = base->caseMs * scale;  // the baseline's rate over this many points
  perPoint.ratio = perPoint.caseMs / perPoint.boundMs;
  perPoint.perPointRatio = perPoint.ratio;
  trial.counters.emplace_back("ns_per_point", 1e6 * trial.verdict.caseMs / options.points);
  trial.counters.emplace_back("per_point_vs_baseline", perPoint.ratio);
  trial.counters.emplace_back("per_point_target", perPoint.target);
  trial.counters.emplace_back("meets_per_point_target", perPoint.ratio <= perPoint.target ? 1 : 0);
  AddVerdict(perPoint);
}

}  // namespace

void RegisterCase(const std::string& benchmarkName, const CaseOptions& options,
                  std::function<void(Trial&)> run) {
  benchmark::RegisterBenchmark(
      benchmarkName.c_str(),
      [options, run](benchmark::State& state) {
        if (options.prepare) options.prepare();
        Trial trial = RunInChild(run, options.iterations);
        if (trial.Failed() || trial.caseSeconds.empty()) {
          state.SkipWithError(trial.Failed() ? trial.error.c_str() : "the case timed nothing");
          for (auto _ : state) {
          }
          return;
        }
        std::size_t i = 0;
        for (auto _ : state) {
          // Times are reused in turn if there are fewer than iterations: three times over five
          // iterations give 0, 1, 2, 0, 1.
          state.SetIterationTime(trial.caseSeconds[i++ % trial.caseSeconds.size()]);
        }
        if (trial.hasVerdict) {
          AddVerdict(trial.verdict);
          if (!options.baseline.empty()) ComparePerPoint(options, trial);
        }
        // Copied last, because ComparePerPoint adds counters to the trial.
        for (const auto& c : trial.counters) state.counters[c.first] = c.second;
      })
      ->UseManualTime()
      ->Iterations(options.iterations)
      ->Unit(options.unit);
}

}  // namespace bench
