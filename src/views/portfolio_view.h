// SPDX-License-Identifier: GPL-3.0-or-later
// The page "Portfel" drawn by the views' own painter: per position held the quantity, the average
// cost, the last price, the value, the profit in złoty and in percent and today's change of value,
// then a total row and the profit realised by the sells; rises and falls in the table's colours.
// Also the texts of one position, which the quote table's additional column and the information
// view show.
//
// User-interface thread. Operations marked [locks] take market_lock() themselves; the others expect
// the caller to hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/surface.h"
#include "market/portfolio.h"

// One position as the views write it; every text empty where there is no value.
struct PositionTexts {
  char quantity[24];
  char average[32];     // average cost per unit, a price
  char price[32];       // the price it is valued at ("PCRO", "PKC" for an order code)
  char value[32];       // zł
  char profit[32];      // zł, signed
  char profit_pct[24];  // "12,34%"
  char day_change[32];  // zł, signed
  int64_t profit_grosze;   // for the colours; 0 without a value
  int64_t day_grosze;
  bool valued;          // the price gave a value
};

// The texts of the position of code held now; false when none is held. Caller holds the lock.
bool position_texts(const char* code, PositionTexts* out);

// The quote table's cell of the position of record's instrument: its profit (signed) when profit,
// else its value, in zł; "" without a position held or a price. Caller holds the lock.
void position_cell_text(const InstrumentRecord& record, bool profit, char* out, size_t cap);
// The amount that cell shows, in grosze: false when it shows nothing.
bool position_cell_amount(const InstrumentRecord& record, bool profit, int64_t* amount);

// Draws the page into target at its size. [locks]
void paint_portfolio_page(Surface& target);
// Height in pixels the page needs at width for what the portfolio holds now. [locks]
int portfolio_page_height(int width);
// The page painted at width (rounded up to a multiple of 4) and the height it needs, at least
// min_height, as 8-bit RGB rows top first: what a back-end shows and a snapshot writes. [locks]
void portfolio_page_rgb(int width, int min_height, std::vector<uint8_t>* rgb, int* height);
