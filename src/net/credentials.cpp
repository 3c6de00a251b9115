// SPDX-License-Identifier: GPL-3.0-or-later
// The password store over libsecret, with the in-memory fallback for a session without a Secret
// Service. Passwords cross into UTF-8 only in buffers that are wiped right after the call.
#include "net/credentials.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "net/status.h"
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

// The keyring's answer to one request, as the worker gives it.
enum : int {
  KEYRING_FOUND = 1,      // lookup: the password is in found; store, clear: done
  KEYRING_NONE = 0,       // lookup: no such item; store: the service did not take it
  KEYRING_ABSENT = -1,    // no Secret Service answered
  KEYRING_REFUSED = -2,   // the unlock prompt was dismissed or cancelled: the item stays locked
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

GHashTable* attributes_of(const Account& a) {
  return secret_attributes_build(&password_schema, "user", a.user, "server", a.server, nullptr);
}

// The error texts are not shown anywhere: the caller only needs to know whether to fall back to
// memory.
int keyring_store(const Account& a, const char* secret, GCancellable* cancel, GError** error) {
  char label[2 * UTF8_CAPACITY + 16];
  std::strcpy(label, "Tarvik: ");
  std::strcat(label, a.user);
  std::strcat(label, "@");
  std::strcat(label, a.server);
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancel, error);
  if (!service) return KEYRING_ABSENT;
  GHashTable* attributes = attributes_of(a);
  SecretValue* value = secret_value_new(secret, -1, "text/plain");
  gboolean ok = secret_service_store_sync(service, &password_schema, attributes, SECRET_COLLECTION_DEFAULT,
                                          label, value, cancel, error);
  secret_value_unref(value);  // the value wipes its copy
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return ok && !*error ? KEYRING_FOUND : KEYRING_NONE;
}

// The item is looked up without unlocking first, then unlocked (the service's prompt, when its
// collection is locked), so that a dismissed prompt is told apart from a missing item.
int keyring_lookup(const Account& a, char* found, size_t found_cap, GCancellable* cancel, GError** error) {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancel, error);
  if (!service) return KEYRING_ABSENT;
  GHashTable* attributes = attributes_of(a);
  GList* items = secret_service_search_sync(
      service, &password_schema, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), cancel, error);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  int result = *error ? KEYRING_ABSENT : KEYRING_NONE;
  if (items && !*error) {
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item)) {
      result = KEYRING_REFUSED;
    } else if (SecretValue* value = secret_item_get_secret(item)) {
      const gchar* text = secret_value_get_text(value);
      if (text && std::strlen(text) < found_cap) {
        std::strcpy(found, text);
        result = KEYRING_FOUND;
      }
      secret_value_unref(value);
    }
  }
  g_list_free_full(items, g_object_unref);
  if (g_cancellable_is_cancelled(cancel)) result = KEYRING_REFUSED;
  return result;
}

int keyring_clear(const Account& a, GCancellable* cancel, GError** error) {
  secret_password_clear_sync(&password_schema, cancel, error, "user", a.user, "server", a.server, nullptr);
  return KEYRING_FOUND;
}

#endif

// ---- the keyring's own thread ----
//
// A Secret Service may put up a prompt (unlock the keyring, choose a password for a new one) and
// answer only when a person has dealt with it. The calls therefore run on a thread of their own;
// their callers wait a bounded time and fall back to memory, so the user-interface thread never
// hangs on a prompt.

enum : int { JOB_LOOKUP, JOB_STORE, JOB_CLEAR };
enum : int { SLOT_FREE, SLOT_QUEUED, SLOT_RUNNING, SLOT_DONE };

struct KeyringJob {
  int state;          // SLOT_*
  int kind;           // JOB_*
  bool abandoned;     // its caller no longer waits: the worker frees the slot when it is done
  int result;         // KEYRING_*
  uint32_t order;     // jobs run in the order they came
  uint64_t deadline;  // steady ms past which a waiting caller gives it up
  Account account;
  char secret[UTF8_CAPACITY];  // the password to store, or the one found
#ifdef TARVIK_HAVE_LIBSECRET
  GCancellable* cancel;
#endif
};

constexpr int JOB_SLOTS = 8;

