// SPDX-License-Identifier: GPL-3.0-or-later
// The connection session: switching the transmission on and off, the network thread (network
// access, gateways, connect, login, receive loop), the 100 ms session tick (reconnect countdown,
// silence watchdog, client heartbeat, status line). The server settings file "sserver.nfo" that it
// connects with is in server_settings.h.
//
// Threads. toggle/start/stop/cancel_reconnect/check_login_data/session_tick and the settings file
// belong to the user-interface thread. The network thread runs the connection and every message
// handler. They share g_session (atomics) and the status text (its own lock).
#pragma once

#include <atomic>

#include "net/network.h"
#include "net/server_settings.h"
#include "platform/installed_host.h"

// The values the session takes from outside the settings file. Set by the shell (or a test) while
// the transmission is stopped; the network thread reads them.
struct SessionConfig {
  char default_server_address[128] = "127.0.0.1";    // used when server_address is empty
  char default_gateway1_address[128] = "127.0.0.1";  // used when gateway1_address is not an address
  char default_gateway2_address[128] = "127.0.0.1";
  std::atomic<int> gateway1_port{19011};   // both gateways answer on 19011
  std::atomic<int> gateway2_port{19011};
  std::atomic<int> gateway_server_port{710};  // the quote server's port after a gateway answer
  // Every pause of the transmission (the network thread's 200/500/1000 ms and the receive loop's
  // pause before a loss is reported) lasts this many percent of its length. 100 in the program;
  // tests shorten it so that a connect/drop cycle does not sleep whole seconds.
  std::atomic<int> wait_percent{100};
};

extern SessionConfig g_session_config;

// What the session asks of the front-end: the two dialogs of a connect. Installed as platform.h
// describes; nullptr or a null member: the default named beside each. Repaints go straight to
// platform_repaint and status texts to platform_status_line, from either thread; the reconnect
// countdown is a status text like any other and moves nothing in the window's layout.
struct SessionHooks {
  // The user dialog: shows user (capacity user_cap) and an empty password field (pw_cap); 1 when
  // confirmed with the edited values in place, 0 when cancelled. The caller wipes password. UI
  // thread. Default: cancelled.
  int (*login_dialog)(char* user, int user_cap, char* password, int pw_cap) = nullptr;
  // The network choice (net/network.h): shows the dialog and blocks until it ends: 1 for "Menu"
  // (OK) with dialog->selected as the user left it, 0 for "Anuluj", Back or lost activation. NET:
  // the front-end shows it on its UI thread and makes only the caller wait, like a message box, and
  // a stop closes it as "Anuluj" (platform_close_waiting_boxes). Default: the scripted answers of
  // network_script_choice.
  int (*choose_network)(NetworkDialog* dialog) = nullptr;
};
void set_session_hooks(const SessionHooks* hooks);
// The installed hooks, as the session's own files call them: session_hooks(&SessionHooks::member).
extern InstalledHost<SessionHooks> session_hooks;

// Installs the frame transport's link toward the model and registers the "AH" login answer (the
// transport registers "HB"). Call once at start, before the first transmission.
void session_init();

// The "Transmisja" command and the automatic connect: stops after the question "Wyłączyć
// transmisję?" when running, else starts after check_login_data. 1 when it started or stopped.
int toggle_transmission();
// 1 started, 0 when the network thread could not be created or a replay feeds the frame cutter.
int start_transmission();
// Ends the network thread (releasing a blocked receive) and joins it. Returns when it is gone.
void stop_transmission();
// Ends the connection under way and starts a new one at once, without the question of
// toggle_transmission: a recording switched on during a connection begins with the new one. 1 when
// the new one started.
int restart_transmission();
// At exit: cancels a pending reconnect and stops a running (or ended, not yet joined) network
// thread without asking, so nothing of the transmission touches the lists while they are saved.
void end_transmission();
// "Transmisja" first cancels a reconnect countdown; only when none was shown does it toggle.
void cancel_reconnect();
// 1 when a user name and a password are known, asking through the user dialog while one is missing;
// 0 when the dialog was cancelled, or while the keyring has not answered yet (its prompt is up): the
// session tick then asks again and starts the transmission once the password is known.
int check_login_data();
// Every 100 ms on the user-interface thread, after the other timer work.
void session_tick();

// 1 when the network thread runs (it may be ending).
bool network_thread_running();
// The model's "may I send": socket open, network thread active and the login accepted.
int session_ready();

// Test set-ups: ends the transmission (end_transmission), then puts every part of it back to its
// start: the shared state, the status text, the configuration, the settings block and its folder,
// the hooks and the transport's end pause. Handlers and passwords belong to others and stay.
void session_reset();
