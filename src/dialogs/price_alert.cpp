// SPDX-License-Identifier: GPL-3.0-or-later
// The price-alert dialog's logic; see price_alert.h.
#include "dialogs/price_alert.h"

#include <cstdio>
#include <cstring>

#include "market/instruments.h"
#include "market/lock.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

// price_alert_set_text passes the size of upper_text whichever box it writes, so the lower box
// must be just as large.
static_assert(sizeof PriceAlertDialog::upper_text == sizeof PriceAlertDialog::lower_text);

// The level a box holds: 0 for an empty box, -1 when it is no price with at most decimals places.
AlertLevel box_level(const char* text, int decimals) {
  if (!text[0]) return 0;
  const char* point = std::strpbrk(text, ".,");
  // Counts everything after the first point or comma: with 2 decimals "131,505" has three
  // characters there and is refused, not rounded.
  if (point && static_cast<int>(std::strlen(point + 1)) > decimals) return -1;
  const AlertLevel level = parse_alert_level(text);
  // A typed zero gives -1, because 0 already means an empty box, that is, no level.
  return level > 0 && level <= ALERT_LEVEL_MAX ? level : -1;
}

// The loss a box holds in hundredths of a percent: 0 for an empty box, -1 when it is no percent
// above 0 with at most two places.
int32_t box_loss(const char* text) {
  if (!text[0]) return 0;
  const char* point = std::strpbrk(text, ".,");
  if (point && std::strlen(point + 1) > 2) return -1;
  const AlertLevel level = parse_alert_level(text);  // ten-thousandths of the percent
  // With two places at most the division by 100 loses nothing: "5,25" is 52500 and gives 525, and
  // "0,01" is 100 and gives 1. The upper limit is tested before the value is narrowed to 32 bits.
  if (level <= 0 || level / 100 > ALERT_LOSS_MAX) return -1;
  return static_cast<int32_t>(level / 100);
}

}  // namespace

int price_alert_open(PriceAlertDialog* dialog, const char* code) {
  *dialog = PriceAlertDialog{};
  copy_text(dialog->code, sizeof dialog->code, code);
  std::snprintf(dialog->title, sizeof dialog->title, "Alarm cenowy: %s", dialog->code);
  PriceAlert alert{};
  const bool has_alert = get_price_alert(code, &alert) == 1;
  AlertLevel current = 0;
  {
    MarketGuard guard(market_lock());
    const WatchEntry* e = find_watch_entry(code);
    // On this return only the code and title are filled, so a caller that gets 0 has no usable
    // page.
    if (!e) return 0;
    // Only 4 is taken over; any other number of places, 0 included, becomes 2.
    dialog->decimals = price_decimals_of(e->short_name, e->full_name) == 4 ? 4 : 2;
    if (const InstrumentRecord* r = find_instrument(code)) {
      // An order code or a missing value is no price to start from.
      auto price_of = [](int32_t p, uint8_t x) { return p < 0 ? AlertLevel{0} : alert_level_of(p, x); };
      current = price_of(r->last_price, r->last_price_x);
      // The theoretical opening price is tried only when the last price is missing or not above
      // zero.
      if (current <= 0) current = price_of(r->theoretical_open, r->theoretical_open_x);
    }
  }
  if (has_alert && alert.upper) {
    alert_price_text(alert.upper, dialog->decimals, ',', dialog->upper_text, sizeof dialog->upper_text);
    // A stored level whose armed bit is clear has fired. The mark is set only together with the
    // box's text, so an empty box never opens as fired.
    dialog->upper_fired = !(alert.flags & ALERT_UPPER_ARMED);
  }
  if (has_alert && alert.lower) {
    alert_price_text(alert.lower, dialog->decimals, ',', dialog->lower_text, sizeof dialog->lower_text);
    dialog->lower_fired = !(alert.flags & ALERT_LOWER_ARMED);
  }
  if (has_alert && alert.loss) {
    // The loss is kept in hundredths of a percent: 505 shows as "5,05", the padding keeping the
    // zero, and box_loss reads the same 505 back.
    std::snprintf(dialog->loss_text, sizeof dialog->loss_text, "%d,%02d", alert.loss / 100, alert.loss % 100);
    dialog->loss_fired = !(alert.flags & ALERT_LOSS_ARMED);
  }
  if (current > 0) {
    char price[32];
    std::snprintf(dialog->hint, sizeof dialog->hint, "Kurs: %s",
                  alert_price_text(current, dialog->decimals, ',', price, sizeof price));
  }
  return 1;
}

