/*
 * Takes URL text apart and puts it back together in two styles. The scanners, such as
 * url_authority and url_query, search raw text for separators and check little, while url_parse
 * validates each character and records spans that url_resolve and the url_parts_ calls read. Input
 * is viewed in place through view, edited in local strings where needed, and copied out by make,
 * so nothing is kept between calls. Dot segments are handled twice under different rules:
 * merge_paths reports a climb above the start, remove_dot_segments leaves it in the text. The
 * escape functions at the end expect a first pass that sizes the output buffer.
 */
#include "browser/url/url.h"

#include <array>
#include <string>
#include <string_view>

#include "browser/deck/wbxml_charset.h"
#include "browser/deck/wchar.h"
#include "platform/kernel/os_mem.h"

namespace {

using Text = std::u16string;
using View = std::u16string_view;
constexpr auto npos = View::npos;

// The result aliases the caller's memory, so the text must outlive the view. Null gives an empty
// view, which is why callers that must tell null from "" test the pointer themselves.
View view(const Ucs2Char* s) {
  if (!s) return {};
  std::size_t n = 0;
  while (s[n]) ++n;
  return View(reinterpret_cast<const char16_t*>(s), n);
}

// An empty view still yields an allocated, terminated empty string; null is returned only when the
// allocation fails. The extra element in the size is the terminator.
Ucs2Char* make(View v) {
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((v.size() + 1) * sizeof(Ucs2Char)));
  if (!out) return nullptr;
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i];
  out[v.size()] = 0;
  return out;
}

bool is_space(char16_t c) { return uc_is_space(c); }

// Text that is all white space gives v.size(), which is still a legal start for find and substr.
std::size_t skip_space(View v) {
  std::size_t i = 0;
  while (i < v.size() && is_space(v[i])) ++i;
  return i;
}

// The first character at or after from that is one of set (or white space when space is set).
std::size_t find_stop(View v, std::size_t from, View set, bool space) {
  // Reaching the end returns v.size() rather than npos, so callers can use the result directly as
  // an exclusive end.
  for (std::size_t i = from; i < v.size(); ++i)
    if (set.find(v[i]) != npos || (space && is_space(v[i]))) return i;
  return v.size();
}

// The index of a match is returned as the UrlScheme value, so the order must stay that of the
// enum: "ftp" at index 2 is URL_SCHEME_FTP.
constexpr std::array<std::u16string_view, 11> kSchemes = {
    u"http", u"https", u"ftp", u"gopher", u"mailto", u"news", u"nntp", u"telnet", u"wais", u"file", u"prospero"};

bool is_scheme_char(char16_t c) {
  return wchar_is_letter(c) || wchar_is_digit(c) || c == '+' || c == '-' || c == '.';
}

// "%" and "#" are left out on purpose of the checks: url_char_is_valid tests "%" together with its
// digits, and url_parse handles "#" itself.
bool is_reserved_or_mark(char16_t c) {
  return View(u";/?:@&=+$,-_.!~*'()").find(c) != npos;
}

View span(const UrlSpan& s) {
  return s.begin ? View(reinterpret_cast<const char16_t*>(s.begin), static_cast<std::size_t>(s.end - s.begin))
                 : View();
}

// Absent and empty stay apart here: a span with begin equal to end is present and gives "", while
// a null begin gives null.
Ucs2Char* make_span(const UrlSpan& s) { return s.present() ? make(span(s)) : nullptr; }

}  // namespace

int url_scheme_id(const Ucs2Char* url) {
  const View v = view(url);
  const std::size_t start = skip_space(v);
  const std::size_t sep = v.find(u"://", start);
  if (sep == npos || sep == start) return URL_SCHEME_NONE;
  Text lower;
  for (std::size_t i = start; i < sep; ++i) lower.push_back(wchar_to_lower(v[i]));
  for (std::size_t i = 0; i < kSchemes.size(); ++i)
    if (lower == kSchemes[i]) return static_cast<int>(i);
  return URL_SCHEME_OTHER;
}

Ucs2Char* url_scheme(const Ucs2Char* url) {
  const View v = view(url);
  const std::size_t start = skip_space(v);
  // Here a bare ":" is enough, unlike in url_scheme_id, and the characters before it are not
  // checked; "  mailto:x" gives "mailto".
  const std::size_t colon = v.find(u':', start);
  return colon == npos ? nullptr : make(v.substr(start, colon - start));
}

