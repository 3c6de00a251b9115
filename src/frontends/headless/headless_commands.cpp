// SPDX-License-Identifier: GPL-3.0-or-later
// The headless program's commands: one line in, its effect on the program, and an "error: ..."
// line out when it cannot be done; see headless_program.h for the list.
#include "frontends/headless/headless_commands.h"

#include <string.h>  // explicit_bzero

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialogs/portfolio_dialogs.h"
#include "frontends/headless/headless.h"
#include "gfx/surface.h"
#include "market/alerts.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/watch_lists.h"
#include "market/portfolio.h"
#include "market/server_messages.h"
#include "net/session.h"
#include "platform/platform.h"
#include "shell/csv_export.h"
#include "shell/main_window.h"
#include "shell/view_switch.h"
#include "util/text.h"
#include "views/portfolio_view.h"
#include "views/quote_table.h"
#include "gfx/png.h"

namespace {

inline constexpr double LONGEST_WAIT_S = 86400.0;
inline constexpr long MAX_WHEEL_NOTCHES = 100;  // more than any hand turns at once

// The user dialog's scripted values from "login"; the user-interface thread writes and reads them.
struct LoginScript {
  bool given = false;
  char user[32] = {};
  char password[32] = {};  // wiped as soon as the dialog took it
};

LoginScript g_login;
std::string g_file_name;  // the next save-file dialog's answer from "file" (UTF-8), empty none
FILE* g_out = stdout;

void answer(const char* text) {
  std::fprintf(g_out, "%s\n", text);
  std::fflush(g_out);
}

// A whole decimal or 0x hexadecimal number, or false.
bool parse_number(const char* text, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 0);
  if (errno || *end) return false;
  *out = v;
  return true;
}

// Splits off the next word of line at *pos (spaces and tabs between words).
std::string next_word(const std::string& line, size_t* pos) {
  size_t b = line.find_first_not_of(" \t", *pos);
  if (b == std::string::npos) {
    *pos = line.size();
    return {};
  }
  size_t e = line.find_first_of(" \t", b);
  if (e == std::string::npos) e = line.size();
  *pos = e;
  return line.substr(b, e - b);
}

// The rest of line from pos, without the spaces and tabs around it: a file name may hold spaces.
std::string rest_of_line(const std::string& line, size_t pos) {
  const size_t start = line.find_first_not_of(" \t", pos);
  std::string rest = start == std::string::npos ? std::string() : line.substr(start);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  return rest;
}

std::string cp1250_of(const std::string& utf8) {
  std::string out(utf8.size() + 1, '\0');
  out.resize(utf8_to_cp1250(utf8.c_str(), out.data(), out.size()));
  return out;
}

void watch_command(const std::string& code_utf8) {
  std::string code = cp1250_of(code_utf8);
  char full_name[64] = "";
  bool known = false;
  {
    MarketGuard guard(market_lock());
    if (const InstrumentRecord* r = find_instrument(code.c_str())) {
      known = true;
      copy_text(full_name, sizeof full_name, r->full_name);
    }
  }
  if (!known) {
    answer("error: unknown instrument");
    return;
  }
  add_watch_entry(code.c_str(), full_name);
}

// "lists: Moje; *Banki": every list, the shown one marked, as the menu "Listy" holds them.
void print_lists() {
  std::string text = "lists:";
  const int count = watch_list_count(), shown = shown_watch_list();
  for (int k = 0; k < count; ++k) {
    char name[LIST_NAME_BYTES + 1];
    (void)watch_list_name(k, name, sizeof name);
    text += std::string(k ? "; " : " ") + (k == shown ? "*" : "") + utf8_of(name);
  }
  std::fprintf(g_out, "%s\n", text.c_str());
  std::fflush(g_out);
}

// "list new NAME", "list show N|NAME" (N from 1, as Ctrl+N), "list rename NAME", "list delete": the
// commands of the menu "Listy" with the name as its dialog would take it; the lists printed after.
void list_command(const std::string& line, size_t pos) {
  const std::string what = next_word(line, &pos);
  const std::string name = cp1250_of(rest_of_line(line, pos));
  if (what == "new" && !name.empty()) {
    (void)list_new_named(name.c_str());
  } else if (what == "rename" && !name.empty()) {
    (void)list_rename_shown(name.c_str());
  } else if (what == "delete" && name.empty()) {
    (void)list_delete_shown();
  } else if (what == "show" && !name.empty()) {
    long number = 0;
    int index = find_watch_list(name.c_str());
    if (index < 0 && parse_number(name.c_str(), &number) && number >= 1 && number <= LIST_COUNT)
      index = static_cast<int>(number - 1);
    if (list_show(index) != LIST_OK) {
      answer("error: no such list");
      return;
    }
  } else {
    answer("error: list new NAME | show N|NAME | rename NAME | delete");
    return;
  }
  print_lists();
}

}  // namespace

