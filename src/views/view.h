// SPDX-License-Identifier: GPL-3.0-or-later
// The views' painter: the three views of this layer by their index, and the pieces the four views
// share (title and header bars, colours, the selected instrument).
//
// Everything here runs on the user-interface thread. Operations marked [locks] take market_lock()
// themselves and must be called without it; the others expect the caller to hold it.
#pragma once

#include <cstdint>

#include "gfx/surface.h"
#include "market/records.h"

// The four views of the drawing client window; the main window keeps the index.
enum : int { VIEW_TABLE = 0, VIEW_INFO = 1, VIEW_TRANSACTIONS = 2, VIEW_CHART = 3 };

// Colours shared by the views.
inline constexpr Rgb BAR_FILL = 0x0082C6;    // title and header bars
inline constexpr Rgb BAR_FRAME = 0x006AA4;
inline constexpr Rgb BAR_LIGHT = 0x20B0FF;   // the line along a bar's top edge
inline constexpr Rgb TEXT_WHITE = 0xFFFFFF;
inline constexpr Rgb TEXT_BLACK = 0x000000;
inline constexpr Rgb GRID_GREY = 0x888888;   // grid and row frames of the quote table
inline constexpr Rgb BOX_FRAME = 0xBBBBBB;   // boxes of the information view and the transaction list
inline constexpr Rgb BOX_FILL = 0xFFFFFF;
inline constexpr Rgb RISE_GREEN = 0x008800;
inline constexpr Rgb FALL_RED = 0xFF0000;    // markers
inline constexpr Rgb CHANGE_RED = 0xBB0000;  // signed changes

// Row pitch of every view: the toolkit's text_line_height.
inline constexpr int ROW_HEIGHT = 14;

// The arrow keys the quote table, the transaction list and the chart answer, as the Windows
// virtual-key codes the back-ends deliver.
inline constexpr int VK_UP_KEY = 0x26;
inline constexpr int VK_DOWN_KEY = 0x28;

// The surface a view lays itself out by outside a paint (a key, a scroll, the selection brought
// into sight): the one its pane was given, else the program's surface.
Surface& view_surface(int view);
// Gives view 0..3 a surface of its own (a pane), nullptr the program's surface again.
void bind_view_surface(int view, Surface* s);

// The scroll bars of a view: the platform's calls, said on behalf of view 0..3 so that a window
// with a pane per view gives them to that pane's bars.
void view_set_scroll_range(int view, int bar, int min, int max);
void view_set_scroll_pos(int view, int bar, int pos, bool redraw);
void view_show_scroll_bar(int view, int bar, bool show);
// The view whose scroll bar a platform call of the moment is for: -1 outside those three calls.
int scroll_bar_view();

// Draws view `view` (VIEW_TABLE, VIEW_INFO or VIEW_TRANSACTIONS) into target; any other value
// draws nothing: the chart (view 3) lives above the views, and the shell draws it. Always 0. [locks]
int paint_view(Surface& target, int view);

// A bar over (left, top, right, bottom) and, with a record or an entry, the instrument's title at
// (text_x, text_y), fitted (fit_instrument_title) to end two columns before text_right when that
// is above 0, else before the bar's right edge. Uses the current text style, with TEXT_BOLD.
void draw_title_bar(const InstrumentRecord* record, const WatchEntry* entry, int left, int top, int right,
                    int bottom, int text_x, int text_y, int text_right);

// The title a bar shows: the full name, then " (code)" when the two differ; "" with neither.
void instrument_title(const InstrumentRecord* record, const WatchEntry* entry, char* out, int cap);

// The title as it fits, drawn from x with its ink left of limit (TEXT_BOLD, current style): whole
// when it fits; else the full name alone when it holds the code as a word; else the name cut with
// "..." before " (code)", which stays whole; else the code alone. 1 when out fits, 0 when not even
// the code does (out is then the code, and the caller cuts it); "" and 0 with neither names.
int fit_instrument_title(const InstrumentRecord* record, const WatchEntry* entry, int x, int limit, char* out,
                         int cap);

// The code of the instrument views 1-3 show, into out; 0 when none is selected. [locks]
int shown_instrument_code(char* out, int cap);

// The instrument views 1-3 show: the selected watch entry, or nullptr when none is selected or its
// slot is empty; and its quote record, or nullptr.
WatchEntry* shown_watch_entry();
InstrumentRecord* record_of(const WatchEntry* entry);

// The note the transaction list and the chart show where an instrument's trades stop because a
// bound of the store refused more (CP1250): the longest form whose width under the current style
// is at most width pixels, else the shortest. nullptr when the entry's newest trade was not
// refused. The text lives until the next call.
const char* trade_limit_note(const WatchEntry* entry, int width);

// The rise and fall colours of the palette the user chose (Paleta): 0 the usual green and red,
// 1 blue and orange, which stay apart without red-green vision.
inline constexpr Rgb RISE_BLUE = 0x0060C0;
inline constexpr Rgb FALL_ORANGE = 0xF07000;
inline constexpr Rgb CHANGE_ORANGE = 0xC05000;
bool colour_blind_palette();
Rgb rise_colour();         // rises and rising markers
Rgb fall_colour();         // falling markers
Rgb change_fall_colour();  // signed changes below 0

// The rise colour above 0, the change-fall colour below, black for 0.
Rgb change_colour(int32_t change);
