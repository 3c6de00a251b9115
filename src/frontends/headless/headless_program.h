// SPDX-License-Identifier: GPL-3.0-or-later
// The program without a display: start-up, the 100 ms main tick, the ticker and the network thread,
// with commands read from a stream, one a line, and the status line and message boxes printed as
// "status: TEXT" and "box: CAPTION: TEXT".
//
// Commands: wait SECONDS, toggle, watch CODE, alert CODE UPPER|- LOWER|- [LOSS|-] (price-alert levels, the position's loss in percent),
// transaction CODE YYYY-MM-DD K|S QUANTITY PRICE [COMMISSION [MULTIPLIER]] (a buy or sell of the
// portfolio; "error: REASON" when refused), portfolio [FILE.png [WIDTH]] (the positions held as
// "position: CODE QUANTITY AVERAGE PRICE VALUE PROFIT PERCENT DAY", and the page "Portfel"
// painted into FILE), login USER PASSWORD (the values the user dialog would
// take; never printed), answer yes|no|ok, select INDEX, view N, key VK (decimal or 0x..; as the window's keys, Page Up and Page Down too), wheel NOTCHES
// (the mouse wheel over the view, above 0 away from the user),
// snapshot FILE.png (the current view painted at 240 × 320), filter TEXT (the quote table's filter line;
// answers "title: ..." as the title bar says it; no text clears it), list new NAME | show N|NAME |
// rename NAME | delete (the commands of the menu "Listy", N from 1 as Ctrl+N; answers "lists: A;
// *B", every list with the shown one marked), export table|trades|intervals|portfolio FILE
// (the CSV of the quote table, or of the selected instrument's trades or chart intervals), file PATH
// (the name the next save-file dialog takes, once; without one it is cancelled), command ID (a menu or soft-key command
// of the main window; "error: not available" for a dialog not built yet; the about and system
// pages print "dialog: about|system: CONTROL TEXT", one field a line, the page "Komunikaty" (396 or
// the key K) "dialog: messages: COUNT" and a line for each message, the page "Portfel" (450)
// "dialog: portfolio: COUNT" with the positions held as the command portfolio prints them), messages (the server messages
// kept, without marking them seen: "messages: COUNT UNREAD", then "message: SERIAL HH:MM:SS
// Komunikat: TEXT" for each, newest first), quit. End of input, SIGTERM and SIGINT quit in order.
// Every server message is printed as it arrives, as "message: SERIAL HH:MM:SS Komunikat: TEXT".
#pragma once

#include <cstdio>

// Runs the program with its home folder from home_option (nullptr: the default rules), reading
// commands from the descriptor input_fd and writing answers to out. Returns the exit code.
int run_headless(const char* home_option, int input_fd, FILE* out);
