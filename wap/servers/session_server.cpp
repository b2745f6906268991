#include "wap/servers/session_server.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/services/esim_trace.h"
#include "host/services/shell_files.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "wap/primitives/wsp_primitives.h"
#include "wap/wsp/wsp_hdr.h"

namespace {

SessionServer g_server;

// Content-Type text/plain, WWW-Authenticate with the Basic challenge and its realm.
constexpr std::uint8_t kChallenge[] = {0x91, 0x83, 0xAD, 0x0F, 0x80, 't', 'a', 'n', 'd', 'r',
                                       'i',  's',  ' ',  'r',  'e',  'a', 'l', 'm', 0};
static_assert(sizeof kChallenge == 19, "the challenge's header block");

Object* self() { return &g_server.cl.head; }

void answer(Object* to, std::uint8_t* payload) {
  Object_Send(to, CL_SEND_RESP, obj_word(self()), obj_word(payload), 0);
}

bool contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

std::uint8_t* heap_copy(const std::uint8_t* p, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (out) std::memcpy(out, p, n);
  return out;
}

// The file's real path when it is a regular file directly inside the decks folder (a link
// may lead there, never out of it); empty otherwise.
std::string deck_file(const std::string& name) {
  const std::string base = ShellWorkingDirectory();
  const std::string folder = (base.empty() ? std::string(".") : base) + "/" + SESSION_DECKS_FOLDER;
  char real_folder[PATH_MAX], real_file[PATH_MAX];
  if (!realpath(folder.c_str(), real_folder)) return {};
  if (!realpath((folder + "/" + name).c_str(), real_file)) return {};
  const std::string file = real_file;
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos || file.substr(0, slash) != real_folder) return {};
  struct stat st {};
  if (stat(real_file, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return file;
}

void content_headers(SessionResponse* r, const std::string& name) {
  // The block leads with the content type, as a WSP reply's headers do.
  WspHdrBlock b{};
  if (wsp_hdr_block_new(&b, 0) != WSP_HDR_OK) return;
  WspHdrValue type;
  type.number = contains(name, ".wmlc") ? SESSION_CT_WMLC : contains(name, ".wmlsc") ? SESSION_CT_WMLSC : SESSION_CT_TEXT;
  WspHdrValue charset;
  charset.number = SESSION_CHARSET;
  if (wsp_hdr_add(&b, WSP_HDR_CONTENT_TYPE, type) == WSP_HDR_OK &&
      wsp_hdr_param_add(&b, WSP_PARAM_CHARSET, charset) == WSP_HDR_OK && b.used) {
    r->headers = heap_copy(b.buffer, b.used);
    if (r->headers) r->header_length = static_cast<std::uint16_t>(b.used);
  }
  wsp_hdr_block_free(&b, true, false);
}

void on_init(Object* sender, const std::uint8_t* payload) {
  WSPInitReq r{};
  if (WSPInitReq::UNPACK(payload, &r)) WSPInitReq::FREE(&r);
  WSPInitOKResp ok{0, 0};
  answer(sender, WSPInitOKResp::PACK(WSP_INIT_OK_RESP, &ok));
}

void on_get(Object* sender, const std::uint8_t* payload) {
  WSPHttpReq r{};
  if (!WSPHttpReq::UNPACK(payload, &r)) {
    WSPHttpReq::FREE(&r);
    return;
  }
  const std::string url = r.uri ? std::string(reinterpret_cast<const char*>(r.uri), r.uri_length) : std::string();
  const std::uint8_t tid = r.transaction;
  WSPHttpReq::FREE(&r);
  if (contains(url, "abort")) {
    WSPHttpAbortInd a{tid, SESSION_ABORT_REASON};
    answer(sender, WSPHttpAbortInd::PACK(WSP_HTTP_ABORT_IND, &a));
    return;
  }
  if (contains(url, "/error")) {
    WSPErrorInd e{};
    e.error_class = 0xC1;
    e.error_code = 2;
    std::uint8_t* m = WSPErrorInd::PACK(WSP_ERROR_IND, &e);
    m[0] = tid;
    answer(sender, m);
    return;
  }
  SessionResponse f = session_file_response(url);
  WSPHttpResp resp{};
  resp.transaction = tid;
  resp.status = f.status;
  resp.headers = f.headers;  // now the message's
  resp.header_length = f.header_length;
  resp.body = f.body;
  resp.body_length = f.body_length;
  answer(sender, WSPHttpResp::PACK(WSP_HTTP_GET_REQ + 1, &resp));
}

ObjWord SessionServer_RecvMessage(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* sender = word_ptr<Object>(a);
  auto* payload = word_ptr<std::uint8_t>(b);
  switch (static_cast<std::uint16_t>(c)) {
    case 0x5701: on_init(sender, payload); break;
    case 0x5706: on_get(sender, payload); break;
    default: break;
  }
  ComMgr_FreeMessage(payload);
  return 0;
}

constexpr MessageMapEntry kMap[] = {{CL_RECV_MESSAGE, SessionServer_RecvMessage}, {0, nullptr}};

}  // namespace

const ClassDescriptor SessionServer_Class = {&SessionServer_Class, &ConnLayer_Class, kMap, 1, sizeof(SessionServer),
                                             "SessionServer"};

SessionServerHooks& session_server_hooks() {
  static SessionServerHooks h;
  return h;
}

SessionServer* session_server() { return &g_server; }

int SessionServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  Object_New(&SessionServer_Class, &g_server);
  ComMgr_RegisterObject(self(), SESSION_SERVER_OBJECT_ID, SESSION_SERVER_RESOURCE);
  return 0;
}

SessionResponse session_file_response(const std::string& url) {
  SessionResponse r;
  const std::size_t slash = url.rfind('/');
  const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  if (contains(name, "exit")) {
    EsimTrace("SessionServer:: \"%s\" ends the emulator\n", name.c_str());
    r.exit_requested = true;
    if (session_server_hooks().exit_emulator) session_server_hooks().exit_emulator(1);
    return r;
  }
  if (contains(name, "authent")) {
    r.status = SESSION_STATUS_UNAUTHORIZED;
    r.headers = heap_copy(kChallenge, sizeof kChallenge);
    if (r.headers) r.header_length = sizeof kChallenge;
    return r;
  }
  // Nothing outside the folder is named or opened.
  if (name.empty() || contains(name, "\\") || contains(name, ":") || contains(name, "..")) return r;
  const std::string path = deck_file(name);
  if (path.empty()) return r;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return r;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  const std::size_t want = size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(size), SESSION_FILE_MAX) : 0;
  if (want) {
    r.body = static_cast<std::uint8_t*>(os_mem_alloc(want));
    if (!r.body) {
      std::fclose(f);
      return r;
    }
    r.body_length = static_cast<std::uint32_t>(std::fread(r.body, 1, want, f));
    if (r.body_length == 0) {
      os_mem_free(r.body);
      r.body = nullptr;
    }
  }
  std::fclose(f);
  r.status = SESSION_STATUS_OK;
  content_headers(&r, name);
  return r;
}
