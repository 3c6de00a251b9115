// SPDX-License-Identifier: GPL-3.0-or-later
// Price alerts: the table of alerts by code, its slot index for the handlers, the fire queue that
// is told after the lock is released, and the alert file. Start reading at check_price_alert.
#include "market/alerts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/model_internal.h"
#include "market/portfolio.h"
#include "platform/platform.h"
#include "util/file.h"
#include "util/format.h"
#include "util/text.h"

namespace {

inline constexpr const char* FILE_HEADER = "TARVIK-ALERTS 1";
inline constexpr int PENDING_CAP = 8;          // fires of one message: at most three per instrument
inline constexpr uint64_t STATUS_SHOWN_MS = 10000;
inline constexpr size_t STATUS_TEXT_CAP = 256;

// Everything under the market lock: the alerts, the slot index and the fires not yet told.
struct AlertTable {
  PriceAlert alerts[WATCH_SLOTS] = {};  // used ones first, count of them
  int count = 0;
  int16_t of_slot[WATCH_SLOTS];         // watch slot -> alert index, -1 none
  AlertEvent pending[PENDING_CAP] = {};
  int pending_count = 0;
  bool changed = false;                 // armed state changed since the file was written
  char status[STATUS_TEXT_CAP] = {};    // the newest fire's status text
  uint64_t status_ms = 0;               // when it fired (tick_ms)
  char data_folder[PATH_CAPACITY] = {};
  char trace_folder[PATH_CAPACITY] = {};
  AlertTable() { std::memset(of_slot, 0xFF, sizeof of_slot); }
};
AlertTable g_alerts;
// Orders whole writes of the file (the UI's commands against the network thread's fires). Taken
// before the market lock, never inside it.
std::mutex g_file_lock;

void no_fire(const AlertEvent&) {}
const AlertHooks default_hooks = {no_fire};
InstalledHost<AlertHooks> g_hooks{default_hooks};

int find_alert(const char* code) {
  for (int i = 0; i < g_alerts.count; ++i)
    if (std::strcmp(g_alerts.alerts[i].code, code) == 0) return i;
  return -1;
}

void remove_alert_at(int i) {
  g_alerts.alerts[i] = g_alerts.alerts[g_alerts.count - 1];
  g_alerts.alerts[--g_alerts.count] = PriceAlert{};
}

void queue_fire(const PriceAlert& a, AlertLevel price, AlertLevel level, bool upper, const InstrumentRecord& r) {
  if (g_alerts.pending_count == PENDING_CAP) {  // cannot happen for one message; the oldest gives way
    std::memmove(g_alerts.pending, g_alerts.pending + 1, sizeof(AlertEvent) * (PENDING_CAP - 1));
    g_alerts.pending_count -= 1;
  }
  AlertEvent& e = g_alerts.pending[g_alerts.pending_count++];
  e = AlertEvent{};
  copy_text(e.code, sizeof e.code, a.code);
  copy_text(e.full_name, sizeof e.full_name, r.full_name);
  e.price = price;
  e.level = level;
  e.upper = upper;
  e.decimals = static_cast<uint8_t>(price_decimals_of(r.short_name, r.full_name) == 4 ? 4 : 2);
  e.time = r.quote_time;
}

// The file's text of the alerts, caller holds the lock.
std::string file_text() {
  std::string text = std::string(FILE_HEADER) + "\n";
  char level[48];
  for (int i = 0; i < g_alerts.count; ++i) {
    const PriceAlert& a = g_alerts.alerts[i];
    text += a.code;
    const AlertLevel values[2] = {a.upper, a.lower};
    const uint8_t armed[2] = {ALERT_UPPER_ARMED, ALERT_LOWER_ARMED};
    for (int k = 0; k < 2; ++k) {
      text += '\t';
      if (!values[k]) {
        text += '-';
        continue;
      }
      text += alert_price_text(values[k], 4, '.', level, sizeof level);
      if (!(a.flags & armed[k])) text += '*';  // reached once; kept for the dialog, not armed
    }
    // The loss level is a fourth field, written only when set: a file without one reads as
    // before, and an older reader's file reads here unchanged.
    if (a.loss) {
      std::snprintf(level, sizeof level, "\t%d.%02d%s", a.loss / 100, a.loss % 100, a.flags & ALERT_LOSS_ARMED ? "" : "*");
      text += level;
    }
    text += '\n';
  }
  return text;
}

// Writes the file as the table stands. Caller holds g_file_lock, not the market lock.
int write_alert_file() {
  std::string text;
  char folder[PATH_CAPACITY];
  {
    MarketGuard guard(market_lock());
    copy_text(folder, sizeof folder, g_alerts.data_folder);
    text = file_text();
    g_alerts.changed = false;
  }
  if (!folder[0]) return 0;
  WriteOutcome outcome;
  int result = write_file(text.data(), folder, ALERT_FILE, static_cast<uint32_t>(text.size()), &outcome);
  report_file_write(ALERT_FILE, result, outcome);
  return result;
}

void save_if_changed() {
  std::lock_guard<std::mutex> file(g_file_lock);
  bool changed;
  {
    MarketGuard guard(market_lock());
    changed = g_alerts.changed;
  }
  if (changed) (void)write_alert_file();
}

// One level field: "-", a price, or a price with "*" (reached, not armed).
bool parse_level_field(const std::string& field, AlertLevel* level, bool* armed) {
  if (field == "-") {
    *level = 0;
    *armed = false;
    return true;
  }
  std::string number = field;
  *armed = true;
  if (!number.empty() && number.back() == '*') {
    number.pop_back();
    *armed = false;
  }
  if (number.find(',') != std::string::npos) return false;  // the file writes "." only
  *level = parse_alert_level(number.c_str());
  return *level > 0;
}

// Parses the whole file into table; on damage returns the line number and sets *why.
int parse_alert_file(const std::string& text, PriceAlert* table, int* count, const char** why) {
  *count = 0;
  size_t at = 0;
  int line_no = 0;
  std::string line;
  for (int got; (got = next_text_line(text, &at, &line)) != 0;) {
    line_no += 1;
    if (got < 0) {
      *why = "the last line has no line end (cut short)";
      return line_no;
    }
    if (line_no == 1) {
      if (line != FILE_HEADER) {
        *why = "not an alert file (no header)";
        return 1;
      }
      continue;
    }
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
    if (t2 == std::string::npos || (t3 != std::string::npos && line.find('\t', t3 + 1) != std::string::npos)) {
      *why = "not three or four fields";
      return line_no;
    }
    std::string code = line.substr(0, t1);
    if (code.empty() || code.size() >= sizeof(PriceAlert::code)) {
      *why = "bad instrument code";
      return line_no;
    }
    for (unsigned char c : code)
      if (c < 0x20 || c == 0x7F) {
        *why = "bad instrument code";
        return line_no;
      }
    PriceAlert a{};
    copy_text(a.code, sizeof a.code, code.c_str());
    bool upper_armed = false, lower_armed = false;
    bool loss_armed = false;
    AlertLevel loss = 0;
    if (!parse_level_field(line.substr(t1 + 1, t2 - t1 - 1), &a.upper, &upper_armed) ||
        !parse_level_field(line.substr(t2 + 1, t3 == std::string::npos ? t3 : t3 - t2 - 1), &a.lower, &lower_armed) ||
        (t3 != std::string::npos &&
         (!parse_level_field(line.substr(t3 + 1), &loss, &loss_armed) || loss == 0 || loss % 100 != 0 ||
          loss / 100 > ALERT_LOSS_MAX)) ||
        (!a.upper && !a.lower && !loss)) {
      *why = "bad level";
      return line_no;
    }
    a.loss = static_cast<int32_t>(loss / 100);  // percent with two places: hundredths of a percent
    a.flags = static_cast<uint8_t>((upper_armed ? ALERT_UPPER_ARMED : 0) | (lower_armed ? ALERT_LOWER_ARMED : 0) |
                                   (loss_armed ? ALERT_LOSS_ARMED : 0));
    for (int i = 0; i < *count; ++i)
      if (std::strcmp(table[i].code, a.code) == 0) {
        *why = "instrument twice";
        return line_no;
      }
    if (*count == WATCH_SLOTS) {
      *why = "more alerts than watched instruments";
      return line_no;
    }
    table[(*count)++] = a;
  }
  if (line_no == 0) {
    *why = "empty";
    return 1;
  }
  return 0;
}

}  // namespace