struct Keyring {
  std::mutex lock;
  std::condition_variable work;  // a job was queued
  std::condition_variable done;  // a job was done
  KeyringJob jobs[JOB_SLOTS] = {};
  uint32_t next_order = 0;
  bool worker = false;       // the thread runs
  bool given_up = false;     // a prompt was dismissed or timed out: memory for the rest of the run
  bool told_memory = false;  // the status line said the password is kept for this run only
  int login_job = -1;        // the slot of lookup_password_nowait's lookup, -1 none
};

// Lives as long as the process: the thread may be inside a call to the service at exit.
Keyring& keyring() {
  static Keyring* k = new Keyring;
  return *k;
}

std::atomic<int> g_prompt_wait_ms{KEYRING_PROMPT_WAIT_MS};

uint64_t steady_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Caller holds the lock.
void free_slot(KeyringJob& j) {
#ifdef TARVIK_HAVE_LIBSECRET
  if (j.cancel) g_object_unref(j.cancel);
#endif
  explicit_bzero(&j, sizeof j);
}

#ifdef TARVIK_HAVE_LIBSECRET
// The errors of a service whose daemon went away since libsecret connected to it: its old bus name
// is gone (ServiceUnknown) and so is the session the passwords travelled in (NoSession). A daemon
// started again answers under the same well-known name, once the connection is made anew.
bool service_restarted(const GError* error) {
  if (!error) return false;
  if (error->domain == G_DBUS_ERROR &&
      (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
       error->code == G_DBUS_ERROR_UNKNOWN_OBJECT || error->code == G_DBUS_ERROR_DISCONNECTED))
    return true;
  // libsecret hands the service's NoSession on with its D-Bus name stripped: a generic D-Bus error.
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_DBUS_ERROR) return true;
  gchar* remote = g_dbus_error_get_remote_error(error);
  const bool gone = remote && (std::strcmp(remote, "org.freedesktop.Secret.Error.NoSession") == 0 ||
                               std::strcmp(remote, "org.freedesktop.DBus.Error.ServiceUnknown") == 0);
  g_free(remote);
  return gone;
}

int run_once(KeyringJob& j, char* found, size_t found_cap, GError** error) {
  switch (j.kind) {
    case JOB_LOOKUP: return keyring_lookup(j.account, found, found_cap, j.cancel, error);
    case JOB_STORE: return keyring_store(j.account, j.secret, j.cancel, error);
    default: return keyring_clear(j.account, j.cancel, error);
  }
}
#endif

void run_job(KeyringJob& j, char* found, size_t found_cap) {
#ifdef TARVIK_HAVE_LIBSECRET
  GError* error = nullptr;
  j.result = run_once(j, found, found_cap, &error);
  if (service_restarted(error)) {
    // libsecret keeps its connection to the service for the process: dropped, the next call makes
    // it again. Once only: a service that is really gone fails the same way at once.
    g_clear_error(&error);
    secret_service_disconnect();
    j.result = run_once(j, found, found_cap, &error);
  }
  if (error) g_error_free(error);
#else
  (void)found;
  (void)found_cap;
  j.result = KEYRING_ABSENT;
#endif
}

void worker_main() {
#ifdef TARVIK_HAVE_LIBSECRET
  // libsecret's connection to the service lives in this thread's own context, which nothing else
  // runs: none of its callbacks land on the user-interface thread's loop, and what the program
  // knows of the service changes only inside the calls made here.
  g_main_context_push_thread_default(g_main_context_new());
#endif
  Keyring& k = keyring();
  std::unique_lock<std::mutex> guard(k.lock);
  for (;;) {
    KeyringJob* next = nullptr;
    for (KeyringJob& j : k.jobs)
      if (j.state == SLOT_QUEUED && (!next || j.order - next->order > 0x80000000u)) next = &j;
    if (!next) {
      k.work.wait(guard);
      continue;
    }
    next->state = SLOT_RUNNING;
    // The job's texts are read outside the lock: no one else writes a running slot.
    guard.unlock();
    char found[UTF8_CAPACITY] = "";
    run_job(*next, found, sizeof found);
    guard.lock();
    explicit_bzero(next->secret, sizeof next->secret);
    if (next->kind == JOB_LOOKUP && next->result == KEYRING_FOUND) std::strcpy(next->secret, found);
    explicit_bzero(found, sizeof found);
    next->state = SLOT_DONE;
    if (next->abandoned) free_slot(*next);
    k.done.notify_all();
  }
}

