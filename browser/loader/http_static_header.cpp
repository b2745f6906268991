/*
 * Builds the header block for WSP session setup from constant tables and the caller's language,
 * user agent and optional encoding. Headers are added in a fixed order; the first failure skips
 * the remaining ones and frees the block.
 */
#include "browser/loader/http_static_header.h"

#include <array>

namespace {

// Row order is the order of the Accept headers sent, and the codes do not ascend, so a search must
// compare `code`.
constexpr std::array<LoaderContentType, LOADER_CONTENT_TYPES> kContentTypes = {{
    {257, "application/x-OrvelGameData"},
    {267, "application/x-mrm-text"},
    {268, "audio/vnd.orv-ringingtone"},
    {269, "image/vnd.orv-picturemessage"},
    {270, "image/vnd.orv-3Dscreensaver"},
    {271, "image/vnd.orv-oplogo"},
    {262, "text/x-co-desc"},
    {258, "application/octet-stream"},
    {259, "text/vnd.sun.j2me.app-descriptor"},
    {260, "application/java-archive"},
    {261, "application/x-java-archive"},
    {264, "application/java"},
}};

// wmlc, wmlscriptc, wbmp, wtls-ca-certificate, gif, text/plain, sic.
constexpr std::array<std::uint8_t, 7> kAcceptWellKnown = {0x14, 0x15, 0x21, 0x18, 0x1D, 0x03, 0x2E};

// Indexed by UI language 1 to 39.
constexpr std::size_t kUiLanguages = 39;
// Language n is at index n - 1: 1 gives 25, 13 gives 123 and 35 gives 256.
constexpr std::array<std::uint16_t, kUiLanguages> kLanguageCodes = {
    25, 22, 34, 52,  27,  90,  82,  21,  112, 31,  24,  45,  123, 83,  95,  5,   48,  77,  11,  44,
    19, 65, 65, 28,  42,  69,  68,  88,  94,  108, 102, 103, 117, 47,  256, 257, 258, 259, 54};

constexpr std::uint32_t kUtf8 = 106, kUcs2 = 1000, kLatin1 = 4;
// Quality in hundredths: 80 is q=0.8.
constexpr std::uint32_t kUtf8Q = 80, kUcs2Q = 60;
const char kTimeOfDay[] = "\x01";

}  // namespace

const LoaderContentType* loader_content_types() { return kContentTypes.data(); }

std::uint16_t http_accept_language(std::uint16_t ui_language) {
  // Zero must be caught here, or the index below would fall outside the table.
  if (ui_language < 1 || ui_language > kUiLanguages) return HTTP_LANGUAGE_NONE;
  return kLanguageCodes[ui_language - 1];
}

bool http_static_header_build(WspHdrBlock* block, std::uint16_t ui_language, const char* user_agent,
                              std::uint8_t accept_encoding) {
  if (wsp_hdr_block_new(block, 1) != WSP_HDR_OK) return false;
  auto number = [](std::uint32_t n) {
    WspHdrValue v;
    v.number = n;
    return v;
  };
  bool ok = true;
  for (std::uint8_t type : kAcceptWellKnown) ok = ok && wsp_hdr_add(block, WSP_HDR_ACCEPT, number(type)) == WSP_HDR_OK;
  for (const LoaderContentType& t : kContentTypes)
    ok = ok && wsp_hdr_add_named(block, WSP_HDR_ACCEPT, t.name) == WSP_HDR_OK;
  // A language without a row still gets its header, with the value 0 sent as 0x80.
  ok = ok && wsp_hdr_add(block, WSP_HDR_ACCEPT_LANGUAGE, number(http_accept_language(ui_language))) == WSP_HDR_OK;
  ok = ok && wsp_hdr_add(block, WSP_HDR_ACCEPT_CHARSET, number(kLatin1)) == WSP_HDR_OK;
  ok = ok && wsp_hdr_add(block, WSP_HDR_ACCEPT_CHARSET, number(kUtf8)) == WSP_HDR_OK;
  // A parameter belongs to the header added last, so each q must directly follow its character
  // set. Latin-1 has none and so keeps the full weight of 1.
  ok = ok && wsp_hdr_param_add(block, WSP_PARAM_Q, number(kUtf8Q)) == WSP_HDR_OK;
  ok = ok && wsp_hdr_add(block, WSP_HDR_ACCEPT_CHARSET, number(kUcs2)) == WSP_HDR_OK;
  ok = ok && wsp_hdr_param_add(block, WSP_PARAM_Q, number(kUcs2Q)) == WSP_HDR_OK;
  WspHdrValue agent;
  agent.text = user_agent ? user_agent : "";
  ok = ok && wsp_hdr_add(block, WSP_HDR_USER_AGENT, agent) == WSP_HDR_OK;
  ok = ok && wsp_hdr_add_pair(block, "X-WAP.TOD", kTimeOfDay) == WSP_HDR_OK;
  if (ok && accept_encoding != HTTP_ACCEPT_ENCODING_NONE)
    ok = wsp_hdr_add(block, WSP_HDR_ACCEPT_ENCODING, number(accept_encoding)) == WSP_HDR_OK;
  if (!ok) wsp_hdr_block_free(block, true, false);
  return ok;
}
