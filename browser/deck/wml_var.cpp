/*
 * Walks the list past its head node; the first name that matches decides, even when empty.
 */
#include "browser/deck/wml_var.h"

const Ucs2Char* wml_var_value(const WmlVar* list, const Ucs2Char* name) {
  if (!list || !name) return nullptr;
  for (const WmlVar* v = list->next; v; v = v->next) {
    if (v->name && ucs2_strcmp(v->name, name) == 0) return v->value && v->value[0] ? v->value : nullptr;
  }
  return nullptr;
}