// Caller holds the lock.
void alerts_reset_table();

void set_alert_hooks(const AlertHooks* hooks) { g_hooks.install(hooks); }

void set_alert_folders(const char* data_folder, const char* trace_folder) {
  MarketGuard guard(market_lock());
  copy_text(g_alerts.data_folder, sizeof g_alerts.data_folder, data_folder ? data_folder : "");
  copy_text(g_alerts.trace_folder, sizeof g_alerts.trace_folder, trace_folder ? trace_folder : "");
}

int set_price_alert(const char* code, AlertLevel upper, AlertLevel lower) {
  return set_price_alert_armed(code, upper, lower, ALERT_UPPER_ARMED | ALERT_LOWER_ARMED);
}

namespace {

constexpr int32_t KEEP_LOSS = -1;

// Stores the levels of code's alert; loss KEEP_LOSS keeps the alert's own loss level and whether it
// is armed, read under the same lock as the write, so that a loss alert firing meanwhile is not
// armed again from an older copy.
int put_price_alert(const char* code, AlertLevel upper, AlertLevel lower, int32_t loss, uint8_t armed) {
  if (!code || upper < 0 || lower < 0 || upper > ALERT_LEVEL_MAX || lower > ALERT_LEVEL_MAX) return 0;
  std::lock_guard<std::mutex> file(g_file_lock);
  {
    MarketGuard guard(market_lock());
    WatchEntry* e = find_watch_entry(code);
    if (!e) return 0;
    int i = find_alert(e->short_name);
    if (loss == KEEP_LOSS) {
      loss = i >= 0 ? g_alerts.alerts[i].loss : 0;
      armed = static_cast<uint8_t>(armed | (i >= 0 ? g_alerts.alerts[i].flags & ALERT_LOSS_ARMED : 0));
    }
    if (!upper && !lower && !loss) {
      if (i >= 0) remove_alert_at(i);
    } else {
      if (i < 0) {
        i = g_alerts.count++;
        g_alerts.alerts[i] = PriceAlert{};
        copy_text(g_alerts.alerts[i].code, sizeof g_alerts.alerts[i].code, e->short_name);
      }
      PriceAlert& a = g_alerts.alerts[i];
      a.upper = upper;
      a.lower = lower;
      a.loss = loss;
      a.flags = static_cast<uint8_t>((upper ? armed & ALERT_UPPER_ARMED : 0) | (lower ? armed & ALERT_LOWER_ARMED : 0) |
                                     (loss ? armed & ALERT_LOSS_ARMED : 0));
    }
    alerts_reindex();
  }
  (void)write_alert_file();  // a failure is told by the file notice
  return 1;
}

}  // namespace