void headless_print_server_message(const char* prefix, const ServerMessage& message) {
  char clock[16], line[SERVER_MESSAGE_TEXT_MAX + 64];
  std::snprintf(line, sizeof line, "%u %s %s %s", message.serial,
                server_message_time_text(message, clock, sizeof clock), message.caption, message.text);
  headless::print_text(prefix, line);
}

bool headless_execute(std::string& line, uint64_t* wait_ms) {
  size_t pos = 0;
  std::string verb = next_word(line, &pos);
  if (verb.empty() || verb[0] == '#') return true;
  if (verb == "quit") return false;
  if (verb == "wait") {
    std::string arg = next_word(line, &pos);
    char* end = nullptr;
    double seconds = std::strtod(arg.c_str(), &end);
    if (arg.empty() || *end || !(seconds >= 0.0) || seconds > LONGEST_WAIT_S) {
      answer("error: wait SECONDS");
      return true;
    }
    *wait_ms = static_cast<uint64_t>(seconds * 1000.0);
    return true;
  }
  if (verb == "toggle") {
    cancel_reconnect();
    return true;
  }
  if (verb == "watch") {
    std::string code = next_word(line, &pos);
    if (code.empty())
      answer("error: watch CODE");
    else
      watch_command(code);
    return true;
  }
  if (verb == "alert") {
    // alert CODE UPPER|- LOWER|- [LOSS]: the levels the price-alert dialog would set ("- -"
    // removes), LOSS the position's loss in percent (kept as it was without it).
    std::string code = cp1250_of(next_word(line, &pos));
    std::string upper = next_word(line, &pos), lower = next_word(line, &pos), loss = next_word(line, &pos);
    AlertLevel u = upper == "-" ? 0 : parse_alert_level(upper.c_str());
    AlertLevel l = lower == "-" ? 0 : parse_alert_level(lower.c_str());
    AlertLevel lost = loss.empty() || loss == "-" ? 0 : parse_alert_level(loss.c_str());
    if (code.empty() || (upper != "-" && !u) || (lower != "-" && !l) || (!loss.empty() && loss != "-" && (!lost || lost % 100)) ||
        !next_word(line, &pos).empty())
      answer("error: alert CODE UPPER|- LOWER|- [LOSS|-]");
    else if (!(loss.empty() ? set_price_alert(code.c_str(), u, l)
                            : set_price_alert_levels(code.c_str(), u, l, static_cast<int32_t>(lost / 100),
                                                     ALERT_UPPER_ARMED | ALERT_LOWER_ARMED | ALERT_LOSS_ARMED)))
      answer("error: not watched");
    return true;
  }
  if (verb == "transaction") {
    // transaction CODE DATE K|S QUANTITY PRICE [COMMISSION [MULTIPLIER]]: typed into "Dodaj
    // transakcję" as a person would and read by its rules; a refusal answers "error: " and the
    // dialog's reason (after the dialog's own box).
    const std::string code = cp1250_of(next_word(line, &pos)), date = next_word(line, &pos),
                      side = next_word(line, &pos), quantity = next_word(line, &pos), price = next_word(line, &pos),
                      commission = next_word(line, &pos), multiplier = next_word(line, &pos);
    if (code.empty() || date.empty() || (side != "K" && side != "S") || quantity.empty() || price.empty()) {
      answer("error: transaction CODE YYYY-MM-DD K|S QUANTITY PRICE [COMMISSION [MULTIPLIER]]");
      return true;
    }
    AddTransactionDialog d;
    (void)add_transaction_open(&d, code.c_str());
    add_transaction_set_sell(&d, side == "S");
    const std::pair<int, const std::string*> typed[] = {
        {TRANSACTION_CONTROL_DATE, &date},   {TRANSACTION_CONTROL_QUANTITY, &quantity},
        {TRANSACTION_CONTROL_PRICE, &price}, {TRANSACTION_CONTROL_COMMISSION, &commission},
        {TRANSACTION_CONTROL_MULTIPLIER, &multiplier},
    };
    for (const auto& [control, text] : typed)
      if (!text->empty()) add_transaction_set_text(&d, control, text->c_str());
    if (add_transaction_soft_key(&d, 1) != IDOK)
      headless::print_text("error: ", d.error);
    else
      platform_repaint();
    return true;
  }
  if (verb == "portfolio") {
    // portfolio [FILE.png [WIDTH]]: each position held as the page "Portfel" shows it, "position:
    // CODE QUANTITY AVERAGE PRICE VALUE PROFIT PERCENT DAY" ("-" for no value); with a file also
    // the page painted at WIDTH (240) into it.
    const std::string file = next_word(line, &pos), width = next_word(line, &pos);
    long w = 240;
    if (!width.empty() && (!parse_number(width.c_str(), &w) || w < 120 || w > 3840)) {
      answer("error: portfolio [FILE.png [WIDTH]]");
      return true;
    }
    std::vector<std::string> rows;
    {
      MarketGuard guard(market_lock());
      for (int i = 0; i < portfolio_position_count(); ++i) {
        PositionTexts x;
        const char* code = portfolio_position_at(i)->code;
        if (!position_texts(code, &x)) continue;
        std::string row = code;
        for (const char* f : {x.quantity, x.average, x.price, x.value, x.profit, x.profit_pct, x.day_change}) {
          std::string field = f[0] ? f : "-";
          for (char& c : field)
            if (c == ' ') c = '_';  // the grouping spaces, so that the fields stay words
          row += " " + field;
        }
        rows.push_back(row);
      }
    }
    for (const std::string& r : rows) headless::print_text("position: ", r.c_str());
    if (!file.empty()) {
      std::vector<uint8_t> rgb;
      int h = 0;
      portfolio_page_rgb(static_cast<int>(w), 0, &rgb, &h);
      if (write_png_rgb(file.c_str(), rgb.data(), static_cast<int>(w), h) != 0) answer("error: snapshot not written");
    }
    return true;
  }
  if (verb == "file") {
    g_file_name = rest_of_line(line, pos);
    if (g_file_name.empty()) answer("error: file PATH");
    return true;
  }
  if (verb == "messages") {
    // What the page "Komunikaty" would show, without its being seen: "messages: COUNT UNREAD", then
    // each message, newest first.
    const int count = server_message_count();
    std::fprintf(g_out, "messages: %d %d\n", count, server_messages_unread());
    std::fflush(g_out);
    ServerMessage m;
    for (int i = 0; i < count && server_message_at(i, &m); ++i) headless_print_server_message("message: ", m);
    return true;
  }
  if (verb == "export") {
    // export table|trades|intervals|portfolio FILE: what the "Eksport CSV" items write, to FILE (UTF-8).
    const std::string kind = next_word(line, &pos);
    const std::string file = rest_of_line(line, pos);
    CsvExport what = CsvExport::table;
    if (kind == "trades")
      what = CsvExport::trades;
    else if (kind == "intervals")
      what = CsvExport::intervals;
    else if (kind == "portfolio")
      what = CsvExport::portfolio;
    if ((kind != "table" && kind != "trades" && kind != "intervals" && kind != "portfolio") || file.empty()) {
      answer("error: export table|trades|intervals|portfolio FILE");
      return true;
    }
    const int done = export_csv(what, file.c_str());
    if (done == CSV_NO_SELECTION) answer("error: no instrument selected");
    if (done == CSV_BAD_PATH) answer("error: export FILE: not a usable file name");
    return true;
  }
  if (verb == "list") {
    list_command(line, pos);
    return true;
  }
  if (verb == "filter") {
    // "filter TEXT": the table's filter line typed (the rest of the line; nothing clears it), then
    // "title: ..." as the window's title bar would say it.
    set_table_filter(cp1250_of(rest_of_line(line, pos)).c_str());
    char title[256];
    cp1250_to_utf8(main_window_title(), title, sizeof title);
    std::fprintf(g_out, "title: %s\n", title);
    std::fflush(g_out);
    return true;
  }
  if (verb == "answer") {
    std::string arg = next_word(line, &pos);
    if (arg == "yes")
      headless::push_answer(IDYES);
    else if (arg == "no")
      headless::push_answer(IDNO);
    else if (arg == "ok")
      headless::push_answer(IDOK);
    else
      answer("error: answer yes|no|ok");
    return true;
  }
  if (verb == "login") {
    std::string user = cp1250_of(next_word(line, &pos));
    std::string password = cp1250_of(next_word(line, &pos));
    explicit_bzero(line.data(), line.size());
    if (user.empty() || password.empty() || user.size() >= sizeof g_login.user ||
        password.size() >= sizeof g_login.password) {
      answer("error: login USER PASSWORD");
    } else {
      g_login.given = true;
      copy_text(g_login.user, sizeof g_login.user, user.c_str());
      copy_text(g_login.password, sizeof g_login.password, password.c_str());
    }
    explicit_bzero(password.data(), password.size());
    return true;
  }
  if (verb == "select" || verb == "view" || verb == "key" || verb == "wheel") {
    if (const char* error = run_view_command(verb.c_str(), next_word(line, &pos).c_str())) answer(error);
    return true;
  }
  if (verb == "snapshot") {
    // "snapshot FILE" the window as it shows; "snapshot FILE PANE" one pane (a view's number).
    const std::string file = next_word(line, &pos), pane = next_word(line, &pos);
    long view = -1;
    const char* error = nullptr;
    if (file.empty() || (!pane.empty() && (!parse_number(pane.c_str(), &view) || view > 3)))
      error = "error: snapshot FILE.png [PANE 0..3]";
    else if (pane.empty())
      error = run_view_command("snapshot", file.c_str());
    else if (!g_main_view.panes)
      error = "error: no panes (panes on)";
    else if (snapshot_panes(file.c_str(), static_cast<int>(view)) != 0)
      error = "error: snapshot not written";
    if (error) answer(error);
    return true;
  }
  if (verb == "panes") {
    // "panes on [WIDTH HEIGHT]": the four views at once in a window of that size (else its own);
    // "panes off": one view at a time, as "Widok" sets them.
    const std::string mode = next_word(line, &pos), width = next_word(line, &pos), height = next_word(line, &pos);
    long w = 0, h = 0;
    const bool sized = !width.empty();
    if ((mode != "on" && mode != "off") ||
        (sized && (!parse_number(width.c_str(), &w) || !parse_number(height.c_str(), &h) || w < 1 || h < 1 ||
                   w > 3840 || h > 2160))) {
      answer("error: panes on [WIDTH HEIGHT] | panes off");
      return true;
    }
    ensure_view_surface();
    if (sized) view_surface_init(static_cast<int>(w), static_cast<int>(h));
    main_command(mode == "on" ? CMD_ALL_VIEWS : CMD_SINGLE_VIEW);
    const bool on = panes_fit(surface.visible_width);
    if (on) lay_out_panes_in_surface();
    set_panes(on);
    if (mode == "on" && !on) answer("error: panes need a window 480 px wide");
    return true;
  }
  if (verb == "command") {
    long id = 0;
    if (!parse_number(next_word(line, &pos).c_str(), &id) || id <= 0 || id > 0xFFFF) {
      answer("error: command ID");
      return true;
    }
    const int done = main_command(static_cast<int>(id));
    if (done == COMMAND_NOT_BUILT) answer("error: not available");
    if (done == COMMAND_UNKNOWN) answer("error: unknown command");
    return !g_main_window.quit_requested;
  }
  answer("error: unknown command");
  return true;
}

