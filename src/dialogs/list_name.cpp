// SPDX-License-Identifier: GPL-3.0-or-later
// The name of a list; see list_name.h.
#include "dialogs/list_name.h"

#include "platform/platform.h"
#include "util/text.h"
#include "util/version.h"

void list_name_open(ListNameDialog* dialog, const char* caption, const char* name, int index) {
  *dialog = ListNameDialog{};
  // Only the pointer is kept, so the caption's text must live as long as the page.
  dialog->caption = caption;
  dialog->index = index;
  copy_text(dialog->typed, sizeof dialog->typed, name ? name : "");
}

void list_name_typed(ListNameDialog* dialog, const char* text) {
  copy_text(dialog->typed, sizeof dialog->typed, text ? text : "");
}

// A refused name leaves closing false, so a deactivation after the refusal still ends the page
// with IDCANCEL. Both keys that end it set closing before they return.
int list_name_soft_key(ListNameDialog* dialog, int key) {
  if (key == IDCANCEL) {
    dialog->closing = true;
    return IDCANCEL;
  }
  if (key != IDOK) return 0;
  // The index goes along so that a rename is checked as the list it renames, with -1 standing for
  // a new list.
  const int why = check_list_name(dialog->typed, dialog->index);
  if (why != LIST_OK) {
    platform_message_box(list_refusal_text(why), MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
    return 0;
  }
  dialog->closing = true;
  return IDOK;
}

int list_name_deactivated(ListNameDialog* dialog) {
  if (dialog->closing) return 0;
  dialog->closing = true;
  return IDCANCEL;
}
