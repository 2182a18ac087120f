// Output of the benchmarks: "ratio NAME VALUE", then "ns NAME_ours VALUE" and
// "ns NAME_floor VALUE"; comment lines start with '#'.
#pragma once

#include <windows.h>

// Prints a figure and keeps it for PrintGoals. bAtMost: dGoal is an upper bound, else a
// lower bound; figures without bHasGoal are for information only.
void AddFigure(const char* pName, double dRatio, double dNsOurs, double dNsFloor, double dGoal,
               bool bAtMost, bool bHasGoal = true);
// One "# goal" line per figure with a goal: met or missed.
void PrintGoals();

// Prints "# error WHAT: HRESULT" and counts it.
void Fail(const char* pWhat, HRESULT hr);
int FailureCount();
