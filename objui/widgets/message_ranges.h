// The message ids each family of the toolkit answers. A new message goes into its family's
// range; the checks below catch one that strays.
#pragma once

#include <array>
#include <cstdint>

struct MessageRange {
  std::uint32_t first, last;
  const char* family;
};

inline constexpr std::size_t OBJUI_MESSAGE_RANGES = 31;
inline constexpr std::array<MessageRange, OBJUI_MESSAGE_RANGES> ObjUiMessageRanges = {{
    {0x2000, 0x2006, "object framework"},
    {0x20A0, 0x20AA, "message network"},
    {0x3000, 0x3012, "Panel"},
    {0x3010, 0x3019, "OutDev"},
    {0x3048, 0x304D, "MessageParser"},
    {0x3058, 0x305C, "layouts"},
    {0x3071, 0x3086, "EditBoxWidget"},
    {0x3180, 0x3180, "sound widget"},
    {0x3371, 0x3371, "absorb widget"},
    {0x3220, 0x3234, "PanelApp"},
    {0x3241, 0x3256, "CoreWidget"},
    {0x3261, 0x3268, "LabelWidget and the scrolling bitmap widget"},
    {0x3270, 0x3271, "ButtonWidget"},
    {0x3280, 0x3284, "TimerWidget"},
    {0x3290, 0x329B, "ListPanel"},
    {0x3090, 0x3090, "NumericInputWidget"},
    {0x30B8, 0x30BC, "TextWidget"},
    {0x3128, 0x312B, "AlphaInputWidget"},
    {0x5880, 0x5888, "Linkhandler"},
    {0x5D30, 0x5D30, "link widgets"},
    {0x5D60, 0x5D64, "TableWidget"},
    {0x5DB0, 0x5DB1, "ScrollBitmapWidget"},
    {0x6150, 0x6154, "SelectBitmapWidget"},
    {0x3320, 0x3329, "SoftNotifAppl"},
    {0x3350, 0x3364, "SoftIndAppl"},
    {0x45F1, 0x4610, "input methods"},
    {0x4621, 0x4630, "text editing widget"},
    {0x4651, 0x4653, "key handlers"},
    {0x46A0, 0x46AB, "input mode manager"},
    {0x47E1, 0x4811, "menu tree and menu server"},
    {0x5000, 0x500C, "text objects"},
}};

constexpr bool objui_message_in(std::uint32_t id, const char* family) {
  for (const MessageRange& r : ObjUiMessageRanges) {
    const char* a = r.family;
    const char* b = family;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b && id >= r.first && id <= r.last) return true;
  }
  return false;
}