namespace {

// The authority's place: [begin, end); false when there is no "//".
bool authority_span(View v, std::size_t* begin, std::size_t* end) {
  // No scheme is needed before the "//", so "//h/x" has the authority "h". The end also stops at
  // white space.
  const std::size_t slashes = v.find(u"//");
  if (slashes == npos) return false;
  *begin = slashes + 2;
  *end = find_stop(v, *begin, u"/?#", true);
  return true;
}

}  // namespace

Ucs2Char* url_authority(const Ucs2Char* url) {
  const View v = view(url);
  std::size_t b, e;
  return authority_span(v, &b, &e) ? make(v.substr(b, e - b)) : nullptr;
}

Ucs2Char* url_port(const Ucs2Char* url, bool* valid) {
  *valid = true;
  const View v = view(url);
  std::size_t b, e;
  if (!authority_span(v, &b, &e)) return nullptr;
  // The search is confined to the authority, so a ":" in the path or query is not taken for a port
  // separator.
  const View auth = v.substr(b, e - b);
  const std::size_t colon = auth.find(u':');
  if (colon == npos) return nullptr;
  const View digits = auth.substr(colon + 1);
  // Starting from non-empty makes "host:" invalid, whereas no ":" at all returned null above with
  // *valid still true.
  bool ok = !digits.empty();
  for (char16_t c : digits) ok = ok && wchar_is_digit(c);
  if (!ok) {
    *valid = false;
    return nullptr;
  }
  return make(digits);
}

Ucs2Char* url_path(const Ucs2Char* url) {
  const View v = view(url);
  std::size_t begin = 0;
  const std::size_t slashes = v.find(u"//");
  // With a "//" the path begins at the next "/" after it; with none, the scan starts at the first
  // character, so "a/b?c" gives "a/b".
  if (slashes != npos) {
    begin = v.find(u'/', slashes + 2);
    if (begin == npos) return nullptr;
  }
  // The ";" is a stop too, so parameters are not part of this path: "/a/b;p?q" gives "/a/b". The
  // path that url_parse records does keep them.
  const std::size_t end = find_stop(v, begin, u"?#;", true);
  return end > begin ? make(v.substr(begin, end - begin)) : nullptr;
}

Ucs2Char* url_parameters(const Ucs2Char* url) {
  const View v = view(url);
  const std::size_t semi = v.find(u';');
  if (semi == npos) return nullptr;
  const std::size_t end = find_stop(v, semi + 1, u"?#", false);
  // Empty parameters count as absent and give null; url_query and url_fragment return "" in the
  // same situation.
  return end > semi + 1 ? make(v.substr(semi + 1, end - semi - 1)) : nullptr;
}

Ucs2Char* url_query(const Ucs2Char* url) {
  const View v = view(url);
  const std::size_t q = v.find(u'?');
  if (q == npos) return nullptr;
  const std::size_t end = find_stop(v, q + 1, u"#", true);
  return make(v.substr(q + 1, end - q - 1));
}

Ucs2Char* url_fragment(const Ucs2Char* url) {
  const View v = view(url);
  const std::size_t h = v.find(u'#');
  if (h == npos) return nullptr;
  // A fragment runs to the end of the text, less trailing white space. The bound h + 1 keeps the
  // trim from moving past the "#", so a blank fragment ends up empty.
  std::size_t end = v.size();
  while (end > h + 1 && is_space(v[end - 1])) --end;
  return make(v.substr(h + 1, end - h - 1));
}

Ucs2Char* url_strip_fragment(const Ucs2Char* url) {
  if (!url) return nullptr;
  const View v = view(url);
  const std::size_t h = v.find(u'#');
  if (h == npos) return make(v);
  // Leading white space is dropped only on this route; text without a "#" was copied above exactly
  // as given.
  const std::size_t start = skip_space(v.substr(0, h));
  return make(v.substr(start, h - start));
}

bool url_is_relative_path(const Ucs2Char* url) {
  // The first "/" or ":" decides: "a/b:c" is relative, "a:b" is not. Text with neither, including
  // empty or null text, counts as relative.
  for (const View v = view(url); char16_t c : v) {
    if (c == '/') return true;
    if (c == ':') return false;
  }
  return true;
}

