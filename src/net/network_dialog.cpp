// SPDX-License-Identifier: GPL-3.0-or-later
// The network choice dialog's keys and soft keys over the list select_network prepared.
#include "net/network_dialog.h"

int network_dialog_key(NetworkDialog* d, int vk) {
  if (vk != 0x26 && vk != 0x28) return 0;
  if (d->count <= 0) return 1;
  if (d->selected < 0 || d->selected >= d->count)
    d->selected = 0;
  else if (vk == 0x26 && d->selected > 0)
    --d->selected;
  else if (vk == 0x28 && d->selected + 1 < d->count)
    ++d->selected;
  return 1;
}

void network_dialog_pick(NetworkDialog* d, int index) {
  if (index >= 0 && index < d->count) d->selected = index;
}

int network_dialog_soft_key(NetworkDialog*, int key) {
  if (key == 1) return 1;
  if (key == 2) return 0;
  return -1;
}

int network_dialog_deactivated(NetworkDialog*) { return 0; }
