// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's view model: which of the four views the drawing client window shows, view switches, the key handler of the drawing client window, the
// view steps of the main tick, its paint and snapshots of the painted surface. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/surface.h"

// Written by the view switch only.
struct MainViewState {
  uint8_t view = 0;           // 0 quote table, 1 information, 2 transaction list, 3 chart
  int delayed_repaint = 0;    // main ticks since the last view switch; 26 repaints the view once
  bool surface_ready = false; // the surface of the drawing client window exists
  bool panes = false;         // the four views are shown at once, each in a pane; view has the keys
};
extern MainViewState g_main_view;
// Back to its start value. Test set-ups call it.
void main_view_reset();

// Virtual-key codes of the key handler.
inline constexpr int VK_RETURN_KEY = 0x0D;
inline constexpr int VK_LEFT_KEY = 0x25;
inline constexpr int VK_RIGHT_KEY = 0x27;
inline constexpr int VK_PRIOR_KEY = 0x21;  // Page Up
inline constexpr int VK_NEXT_KEY = 0x22;   // Page Down

// Makes the surface of the drawing client window (width × height); the screen and the wide-screen
// flag follow the size (the headless program's window is its screen).
void view_surface_init(int width, int height);
// The same for a drawing client window inside a larger screen: the screen and the flag stay.
void view_surface_resize(int width, int height);
// A 240 × 320 surface when none was made yet (the headless program's window is its screen).
void ensure_view_surface();
// Switches to view 0..3: scroll bars of the new view, counter reset, repaint. -1 for another value.
int switch_view(int view);
// The drawing client window's key handler; true when the key was handled.
bool view_key_down(int vk);
// The main tick's view steps, in their order: the history the shown view wants, then in view 0
// the quote table's scroll-bar countdown; and the repaint 2.6 s after a view switch.
void view_main_tick();
// One paint of the drawing client window: the current view over the whole of target (the
// window's surface), then presented. False when there was nothing to paint on (no surface yet).
// [locks]
bool paint_main_view(Surface& target);
// Paints the current view (the full paint cycle) and writes it as PNG; 0 or -1.
[[nodiscard]] int snapshot_view(const char* path);

// ---- panes: the four views at once ----

// The narrowest a window shows panes at, in surface pixels: the quote table's 240 px layout
// beside a 240 px pane.
inline constexpr int PANE_TABLE_MIN = 240;
inline constexpr int PANE_MIN_WIDTH = 240;
inline constexpr int PANES_MIN_WIDTH = PANE_TABLE_MIN + PANE_MIN_WIDTH;
inline constexpr int PANE_MIN_HEIGHT = 80;
// The splitter between two panes where the program lays them out itself (snapshots, tests).
inline constexpr int PANE_GAP = 4;

// Where the splitters stand, in thousandths: the table's share of the width, the chart's of
// the right column's height, the transaction list's of the row below the chart.
struct PaneSplits {
  int table = 320;
  int chart = 580;
  int trades = 500;
};
// The stored splits ("PaneTable", "PaneChart", "PaneTrades"), each held to 50..950; the defaults
// where none is stored.
PaneSplits stored_pane_splits();
void store_pane_splits(PaneSplits splits);

// The pane of each view (indexed by VIEW_*) in a client of width × height surface pixels: the
// table on the left, the chart on the right above the transaction list and the information view,
// which stand side by side where the right column holds two panes of PANE_MIN_WIDTH, else one
// above the other. gap pixels between panes.
struct PaneLayout {
  Rect pane[4];
  bool bottom_side_by_side;
};
PaneLayout pane_layout(int width, int height, PaneSplits splits, int gap);
// Whether a client width shows panes: the user wants them (bPanes) and the width holds them
// (PANES_MIN_WIDTH and the splitter between).
bool panes_fit(int width);
// The narrowest pane a client of width × height shows: the panes' narrowest where they fit, else
// the single view's width (the default zoom's rule).
int narrowest_pane(int width, int height);
// The window shows the panes (on) or the single view: each view lays itself out by its pane's
// surface, the scroll bars of every view are given again, the window repainted.
void set_panes(bool on);
// The surface of a view's pane and its size; the bits are made on the first paint that needs them.
Surface& pane_surface(int view);
void resize_pane(int view, int width, int height);
// Lays out the panes in the program's own surface size (the headless program's window) with the
// stored splits and PANE_GAP.
void lay_out_panes_in_surface();
// One paint of a pane: its view over the whole of its surface, a frame round it when it has the
// keys, presented. False when the pane has no surface. [locks]
bool paint_pane(int view);
// Paints the panes and composes them into 8-bit RGB rows of the program's surface size, laid out
// as lay_out_panes_in_surface lays them (view -1), or one pane alone (view 0..3). False for
// another view.
bool compose_panes(int view, std::vector<uint8_t>* rgb, int* width, int* height);
// The same written as PNG; 0 or -1.
[[nodiscard]] int snapshot_panes(const char* path, int view);
// Pane surfaces released (tests, the program's end).
void release_panes();