bool url_has_scheme_prefix(const Ucs2Char* url) {
  const View v = view(url);
  const std::size_t sep = v.find(u"://");
  if (sep == npos) return false;
  for (std::size_t i = 0; i < sep; ++i)
    if (!is_scheme_char(v[i])) return false;
  return true;
}

std::uint16_t url_count_slashes(const Ucs2Char* text) {
  std::uint16_t n = 0;
  for (char16_t c : view(text)) n += c == '/';
  return n;
}

bool url_is_escape_at(const Ucs2Char* pos) {
  // The order of the tests keeps the reads inside the text: pos[2] is looked at only once pos[1]
  // is known not to be the terminator.
  return pos[0] == '%' && wchar_is_hex_digit(pos[1]) && pos[1] != 0 && wchar_is_hex_digit(pos[2]);
}

bool url_char_is_valid(const Ucs2Char* pos) {
  const Ucs2Char c = *pos;
  if (c == '%') return url_is_escape_at(pos);
  return wchar_is_letter(c) || wchar_is_digit(c) || is_reserved_or_mark(c);
}

// The spans point into url itself, so parts is usable only while that text stays alive and
// unchanged. After a false result parts may already hold some spans, such as the scheme of "a:",
// and must not be used.
bool url_parse(const Ucs2Char* url, UrlParts* parts) {
  *parts = UrlParts{};
  if (!url) return false;
  const View v = view(url);
  const Ucs2Char* p = url;
  std::size_t hash = npos;
  // Validation comes first and covers the whole text, so the splitting below never meets a
  // character outside the accepted set. One "#" is allowed; a second one fails.
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '#') {
      if (hash != npos) return false;
      hash = i;
    } else if (!url_char_is_valid(p + i)) {
      return false;
    }
  }
  const auto mk = [p](std::size_t b, std::size_t e) { return UrlSpan{p + b, p + e}; };
  // hier_end marks the end of what precedes the query and fragment. It moves back first to the
  // "#", then to the "?".
  std::size_t hier_end = v.size();
  if (hash != npos) {
    parts->fragment = mk(hash + 1, v.size());
    hier_end = hash;
  }
  const std::size_t q = v.find(u'?');
  // A "?" after the "#" belongs to the fragment: "rel/p#a?b" has no query and the fragment "a?b".
  const bool has_query = q != npos && q < hier_end;
  if (has_query) hier_end = q;

  std::size_t rest = 0;
  const std::size_t colon = v.find(u':');
  // The ":" must come before any query or fragment and the text must start with a letter. "1seg:x"
  // therefore gets no scheme here and is rejected by the first-segment check at the end.
  if (colon != npos && colon < hier_end && colon > 0 && wchar_is_letter(v[0])) {
    bool ok = true;
    for (std::size_t i = 0; i < colon; ++i) ok = ok && is_scheme_char(v[i]);
    if (ok) {
      parts->scheme = mk(0, colon);
      rest = colon + 1;
    }
  }
  // A scheme not followed by "/" makes the rest opaque. "mailto:x?subject" gives opaque "x", and
  // "a:" fails because nothing follows the colon.
  if (parts->scheme.present() && (rest >= hier_end || v[rest] != '/')) {
    // An opaque part: no query is recorded for it.
    if (hier_end <= rest) return false;
    parts->opaque = mk(rest, hier_end);
    return true;
  }
  if (has_query) parts->query = mk(q + 1, hash != npos ? hash : v.size());

  if (v.substr(rest, hier_end - rest).starts_with(u"//")) {
    const std::size_t ab = rest + 2;
    std::size_t ae = v.find(u'/', ab);
    if (ae == npos || ae > hier_end) ae = hier_end;
    parts->authority = mk(ab, ae);
    if (ae < hier_end) parts->path = mk(ae, hier_end);
    const View auth = v.substr(ab, ae - ab);
    std::size_t host_begin = 0;
    const std::size_t at = auth.find(u'@');
    if (at != npos) {
      parts->user_info = mk(ab, ab + at);
      host_begin = at + 1;
    }
    std::size_t host_end = auth.size();
    // Searching from host_begin skips a ":" inside the user information: in "u:p@h:81" host_begin
    // is 4 and pc is 5.
    const std::size_t pc = auth.find(u':', host_begin);
    if (pc != npos) {
      host_end = pc;
      const View digits = auth.substr(pc + 1);
      bool ok = !digits.empty();
      for (char16_t c : digits) ok = ok && wchar_is_digit(c);
      // A port that is empty or not all digits is left absent without failing the parse; the host
      // still ends at the ":", so "h:x" has the host "h" and no port.
      if (ok) parts->port = mk(ab + pc + 1, ae);
    }
    parts->host = mk(ab + host_begin, ab + host_end);
    // This looks at the characters only: a non-empty host made of digits and dots sets the flag,
    // with no check on the number or size of the groups.
    bool dotted = host_end > host_begin;
    for (std::size_t i = host_begin; i < host_end; ++i) dotted = dotted && (wchar_is_digit(auth[i]) || auth[i] == '.');
    parts->dotted_address = dotted;
    return true;
  }
  if (rest < hier_end && v[rest] == '/') {
    parts->path = mk(rest, hier_end);
    return true;
  }
  // A relative path: a ":" in its first segment would have made it a scheme.
  const std::size_t seg_end = find_stop(v.substr(0, hier_end), rest, u"/", false);
  if (v.substr(rest, seg_end - rest).find(u':') != npos) return false;
  // No path is recorded when nothing is left, so empty text parses successfully with every
  // component absent. A path that is present is therefore never empty, which url_resolve relies
  // on.
  if (hier_end > rest) parts->path = mk(rest, hier_end);
  return true;
}

