// SPDX-License-Identifier: GPL-3.0-or-later
// Price alerts: per watched instrument an upper and a lower level, checked against every real trade
// price ("T2", "T3") and snapshot ("CS"), and a loss in percent of the portfolio's position in it
// (market/portfolio.h), checked against the same prices. A level that is reached or crossed fires once and is then
// disarmed until the user sets it again; order codes never fire. The alerts live in a text file of
// their own in the data folder ("Alarmy.txt"), rewritten atomically on every change.
//
// Locking follows instruments.h: functions marked [locks] take market_lock() themselves and are
// called without it; the others expect the caller to hold it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "market/records.h"
#include "util/convert.h"

inline constexpr const char* ALERT_FILE = "Alarmy.txt";
// The trace-folder file where a damaged alert file is noted.
inline constexpr const char* ALERT_TRACE_FILE = "alerts.log";
// Longest alert file read; a bigger one is damaged (256 instruments need some 16 KB).
inline constexpr uint32_t ALERT_FILE_LIMIT = 65536;

// A level is a price in ten-thousandths (hundredths × 100 plus the extra digits), 0 = no level.
using AlertLevel = int64_t;
inline AlertLevel alert_level_of(int32_t price, uint8_t extra) {
  return int64_t{price} * 100 + (extra < 100 ? extra : 0);
}
// The largest level a price field can hold.
inline constexpr AlertLevel ALERT_LEVEL_MAX = int64_t{INT32_MAX} * 100 + 99;

// Bits of PriceAlert::flags.
inline constexpr uint8_t ALERT_UPPER_ARMED = 0x01;
inline constexpr uint8_t ALERT_LOWER_ARMED = 0x02;
inline constexpr uint8_t ALERT_FIRED_UNSEEN = 0x04;  // fired since the user last looked at the row
inline constexpr uint8_t ALERT_LOSS_ARMED = 0x08;
// The largest loss level: ten times the cost, which only a leveraged future can lose.
inline constexpr int32_t ALERT_LOSS_MAX = 100000;

struct PriceAlert {
  char code[sizeof(InstrumentRecord::short_name)];  // empty = free
  AlertLevel upper;  // fires at or above; 0 none. A fired level keeps its value, disarmed.
  AlertLevel lower;  // fires at or below; 0 none
  uint8_t flags;
  int32_t loss;      // fires when the position held loses this much of its cost, hundredths of a
                     // percent (500 = 5,00%); 0 none. Without a position held it never fires.
};

// What the quote table marks on a row.
enum class AlertMark : uint8_t { none, armed, fired };

// One alert that fired, as the notification and the headless program tell it.
struct AlertEvent {
  char code[sizeof(InstrumentRecord::short_name)];
  char full_name[sizeof(InstrumentRecord::full_name)];
  AlertLevel price;     // the trade (or snapshot) price that reached the level
  AlertLevel level;     // the level reached
  bool upper;           // the upper level (else the lower, or the loss)
  bool loss;            // the loss level: level is then in hundredths of a percent, and so is
                        // loss_reached
  int32_t loss_reached; // the position's loss at the price, hundredths of a percent
  uint8_t decimals;     // 4 for currency pairs, else 2: how many decimals the texts show
  CalendarTime time;    // exchange time of the trade
};

// Told of every alert that fired. NET (the handler's thread, after the market lock is released),
// installed as platform.h describes; nullptr or a null member: nobody is told (the status line and
// the row mark still are).
struct AlertHooks {
  void (*fired)(const AlertEvent& event) = nullptr;
};
void set_alert_hooks(const AlertHooks* hooks);

// The data folder of the alert file and the trace folder of its damage notes (CP1250, "/" ended or
// not). Without a data folder nothing is read or written. [locks]
void set_alert_folders(const char* data_folder, const char* trace_folder);

// ---- user commands [locks] ----

// Sets both levels of a watched instrument (0 = none) and arms each level that is set; both 0
// removes the alert. 1 done (and the file written), 0 refused: not watched, a negative level or
// one beyond a price field.
int set_price_alert(const char* code, AlertLevel upper, AlertLevel lower);
// The same, arming only the set levels named in armed (ALERT_UPPER_ARMED, ALERT_LOWER_ARMED); a set
// level left out keeps its value as one that fired, so confirming a fired level unchanged does
// not arm it against a price that is still beyond it.
int set_price_alert_armed(const char* code, AlertLevel upper, AlertLevel lower, uint8_t armed);
// The same with the loss level too (0 none; ALERT_LOSS_ARMED in armed arms it); set_price_alert and
// set_price_alert_armed keep the loss level the alert had. All three 0 removes the alert. 0 refused
// also for a loss below 0 or above ALERT_LOSS_MAX.
int set_price_alert_levels(const char* code, AlertLevel upper, AlertLevel lower, int32_t loss, uint8_t armed);
// The alert of an instrument into *out; 1 when it has one, else 0 (and *out zeroed).
int get_price_alert(const char* code, PriceAlert* out);
// The user has seen the row of the watch slot: a fired mark goes.
void price_alert_seen(int slot);
// Number of alerts held (tests, the benchmark).
int price_alert_count();

// ---- the model (caller holds the lock) ----

// Mark of a watch slot.
AlertMark alert_mark_of_slot(int slot);
// Rebuilds slot -> alert after any change of the watch list's order; alerts of instruments no
// longer watched go (a removed instrument takes its alert with it).
void alerts_reindex();
// A real price of a watched instrument arrived: fires the levels it reaches. price_field is the
// message's own price (an order code or a missing value never fires); the record is the
// instrument's after the handler wrote it.
void check_price_alert(int slot, int32_t price_field, uint8_t extra, const InstrumentRecord& record);
// The newest fire for the status line: its text while it is younger than 10 s of tick_ms, else
// false.
bool alert_status_text(uint64_t now_ms, char* out, size_t cap);

// ---- after a handler, without the lock ----

// Tells the hook and the status line of the alerts that fired, and writes the file when one did.
// Called by the handlers that may fire, after they release the lock.
void deliver_fired_alerts();
// Writes the file when the table changed under the lock (an instrument's removal took its alert).
void alerts_save_if_changed();

// ---- start and exit [locks] ----

// Reads the alert file. 0 (also for a missing file), -1 when it was damaged: then there are no
// alerts, the file is marked damaged (kept as .bad at the next write) and a line says why in the
// trace folder.
int load_alerts();
// Writes the alert file; 0 or -1.
[[nodiscard]] int save_alerts();
// Forgets every alert (at exit, after the save; tests). [locks]
void clear_alerts();
// The alerts' whole state as at start: none, no folders, no hook. Caller holds the lock
// (market_reset).
void alerts_reset();

// ---- texts (any thread) ----

// The level or price as the file and the texts write it: "." or "," as the decimal point, 2 or 4
// decimals (more when the value has them), no grouping.
const char* alert_price_text(AlertLevel value, int decimals, char point, char* out, size_t cap);
// Reads such a text ("." or ","); 0 when it is not a positive price with at most 4 decimals.
AlertLevel parse_alert_level(const char* text);
// The texts of a fire (CP1250): summary "KGHM 131,50", body "Kurs osiągnął górny poziom 130,00 o
// 10:15:02" (of a loss "Strata pozycji 5,20% (próg 5,00%) o 10:15:02").
void alert_event_texts(const AlertEvent& event, char* summary, size_t summary_cap, char* body, size_t body_cap);
