// SPDX-License-Identifier: GPL-3.0-or-later
// The password store: the user's password per account and server, kept by the desktop's Secret
// Service (libsecret) so that it never lies in a file of the program. When no Secret Service answers,
// the password is kept in memory for this run only and asked again at the next start.
//
// Texts are CP1250. No operation logs, prints or writes a password anywhere; memory that held one is
// wiped before it is given back. Any thread may call. The service is asked on a thread of its own:
// a call waits for it a bounded time (a prompt of the service, such as unlocking the keyring, may
// take as long as a person does), and falls back to memory when it does not answer.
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
// Answers of lookup_password_nowait.
enum : int {
  PASSWORD_FOUND = 0,     // copied to out
  PASSWORD_NONE = -1,     // none (out empty)
  PASSWORD_PENDING = 1,   // the service is still answering (its prompt is up): ask again later
};
// The lookup for a caller that must not wait (the user-interface thread): waits a moment only, and
// while the service has not answered keeps the lookup going for the next call with the same
// account. Past KEYRING_PROMPT_WAIT_MS the lookup is cancelled (its prompt dismissed) and, as after
// a prompt dismissed by the user, the service is not asked again in this run: passwords then stay
// in memory, as without a Secret Service.
[[nodiscard]] int lookup_password_nowait(const char* user, const char* server, char* out, int capacity);
// lookup_password waits at most this long, and so does a lookup kept going by the call above.
inline constexpr int KEYRING_PROMPT_WAIT_MS = 120000;
// Tests shorten the wait (ms; 0 restores it). credentials_reset restores it too.
void set_keyring_prompt_wait_ms(int ms);
// Forgets the password of user at server, in the Secret Service and in memory. 0, or -1 on bad input.
[[nodiscard]] int clear_password(const char* user, const char* server);
// Wipes every password held in memory and lets the Secret Service be asked again (it is not
// touched). Test set-ups call it.
void credentials_reset();