bool url_is_valid(const Ucs2Char* url) {
  UrlParts parts;
  return url_parse(url, &parts);
}

Ucs2Char* url_parts_scheme(const Ucs2Char* url) {
  UrlParts p;
  return url_parse(url, &p) ? make_span(p.scheme) : nullptr;
}
Ucs2Char* url_parts_authority(const Ucs2Char* url) {
  UrlParts p;
  return url_parse(url, &p) ? make_span(p.authority) : nullptr;
}
Ucs2Char* url_parts_port(const Ucs2Char* url, bool* parsed) {
  UrlParts p;
  *parsed = url_parse(url, &p);
  return *parsed ? make_span(p.port) : nullptr;
}
Ucs2Char* url_parts_path(const Ucs2Char* url) {
  UrlParts p;
  return url_parse(url, &p) ? make_span(p.path) : nullptr;
}
Ucs2Char* url_parts_query(const Ucs2Char* url) {
  UrlParts p;
  return url_parse(url, &p) ? make_span(p.query) : nullptr;
}
Ucs2Char* url_parts_fragment(const Ucs2Char* url, bool with_hash) {
  UrlParts p;
  if (!url_parse(url, &p) || !p.fragment.present()) return nullptr;
  // Stepping back one character is within the text because a present fragment always starts right
  // after its "#".
  return make_span(with_hash ? UrlSpan{p.fragment.begin - 1, p.fragment.end} : p.fragment);
}

