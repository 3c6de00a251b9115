// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio's dialogs; see portfolio_dialogs.h.
#include "dialogs/portfolio_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "market/instruments.h"
#include "market/lock.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/text.h"

namespace {

inline constexpr const char* PORTFOLIO_CAPTION = "Portfel";

// "2026-12-24" or "20261224" as YYYYMMDD; 0 when it is neither (the model checks the calendar).
uint32_t parse_date(const char* text) {
  uint32_t v = 0;
  int digits = 0;
  for (int i = 0; text[i]; ++i) {
    // Dashes are skipped only at positions 4 and 7, so "2026-1-24" fails at its second dash, which
    // stands at position 6. Months and days therefore need their leading zeros.
    if (text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<uint32_t>(text[i] - '0');
      ++digits;
    } else if (!(text[i] == '-' && (i == 4 || i == 7))) {
      return 0;
    }
  }
  // A longer run of digits may wrap v, which is harmless: v is unsigned and the digit count then
  // discards it. Empty text has no digits and gives 0 as well.
  return digits == 8 ? v : 0;
}

// A whole number of at most max_digits digits, spaces between them allowed; -1 when none.
int64_t parse_count(const char* text, int max_digits) {
  int64_t v = 0;
  int digits = 0;
  for (; *text; ++text) {
    if (*text == ' ') continue;
    // The digit is counted before it is added, so v stays below ten to the power max_digits and
    // cannot overflow with the limits used here, 10 and 7. Leading zeros count as digits, and a
    // minus sign refuses the text.
    if (*text < '0' || *text > '9' || ++digits > max_digits) return -1;
    v = v * 10 + (*text - '0');
  }
  // "1 000" gives 1000 and "0" gives 0, while an empty box or one holding only spaces gives -1.
  return digits ? v : -1;
}

// Gives the box a control edits and its size, or nullptr with cap untouched. The side choice has
// no text and lands in the default; it is set through add_transaction_set_sell.
char* box_of(AddTransactionDialog* d, int control, size_t* cap) {
  switch (control) {
    case TRANSACTION_CONTROL_DATE: *cap = sizeof d->date_text; return d->date_text;
    case TRANSACTION_CONTROL_QUANTITY: *cap = sizeof d->quantity_text; return d->quantity_text;
    case TRANSACTION_CONTROL_PRICE: *cap = sizeof d->price_text; return d->price_text;
    case TRANSACTION_CONTROL_COMMISSION: *cap = sizeof d->commission_text; return d->commission_text;
    case TRANSACTION_CONTROL_MULTIPLIER: *cap = sizeof d->multiplier_text; return d->multiplier_text;
    default: return nullptr;
  }
}

// Keeps the reason in the dialog as well as showing it, so it can still be read after the message
// box has gone. closing is left alone, so the page stays open.
void refuse(AddTransactionDialog* d, const char* why) {
  copy_text(d->error, sizeof d->error, why);
  platform_message_box(why, PORTFOLIO_CAPTION, MB_ICONHAND | MB_TOPMOST);
}

}  // namespace

int add_transaction_open(AddTransactionDialog* dialog, const char* code) {
  *dialog = AddTransactionDialog{};
  copy_text(dialog->code, sizeof dialog->code, code);
  std::snprintf(dialog->title, sizeof dialog->title, "Dodaj transakcję: %s"_pl, dialog->code);
  const CalendarTime today = from_epoch_seconds(platform_utc_seconds(), true);
  // The remainders hold the fields to 4, 2 and 2 digits, so the text is exactly ten characters and
  // fits the box. It has the form parse_date reads back on "OK".
  std::snprintf(dialog->date_text, sizeof dialog->date_text, "%04u-%02u-%02u", today.year % 10000u, today.month % 100u,
                today.day % 100u);
  copy_text(dialog->commission_text, sizeof dialog->commission_text, "0");
  std::snprintf(dialog->multiplier_text, sizeof dialog->multiplier_text, "%d", portfolio_multiplier_of(code));
  int64_t current = 0, held = 0;
  {
    // The records are read only inside this block, under the lock. What is needed later is copied
    // into decimals, current and held, and the texts are made after the lock is released.
    MarketGuard guard(market_lock());
    const InstrumentRecord* r = find_instrument(code);
    const WatchEntry* e = find_watch_entry(code);
    // The watch entry's full name comes first, then the instrument record's; with neither, the
    // code alone has to decide the places.
    dialog->decimals = price_decimals_of(code, e ? e->full_name : r ? r->full_name : nullptr);
    if (r) {
      // The second part adds two more digits to the price: 13150 with 25 becomes 1315025. A second
      // part of 100 or more counts as 0, and a price of 0 or less means there is none.
      auto price_of = [](int32_t p, uint8_t x) { return p <= 0 ? int64_t{0} : int64_t{p} * 100 + (x < 100 ? x : 0); };
      current = price_of(r->last_price, r->last_price_x);
      if (current <= 0) current = price_of(r->theoretical_open, r->theoretical_open_x);
    }
    if (const PortfolioPosition* p = portfolio_position_of(code)) held = p->quantity;
  }
  // Without a current price the box stays empty instead of offering a zero.
  if (current > 0) portfolio_price_text(current, dialog->decimals, false, dialog->price_text, sizeof dialog->price_text);
  if (held > 0) std::snprintf(dialog->hint, sizeof dialog->hint, "Posiadane: %lld", static_cast<long long>(held));
  return 1;
}

