// The one instance of the preferences; loading and saving live with the settings store of the shell.
#include "util/settings.h"

Settings g_settings;
