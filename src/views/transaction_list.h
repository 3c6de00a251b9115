// SPDX-License-Identifier: GPL-3.0-or-later
// The transaction list (view 2): the trades of the selected instrument, oldest at the top, one a
// row, following the newest end until the user scrolls away; when a bound of the trade store
// refused the newest trade, a last row says so. The list state (first shown trade,
// follow flag, last position) lives in the watch entry, so each instrument keeps its own.
//
// User-interface thread. Operations marked [locks] take market_lock() themselves and must be called
// without it; the others expect the caller to hold it.
#pragma once

#include <climits>

#include "gfx/surface.h"
#include "market/records.h"

// What the scroll bar was last given by this view, so that only changes are passed on.
struct TransactionListState {
  int bar_max = INT_MIN;  // last first-row position the range was set to
  int bar_pos = INT_MIN;  // first shown trade the position was set to
};
extern TransactionListState g_transactions;
// Back to its start value. Test set-ups call it.
void transaction_list_reset();

// Rows of trades on a surface height pixels high: (height - 2 × 14 + 1) / 14.
int transaction_visible_rows(int height);
// Refreshes the entry's list state from the store for a list of rows trade rows: count, last
// position and, while the list follows, the first shown trade. Does nothing without an entry.
void sync_transaction_list(WatchEntry* entry, int rows);
// Draws the view into target, over the whole of it.
void paint_transaction_list(Surface& target);
// Scroll-bar commands SB_LINEUP .. SB_THUMBTRACK of view 2 for the selected instrument. [locks]
void scroll_transaction_list(int code, int position);
// The Up key scrolls one line up, the Down key one line down; others do nothing. [locks]
void transaction_list_arrow(int key);
// The scroll bar was used by another view: give it range and position again at the next paint.
void forget_transaction_scrollbar();
