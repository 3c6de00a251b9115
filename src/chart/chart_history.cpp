// SPDX-License-Identifier: GPL-3.0-or-later
// The installed provider of stored days; see chart_history.h.
#include "chart/chart_history.h"

namespace {
const ChartHistory* g_chart_history = nullptr;
}  // namespace

void chart_set_history(const ChartHistory* history) { g_chart_history = history; }

const ChartHistory* chart_history() { return g_chart_history; }
