// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/qt/paint_trace.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "market/dispatch.h"

namespace {

// Records model changes and paints into two preallocated arrays and writes them out as text at the
// end. paint_trace_start stores the path, and that path is the switch: while it is null,
// paint_trace_painted and paint_trace_finish return at once. The change hook fills one array and
// paint_trace_painted the other, each with its own count, so the two writers share no slot.
struct Event {
  uint32_t count;
  char type[2];
  int64_t ns;
};

// Enough for ten minutes at 2 000 changes a second; later events are dropped, not wrapped.
constexpr uint32_t CAPACITY = 1u << 21;

struct Trace {
  const char* path = nullptr;
  std::unique_ptr<Event[]> changes, paints;
  std::atomic<uint32_t> change_count{0};  // NET writes
  uint32_t paint_count = 0;                // UI writes
};
Trace g_trace;

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void on_change(uint32_t change, const char* type) {
  const uint32_t i = g_trace.change_count.load(std::memory_order_relaxed);
  if (i >= CAPACITY) return;
  g_trace.changes[i] = Event{change, {type[0], type[1]}, now_ns()};
  // Stored with release after the slot is filled, so that the acquire load in paint_trace_finish
  // sees whole events at every index below the count.
  g_trace.change_count.store(i + 1, std::memory_order_release);
}

}  // namespace

void paint_trace_start() {
  const char* path = std::getenv("TARVIK_PAINT_TRACE");
  if (!path || !*path) return;
  g_trace.path = path;
  g_trace.changes.reset(new Event[CAPACITY]);
  g_trace.paints.reset(new Event[CAPACITY]);
  set_model_change_trace(on_change);
}

void paint_trace_painted(uint32_t shown) {
  if (!g_trace.path || g_trace.paint_count >= CAPACITY) return;
  g_trace.paints[g_trace.paint_count++] = Event{shown, {'-', '-'}, now_ns()};
}

void paint_trace_finish() {
  if (!g_trace.path) return;
  set_model_change_trace(nullptr);
  if (FILE* f = std::fopen(g_trace.path, "w")) {
    const uint32_t changes = g_trace.change_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < changes; ++i) {
      const Event& e = g_trace.changes[i];
      // A zero byte in the type would go raw into the text line, so it is printed as '?'.
      std::fprintf(f, "c %u %c%c %lld\n", e.count, e.type[0] ? e.type[0] : '?', e.type[1] ? e.type[1] : '?',
                   static_cast<long long>(e.ns));
    }
    for (uint32_t i = 0; i < g_trace.paint_count; ++i)
      std::fprintf(f, "p %u %lld\n", g_trace.paints[i].count, static_cast<long long>(g_trace.paints[i].ns));
    std::fclose(f);
  }
  g_trace.path = nullptr;
}