int set_price_alert_armed(const char* code, AlertLevel upper, AlertLevel lower, uint8_t armed) {
  return put_price_alert(code, upper, lower, KEEP_LOSS, armed);
}

int set_price_alert_levels(const char* code, AlertLevel upper, AlertLevel lower, int32_t loss, uint8_t armed) {
  if (loss < 0 || loss > ALERT_LOSS_MAX) return 0;
  return put_price_alert(code, upper, lower, loss, armed);
}

int get_price_alert(const char* code, PriceAlert* out) {
  *out = PriceAlert{};
  MarketGuard guard(market_lock());
  int i = code ? find_alert(code) : -1;
  if (i < 0) return 0;
  *out = g_alerts.alerts[i];
  return 1;
}

void price_alert_seen(int slot) {
  if (slot < 0 || slot >= WATCH_SLOTS) return;
  MarketGuard guard(market_lock());
  int i = g_alerts.of_slot[slot];
  if (i >= 0) g_alerts.alerts[i].flags &= static_cast<uint8_t>(~ALERT_FIRED_UNSEEN);
}

int price_alert_count() {
  MarketGuard guard(market_lock());
  return g_alerts.count;
}

AlertMark alert_mark_of_slot(int slot) {
  if (slot < 0 || slot >= WATCH_SLOTS) return AlertMark::none;
  int i = g_alerts.of_slot[slot];
  if (i < 0) return AlertMark::none;
  uint8_t flags = g_alerts.alerts[i].flags;
  if (flags & ALERT_FIRED_UNSEEN) return AlertMark::fired;
  if (flags & (ALERT_UPPER_ARMED | ALERT_LOWER_ARMED | ALERT_LOSS_ARMED)) return AlertMark::armed;
  return AlertMark::none;
}

