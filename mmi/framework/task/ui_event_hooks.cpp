#include "mmi/framework/task/ui_event_hooks.h"

#include <algorithm>

#include "mmi/framework/task/ui_event.h"

UiEventHookList ui_event_hooks;

void ui_event_hooks_init() {
  ui_event_hooks = {};
  ui_event_hooks.entries = {{UI_HOOK_SENTINEL_FIRST, 0, nullptr, 0},
                            {UI_HOOK_SENTINEL_LAST, 0, nullptr, 0}};
  ui_event_hooks.count = 2;
  ui_event_hooks.capacity = 2;
}

void ui_event_hooks_sort() {
  auto& list = ui_event_hooks;
  std::stable_sort(list.entries.begin(), list.entries.end(), [](const UiEventHook& a, const UiEventHook& b) {
    return a.code != b.code ? a.code < b.code : a.serial < b.serial;
  });
  list.mask_union = 0;
  for (std::size_t i = 0; i < list.count; ++i) list.mask_union |= list.entries[i].mask;
}

void ui_event_hooks_add(const UiEventHookEntry* entries, std::size_t n) {
  auto& list = ui_event_hooks;
  if (list.entries.empty()) ui_event_hooks_init();
  if (list.count + n > list.capacity) list.capacity += n + UI_HOOK_GROWTH;
  // Entries marked removed sit behind the live ones; they are dropped here.
  list.entries.resize(list.count);
  list.entries.reserve(list.capacity);
  for (std::size_t i = 0; i < n; ++i)
    list.entries.push_back({entries[i].code, entries[i].mask, entries[i].handler, ++list.serial});
  list.count += n;
  ui_event_hooks_sort();
}

void ui_event_hooks_remove(const UiEventHookEntry* entries, std::size_t n) {
  auto& list = ui_event_hooks;
  std::size_t found = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 1; k + 1 < list.count; ++k) {
      UiEventHook& e = list.entries[k];
      if (e.code == entries[i].code && e.mask == entries[i].mask && e.handler == entries[i].handler) {
        e.code = UI_HOOK_REMOVED;
        ++found;
        break;
      }
    }
  }
  ui_event_hooks_sort();  // the marked entries move behind the last sentinel
  list.count -= found;
  list.entries.resize(list.count);
  ui_event_hooks_sort();
}

std::uint16_t ui_event_hooks_run(std::uint16_t code, std::uint16_t stage_mask) {
  const auto& list = ui_event_hooks;
  if (list.count <= 2 || (stage_mask & list.mask_union) == 0) return code;
  const std::size_t first = 1, last = list.count - 2;  // the real entries
  if (code < list.entries[first].code || code > list.entries[last].code) return code;
  std::uint32_t threshold = 0;
  for (;;) {
    auto begin = list.entries.begin() + static_cast<std::ptrdiff_t>(first);
    auto end = list.entries.begin() + static_cast<std::ptrdiff_t>(last + 1);
    auto it = std::lower_bound(begin, end, code, [](const UiEventHook& e, std::uint16_t c) { return e.code < c; });
    if (it == end || it->code != code) return code;
    const std::uint16_t looked_up = code;
    std::size_t k = static_cast<std::size_t>(it - list.entries.begin());
    for (; k <= last && list.entries[k].code == looked_up; ++k) {
      const UiEventHook& e = list.entries[k];
      if ((e.mask & stage_mask) != 0 && e.serial > threshold) {
        code = e.handler(code);
        if (code == UI_EVENT_NONE) return UI_EVENT_NONE;
        if (code != looked_up) {
          // Only hooks registered after this one act on the new code: the threshold only
          // rises, so hooks that turn codes into each other cannot loop.
          threshold = e.serial;
          break;
        }
      }
    }
    if (code == looked_up) return code;
    if (code < list.entries[first].code || code > list.entries[last].code) return code;
  }
}
