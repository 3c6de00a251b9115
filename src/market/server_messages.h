// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of the day from the server ("KO"): kept in a list, newest first, so that a message
// is told at once (the status line, a desktop notification) and read again on the page
// "Komunikaty", while the network thread goes on reading. A person who is away from the screen
// must not stop the data: nothing here waits for anyone. With "Komunikaty w okienkach"
// (bMsgBoxes) each message is also put in a box, which the user-interface thread shows when the
// window is free (platform_notice_box); the network thread does not wait for it either.
//
// One owner, this file: the list has a lock of its own, taken for a copy in or out and never held
// while anything else is done, so it is a leaf: it may be taken with the market lock held (the
// status line's composition), never the other way.
#pragma once

#include <cstddef>
#include <cstdint>

// Messages kept; an older one goes when a newer one comes.
inline constexpr int SERVER_MESSAGES_KEPT = 200;
// Characters of a message's text kept; a server message is a few lines, a longer one is cut here.
inline constexpr int SERVER_MESSAGE_TEXT_MAX = 1023;
// The caption of every server message, as its box has always had it.
inline constexpr const char* SERVER_MESSAGE_CAPTION = "Komunikat:";

struct ServerMessage {
  uint32_t serial;   // 1 for the first message of the run, then one more for each
  uint32_t utc;      // arrival, seconds since 1970 UTC (platform_utc_seconds)
  uint32_t number;   // the server's number of the message, 0 when it gave none
  char caption[16];  // SERVER_MESSAGE_CAPTION
  char text[SERVER_MESSAGE_TEXT_MAX + 1];  // CP1250, lines parted by CR LF, NUL-terminated
};

// Told of every message that arrived, after it is in the list and on the status line, holding no
// lock: the desktop notification (not with bMsgBoxes, where the box tells it). NET (the thread
// that handled the frame: the network's or a replay's). Installed as platform.h describes;
// nullptr or a null member: nobody is told.
struct ServerMessageHooks {
  void (*received)(const ServerMessage& message) = nullptr;
};
void set_server_message_hooks(const ServerMessageHooks* hooks);

// A message arrived (show_server_message, after its line breaks and number are taken out): into
// the list, on the status line, to the hook, or with bMsgBoxes into a box posted to the UI thread
// (then it counts as read). text is CP1250 with CR LF breaks; number 0 when none. NET.
void keep_server_message(const char* text, uint32_t number);

// ---- reading the list: any thread ----

// Messages in the list (at most SERVER_MESSAGES_KEPT).
int server_message_count();
// Message i, 0 the newest, into *out; false when there is none.
bool server_message_at(int i, ServerMessage* out);
// Messages that arrived since the person last saw the list (at most those kept).
int server_messages_unread();
// The serial of the newest message, 0 before the first: a page that shows the list compares it.
uint32_t server_message_serial();
// The person has seen every message in the list (the page "Komunikaty" is open). UI.
void server_messages_seen();

// The status-line text of the newest message while it is younger than 10 s of tick_ms:
// "Komunikat: " and its lines joined by spaces; false otherwise (or before the first).
bool server_message_status_text(uint64_t now_ms, char* out, size_t cap);
// The arrival time as the page and the headless program show it: "HH:MM:SS", Warsaw time.
const char* server_message_time_text(const ServerMessage& message, char* out, size_t cap);

// Forgets every message and the hook (tests; market_reset). No other thread may add meanwhile.
void server_messages_reset();
