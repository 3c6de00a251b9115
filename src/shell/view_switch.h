// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's view model: which of the four views the drawing client window shows, view switches, the key handler of the drawing client window, the
// view steps of the main tick, its paint and snapshots of the painted surface. User-interface thread only.
#pragma once

#include <cstdint>

#include "gfx/surface.h"

// Written by the view switch only.
struct MainViewState {
  uint8_t view = 0;           // 0 quote table, 1 information, 2 transaction list, 3 chart
  int delayed_repaint = 0;    // main ticks since the last view switch; 26 repaints the view once
  bool surface_ready = false; // the surface of the drawing client window exists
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