void alerts_reindex() {
  std::memset(g_alerts.of_slot, 0xFF, sizeof g_alerts.of_slot);
  if (!g_alerts.count) return;
  bool used[WATCH_SLOTS] = {};
  for (int s = 0; s < WATCH_SLOTS; ++s) {
    const WatchEntry& e = g_watch.slots[s];
    if (!e.short_name[0]) continue;
    int i = find_alert(e.short_name);
    if (i >= 0 && !used[i]) {
      g_alerts.of_slot[s] = static_cast<int16_t>(i);
      used[i] = true;
    }
  }
  // Alerts of instruments no longer watched go; the survivors' indexes stay valid because the
  // removal walks down from the end and moves only unused (or already re-pointed) entries.
  for (int i = g_alerts.count - 1; i >= 0; --i) {
    if (used[i]) continue;
    int last = g_alerts.count - 1;
    if (i != last) {
      g_alerts.alerts[i] = g_alerts.alerts[last];
      used[i] = used[last];
      for (int s = 0; s < WATCH_SLOTS; ++s)
        if (g_alerts.of_slot[s] == last) g_alerts.of_slot[s] = static_cast<int16_t>(i);
    }
    g_alerts.alerts[last] = PriceAlert{};
    g_alerts.count -= 1;
    g_alerts.changed = true;
  }
}

void check_price_alert(int slot, int32_t price_field, uint8_t extra, const InstrumentRecord& record) {
  if (slot < 0 || slot >= WATCH_SLOTS) return;
  const int i = g_alerts.of_slot[slot];
  if (i < 0) return;
  // A missing price (-1000), the order codes (-2000, -10000) and 0 are no trade price.
  if (price_field <= 0) return;
  PriceAlert& a = g_alerts.alerts[i];
  const AlertLevel price = alert_level_of(price_field, extra);
  if ((a.flags & ALERT_UPPER_ARMED) && price >= a.upper) {
    a.flags = static_cast<uint8_t>((a.flags & ~ALERT_UPPER_ARMED) | ALERT_FIRED_UNSEEN);
    queue_fire(a, price, a.upper, true, record);
    g_alerts.changed = true;
  }
  if ((a.flags & ALERT_LOWER_ARMED) && price <= a.lower) {
    a.flags = static_cast<uint8_t>((a.flags & ~ALERT_LOWER_ARMED) | ALERT_FIRED_UNSEEN);
    queue_fire(a, price, a.lower, false, record);
    g_alerts.changed = true;
  }
  // The loss of the position held, valued at this price against its average cost.
  if (a.flags & ALERT_LOSS_ARMED) {
    const PortfolioPosition* p = portfolio_position_of(a.code);
    if (p && p->quantity > 0 && p->cost > 0) {
      const int64_t value = portfolio_amount(p->quantity, price, p->multiplier);
      const __int128 lost = static_cast<__int128>(p->cost - value) * 10000 / p->cost;
      if (lost >= a.loss) {
        a.flags = static_cast<uint8_t>((a.flags & ~ALERT_LOSS_ARMED) | ALERT_FIRED_UNSEEN);
        queue_fire(a, price, a.loss, false, record);
        AlertEvent& e = g_alerts.pending[g_alerts.pending_count - 1];
        e.loss = true;
        e.loss_reached = static_cast<int32_t>(lost > INT32_MAX ? INT32_MAX : lost);
        g_alerts.changed = true;
      }
    }
  }
}

bool alert_status_text(uint64_t now_ms, char* out, size_t cap) {
  // A tick taken on another thread just before the alert fired still shows it.
  if (!g_alerts.status[0] || now_ms >= g_alerts.status_ms + STATUS_SHOWN_MS) return false;
  copy_text(out, cap, g_alerts.status);
  return true;
}

void deliver_fired_alerts() {
  AlertEvent events[PENDING_CAP];
  int n;
  {
    MarketGuard guard(market_lock());
    n = g_alerts.pending_count;
    if (!n) return;
    std::memcpy(events, g_alerts.pending, sizeof(AlertEvent) * static_cast<size_t>(n));
    g_alerts.pending_count = 0;
  }
  char summary[96], body[160], status[STATUS_TEXT_CAP];
  for (int k = 0; k < n; ++k) {
    alert_event_texts(events[k], summary, sizeof summary, body, sizeof body);
    char level[48];
    if (events[k].loss)
      std::snprintf(status, sizeof status, "Alarm: %s, strata pozycji %s%%", summary,
                    format_fixed2(events[k].loss_reached));
    else
      std::snprintf(status, sizeof status, "Alarm: %s, %s %s", summary,
                    events[k].upper ? "górny poziom"_pl : "dolny poziom"_pl,
                    alert_price_text(events[k].level, events[k].decimals, ',', level, sizeof level));
    {
      MarketGuard guard(market_lock());
      copy_text(g_alerts.status, sizeof g_alerts.status, status);
      g_alerts.status_ms = platform_tick_ms();
    }
    market_status(status);
    g_hooks(&AlertHooks::fired)(events[k]);
  }
  save_if_changed();
}