const char* run_view_command(const char* verb, const char* argument) {
  ensure_view_surface();
  long n = 0;
  if (std::strcmp(verb, "select") == 0) {
    if (!parse_number(argument, &n) || n < 0) return "error: select INDEX";
    set_table_selection(n < WATCH_SLOTS ? static_cast<int>(n) : WATCH_SLOTS);
    ensure_selection_visible(-1);
    platform_repaint();
    return nullptr;
  }
  if (std::strcmp(verb, "view") == 0) {
    if (!parse_number(argument, &n) || switch_view(static_cast<int>(n)) != 0) return "error: view 0..3";
    return nullptr;
  }
  if (std::strcmp(verb, "key") == 0) {
    if (!parse_number(argument, &n) || n < 0 || n > 0xFF) return "error: key VK";
    client_key_down(static_cast<int>(n));
    return nullptr;
  }
  if (std::strcmp(verb, "wheel") == 0) {
    if (!parse_number(argument, &n) || n < -MAX_WHEEL_NOTCHES || n > MAX_WHEEL_NOTCHES)
      return "error: wheel NOTCHES";
    client_wheel(static_cast<int>(n));
    return nullptr;
  }
  if (std::strcmp(verb, "snapshot") == 0) {
    if (!argument || !*argument) return "error: snapshot FILE.png";
    return snapshot_view(argument) == 0 ? nullptr : "error: snapshot not written";
  }
  return "error: unknown command";
}

void headless_commands_set_output(FILE* out) { g_out = out ? out : stdout; }

int headless_take_file_name(char* out, int cap) {
  if (g_file_name.empty() || cap <= 0 || g_file_name.size() >= static_cast<size_t>(cap)) return 0;
  copy_text(out, static_cast<size_t>(cap), g_file_name.c_str());
  g_file_name.clear();
  return 1;
}

int headless_take_login(char* user, int user_cap, char* password, int password_cap) {
  if (!g_login.given) return 0;
  copy_text(user, static_cast<size_t>(user_cap), g_login.user);
  copy_text(password, static_cast<size_t>(password_cap), g_login.password);
  explicit_bzero(&g_login, sizeof g_login);
  return 1;
}
