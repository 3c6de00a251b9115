// SPDX-License-Identifier: GPL-3.0-or-later
// The headless program's command interpreter: one line of input, its effect, and an "error: ..."
// line in answer when it cannot be done. The commands are listed in headless_program.h. UI thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct ServerMessage;
// Prints one server message as "PREFIX SERIAL HH:MM:SS CAPTION TEXT" (the text's line breaks as
// "\n"), in order with the box and status lines. Any thread.
void headless_print_server_message(const char* prefix, const ServerMessage& message);
// Where the answers go (nullptr: stdout).
void headless_commands_set_output(FILE* out);
// Runs one command line (wiped by the caller afterwards: it may hold a password). Returns false
// for quit; *wait_ms receives a pause before the next command ("wait").
bool headless_execute(std::string& line, uint64_t* wait_ms);
// The view commands ("select", "view", "key", "wheel", "snapshot") with their argument; nullptr when done,
// otherwise the error line to answer.
const char* run_view_command(const char* verb, const char* argument);
// The values of the last "login", handed out once (then wiped): 1 with both copied, 0 when none
// was given. The login prompt and the user dialog take them.
int headless_take_login(char* user, int user_cap, char* password, int password_cap);
// The path of the last "file", handed out once to the save-file dialog: 1 with it copied into out,
// 0 when none was given (or it does not fit cap).
int headless_take_file_name(char* out, int cap);
