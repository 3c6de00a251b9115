// SPDX-License-Identifier: GPL-3.0-or-later
// The password store over libsecret, with the in-memory fallback for a session without a Secret
// Service. Passwords cross into UTF-8 only in buffers that are wiped right after the call.
#include "net/credentials.h"

#include <cstring>
#include <mutex>

#include "util/text.h"

#if __has_include(<libsecret/secret.h>)
#include <libsecret/secret.h>
#define TARVIK_HAVE_LIBSECRET 1
#endif

namespace {

// A UTF-8 copy of a CP1250 text may take three bytes for each.
constexpr int UTF8_CAPACITY = CREDENTIAL_TEXT_MAX * 3 + 1;

// One password held for this run because the Secret Service did not take it.
struct MemoryPassword {
  bool used;                            // the slot holds a password
  char user[CREDENTIAL_TEXT_MAX + 1];   // CP1250
  char server[CREDENTIAL_TEXT_MAX + 1];
  char password[CREDENTIAL_TEXT_MAX + 1];
};

// A run uses one account; a few slots cover switching accounts or servers within it.
constexpr int MEMORY_SLOTS = 8;

struct MemoryStore {
  std::mutex lock;
  MemoryPassword slots[MEMORY_SLOTS] = {};
  ~MemoryStore() { explicit_bzero(slots, sizeof slots); }
};

MemoryStore& memory() {
  static MemoryStore m;
  return m;
}

bool text_ok(const char* s) { return s && std::strlen(s) <= static_cast<size_t>(CREDENTIAL_TEXT_MAX); }

// Caller holds the lock.
MemoryPassword* find_slot(MemoryStore& m, const char* user, const char* server) {
  for (MemoryPassword& p : m.slots)
    if (p.used && std::strcmp(p.user, user) == 0 && std::strcmp(p.server, server) == 0) return &p;
  return nullptr;
}

void forget_in_memory(const char* user, const char* server) {
  MemoryStore& m = memory();
  std::lock_guard<std::mutex> guard(m.lock);
  if (MemoryPassword* p = find_slot(m, user, server)) explicit_bzero(p, sizeof *p);
}

void keep_in_memory(const char* user, const char* server, const char* password) {
  MemoryStore& m = memory();
  std::lock_guard<std::mutex> guard(m.lock);
  MemoryPassword* p = find_slot(m, user, server);
  for (int i = 0; !p && i < MEMORY_SLOTS; ++i)
    if (!m.slots[i].used) p = &m.slots[i];
  if (!p) p = &m.slots[0];  // all taken: the first account of the run gives way
  explicit_bzero(p, sizeof *p);
  p->used = true;
  std::strcpy(p->user, user);
  std::strcpy(p->server, server);
  std::strcpy(p->password, password);
}

// Copies the password held in memory into out; false when none or it does not fit.
bool recall_from_memory(const char* user, const char* server, char* out, int capacity) {
  MemoryStore& m = memory();
  std::lock_guard<std::mutex> guard(m.lock);
  const MemoryPassword* p = find_slot(m, user, server);
  if (!p || std::strlen(p->password) + 1 > static_cast<size_t>(capacity)) return false;
  std::strcpy(out, p->password);
  return true;
}

#ifdef TARVIK_HAVE_LIBSECRET

// The items of this program in the Secret Service: one per account and server.
const SecretSchema password_schema = {
    "org.tarvik.Password",
    SECRET_SCHEMA_NONE,
    {
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The account's attributes in UTF-8.
struct Account {
  char user[UTF8_CAPACITY];
  char server[UTF8_CAPACITY];
};

Account account_of(const char* user, const char* server) {
  Account a;
  cp1250_to_utf8(user, a.user, sizeof a.user);
  cp1250_to_utf8(server, a.server, sizeof a.server);
  return a;
}

// true when the service took the password. The error text is not shown anywhere: the caller only
// needs to know whether to fall back to memory.
bool keyring_store(const char* user, const char* server, const char* password) {
  Account a = account_of(user, server);
  char secret[UTF8_CAPACITY];
  cp1250_to_utf8(password, secret, sizeof secret);
  char label[2 * UTF8_CAPACITY + 16];
  std::strcpy(label, "Tarvik: ");
  std::strcat(label, a.user);
  std::strcat(label, "@");
  std::strcat(label, a.server);
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(&password_schema, SECRET_COLLECTION_DEFAULT, label, secret,
                                           nullptr, &error, "user", a.user, "server", a.server, nullptr);
  explicit_bzero(secret, sizeof secret);
  if (error) g_error_free(error);
  return ok && !error;
}

// 1 found (copied to out), 0 none or too long, -1 no service.
int keyring_lookup(const char* user, const char* server, char* out, int capacity) {
  Account a = account_of(user, server);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(&password_schema, nullptr, &error, "user", a.user, "server",
                                              a.server, nullptr);
  if (error) {
    g_error_free(error);
    if (secret) secret_password_free(secret);
    return -1;
  }
  if (!secret) return 0;
  char narrow[CREDENTIAL_TEXT_MAX + 2];
  size_t n = utf8_to_cp1250(secret, narrow, sizeof narrow);
  secret_password_free(secret);  // wipes the service's copy
  int found = 0;
  if (n <= static_cast<size_t>(CREDENTIAL_TEXT_MAX) && n + 1 <= static_cast<size_t>(capacity)) {
    std::memcpy(out, narrow, n + 1);
    found = 1;
  }
  explicit_bzero(narrow, sizeof narrow);
  return found;
}

void keyring_clear(const char* user, const char* server) {
  Account a = account_of(user, server);
  GError* error = nullptr;
  secret_password_clear_sync(&password_schema, nullptr, &error, "user", a.user, "server", a.server,
                             nullptr);
  if (error) g_error_free(error);
}

#else

bool keyring_store(const char*, const char*, const char*) { return false; }
int keyring_lookup(const char*, const char*, char*, int) { return -1; }
void keyring_clear(const char*, const char*) {}

#endif

}  // namespace

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVIK_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TARVIK_THREAD_SANITIZER 1
#endif

#if defined(TARVIK_HAVE_LIBSECRET) && defined(TARVIK_THREAD_SANITIZER)
// GLib hands D-Bus messages to its worker thread through its own futex-based locks, which the thread
// sanitizer cannot see, so every exchange with the Secret Service looks like a race inside GLib. The
// libraries are not built for the sanitizer; their own threading is not ours to check.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\n"
         "race:libgio-2.0.so\n"
         "race:libgobject-2.0.so\n"
         "race:libsecret-1.so\n";
}
#endif

int store_password(const char* user, const char* server, const char* password) {
  if (!text_ok(user) || !text_ok(server) || !text_ok(password)) return -1;
  if (keyring_store(user, server, password)) {
    forget_in_memory(user, server);
    return PASSWORD_IN_KEYRING;
  }
  keep_in_memory(user, server, password);
  return PASSWORD_IN_MEMORY;
}

int lookup_password(const char* user, const char* server, char* out, int capacity) {
  if (!out || capacity <= 0) return -1;
  out[0] = 0;
  if (!text_ok(user) || !text_ok(server)) return -1;
  // A password held in memory is newer than the service's: it was stored while the service failed.
  if (recall_from_memory(user, server, out, capacity)) return 0;
  if (keyring_lookup(user, server, out, capacity) == 1) return 0;
  out[0] = 0;
  return -1;
}

int clear_password(const char* user, const char* server) {
  if (!text_ok(user) || !text_ok(server)) return -1;
  forget_in_memory(user, server);
  keyring_clear(user, server);
  return 0;
}

void credentials_reset() {
  MemoryStore& m = memory();
  std::lock_guard<std::mutex> guard(m.lock);
  explicit_bzero(m.slots, sizeof m.slots);
}
