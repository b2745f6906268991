// The WML variables of a browsing context: a head node (name null) followed by the variables.
// The user agent owns the list; the deck only reads it. Names compare exactly.
#pragma once

#include "platform/lib/ucs2.h"

struct WmlVar {
  Ucs2Char* name;
  Ucs2Char* value;  // null or empty: the variable reads as absent
  WmlVar* next;
};

// The value of a variable, null when it is absent. list may be null.
const Ucs2Char* wml_var_value(const WmlVar* list, const Ucs2Char* name);
