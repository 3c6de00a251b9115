// SPDX-License-Identifier: GPL-3.0-or-later
// A timing trace of the window for its benchmark, on only when TARVIK_PAINT_TRACE names a file:
// the wall-clock time of every market-locked model change (with its message type) as the network
// thread applies it and of the end of every paint of the drawing client (with the change count
// that paint showed). Kept in memory, written to the file when the window program ends, one line
// each: "c COUNT TYPE NS" and "p COUNT NS", NS in CLOCK_REALTIME nanoseconds.
#pragma once

#include <cstdint>

// Reads the variable and, when it is set, installs the model-change hook. Before start-up.
void paint_trace_start();
// The end of a paint that showed the model up to change count `shown`. UI thread.
void paint_trace_painted(uint32_t shown);
// Writes the file and removes the hook. After shutdown.
void paint_trace_finish();
