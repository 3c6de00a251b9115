// SPDX-License-Identifier: GPL-3.0-or-later
// See notify_actions.h.
#include "frontends/qt/notify_actions.h"

void NotifyActions::invoked(uint id, const QString& key) { notification_action_invoked(id, key); }
