// The registry lives with the utilities so that the network layer, below the shell, reaches it too.
#pragma once

#include "util/registry.h"