void add_transaction_set_text(AddTransactionDialog* dialog, int control, const char* text) {
  size_t cap = 0;
  if (char* box = box_of(dialog, control, &cap)) copy_text(box, cap, text ? text : "");
  // The old refusal goes at any change, since it spoke of the former contents.
  dialog->error[0] = 0;
}

void add_transaction_set_sell(AddTransactionDialog* dialog, bool sell) {
  dialog->sell = sell;
  dialog->error[0] = 0;
}

int add_transaction_soft_key(AddTransactionDialog* dialog, int key) {
  if (key == 2) {
    dialog->closing = true;
    return IDCANCEL;
  }
  if (key != 1) return 0;
  PortfolioTransaction t{};
  copy_text(t.code, sizeof t.code, dialog->code);
  t.side = dialog->sell ? PORTFOLIO_SELL : PORTFOLIO_BUY;
  t.date = parse_date(dialog->date_text);
  // Text that is no number travels on as -1; nothing is refused here, and the answer comes from
  // add_portfolio_transaction below.
  const int64_t quantity = parse_count(dialog->quantity_text, 10);
  const int64_t multiplier = parse_count(dialog->multiplier_text, 7);
  t.quantity = quantity;
  // A price with more places than the instrument shows is still a price the person paid.
  t.price = parse_portfolio_price(dialog->price_text, 4);
  t.commission = parse_portfolio_money(dialog->commission_text);
  // Seven digits at most fit an int32_t. Unreadable text becomes 0, so a negative multiplier is
  // never passed on.
  t.multiplier = static_cast<int32_t>(multiplier < 0 ? 0 : multiplier);
  PortfolioRefusal why = add_portfolio_transaction(t);
  if (why != PortfolioRefusal::none) {
    refuse(dialog, portfolio_refusal_text(why));
    return 0;
  }
  dialog->closing = true;
  return IDOK;
}

int add_transaction_deactivated(AddTransactionDialog* dialog) { return dialog->closing ? 0 : IDCANCEL; }

void transaction_list_open(TransactionListDialog* dialog) {
  *dialog = TransactionListDialog{};
  dialog->count = portfolio_transaction_count();
  // The first row starts selected; an empty portfolio has no row, hence -1.
  dialog->selected = dialog->count ? 0 : -1;
}

const char* transaction_list_row(int index, char* out, int cap) {
  PortfolioTransaction t;
  // An index without a transaction gives an empty row, so out holds a terminated text either way.
  if (!portfolio_transaction_at(index, &t)) {
    copy_text(out, static_cast<size_t>(cap), "");
    return out;
  }
  char price[40], commission[40];
  const int decimals = price_decimals_of(t.code, nullptr);
  portfolio_price_text(t.price, decimals, true, price, sizeof price);
  portfolio_money_text(t.commission, true, commission, sizeof commission);
  // The date is split by division: 20261224 gives 2026, then 202612 % 100 = 12, then 24.
  std::snprintf(out, static_cast<size_t>(cap), "%04u-%02u-%02u  %s  %s  %lld × %s  prow. %s"_pl, t.date / 10000,
                t.date / 100 % 100, t.date % 100, t.side == PORTFOLIO_BUY ? "K" : "S", t.code,
                static_cast<long long>(t.quantity), price, commission);
  return out;
}

void transaction_list_select(TransactionListDialog* dialog, int row) {
  // A row outside the list clears the selection, and transaction_list_delete then does nothing.
  dialog->selected = row >= 0 && row < dialog->count ? row : -1;
}

int transaction_list_delete(TransactionListDialog* dialog) {
  if (dialog->selected < 0) return 0;
  // The spare 48 bytes take the question's own words around the row, so a full row is not cut
  // again.
  char row[TRANSACTION_ROW_CAP], question[TRANSACTION_ROW_CAP + 48];
  transaction_list_row(dialog->selected, row, sizeof row);
  std::snprintf(question, sizeof question, "Czy usunąć transakcję:\r\n\r\n%s ?"_pl, row);
  if (platform_message_box(question, PORTFOLIO_CAPTION, MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) != IDYES) return 0;
  // The selected row number is also the portfolio's index: the row shown in the question and the
  // one removed are found by the same number.
  const PortfolioRefusal why = remove_portfolio_transaction(dialog->selected);
  if (why != PortfolioRefusal::none) {
    // This refusal gets its own words because the sale at fault is a later one, not the
    // transaction being deleted.
    platform_message_box(why == PortfolioRefusal::oversold
                             ? "Nie można usunąć: późniejsza sprzedaż byłaby większa niż posiadana liczba."_pl
                             : portfolio_refusal_text(why),
                         PORTFOLIO_CAPTION, MB_ICONHAND | MB_TOPMOST);
    return 0;
  }
  dialog->changed = true;
  dialog->count = portfolio_transaction_count();
  // The following row moves up into the selected place. Deleting the last of three leaves count 2
  // and moves the selection from 2 to 1; deleting the only row gives -1, no selection.
  if (dialog->selected >= dialog->count) dialog->selected = dialog->count - 1;
  return 1;
}

int transaction_list_soft_key(TransactionListDialog* dialog, int key) {
  if (key != 1 && key != 2) return 0;
  dialog->closing = true;
  // Deletions take effect at once, so "Anuluj" does not undo them; the result only tells the
  // caller whether the portfolio changed.
  return dialog->changed ? IDOK : IDCANCEL;
}

int transaction_list_deactivated(TransactionListDialog* dialog) {
  if (dialog->closing) return 0;
  return dialog->changed ? IDOK : IDCANCEL;
}
