// One input through one of the browser's readers of outside input; everything a reader offers
// is asked, so that any read outside the input shows under the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/deck/string_pool.h"
#include "browser/deck/wml_deck.h"
#include "browser/loader/wsp_header_block.h"
#include "browser/url/url.h"
#include "platform/kernel/os_mem.h"

namespace {

void walk(WmlDeck* d, std::uint16_t pos, const WmlVar* vars, int depth) {
  if (depth > 80) std::abort();  // an opened deck is never this deep
  for (int a = 0; a <= 44; ++a) os_mem_free(deck_attr(d, a, pos, vars, POOL_NONE));
  os_mem_free(deck_text(d, pos, vars, POOL_NONE));
  if (deck_element_code(d, pos) == WML_EL_GO) os_mem_free(deck_postfields(d, vars, pos, POOL_NONE));
  std::uint16_t c;
  if (!deck_first_child(d, pos, &c)) return;
  do walk(d, c, vars, depth + 1);
  while (deck_next_sibling(d, &c));
}

void fuzz_deck(const std::uint8_t* data, std::size_t size) {
  if (size > DECK_MAX_LENGTH) return;
  static Ucs2Char name_v[] = {'v', 0}, value_v[] = {'a', ' ', 0xE9, 0x20AC, 0};
  static WmlVar var{name_v, value_v, nullptr};
  static WmlVar head{nullptr, nullptr, &var};
  auto* deck = static_cast<WmlDeck*>(os_mem_alloc(sizeof(WmlDeck)));
  *deck = WmlDeck{nullptr, DECK_NO_CARD, DECK_NO_CARD, 0, 0};
  auto* body = static_cast<std::uint8_t*>(os_mem_alloc(size));
  std::memcpy(body, data, size);
  LoadResult result{static_cast<std::uint16_t>(size), body, nullptr, LOAD_CHARSET_ABSENT, 0, 0x20};
  if (deck_open(deck, &result)) {
    walk(deck, deck->body_start, &head, 0);
    deck_find_card(deck, nullptr);
    std::uint16_t pos;
    deck_find_template(deck, &pos);
    deck_find_head(deck, &pos);
    deck_find_do(deck, deck->body_start, &head, WML_AT_NAME, name_v);
  }
  deck_free(deck);
}

void fuzz_headers(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  for (std::uint8_t leading : {0, 1}) {
    WspHeaderBlock b;
    wsp_hdr_reader_init(&b, copy.data(), static_cast<std::uint32_t>(copy.size()), leading);
    for (int k = wsp_hdr_find(&b, 0, 0), n = 0; k != WSP_FIND_NONE && n < 10000; k = wsp_hdr_find(&b, 0, 1), ++n) {
      wsp_hdr_int_value(&b);
      if (const char* t = wsp_hdr_text_value(&b)) (void)std::strlen(t);
      wsp_hdr_max_age(&b);
      for (std::uint8_t p : {0x80, 0x81, 0x84})
        if (wsp_hdr_param_find(&b, p)) wsp_hdr_param_int(&b);
    }
    wsp_hdr_find_name(&b, "X-WAP.TOD", 0);
  }
}

void fuzz_urls(const std::uint8_t* data, std::size_t size) {
  std::vector<Ucs2Char> base, ref;
  std::vector<Ucs2Char>* into = &base;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && into == &base) {
      into = &ref;
      continue;
    }
    if (data[i] != 0) into->push_back(data[i] >= 0xF0 ? static_cast<Ucs2Char>(0x2000 + data[i]) : data[i]);
  }
  base.push_back(0);
  ref.push_back(0);
  const Ucs2Char* b = base.data();
  const Ucs2Char* r = ref.data();
  bool flag;
  for (Ucs2Char* t : {url_resolve(b, r), url_append_relative(b, r), url_make_relative(b, r), url_scheme(b),
                      url_authority(b), url_port(b, &flag), url_path(b), url_parameters(b), url_query(b),
                      url_fragment(b), url_strip_fragment(b), url_parts_path(b), url_parts_fragment(b, true),
                      url_join(b, r), url_merge_paths(b, r), url_relative_path(b, r)})
    os_mem_free(t);
  url_scheme_id(b);
  UrlParts parts;
  url_parse(r, &parts);
  std::vector<Ucs2Char> out(url_escaped_length(b) + 1);
  url_escape(b, out.data());
  std::vector<Ucs2Char> plain(base.size());
  url_unescape(b, plain.data());
  std::vector<Ucs2Char> in_place = base;
  url_remove_dot_segments(in_place.data());
  auto* path = static_cast<Ucs2Char*>(os_mem_alloc(ref.size() * sizeof(Ucs2Char)));
  std::memcpy(path, ref.data(), ref.size() * sizeof(Ucs2Char));
  static const Ucs2Char domain[] = {'b', '.', 'c', 0};
  url_access_allowed(domain, path, b, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] <= 0x03)
    fuzz_deck(data, size);
  else if (data[0] < 0x80)
    fuzz_urls(data, size);
  else
    fuzz_headers(data + 1, size - 1);
  return 0;
}