namespace {

// The flags carry presence apart from content, so that an empty query still writes its "?". The
// views own nothing; the strings behind them must live until compose has run.
struct Pieces {
  View scheme, authority, port, path, query, fragment;
  bool has_scheme = false, has_authority = false, has_port = false, has_path = false, has_query = false,
       has_fragment = false;
};

Ucs2Char* compose(const Pieces& p) {
  Text t;
  if (p.has_scheme) {
    t += p.scheme;
    t += u':';
  }
  if (p.has_authority) {
    t += u"//";
    t += p.authority;
  }
  if (p.has_port) {
    t += u':';
    t += p.port;
  }
  if (p.has_path) t += p.path;
  if (p.has_query) {
    t += u'?';
    t += p.query;
  }
  if (p.has_fragment) {
    t += u'#';
    t += p.fragment;
  }
  return make(t);
}

// The merge of a reference path into a base path; false when a ".." climbs above the start.
bool merge_paths(View base, bool has_base, View ref, bool has_ref, Text* out) {
  Text buf;
  // Everything after the base's last "/" is dropped: "/a/b" with "c" starts from "/a/" and gives
  // "/a/c". A base without any "/" is replaced by "/" when there is a reference, so "b" with "c"
  // gives "/c".
  const std::size_t last = has_base ? base.rfind(u'/') : npos;
  if (last != npos)
    buf = Text(base.substr(0, last + 1));
  else if (has_ref)
    buf = u"/";
  else
    buf = Text(base);
  if (has_ref) buf += ref;

  // "." segments.
  for (std::size_t i = 0; i < buf.size();) {
    // The "./" must begin a segment, or the tail of a name such as "a./b" would be eaten. i stays
    // put after an erase so that "././" collapses completely.
    const bool starts_segment = i == 0 || buf[i - 1] == '/';
    if (starts_segment && buf[i] == '.' && i + 1 < buf.size() && buf[i + 1] == '/') {
      buf.erase(i, 2);
      continue;
    }
    ++i;
  }
  // A final "." is removed but its "/" stays: "/a/c/d/." becomes "/a/c/d/".
  if (!buf.empty() && buf.back() == '.' && (buf.size() == 1 || buf[buf.size() - 2] == '/')) buf.pop_back();

  // "segment/../", again from the start after each removal.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t search = 0;;) {
      const std::size_t i = buf.find(u"/../", search);
      if (i == npos) break;
      // For "/a/x/../../y", i is 4 and prev is 2, so "x/../" goes and "/a/../y" remains; the next
      // round removes "a/../" and leaves "/y".
      const std::size_t prev = i == 0 ? npos : buf.rfind(u'/', i - 1);
      const std::size_t seg = prev == npos ? 0 : prev + 1;
      // A ".." cannot cancel another "..", and at index 0 there is no segment to cancel, so the
      // search moves on and leaves the pair for the final check.
      if (i == 0 || View(buf).substr(seg, i - seg) == u"..") {
        search = i + 1;
        continue;
      }
      buf.erase(seg, i + 4 - seg);
      changed = true;
      break;
    }
  }
  // A closing "/.." has no slash behind it, so the loop above misses it. "/a/.." has i = 2 and seg
  // = 1, which leaves "/".
  if (buf.size() >= 3 && View(buf).ends_with(u"/..")) {
    const std::size_t i = buf.size() - 3;
    const std::size_t prev = i == 0 ? npos : buf.rfind(u'/', i - 1);
    const std::size_t seg = prev == npos ? 0 : prev + 1;
    if (i > 0 && View(buf).substr(seg, i - seg) != u"..") buf.erase(seg);
  }
  const View b(buf);
  // Any ".." still at the front had nothing left to cancel, which is the climb reported to the
  // caller. *out is left untouched then.
  if (b.starts_with(u"../") || b.starts_with(u"/../") || b == u".." || b == u"/..") return false;
  *out = std::move(buf);
  return true;
}

}  // namespace

Ucs2Char* url_compose(const Ucs2Char* scheme, const Ucs2Char* authority, const Ucs2Char* port,
                      const Ucs2Char* path, const Ucs2Char* query, const Ucs2Char* fragment) {
  Pieces p;
  p.has_scheme = scheme, p.scheme = view(scheme);
  p.has_authority = authority, p.authority = view(authority);
  p.has_port = port, p.port = view(port);
  p.has_path = path, p.path = view(path);
  p.has_query = query, p.query = view(query);
  p.has_fragment = fragment, p.fragment = view(fragment);
  return compose(p);
}

Ucs2Char* url_merge_paths(const Ucs2Char* base_path, const Ucs2Char* ref_path) {
  Text out;
  if (!merge_paths(view(base_path), base_path != nullptr, view(ref_path), ref_path != nullptr, &out)) return nullptr;
  return make(out);
}

// A null or unparsable base or reference gives null. The port travels inside the authority span,
// so it is never set as a separate piece.
Ucs2Char* url_resolve(const Ucs2Char* base, const Ucs2Char* ref) {
  UrlParts b, r;
  if (!base || !ref || !url_parse(base, &b) || !url_parse(ref, &r)) return nullptr;
  if (r.scheme.present()) return make(view(ref));
  Pieces out;
  out.has_scheme = b.scheme.present(), out.scheme = span(b.scheme);
  // This is declared outside the branches because out.path may view it until compose runs.
  Text merged;
  if (r.authority.present()) {
    out.has_authority = true, out.authority = span(r.authority);
    out.has_path = r.path.present(), out.path = span(r.path);
  } else if (r.path.present() || r.query.present()) {
    out.has_authority = b.authority.present(), out.authority = span(b.authority);
    const View rp = span(r.path);
    if (r.path.present() && rp.front() == '/') {
      out.has_path = true, out.path = rp;
    } else if (merge_paths(span(b.path), b.path.present(), rp, r.path.present(), &merged)) {
      out.has_path = true, out.path = merged;
    }
  } else {
    // An empty or fragment-only reference means the base itself, returned whole with its own
    // query; the reference's fragment is not added.
    return make(view(base));
  }
  out.has_query = r.query.present(), out.query = span(r.query);
  out.has_fragment = r.fragment.present(), out.fragment = span(r.fragment);
  return compose(out);
}