int load_alerts() {
  char data[PATH_CAPACITY], trace[PATH_CAPACITY];
  {
    MarketGuard guard(market_lock());
    copy_text(data, sizeof data, g_alerts.data_folder);
    copy_text(trace, sizeof trace, g_alerts.trace_folder);
  }
  clear_alerts();
  static PriceAlert table[WATCH_SLOTS];
  int count = 0;
  const int read = load_text_file(data, trace, {ALERT_FILE, ALERT_FILE_LIMIT, ALERT_TRACE_FILE, "no price alerts loaded"},
                                  [&](const std::string& text, const char** why) {
                                    return parse_alert_file(text, table, &count, why);
                                  });
  if (read <= 0) return read;
  MarketGuard guard(market_lock());
  std::memcpy(g_alerts.alerts, table, sizeof(PriceAlert) * static_cast<size_t>(count));
  g_alerts.count = count;
  alerts_reindex();
  return 0;
}

int save_alerts() {
  std::lock_guard<std::mutex> file(g_file_lock);
  return write_alert_file();
}

void clear_alerts() {
  MarketGuard guard(market_lock());
  alerts_reset_table();
}

void alerts_reset() {
  alerts_reset_table();
  g_alerts.data_folder[0] = 0;
  g_alerts.trace_folder[0] = 0;
  g_alerts.status_ms = 0;
  g_hooks.install(nullptr);
}

void alerts_reset_table() {
  std::memset(g_alerts.alerts, 0, sizeof g_alerts.alerts);
  g_alerts.count = 0;
  g_alerts.pending_count = 0;
  g_alerts.changed = false;
  g_alerts.status[0] = 0;
  std::memset(g_alerts.of_slot, 0xFF, sizeof g_alerts.of_slot);
}

void alerts_save_if_changed() { save_if_changed(); }

const char* alert_price_text(AlertLevel value, int decimals, char point, char* out, size_t cap) {
  if (value < 0) value = 0;
  const long long whole = value / 10000;
  const int fraction = static_cast<int>(value % 10000);
  if (decimals == 4 || fraction % 100 != 0)
    std::snprintf(out, cap, "%lld%c%04d", whole, point, fraction);
  else
    std::snprintf(out, cap, "%lld%c%02d", whole, point, fraction / 100);
  return out;
}

AlertLevel parse_alert_level(const char* text) {
  if (!text) return 0;
  AlertLevel whole = 0;
  int i = 0, digits = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    if (++digits > 10) return 0;
    whole = whole * 10 + (text[i] - '0');
  }
  if (!digits) return 0;
  int fraction = 0, places = 0;
  if (text[i] == '.' || text[i] == ',') {
    for (++i; text[i] >= '0' && text[i] <= '9'; ++i) {
      if (++places > 4) return 0;
      fraction = fraction * 10 + (text[i] - '0');
    }
    if (!places) return 0;
  }
  if (text[i]) return 0;
  for (int p = places; p < 4; ++p) fraction *= 10;
  AlertLevel level = whole * 10000 + fraction;
  return level > 0 && level <= ALERT_LEVEL_MAX ? level : 0;
}

void alert_event_texts(const AlertEvent& event, char* summary, size_t summary_cap, char* body, size_t body_cap) {
  char price[48], level[48];
  alert_price_text(event.price, event.decimals, ',', price, sizeof price);
  alert_price_text(event.level, event.decimals, ',', level, sizeof level);
  std::snprintf(summary, summary_cap, "%s %s", event.code, price);
  if (event.loss) {
    char reached[24];
    copy_text(reached, sizeof reached, format_fixed2(event.loss_reached));
    std::snprintf(body, body_cap, "%s %s%% (próg %s%%) o %s"_pl, "Strata pozycji", reached,
                  format_fixed2(static_cast<int32_t>(event.level)), format_clock(event.time, true, true, true, false));
    return;
  }
  std::snprintf(body, body_cap, "%s %s o %s", event.upper ? "Kurs osiągnął górny poziom"_pl : "Kurs osiągnął dolny poziom"_pl,
                level, format_clock(event.time, true, true, true, false));
}