// Queues a job; its slot, or -1 when every slot is taken (a service that hangs on old requests).
// Caller holds the lock.
int submit(Keyring& k, int kind, const char* user, const char* server, const char* password) {
  int slot = -1;
  for (int i = 0; slot < 0 && i < JOB_SLOTS; ++i)
    if (k.jobs[i].state == SLOT_FREE) slot = i;
  if (slot < 0) return -1;
  if (!k.worker) {
    try {
      std::thread(worker_main).detach();
    } catch (...) {
      return -1;
    }
    k.worker = true;
  }
  KeyringJob& j = k.jobs[slot];
  explicit_bzero(&j, sizeof j);
  j.state = SLOT_QUEUED;
  j.kind = kind;
  j.order = k.next_order++;
  j.deadline = steady_ms() + static_cast<uint64_t>(g_prompt_wait_ms.load());
  j.account = account_of(user, server);
  if (password) cp1250_to_utf8(password, j.secret, sizeof j.secret);
#ifdef TARVIK_HAVE_LIBSECRET
  j.cancel = g_cancellable_new();
#endif
  k.work.notify_one();
  return slot;
}

// Waits until the job is done or ms pass; true when done. Caller holds the lock in guard.
bool wait_job(Keyring& k, std::unique_lock<std::mutex>& guard, int slot, int ms) {
  return k.done.wait_for(guard, std::chrono::milliseconds(ms), [&] { return k.jobs[slot].state == SLOT_DONE; });
}

// The caller no longer waits for the job. A lookup past its deadline is cancelled, which dismisses
// the service's prompt. Caller holds the lock.
void abandon(Keyring& k, int slot, bool cancel) {
  KeyringJob& j = k.jobs[slot];
  if (k.login_job == slot) k.login_job = -1;
  if (j.state == SLOT_DONE) {
    free_slot(j);
    return;
  }
#ifdef TARVIK_HAVE_LIBSECRET
  if (cancel) g_cancellable_cancel(j.cancel);
#else
  (void)cancel;
#endif
  j.abandoned = true;
}

// A lookup's answer into out (CP1250); 0 found, -1 none. Frees the slot. Caller holds the lock.
int take_lookup(Keyring& k, int slot, char* out, int capacity) {
  KeyringJob& j = k.jobs[slot];
  if (k.login_job == slot) k.login_job = -1;
  int answer = -1;
  if (j.result == KEYRING_REFUSED) k.given_up = true;
  if (j.result == KEYRING_FOUND) {
    char narrow[CREDENTIAL_TEXT_MAX + 2];
    size_t n = utf8_to_cp1250(j.secret, narrow, sizeof narrow);
    if (n <= static_cast<size_t>(CREDENTIAL_TEXT_MAX) && n + 1 <= static_cast<size_t>(capacity)) {
      std::memcpy(out, narrow, n + 1);
      answer = 0;
    }
    explicit_bzero(narrow, sizeof narrow);
  }
  free_slot(j);
  return answer;
}

// Said once a run: the password typed will be asked again at the next start.
void tell_memory_only(Keyring& k) {
  if (k.told_memory) return;
  k.told_memory = true;
  set_status_text("Hasło zapamiętane tylko do zamknięcia programu"_pl);
}

// Waits this long for an answer that should come at once: a service that takes longer is putting
// up a prompt (or is hung), and the caller goes on without it.
constexpr int QUICK_WAIT_MS = 500;
// The same for a lookup of the user-interface thread, which is not held up longer than a few frames.
constexpr int FIRST_ANSWER_WAIT_MS = 250;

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

void set_keyring_prompt_wait_ms(int ms) { g_prompt_wait_ms.store(ms > 0 ? ms : KEYRING_PROMPT_WAIT_MS); }

