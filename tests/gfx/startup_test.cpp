// SPDX-License-Identifier: GPL-3.0-or-later
// Toolkit start-up: font table failures and their messages, and the ticker's rhythm and clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/font.h"
#include "gfx/graphics.h"
#include "gfx/resource.h"
#include "gfx/surface.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "sim_clock.h"
#include "util/text.h"

namespace {

// The embedded tables, with one or two of them spoiled per case.
enum class Spoil { none, missing, unloadable, size };
struct FakeTable {
  Resource resource;
  Spoil spoil;
};
FakeTable fakes[5];

void reset_fakes() {
  const int numbers[5] = {191, 200, 199, 209, 210};
  for (int i = 0; i < 5; ++i) {
    const Resource* real = find_resource(numbers[i]);
    ASSERT_NE(real, nullptr) << numbers[i];
    fakes[i] = {*real, Spoil::none};
  }
}

void spoil(int number, Spoil how, uint32_t size = 0) {
  for (FakeTable& f : fakes) {
    if (f.resource.number != number) continue;
    f.spoil = how;
    if (how == Spoil::unloadable) f.resource.data = nullptr;
    if (how == Spoil::size) f.resource.size = size;
  }
}

const Resource* fake_finder(int number) {
  for (const FakeTable& f : fakes)
    if (f.resource.number == number) return f.spoil == Spoil::missing ? nullptr : &f.resource;
  return nullptr;
}

struct FontLoading : ::testing::Test {
  void SetUp() override {
    headless::set_output(nullptr);
    headless::reset();
    graphics_reset();
    reset_fakes();
    set_font_resource_finder(fake_finder);
  }
  void TearDown() override { set_font_resource_finder(nullptr); }
};

TEST_F(FontLoading, EachFailureHasItsMessage) {
  struct Case {
    int number;
    Spoil how;
    uint32_t size;
    const char* box;  // "CAPTION: TEXT" as UTF-8
  };
  const Case cases[] = {
      {191, Spoil::missing, 0, ": Nie można załadować tablic fontów_8 #01"},
      {200, Spoil::missing, 0, ": Nie można załadować tablic fontów_8a #01"},
      {199, Spoil::unloadable, 0, ": Nie można załadować tablic fontów_8b #02"},
      {210, Spoil::unloadable, 0, ": Nie można załadować tablic fontów_ar14 #02"},
      {209, Spoil::size, 6717, "6.717: Zły rozmiar tablic fontów_8c #03-6718"},
      {191, Spoil::size, 1000000, "1.000.000: Zły rozmiar tablic fontów_8 #03-6718"},
      {210, Spoil::size, 49269, "49.269: Zły rozmiar tablic fontów_ar14 #03-49270"},
      {200, Spoil::size, 0, "0: Zły rozmiar tablic fontów_8a #03-6718"},
  };
  for (const Case& c : cases) {
    reset_fakes();
    headless::clear_boxes();
    spoil(c.number, c.how, c.size);
    EXPECT_FALSE(load_font_tables()) << c.box;
    ASSERT_EQ(headless::box_count(), 1) << c.box;
    char expected[160];
    utf8_to_cp1250(c.box, expected, sizeof expected);
    EXPECT_EQ(std::string(headless::box_at(0)), std::string(expected));
    EXPECT_EQ(headless::box_flags_at(0), MB_OK | MB_ICONHAND | MB_TOPMOST);
  }
}

TEST_F(FontLoading, StopsAtTheFirstFailureInLoadingOrder) {
  // Loading order is 191, 200, 199, 209, 210.
  spoil(199, Spoil::missing);
  spoil(200, Spoil::size, 5);
  spoil(210, Spoil::missing);
  EXPECT_FALSE(load_font_tables());
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_NE(std::string(headless::box_at(0)).find("_8a #03-6718"), std::string::npos);
}

TEST_F(FontLoading, GraphicsInitFailsWithoutItsFonts) {
  spoil(209, Spoil::missing);
  EXPECT_FALSE(graphics_init(true));
  EXPECT_EQ(headless::box_count(), 1);
  EXPECT_EQ(graphics_tick_count(), 0u);
  EXPECT_TRUE(graphics_init(false));
}

// What the ticker called, in order: 'T' for a tick, 'S' for the clock, with the time of each.
struct TickerLog {
  std::mutex lock;
  std::string events;
  std::vector<uint64_t> tick_times;  // the monotonic clock at every tick
  std::vector<uint32_t> seconds;     // what every clock call was given
};
TickerLog ticker_log;

void on_tick() {
  std::lock_guard<std::mutex> guard(ticker_log.lock);
  ticker_log.events += 'T';
  ticker_log.tick_times.push_back(platform_tick_ms());
}
void on_second(uint32_t seconds) {
  std::lock_guard<std::mutex> guard(ticker_log.lock);
  ticker_log.events += 'S';
  ticker_log.seconds.push_back(seconds);
}

size_t logged_size() {
  std::lock_guard<std::mutex> guard(ticker_log.lock);
  return ticker_log.events.size();
}

// On simulated time: the ticker's sleeps move the clock, so its ticks come as fast as it runs and
// their spacing is exact.
TEST(GraphicsTicker, TicksEvery100msWithTheClockOnTicksFiveFifteen) {
  SimulatedTime time;
  headless::set_output(nullptr);
  headless::reset();
  graphics_reset();
  set_font_resource_finder(nullptr);
  int window = 0;
  surface_window_record.window = &window;
  circle_table = {};
  static const TickerHooks hooks = {on_tick, on_second};
  ASSERT_TRUE(graphics_init(true, &hooks));
  EXPECT_EQ(surface_window_record.window, nullptr) << "start-up clears the window slot";
  EXPECT_EQ(circle_table.count[6], 5) << "start-up builds the circle table";

  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (logged_size() < 40 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(graphics_init(false));
  std::lock_guard<std::mutex> guard(ticker_log.lock);
  const std::string events = ticker_log.events;
  ASSERT_GE(events.size(), 40u);

  std::string expected;
  for (int tick = 1; expected.size() < events.size(); ++tick) {
    if (tick % 10 == 5) expected += 'S';
    expected += 'T';
  }
  EXPECT_EQ(events, expected.substr(0, events.size()));
  for (size_t i = 0; i < ticker_log.tick_times.size(); ++i)
    ASSERT_EQ(ticker_log.tick_times[i], 100u * (i + 1)) << "tick " << i + 1;
  // The clock calls of ticks 5, 15, 25, ... get the system time: 0.5 s, 1.5 s, ... after the start.
  for (size_t i = 0; i < ticker_log.seconds.size(); ++i)
    EXPECT_EQ(ticker_log.seconds[i], SIM_UTC_START + i) << "clock call " << i + 1;
  EXPECT_EQ(graphics_tick_count(), ticker_log.tick_times.size());

  // Stopped means stopped: a second later nothing more has arrived.
  platform_sleep_ms(1000);
  EXPECT_EQ(ticker_log.events, events);
}

}  // namespace

namespace {

// On the real clock: a stop ends the ticker's sleep at once instead of at the end of its tick, and
// the sleep a stop cuts short is any length. A sleep that ignored the signal would hold this test
// for a minute, beyond its limits below.
TEST(GraphicsTicker, StopCutsTheRealSleepShort) {
  headless::reset();
  graphics_reset();
  StopSignal stop;
  stop_signal_raise(&stop);
  auto t0 = std::chrono::steady_clock::now();
  platform_sleep_unless_stopped(60000, &stop);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "raised before the sleep";

  stop_signal_lower(&stop);
  std::thread raiser([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop_signal_raise(&stop);
  });
  t0 = std::chrono::steady_clock::now();
  platform_sleep_unless_stopped(60000, &stop);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "raised during the sleep";
  raiser.join();

  static const TickerHooks hooks = {on_tick, on_second};
  ASSERT_TRUE(graphics_init(true, &hooks));
  t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(graphics_init(false));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

}  // namespace