const char* price_alert_label(const PriceAlertDialog* dialog, int control) {
  if (control == ALERT_CONTROL_UPPER) return dialog->upper_fired ? "Górny poziom (wyzwolony):"_pl : "Górny poziom:"_pl;
  if (control == ALERT_CONTROL_LOSS) return dialog->loss_fired ? "Strata pozycji % (wyzwolona):" : "Strata pozycji %:";
  return dialog->lower_fired ? "Dolny poziom (wyzwolony):" : "Dolny poziom:";
}

void price_alert_set_text(PriceAlertDialog* dialog, int control, const char* text) {
  char* box = control == ALERT_CONTROL_UPPER   ? dialog->upper_text
              : control == ALERT_CONTROL_LOWER ? dialog->lower_text
              : control == ALERT_CONTROL_LOSS  ? dialog->loss_text
                                               : nullptr;
  if (!box) return;
  // Setting the same text again, as a back-end may do while filling the boxes, must not clear the
  // fired mark, or "OK" would arm a level that has already fired. Once the text has changed the
  // mark is gone for good, even if the old text is typed again.
  if (std::strcmp(box, text) != 0) {
    copy_text(box, sizeof dialog->upper_text, text);
    (control == ALERT_CONTROL_UPPER   ? dialog->upper_fired
     : control == ALERT_CONTROL_LOWER ? dialog->lower_fired
                                      : dialog->loss_fired) = false;
  }
  dialog->error[0] = 0;
}

void price_alert_clear(PriceAlertDialog* dialog) {
  dialog->upper_text[0] = 0;
  dialog->lower_text[0] = 0;
  dialog->loss_text[0] = 0;
  // The marks go with the texts, so the labels return to their plain form and a level typed next
  // is armed.
  dialog->upper_fired = dialog->lower_fired = dialog->loss_fired = false;
  dialog->error[0] = 0;
}

int price_alert_soft_key(PriceAlertDialog* dialog, int key) {
  if (key == 2) {
    dialog->closing = true;
    return IDCANCEL;
  }
  if (key != 1) return 0;
  const AlertLevel upper = box_level(dialog->upper_text, dialog->decimals);
  const AlertLevel lower = box_level(dialog->lower_text, dialog->decimals);
  // Both levels are read before either is judged; when both are wrong the message names the upper
  // one. Nothing has been stored at this point, so a refusal leaves the alert as it was.
  if (upper < 0 || lower < 0) {
    std::snprintf(dialog->error, sizeof dialog->error, "Nieprawidłowy %s poziom: cena z najwyżej %d miejscami po przecinku."_pl,
                  upper < 0 ? "górny"_pl : "dolny", dialog->decimals);
    return 0;
  }
  const int32_t loss = box_loss(dialog->loss_text);
  if (loss < 0) {
    copy_text(dialog->error, sizeof dialog->error, "Nieprawidłowa strata: procent z najwyżej 2 miejscami po przecinku."_pl);
    return 0;
  }
  // Each bit is set unless its box still shows a fired level. With only the upper one fired, the
  // lower and loss bits are set; an empty box gets its bit too, beside a level of 0.
  const uint8_t armed = static_cast<uint8_t>((dialog->upper_fired ? 0 : ALERT_UPPER_ARMED) |
                                             (dialog->lower_fired ? 0 : ALERT_LOWER_ARMED) |
                                             (dialog->loss_fired ? 0 : ALERT_LOSS_ARMED));
  // The instrument may have left the list while the page was open. The page then stays, with the
  // reason in error.
  if (!set_price_alert_levels(dialog->code, upper, lower, loss, armed)) {
    copy_text(dialog->error, sizeof dialog->error, "Walor nie jest już na liście."_pl);
    return 0;
  }
  dialog->closing = true;
  return IDOK;
}

// Only soft keys set closing, so until one has ended the page every call here answers IDCANCEL.
int price_alert_deactivated(PriceAlertDialog* dialog) { return dialog->closing ? 0 : IDCANCEL; }