int store_password(const char* user, const char* server, const char* password) {
  if (!text_ok(user) || !text_ok(server) || !text_ok(password)) return -1;
  Keyring& k = keyring();
  std::unique_lock<std::mutex> guard(k.lock);
  int slot = k.given_up ? -1 : submit(k, JOB_STORE, user, server, password);
  if (slot >= 0) {
    if (wait_job(k, guard, slot, QUICK_WAIT_MS)) {
      const bool stored = k.jobs[slot].result == KEYRING_FOUND;
      free_slot(k.jobs[slot]);
      if (stored) {
        guard.unlock();
        forget_in_memory(user, server);
        return PASSWORD_IN_KEYRING;
      }
    } else {
      // A prompt is up: the password serves this run from memory at once, and the service may still
      // take it for the next.
      abandon(k, slot, false);
      guard.unlock();
      keep_in_memory(user, server, password);
      return PASSWORD_IN_MEMORY;
    }
  }
  tell_memory_only(k);
  guard.unlock();
  keep_in_memory(user, server, password);
  return PASSWORD_IN_MEMORY;
}

int lookup_password(const char* user, const char* server, char* out, int capacity) {
  if (!out || capacity <= 0) return -1;
  out[0] = 0;
  if (!text_ok(user) || !text_ok(server)) return -1;
  // A password held in memory is newer than the service's: it was stored while the service failed.
  if (recall_from_memory(user, server, out, capacity)) return 0;
  Keyring& k = keyring();
  std::unique_lock<std::mutex> guard(k.lock);
  int slot = k.given_up ? -1 : submit(k, JOB_LOOKUP, user, server, nullptr);
  if (slot < 0) return -1;
  if (wait_job(k, guard, slot, g_prompt_wait_ms.load())) return take_lookup(k, slot, out, capacity);
  abandon(k, slot, true);
  k.given_up = true;
  return -1;
}

int lookup_password_nowait(const char* user, const char* server, char* out, int capacity) {
  if (!out || capacity <= 0) return -1;
  out[0] = 0;
  if (!text_ok(user) || !text_ok(server)) return -1;
  if (recall_from_memory(user, server, out, capacity)) return PASSWORD_FOUND;
  Keyring& k = keyring();
  std::unique_lock<std::mutex> guard(k.lock);
  int slot = k.login_job;
  if (slot >= 0) {
    const Account a = account_of(user, server);
    const KeyringJob& j = k.jobs[slot];
    if (std::strcmp(j.account.user, a.user) != 0 || std::strcmp(j.account.server, a.server) != 0) {
      abandon(k, slot, true);  // another account's lookup: its prompt is of no use now
      slot = -1;
    }
  }
  // Only the call that asks waits a moment; the calls that come back for the answer do not.
  int wait_ms = 0;
  if (slot < 0 && !k.given_up) {
    slot = submit(k, JOB_LOOKUP, user, server, nullptr);
    k.login_job = slot;
    wait_ms = FIRST_ANSWER_WAIT_MS;
  }
  if (slot < 0) return PASSWORD_NONE;
  if (wait_job(k, guard, slot, wait_ms)) return take_lookup(k, slot, out, capacity);
  if (steady_ms() < k.jobs[slot].deadline) return PASSWORD_PENDING;
  abandon(k, slot, true);
  k.given_up = true;
  return PASSWORD_NONE;
}

int clear_password(const char* user, const char* server) {
  if (!text_ok(user) || !text_ok(server)) return -1;
  forget_in_memory(user, server);
  Keyring& k = keyring();
  std::unique_lock<std::mutex> guard(k.lock);
  int slot = k.given_up ? -1 : submit(k, JOB_CLEAR, user, server, nullptr);
  if (slot >= 0 && wait_job(k, guard, slot, QUICK_WAIT_MS))
    free_slot(k.jobs[slot]);
  else if (slot >= 0)
    abandon(k, slot, false);
  return 0;
}

void credentials_reset() {
  {
    MemoryStore& m = memory();
    std::lock_guard<std::mutex> guard(m.lock);
    explicit_bzero(m.slots, sizeof m.slots);
  }
  Keyring& k = keyring();
  std::lock_guard<std::mutex> guard(k.lock);
  if (k.login_job >= 0) abandon(k, k.login_job, true);
  k.given_up = false;
  k.told_memory = false;
  g_prompt_wait_ms.store(KEYRING_PROMPT_WAIT_MS);
}
