#pragma once

// The in-memory header of one cache file; all values as the file stores them.
struct PointCacheHeader {
  const char* signature = nullptr;  // the PC2 magic when written as PC2; informational only
  int version = 0;
  int numPoints = 0;
  float startFrame = 0.0f;  // frame of sample 0; always 0 for a PTS file
  float sampleRate = 0.0f;  // frames from one sample to the next
  int numSamples = 0;
};
