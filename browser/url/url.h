// URLs held as terminated UCS-2 text: the scheme, the components, validation against the
// generic syntax of RFC 2396, resolution of a reference against a base (RFC 2396 section 5.2,
// and the simpler link and redirect method), relative references between URLs, access
// checks of a deck or script, and escaping. No state. Every text result is a new phone-heap
// string the caller frees with os_mem_free; null means absent (or no memory).
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

// What url_scheme_id answers.
enum UrlScheme : int {
  URL_SCHEME_HTTP = 0,
  URL_SCHEME_HTTPS = 1,
  URL_SCHEME_FTP = 2,
  URL_SCHEME_GOPHER = 3,
  URL_SCHEME_MAILTO = 4,
  URL_SCHEME_NEWS = 5,
  URL_SCHEME_NNTP = 6,
  URL_SCHEME_TELNET = 7,
  URL_SCHEME_WAIS = 8,
  URL_SCHEME_FILE = 9,
  URL_SCHEME_PROSPERO = 10,
  URL_SCHEME_OTHER = -1,
  URL_SCHEME_NONE = -2,  // no "://", or only white space before it
};

// One component: [begin, end) inside the parsed text; begin null when the component is absent.
struct UrlSpan {
  const Ucs2Char* begin = nullptr;
  const Ucs2Char* end = nullptr;
  bool present() const { return begin != nullptr; }
};

struct UrlParts {
  UrlSpan scheme, opaque, authority, port, path, query, fragment;
  UrlSpan user_info, host;
  bool dotted_address = false;
};

int url_scheme_id(const Ucs2Char* url);
Ucs2Char* url_scheme(const Ucs2Char* url);
Ucs2Char* url_authority(const Ucs2Char* url);
// *valid false when a ":" is followed by nothing or by anything but digits.
Ucs2Char* url_port(const Ucs2Char* url, bool* valid);
Ucs2Char* url_path(const Ucs2Char* url);
Ucs2Char* url_parameters(const Ucs2Char* url);
Ucs2Char* url_query(const Ucs2Char* url);
Ucs2Char* url_fragment(const Ucs2Char* url);
Ucs2Char* url_strip_fragment(const Ucs2Char* url);
bool url_is_relative_path(const Ucs2Char* url);
bool url_has_scheme_prefix(const Ucs2Char* url);
std::uint16_t url_count_slashes(const Ucs2Char* text);

// pos points into a terminated text; an escape is checked with the two characters after "%".
bool url_char_is_valid(const Ucs2Char* pos);
bool url_parse(const Ucs2Char* url, UrlParts* parts);
bool url_is_valid(const Ucs2Char* url);
Ucs2Char* url_parts_scheme(const Ucs2Char* url);
Ucs2Char* url_parts_authority(const Ucs2Char* url);
Ucs2Char* url_parts_port(const Ucs2Char* url, bool* parsed);
Ucs2Char* url_parts_path(const Ucs2Char* url);
Ucs2Char* url_parts_query(const Ucs2Char* url);
Ucs2Char* url_parts_fragment(const Ucs2Char* url, bool with_hash);
// Any piece may be null (left out).
Ucs2Char* url_compose(const Ucs2Char* scheme, const Ucs2Char* authority, const Ucs2Char* port,
                      const Ucs2Char* path, const Ucs2Char* query, const Ucs2Char* fragment);

Ucs2Char* url_resolve(const Ucs2Char* base, const Ucs2Char* ref);
// Null when a ".." would climb above the first segment.
Ucs2Char* url_merge_paths(const Ucs2Char* base_path, const Ucs2Char* ref_path);
Ucs2Char* url_join(const Ucs2Char* base, const Ucs2Char* path);
// In place: the text can only get shorter.
void url_remove_dot_segments(Ucs2Char* url);
Ucs2Char* url_append_relative(const Ucs2Char* base, const Ucs2Char* ref);
Ucs2Char* url_relative_path(const Ucs2Char* base_path, const Ucs2Char* target_path);
Ucs2Char* url_make_relative(const Ucs2Char* base, const Ucs2Char* target);
// Takes path (a phone-heap string or null) and frees it.
bool url_access_allowed(const Ucs2Char* domain, Ucs2Char* path, const Ucs2Char* url, const Ucs2Char* base);

bool url_char_needs_escape(Ucs2Char ch);
// Characters above U+00FF go out as their UTF-8 bytes, each escaped.
std::uint32_t url_escaped_length(const Ucs2Char* text);
// out: room for url_escaped_length + 1 characters.
void url_escape(const Ucs2Char* text, Ucs2Char* out);
bool url_is_escape_at(const Ucs2Char* pos);
bool url_escapes_valid(const Ucs2Char* text);
std::uint32_t url_unescaped_length(const Ucs2Char* text);
// out: room for the text's length + 1; true when every character out is below 128. Text with a
// stray "%" is copied unchanged and the result is false.
bool url_unescape(const Ucs2Char* text, Ucs2Char* out);