namespace {

// Where the path of a text begins: after the authority when there is one.
std::size_t path_start(View v) {
  const std::size_t slashes = v.find(u"//");
  if (slashes == npos) return 0;
  const std::size_t slash = v.find(u'/', slashes + 2);
  return slash == npos ? v.size() : slash;
}

// Only the part between path_start and the first "?" or "#" is edited, so dots in the host or
// query stay. Unlike merge_paths it cannot fail.
void remove_dot_segments(Text& t) {
  const std::size_t start = path_start(t);
  std::size_t end = find_stop(t, start, u"?#", false);
  Text path = t.substr(start, end - start);
  // (a) "/./" becomes "/"; (b) a final "/." becomes "/".
  for (std::size_t i; (i = path.find(u"/./")) != npos;) path.erase(i, 2);
  if (View(path).ends_with(u"/.")) path.pop_back();
  // (c) "/segment/../" becomes "/", from the start after each removal; (d) a final one.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t search = 0;;) {
      const std::size_t i = path.find(u"/../", search);
      if (i == npos) break;
      const std::size_t prev = i == 0 ? npos : path.rfind(u'/', i - 1);
      // Without an earlier "/" there is no segment to remove, so the "/../" stays. "/a/../../x"
      // has i = 2 and prev = 0, loses "a/../", and ends as "/../x".
      if (prev == npos || View(path).substr(prev + 1, i - prev - 1) == u"..") {
        search = i + 1;
        continue;
      }
      path.erase(prev + 1, i + 4 - prev - 1);
      changed = true;
      break;
    }
  }
  if (path.size() >= 3 && View(path).ends_with(u"/..")) {
    const std::size_t i = path.size() - 3;
    const std::size_t prev = i == 0 ? npos : path.rfind(u'/', i - 1);
    if (prev != npos && View(path).substr(prev + 1, i - prev - 1) != u"..") path.erase(prev + 1);
  }
  t.replace(start, end - start, path);
}

}  // namespace

void url_remove_dot_segments(Ucs2Char* url) {
  if (!url) return;
  Text t(view(url));
  remove_dot_segments(t);
  // Writing back over the caller's buffer fits because each edit above only erases characters.
  for (std::size_t i = 0; i < t.size(); ++i) url[i] = t[i];
  url[t.size()] = 0;
}

Ucs2Char* url_join(const Ucs2Char* base, const Ucs2Char* path) {
  Text t(view(base));
  t += view(path);
  remove_dot_segments(t);
  return make(t);
}

Ucs2Char* url_append_relative(const Ucs2Char* base, const Ucs2Char* ref) {
  if (!base || !ref || !url_is_relative_path(ref)) return nullptr;
  const View whole = view(base);
  const View b = whole.substr(skip_space(whole));
  const std::size_t sep = b.find(u"://");
  if (sep == npos) return nullptr;
  const std::size_t last = b.rfind(u'/');
  Text result(last != npos && last > sep + 2 ? b.substr(0, last) : b);
  const View r = view(ref);
  if (!r.empty() && r.front() == '/') {
    const std::size_t first = result.find(u'/', sep + 3);
    if (first != npos) result.erase(first);
  }
  while (result.size() > sep + 3 && (is_space(result.back()) || result.back() == '/')) result.pop_back();
  const std::size_t root_found = result.find(u'/', sep + 3);
  // root is where the path begins and stays fixed while result changes; the ".." step below never
  // cuts in front of it.
  const std::size_t root = root_found == npos ? result.size() : root_found;

  for (std::size_t i = 0; i < r.size();) {
    const char16_t c = r[i];
    const bool next_dot = i + 1 < r.size() && r[i + 1] == '.';
    if (c == '/') {
      ++i;
    } else if (c == '.' && !next_dot) {
      ++i;
    } else if (c == '.') {
      const std::size_t cut = result.rfind(u'/');
      if (cut == npos || cut < root) break;
      result.erase(cut);
      i += 2;
    } else {
      result += u'/';
      bool query = false;
      while (i < r.size()) {
        if (r[i] == '?') query = true;
        // After a "?" dots are ordinary text, so "./c?x=../y" keeps its "../y".
        if (!query && r[i] == '.' && i + 1 < r.size() && (r[i + 1] == '/' || r[i + 1] == '.')) break;
        result += r[i++];
      }
    }
  }
  return make(result);
}

