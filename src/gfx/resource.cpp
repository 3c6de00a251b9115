// SPDX-License-Identifier: GPL-3.0-or-later
// Resource look-up over the table the build generates from the files in res/.
#include "gfx/resource.h"

#include <cstring>

const Resource* find_resource(int number) {
  for (int i = 0; i < embedded_resource_count; ++i)
    if (!embedded_resources[i].name && embedded_resources[i].number == number) return &embedded_resources[i];
  return nullptr;
}

const Resource* find_resource(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < embedded_resource_count; ++i)
    if (embedded_resources[i].name && std::strcmp(embedded_resources[i].name, name) == 0)
      return &embedded_resources[i];
  return nullptr;
}

const uint8_t* load_resource(const Resource* resource) { return resource ? resource->data : nullptr; }
