// The picture of the in-place path: per-buffer cost of our filter, the DMO Wrapper peer
// and the processor's own work against buffer size, written as an SVG file.
#pragma once

// Measures at 64 to 16384 frames (the gain DMO must be registered) and writes pPath.
// Prints the figures as "# plot FRAMES OURS PEER FLOOR" lines; false if anything failed.
bool WritePlot(const char* pPath, int cRounds, long cBuffers);
