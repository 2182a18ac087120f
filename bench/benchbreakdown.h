// Costs of the single steps of the in-place path at 441 frames, each measured as its
// own contender in interleaved rounds: printed as "ns breakdown_STEP VALUE".
#pragma once

void MeasureBreakdown(int cRounds);