Ucs2Char* url_relative_path(const Ucs2Char* base_path, const Ucs2Char* target_path) {
  const View b = view(base_path), t = view(target_path);
  const std::size_t bl = b.rfind(u'/'), tl = t.rfind(u'/');
  if (!base_path || !target_path || bl == npos || tl == npos) return nullptr;
  const View bdir = b.substr(0, bl + 1), tdir = t.substr(0, tl + 1), file = t.substr(tl + 1);
  // Skip the common directories, whole segments only.
  std::size_t common = 0;
  // common moves only on a shared "/", so "/ab/" and "/ac/" share just the leading slash. For
  // "/a/b/" and "/a/c/" it is 3: one "../" for "b/", then "c/".
  for (std::size_t i = 0; i < bdir.size() && i < tdir.size() && bdir[i] == tdir[i]; ++i)
    if (bdir[i] == '/') common = i + 1;
  Text out;
  for (std::size_t i = common; i < bdir.size(); ++i)
    if (bdir[i] == '/') out += u"../";
  out += tdir.substr(common);
  out += file;
  return make(out);
}

Ucs2Char* url_make_relative(const Ucs2Char* base, const Ucs2Char* target) {
  if (!target) return nullptr;
  // Takes ownership of both strings and frees them, so scanner results can be passed straight in.
  // Two absent parts are equal, and the comparison is case-sensitive.
  const auto same = [](Ucs2Char* a, Ucs2Char* b) {
    const bool eq = (!a && !b) || (a && b && view(a) == view(b));
    os_mem_free(a);
    os_mem_free(b);
    return eq;
  };
  if (!base || !same(url_scheme(base), url_scheme(target)) || !same(url_authority(base), url_authority(target)))
    return make(view(target));
  Ucs2Char* bp = url_path(base);
  Ucs2Char* tp = url_path(target);
  Ucs2Char* rel = url_relative_path(bp, tp);
  os_mem_free(bp);
  os_mem_free(tp);
  if (!rel) return make(view(target));
  Text out(view(rel));
  os_mem_free(rel);
  // url_path stopped before the query and fragment, so the target's own are put back here.
  if (Ucs2Char* q = url_query(target)) {
    out += u'?';
    out += view(q);
    os_mem_free(q);
  }
  if (Ucs2Char* f = url_fragment(target)) {
    out += u'#';
    out += view(f);
    os_mem_free(f);
  }
  return make(out);
}

bool url_access_allowed(const Ucs2Char* domain, Ucs2Char* path, const Ucs2Char* url, const Ucs2Char* base) {
  // Frees its string on every return. The path argument is wrapped first, so it is released even
  // when access is refused at once.
  struct Owned {
    Ucs2Char* p;
    ~Owned() { os_mem_free(p); }
  };
  Owned given{path};
  Owned auth{domain ? url_authority(url) : nullptr};
  if (!domain || !auth.p) return false;
  // The domain names a host: user information and a port are not part of the match.
  View a = view(auth.p);
  if (const std::size_t at = a.find(u'@'); at != npos) a = a.substr(at + 1);
  if (const std::size_t colon = a.find(u':'); colon != npos) a = a.substr(0, colon);
  const View d = view(domain);
  if (d.size() > a.size()) return false;
  // The domain is compared from its last character backwards, ignoring case, so it has to be a
  // suffix of the host.
  for (std::size_t i = 1; i <= d.size(); ++i)
    if (wchar_to_lower(a[a.size() - i]) != wchar_to_lower(d[d.size() - i])) return false;
  // The suffix must begin at a label boundary: "b.c" matches "a.b.c" but not "ab.c". A domain that
  // starts with "." brings its own boundary.
  if (a.size() > d.size() && a[a.size() - d.size() - 1] != '.' && (d.empty() || d.front() != '.')) return false;

  Owned url_path_text{url_path(url)};
  if (!path || !url_path_text.p) return true;
  // Declared outside the block because access may view this string until the final comparison.
  Owned resolved{nullptr};
  View access = view(path);
  Ucs2Char* scheme = url_scheme(path);
  if (!scheme) {
    Owned full{url_resolve(base, path)};
    resolved.p = full.p ? url_path(full.p) : nullptr;
    if (resolved.p) access = view(resolved.p);
  }
  os_mem_free(scheme);
  const View up = view(url_path_text.p);
  if (!up.starts_with(access)) return false;
  // A match must end on a segment boundary, so "/d" admits "/d/e" but not "/de". The size test
  // comes first and keeps up[access.size()] in range.
  return up.size() == access.size() || (!access.empty() && access.back() == '/') || up[access.size()] == '/';
}

