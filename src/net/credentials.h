// SPDX-License-Identifier: GPL-3.0-or-later
// The password store: the user's password per account and server, kept by the desktop's Secret
// Service (libsecret) so that it never lies in a file of the program. When no Secret Service answers,
// the password is kept in memory for this run only and asked again at the next start.
//
// Texts are CP1250. No operation logs, prints or writes a password anywhere; memory that held one is
// wiped before it is given back. Any thread may call; the calls block while the service answers.
#pragma once

// Where store_password put the password.
enum : int {
  PASSWORD_IN_KEYRING = 0,  // the Secret Service holds it across runs
  PASSWORD_IN_MEMORY = 1,   // no Secret Service answered: held for this run only
};

// The longest user name, server and password accepted, in bytes without the terminator.
inline constexpr int CREDENTIAL_TEXT_MAX = 127;

// Stores the password of user at server, replacing an earlier one. PASSWORD_IN_KEYRING or
// PASSWORD_IN_MEMORY; -1 when a text is missing or longer than CREDENTIAL_TEXT_MAX.
[[nodiscard]] int store_password(const char* user, const char* server, const char* password);
// The password of user at server into out (capacity bytes with the terminator). 0 when found; -1
// with out empty when there is none or it does not fit.
[[nodiscard]] int lookup_password(const char* user, const char* server, char* out, int capacity);
// Forgets the password of user at server, in the Secret Service and in memory. 0, or -1 on bad input.
[[nodiscard]] int clear_password(const char* user, const char* server);
// Wipes every password held in memory (the Secret Service is not touched). Test set-ups call it.
void credentials_reset();
