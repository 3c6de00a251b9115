// SPDX-License-Identifier: GPL-3.0-or-later
// The market lock: one mutex over the instrument list, the watch list, the trade arrays and the
// history state. The network thread holds it while one message's handler runs, the ticker while it
// decays the flashes, the user-interface thread while it paints or runs a command that reads or
// changes the lists. Never hold it while waiting for a person (a message box) or for the network.
#pragma once

#include <mutex>

std::mutex& market_lock();

using MarketGuard = std::lock_guard<std::mutex>;