bool url_char_needs_escape(Ucs2Char ch) {
  if (ch < 0x20 || ch == 0x7F) return true;
  return !(wchar_is_letter(ch) || wchar_is_digit(ch) || View(u"-_.!~*()").find(ch) != npos);
}

// Has to mirror url_escape case by case, since callers size the buffer from it: U+00E9 counts 3,
// U+03A9 counts 6 for two bytes, and U+20AC counts 9 for three.
std::uint32_t url_escaped_length(const Ucs2Char* text) {
  std::uint32_t n = 0;
  for (char16_t c : view(text)) {
    if (!url_char_needs_escape(c))
      n += 1;
    else if (c <= 0xFF)
      n += 3;
    else
      n += 3 * (c < 0x800 ? 2 : 3);
  }
  return n;
}

void url_escape(const Ucs2Char* text, Ucs2Char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto put = [&out](std::uint8_t b) {
    *out++ = '%';
    *out++ = kHex[b >> 4];
    *out++ = kHex[b & 15];
  };
  for (char16_t c : view(text)) {
    if (!url_char_needs_escape(c)) {
      *out++ = c;
    } else if (c <= 0xFF) {
      // Up to U+00FF the character value itself is the escaped byte, so U+00E9 becomes "%E9", not
      // its two UTF-8 bytes.
      put(static_cast<std::uint8_t>(c));
    } else {
      std::uint8_t bytes[3];
      const std::uint32_t n = utf8_encode_char(c, bytes);
      for (std::uint32_t i = 0; i < n; ++i) put(bytes[i]);
    }
  }
  *out = 0;
}

bool url_escapes_valid(const Ucs2Char* text) {
  if (!text) return true;
  for (const Ucs2Char* p = text; *p; ++p)
    if (*p == '%' && !url_is_escape_at(p)) return false;
  return true;
}

// This matches what url_unescape writes only for text that url_escapes_valid accepts, because
// otherwise url_unescape copies everything unchanged.
std::uint32_t url_unescaped_length(const Ucs2Char* text) {
  std::uint32_t n = 0;
  for (const Ucs2Char* p = text; p && *p; ++n) p += url_is_escape_at(p) ? 3 : 1;
  return n;
}

namespace {
// Expects a hex digit already checked by url_is_escape_at; "e" and "E" both give 14.
int hex_value(Ucs2Char c) {
  return wchar_is_digit(c) ? c - '0' : wchar_to_lower(c) - 'a' + 10;
}
}  // namespace

bool url_unescape(const Ucs2Char* text, Ucs2Char* out) {
  if (!url_escapes_valid(text)) {
    for (char16_t c : view(text)) *out++ = c;
    *out = 0;
    return false;
  }
  bool ascii = true;
  for (const Ucs2Char* p = text; p && *p;) {
    Ucs2Char c;
    if (url_is_escape_at(p)) {
      // Each escape becomes one character, with no UTF-8 decoding: "%41" gives 4 << 4 | 1, which
      // is "A".
      c = static_cast<Ucs2Char>(hex_value(p[1]) << 4 | hex_value(p[2]));
      p += 3;
    } else {
      // Only a literal "+" turns into a space; an escaped "%2B" took the branch above and stays
      // "+".
      c = *p == '+' ? Ucs2Char{' '} : *p;
      ++p;
    }
    ascii = ascii && c < 128;
    *out++ = c;
  }
  *out = 0;
  return ascii;
}
