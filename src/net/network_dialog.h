// SPDX-License-Identifier: GPL-3.0-or-later
// The network choice dialog ("Dostęp do sieci" / "Wybierz sieć") as a state machine over the
// NetworkDialog that select_network hands its hook: the list's keys, the soft keys and the loss of
// activation. A back-end's hook shows the list and calls these; the result is the hook's answer.
// Network thread (where the hook runs) or the back-end's thread on its behalf; one dialog at a time.
#pragma once

#include "net/network.h"

// Up (0x26) and Down (0x28) move the highlighted entry within the list; 1 when the key was one of
// them, else 0. With nothing highlighted either key highlights the first entry.
int network_dialog_key(NetworkDialog* dialog, int vk);
// A press on an entry highlights it (out of range: nothing).
void network_dialog_pick(NetworkDialog* dialog, int index);
// Soft key 1 ("Menu", OK) ends the dialog with 1, the selection as it stands; 2 ("Anuluj") with 0;
// another key -1 (the dialog stays).
int network_dialog_soft_key(NetworkDialog* dialog, int key);
// The dialog lost activation before it ended: it ends as cancelled (0).
int network_dialog_deactivated(NetworkDialog* dialog);
