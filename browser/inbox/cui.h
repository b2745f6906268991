// CUI (object 202 on resource 78): the MMI side's address for service-inbox messages. The MMI
// sends a numbered message (a 2-byte payload {0, id}) under resource 78 through it, or posts
// one to resource 78, which the object passes on; the inbox
// application subscribes to ids 5 to 8, the settings application to 3, 4 and 10.
// MMI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

inline constexpr std::uint8_t CUI_OBJECT_ID = 202;
inline constexpr std::uint8_t CUI_RESOURCE = 78;

extern const ClassDescriptor Cui_Class;

// False when the object is missing or no message block could be had.
bool cui_send(std::uint8_t id);
int cui_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
