// SPDX-License-Identifier: GPL-3.0-or-later
// The headless back-end: the window of tests and of --headless. Message boxes and status lines
// become lines of text, boxes are answered from a script, repaints and scroll bars are recorded,
// presented paints kept, context menus remembered. These functions install, inspect and steer it;
// the core never calls them, only tests and the headless program do.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "shell/main_window.h"

namespace headless {

// Installs the headless back-end's platform host and its shell host (the popup recorder). Test
// programs call it before their first test; the headless program installs it with its own hosts.
void install();
// The two hosts, for a test that stands in for one member and keeps the rest (copy, then change).
const PlatformHost* platform_host();
const ShellHost* shell_host();

// ---- message boxes and the status line: any thread ----

// Where the "box: CAPTION: TEXT" and "status: TEXT" lines go (UTF-8, CR LF shown as "\n");
// nullptr silences them. Stdout until set.
void set_output(void* file /* FILE* */);
// The answer of the next message box: scripted answers are used in order; without one a yes/no
// box answers IDYES, any other IDOK.
void push_answer(int answer);
// Every box shown since the last clear_boxes, oldest first, as "CAPTION: TEXT" in CP1250: those
// of message_box and of notice_box alike.
int box_count();
const char* box_at(int i);  // valid until clear_boxes
unsigned box_flags_at(int i);
// Whether the box's caller waited for its answer (message_box); false for a notice_box.
bool box_waited_at(int i);
// Forgets the boxes shown and the answers not yet used.
void clear_boxes();
// Prints "PREFIX TEXT" (text CP1250) as the box and status lines are printed, in their order.
void print_text(const char* prefix, const char* text);
// The last status text reported (CP1250).
void last_status(char* out, int cap);

// ---- repaints, scroll bars and presented paints ----

// What the views asked of a scroll bar since the last reset_view_records. UI thread.
struct ScrollBarRecord {
  int min;         // range as last set
  int max;
  int pos;         // position as last set
  bool visible;    // shown by show_scroll_bar
  int range_sets;  // calls that set the range
  int pos_sets;    // calls that set the position
  int shows;       // calls that showed or hid the bar
};
ScrollBarRecord scroll_bar(int bar);
// Repaint requests since the last reset_view_records; any thread.
int repaint_count();
// Data-changed cues (PlatformHost::data_changed) since the last reset_view_records; any thread.
int data_change_count();
void reset_view_records();

// The pixels of the last presented paint (layout as at PlatformHost::present_surface) and their
// size; null before the first. On the thread that paints.
const uint32_t* presented_bits(int* width, int* height);
int present_count();

// The last context menu the shell asked to open (items nullptr: none yet) and its marks, and how
// many were opened; forget_popups starts again. UI thread.
Menu last_popup(bool* checked /* capacity 32 or nullptr */, PopupPlacement* where);
int popup_count();
void forget_popups();

// ---- the platform host's members (headless_records.cpp) ----

void record_scroll_range(int bar, int min, int max);
void record_scroll_pos(int bar, int pos, bool redraw);
void record_scroll_bar_shown(int bar, bool show);
void record_repaint();
void record_data_change();
void keep_presented(const uint32_t* pixels, int width, int height);
void forget_presented();

// ---- all of it ----

// Back to the start: no boxes, answers, status text, records, kept paint or popups. The output stays where
// set_output put it. Test set-ups call it; no thread may be using the back-end meanwhile.
void reset();

}  // namespace headless
