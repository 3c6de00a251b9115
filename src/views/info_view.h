// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument information view (view 1): every value known of the selected instrument in a
// two-column grid of labelled boxes under its title bar; sixteen rows, or ten compact rows on the
// 176-pixel phone screen. User-interface thread; the caller holds the market lock.
#pragma once

#include <cstdint>

#include "gfx/surface.h"
#include "market/records.h"

// The two percent-change texts of the view ("" when the shown price is below 0,01) and whether the
// view is in opening mode (no last price: the theoretical opening price stands in).
struct InfoChanges {
  char against_reference[24];  // stored in the record's change_cache too
  char against_open[24];
  int32_t reference_change;    // hundredths of a percent, as stored
  bool opening_mode;
};

// Computes the changes of the record and stores the change against the reference in it.
InfoChanges info_changes(InstrumentRecord* record, const WatchEntry* entry);

// Draws the view into target from (left, top), width pixels wide.
void paint_info_view(Surface& target, int left, int top, int width);
