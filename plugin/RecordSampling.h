#pragma once

// The arithmetic of a recording, kept apart from the host so that tests can
// call it directly: where the range ends and how many samples it takes.

// A range shorter than one frame is stretched to one frame past the start.
// (An end before the start would become start + 1 too; the command refuses
// such a range before it gets here.) A difference that is not a number
// leaves the end as given.
double WidenedEndFrame(double startFrame, double endFrame);

// ceil(range / step) + 1, formed in double and truncated to a signed 32-bit
// count. Returns 0 (record nothing) for a step of 0, a quotient that is not
// finite or does not fit in 32 bits, and any count below 1.
int CountRecordSamples(double startFrame, double endFrame, double step);

// Calls `take(sample, time)` for each of the `numSamples` sample times from
// `startFrame` on, until it returns false; false then. The times are a
// running sum of the steps, so that each sample lies one step after the one
// before as the host evaluates it (start + k * step rounds differently for
// steps such as 0.1).
template <typename Take>
bool ForEachSampleTime(double startFrame, double step, int numSamples, Take&& take) {
  double time = startFrame;
  for (int sample = 0; sample < numSamples; ++sample, time += step) {
    if (!take(sample, time)) return false;
  }
  return true;
}
