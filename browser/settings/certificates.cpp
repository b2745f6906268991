#include "browser/settings/certificates.h"

#include <algorithm>
#include <cstring>

#include "browser/app/menu_if.h"
#include "browser/settings/browser_sett.h"
#include "browser/settings/cert_text_builder.h"
#include "objui/layouts/zone_tables.h"
#include "objui/services/dialog_screens.h"
#include "objui/services/soft_notif.h"
#include "objui/widgets/label_widget.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "wap/primitives/layer_primitives.h"
#include "wap/wtls/wtls_cert.h"
#include "wap/wtls/wtls_cert_store.h"

namespace {

enum : std::uint8_t {
  ST_IDLE = 0,
  ST_LIST = 1,
  ST_LIST_OPTIONS = 2,
  ST_DETAILS = 3,
  ST_ASK_DELETE = 4,
  ST_DELETED = 5,
  ST_EMPTY = 6,
  ST_NOTICE = 7,
  ST_SESSION = 8,
  ST_SESSION_OPTIONS = 9,
  ST_ASK_DISCARD = 10,
  ST_DISCARDED = 11,
  ST_SAVED = 12,
  ST_ASK_FORGET = 13,
  ST_FORGOTTEN = 14,
  ST_LEAVE_LIST = 15,
  ST_LEAVE_SESSION = 16,
  ST_WAIT = 17,
  ST_ASK_MAKE_ROOM = 18,
  ST_UNUSABLE = 19,
  ST_ASK_REPLACE = 20,
  ST_REPLACED = 21,
};

constexpr std::uint16_t T_OPTIONS = 1506, T_BACK = 1476, T_TITLE = 1812, T_OK = 1516, T_YES = 1505,
                        T_DETAILS = 1845, T_DELETE = 1833, T_SAVE = 1843, T_EMPTY = 1821, T_FOREIGN = 1754,
                        T_ASK_DELETE = 1727, T_DELETED = 1728, T_ASK_DISCARD = 1723, T_DISCARDED = 1724,
                        T_SAVED = 1749, T_REPLACED = 1725, T_ASK_REPLACE = 1726, T_ASK_MAKE_ROOM = 1729,
                        T_UNUSABLE = 1755, T_LABEL_SUBJECT = 1745, T_LABEL_ISSUER = 1732, T_LABEL_FROM = 1756,
                        T_LABEL_UNTIL = 1757, T_LABEL_PRINT = 1730, T_NOTICE = 1770, T_NOTICE_LEFT = 1845, T_NOTICE_RIGHT = 1897;
constexpr std::uint8_t kOpenSecurity = 2;  // BROWSERSETT_OPEN: at the security entry
constexpr std::uint16_t kLatin1 = DETAILS_CHARSET_LATIN1;

Certificates g_certs;

Certificates* self_of(Object* o) { return reinterpret_cast<Certificates*>(o); }
Object* me(Certificates* c) { return &c->app.cl.head; }
ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }

// --- the notification screen --------------------------------------------------------------------

constexpr std::uint16_t kWText = 1, kWLeft = 2, kWRight = 3;
const LayoutDescriptor kSet8 = {nullptr, 8};
// The labels show the instance's texts, filled in before each showing.
const PropWord kNoticeText[] = {3, prop_wide(PROP_TEXT), obj_word(g_certs.notice[0].data())};
const PropWord kNoticeLeft[] = {3, prop_wide(PROP_TEXT), obj_word(g_certs.notice[1].data())};
const PropWord kNoticeRight[] = {3, prop_wide(PROP_TEXT), obj_word(g_certs.notice[2].data())};
const ScreenRecord kNoticeChildren[] = {
    {kWText, &LabelWidget_Class.base, ZONE_CONTENT, kNoticeText, nullptr, 0},
    {kWLeft, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kNoticeLeft, nullptr, 0},
    {kWRight, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT | SCREEN_RECORD_LAST, kNoticeRight, nullptr, 0}};
constexpr PanelAction kView[] = {{ACT_OWNER, CERTS_EV_VIEW, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kAsk[] = {{ACT_OWNER, CERTS_EV_ASK, ACT_LAST, 0, 0, 0}};
constexpr PanelAction kClose[] = {{ACT_OWNER, CERTS_EV_CLOSE, ACT_LAST, 0, 0, 0}};
constexpr PanelKeyEntry kNoticeKeys[] = {
    {PANEL_KEY_DOWN | DLG_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kView},
    {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kAsk},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kClose}};
const PanelDescription kNoticeScreen = {kNoticeChildren, kNoticeKeys, &kSet8};

void fill_notice_text(std::array<Ucs2Char, DIALOG_LABEL_CHARS * 2>& out, std::uint16_t id) {
  CertTextBuilder b;
  b.id(id);
  const std::size_t n = std::min(b.size(), out.size() - 1);
  std::copy_n(b.chars().begin(), n, out.begin());
  out[n] = 0;
}

void notice_add(Certificates* c) {
  fill_notice_text(c->notice[0], T_NOTICE);
  fill_notice_text(c->notice[1], T_NOTICE_LEFT);
  fill_notice_text(c->notice[2], T_NOTICE_RIGHT);
  Object_Send(me(c), PANELAPP_SOFTNOTE_ADD, obj_word(&kNoticeScreen), 0, 0);
  c->notified = 1;
}

void notice_remove(Certificates* c) {
  if (!c->notified) return;
  Object_Send(me(c), PANELAPP_SOFTNOTE_REMOVE, obj_word(&kNoticeScreen), 0, 0);
  c->notified = 0;
}

// --- texts ------------------------------------------------------------------------------------

// An inline reference of the text cut to the reference's room.
void inline_ref(CertsTextRef& r, const Ucs2Char* text) { text_inline_write(r.data(), r.size(), text); }

// A name the WTLS layer gives: ISO-8859-1 as it is, any other set as text 1754.
template <std::size_t N>
void name_text(std::array<Ucs2Char, N>& out, std::uint16_t charset, const std::uint8_t* bytes, std::size_t length) {
  CertTextBuilder b;
  if (charset == kLatin1) b.latin1(bytes, length);
  else b.id(T_FOREIGN);
  const std::size_t n = std::min(b.size(), N - 1);
  std::copy_n(b.chars().begin(), n, out.begin());
  out[n] = 0;
}

void keep_texts(Certificates* c, const MsgCertInfo& info) {
  name_text(c->name, info.charset, info.subject, info.l1);
  cert_date_text(info.not_before, c->from.data());
  cert_date_text(info.not_after, c->until.data());
  const std::size_t n = std::min<std::size_t>(info.l2, CERTS_PRINT_CHARS - 1);
  for (std::size_t i = 0; i < n; ++i) c->fingerprint[i] = static_cast<unsigned char>(info.fingerprint[i]);
  c->fingerprint[n] = 0;
  c->issuer[0] = 0;
}

// The WTLS layer's answer names no issuer; for the delivered certificate the user is shown its
// issuer too, read from the bytes the manager holds.
void keep_issuer(Certificates* c) {
  c->issuer[0] = 0;
  WtlsCertificate* cert = nullptr;
  if (!c->session_data || wtls_cert_decode(c->session_data, c->session_length, false, &cert) != WTLS_CERT_OK) return;
  if (cert->issuer.type == WTLS_ID_TEXT) name_text(c->issuer, cert->issuer.charset, cert->issuer.name, cert->issuer.length);
  wtls_cert_free(cert);
}

void free_details(Certificates* c) {
  os_mem_free(c->details);
  c->details = nullptr;
}

ObjWord details_ref(Certificates* c) {
  free_details(c);
  CertTextBuilder b;
  b.id(T_LABEL_SUBJECT).ch(' ').wide(c->name.data()).ch('\n');
  if (c->issuer[0]) b.id(T_LABEL_ISSUER).ch(' ').wide(c->issuer.data()).ch('\n');
  b.id(T_LABEL_FROM).ch(' ').wide(c->from.data()).ch('\n');
  b.id(T_LABEL_UNTIL).ch(' ').wide(c->until.data()).ch('\n');
  b.id(T_LABEL_PRINT).ch(' ').wide(c->fingerprint.data());
  c->details = static_cast<std::uint8_t*>(os_mem_alloc(2 + (b.size() + 1) * sizeof(Ucs2Char)));
  if (!c->details) return 0;
  c->details[0] = kTextRefMark;
  c->details[1] = kTextRefInline;
  if (b.size()) std::memcpy(c->details + 2, b.chars().data(), b.size() * sizeof(Ucs2Char));
  const Ucs2Char zero = 0;
  std::memcpy(c->details + 2 + b.size() * sizeof(Ucs2Char), &zero, sizeof zero);
  return obj_word(c->details);
}

// --- the WTLS layer ---------------------------------------------------------------------------

void to_wtls(Certificates* c, std::uint8_t* payload) {
  Object* wtls = payload ? ComMgr_GetObject(CERTS_WTLS_RESOURCE) : nullptr;
  if (!wtls) {
    if (payload) ComMgr_FreeMessage(payload);
    // Nobody would answer: the screens end instead of waiting for ever.
    c->state = c->session_data ? ST_LEAVE_SESSION : ST_LEAVE_LIST;
    return;
  }
  c->state = ST_WAIT;
  Object_Send(wtls, CL_SEND_REQ, obj_word(me(c)), obj_word(payload), 0);
  Object_Send0(wtls, CL_RELEASE_REF);
}

// Messages 62 and 65 carry a copy: the WTLS layer frees the bytes it is given.
void send_session(Certificates* c, std::uint8_t id) {
  MsgCert m{};
  m.length = c->session_data ? c->session_length : 0;
  if (m.length) {
    m.data = static_cast<std::uint8_t*>(os_mem_alloc(m.length));
    if (m.data) std::memcpy(m.data, c->session_data, m.length);
    else m.length = 0;
  }
  to_wtls(c, wtls_cert_msg_pack(id, &m));
}

void send_position(Certificates* c, std::uint8_t id) {
  if (c->position >= c->count) {
    c->state = ST_LIST;
    return;
  }
  MsgCertRef m{0, c->list[c->position].number};
  to_wtls(c, msg_pack_cert_ref(id, &m));
}

void free_list(Certificates* c) {
  os_mem_free(c->list);
  c->list = nullptr;
  os_mem_free(c->items);
  c->items = nullptr;
  c->count = 0;
}

void ask_list(Certificates* c) {
  MsgId m{0};
  to_wtls(c, msg_pack_id(WTLS_CERT_LIST_REQ, &m));
}

void keep_list(Certificates* c, const MsgCertCount& m) {
  free_list(c);
  auto* entries = static_cast<WtlsCertListEntry*>(m.entries);
  if (entries && m.count) {
    c->list = static_cast<CertsEntry*>(os_mem_alloc(m.count * sizeof(CertsEntry)));
    c->items = static_cast<DialogListItem*>(os_mem_alloc((m.count + 1u) * sizeof(DialogListItem)));
    if (c->list && c->items) {
      for (std::uint8_t i = 0; i < m.count; ++i) {
        std::array<Ucs2Char, CERTS_NAME_CHARS> name{};
        name_text(name, entries[i].subject_charset, entries[i].name, entries[i].name_length);
        inline_ref(c->list[i].name, name.data());
        c->list[i].number = entries[i].index;
        c->items[i] = {obj_word(c->list[i].name.data()), i, 0};
      }
      c->items[m.count] = {};
      c->count = m.count;
    } else {
      free_list(c);
    }
  }
  os_mem_free(entries);
  if (c->position >= c->count) c->position = 0;
}

// --- screens ----------------------------------------------------------------------------------

void show(Certificates* c);

void ask(Certificates* c, std::uint32_t message, const void* record) {
  if (Object* d = ComMgr_ObjectById(DIALOG_OBJECT_ID)) {
    Object_Send2(d, message, obj_word(me(c)), obj_word(record));
    return;
  }
  c->state = c->session_data ? ST_LEAVE_SESSION : ST_LEAVE_LIST;
  show(c);
}

void question(Certificates* c, std::uint16_t text) {
  c->question = {ref(T_YES), ref(T_BACK), ref(text)};
  ask(c, DIALOG_QUESTION, &c->question);
}

void note(Certificates* c, std::uint16_t text, std::uint8_t kind) {
  c->note = {ref(text), kind};
  ask(c, DIALOG_NOTE, &c->note);
}

void options(Certificates* c, std::uint16_t first, std::uint16_t second) {
  c->options[0] = {ref(first), 0, 0};
  c->options[1] = {ref(second), 1, 0};
  c->options[2] = {};
  c->list_request = {ref(T_OK), ref(T_BACK), ref(T_TITLE), c->options.data(), 0, 0};
  ask(c, DIALOG_LIST, &c->list_request);
}

void close_menu() {
  if (Object* m = ComMgr_ObjectById(MENUIF_OBJECT_ID)) Object_Send0(m, MENUIF_CLOSE_MENU);
}

void show(Certificates* c) {
  switch (c->state) {
    case ST_LIST:
      c->list_request = {ref(T_OPTIONS), ref(T_BACK), ref(T_TITLE), c->items, c->position, 0};
      ask(c, DIALOG_LIST, &c->list_request);
      break;
    case ST_EMPTY:
      c->options[0] = {ref(T_EMPTY), 0, 0};
      c->options[1] = {};
      c->list_request = {0, ref(T_BACK), ref(T_TITLE), c->options.data(), 0, 0};
      ask(c, DIALOG_LIST, &c->list_request);
      break;
    case ST_LIST_OPTIONS: options(c, T_DETAILS, T_DELETE); break;
    case ST_DETAILS:
      c->message = {0, ref(T_BACK), details_ref(c), ref(T_TITLE)};
      ask(c, DIALOG_MESSAGE, &c->message);
      break;
    case ST_ASK_DELETE: question(c, T_ASK_DELETE); break;
    case ST_DELETED: note(c, T_DELETED, 3); break;
    case ST_NOTICE:
      if (c->deleted) {
        c->deleted = 0;
        c->state = ST_SESSION;
        show(c);
      } else {
        notice_add(c);
      }
      break;
    case ST_SESSION:
      c->message = {ref(T_OPTIONS), ref(T_BACK), details_ref(c), ref(T_TITLE)};
      ask(c, DIALOG_MESSAGE, &c->message);
      break;
    case ST_SESSION_OPTIONS: options(c, T_SAVE, T_DELETE); break;
    case ST_ASK_DISCARD: question(c, T_ASK_DISCARD); break;
    case ST_DISCARDED: note(c, T_DISCARDED, 3); break;
    case ST_SAVED: note(c, T_SAVED, 3); break;
    case ST_ASK_FORGET: question(c, T_ASK_DELETE); break;
    case ST_FORGOTTEN: note(c, T_DELETED, 3); break;
    case ST_UNUSABLE: note(c, T_UNUSABLE, 0); break;
    case ST_REPLACED: note(c, T_REPLACED, 3); break;
    case ST_ASK_MAKE_ROOM: question(c, T_ASK_MAKE_ROOM); break;
    case ST_ASK_REPLACE: question(c, T_ASK_REPLACE); break;
    case ST_LEAVE_LIST:
      free_list(c);
      free_details(c);
      close_menu();
      c->state = ST_IDLE;
      break;
    case ST_LEAVE_SESSION:
      // Nothing was stored unless the user saved it; the bytes go.
      os_mem_free(c->session_data);
      c->session_data = nullptr;
      c->session_length = 0;
      c->deleted = c->reason = 0;
      notice_remove(c);
      free_list(c);
      free_details(c);
      close_menu();
      c->state = ST_IDLE;
      break;
    default: break;
  }
}

// The dialog's answer to the screen of the current state.
void answer(Certificates* c, ObjWord result) {
  const bool left = result == DLG_RESULT_LEFT, right = result == DLG_RESULT_RIGHT;
  const bool ended = result == DLG_RESULT_BACK;
  switch (c->state) {
    case ST_LIST:
    case ST_EMPTY:
      if (left && c->state == ST_LIST) {
        c->position = c->list_request.selected;
        c->state = ST_LIST_OPTIONS;
      } else if (right) {
        free_list(c);
        if (c->deleted) {
          send_session(c, WTLS_CERT_INFO_REQ);
        } else {
          free_details(c);
          c->state = ST_IDLE;
          if (Object* s = ComMgr_ObjectById(BROWSERSETT_OBJECT_ID)) Object_Send1(s, BROWSERSETT_OPEN, kOpenSecurity);
          return;
        }
      } else if (ended) {
        c->state = c->session_data ? ST_LEAVE_SESSION : ST_LEAVE_LIST;
      }
      break;
    case ST_LIST_OPTIONS:
      if (left) {
        if (c->list_request.selected == 0) send_position(c, WTLS_CERT_READ_REQ);
        else c->state = ST_ASK_DELETE;
      } else if (right) {
        c->state = ST_LIST;
      } else if (ended) {
        c->state = c->session_data ? ST_LEAVE_SESSION : ST_LEAVE_LIST;
      }
      break;
    case ST_DETAILS:
      if (right) c->state = ST_LIST;
      else if (ended) c->state = c->session_data ? ST_LEAVE_SESSION : ST_LEAVE_LIST;
      break;
    case ST_ASK_DELETE:
      if (left) send_position(c, WTLS_CERT_DELETE_REQ);
      else if (right) c->state = ST_LIST;
      else if (ended) c->state = c->session_data ? ST_LEAVE_SESSION : ST_LEAVE_LIST;
      break;
    case ST_DELETED:
      if (result == DLG_RESULT_ENDED) {
        free_list(c);
        ask_list(c);
      } else if (ended) {
        c->state = c->session_data ? ST_LEAVE_SESSION : ST_LEAVE_LIST;
      }
      break;
    case ST_SESSION:
      if (left) {
        c->option = 0;
        c->state = ST_SESSION_OPTIONS;
      } else if (right) {
        c->state = ST_NOTICE;
      } else if (ended) {
        c->state = ST_LEAVE_SESSION;
      }
      break;
    case ST_SESSION_OPTIONS:
      if (left) {
        c->option = c->list_request.selected;
        if (c->option == 0 && c->reason == 1) c->state = ST_ASK_REPLACE;
        else if (c->option == 0) send_session(c, WTLS_CERT_STORE_REQ);
        else c->state = ST_ASK_FORGET;
      } else if (right) {
        c->state = ST_SESSION;
      } else if (ended) {
        c->state = ST_LEAVE_SESSION;
      }
      break;
    case ST_ASK_DISCARD:
      if (left) c->state = ST_DISCARDED;
      else if (right) c->state = ST_NOTICE;
      else if (ended) c->state = ST_LEAVE_SESSION;
      break;
    case ST_ASK_FORGET:
      if (left) c->state = ST_FORGOTTEN;
      else if (right) c->state = ST_SESSION;
      else if (ended) c->state = ST_LEAVE_SESSION;
      break;
    case ST_DISCARDED:
    case ST_SAVED:
    case ST_FORGOTTEN:
    case ST_UNUSABLE:
    case ST_REPLACED:
      if (result == DLG_RESULT_ENDED || ended) c->state = ST_LEAVE_SESSION;
      break;
    case ST_ASK_MAKE_ROOM:
      if (left) ask_list(c);
      else if (right) c->state = ST_SESSION;
      else if (ended) c->state = ST_LEAVE_SESSION;
      break;
    case ST_ASK_REPLACE:
      if (left) send_session(c, WTLS_CERT_STORE_REQ);
      else if (right) c->state = ST_SESSION;
      else if (ended) c->state = ST_LEAVE_SESSION;
      break;
    default: return;
  }
  if (c->state != ST_WAIT) show(c);
}

// The WTLS layer's answers.
void wtls_answer(Certificates* c, const std::uint8_t* p, std::uint8_t id) {
  if (c->state != ST_WAIT) {
    // An answer nobody waits for (the screens were left): only its list is freed.
    MsgCertCount m{};
    if (id == WTLS_CERT_LIST_RESP && msg_unpack_cert_count(p, &m)) os_mem_free(m.entries);
    return;
  }
  switch (id) {
    case WTLS_CERT_INFO_RESP: {
      MsgCertInfo info{};
      msg_unpack_cert_info(p, &info);
      keep_texts(c, info);
      keep_issuer(c);
      c->reason = info.stored;
      c->state = ST_SESSION;
      break;
    }
    case WTLS_CERT_INFO_FAIL_RESP: c->state = ST_UNUSABLE; break;
    case WTLS_CERT_STORE_OK_RESP: c->state = c->reason == 1 ? ST_REPLACED : ST_SAVED; break;
    case WTLS_CERT_STORE_FAIL_RESP:
      c->deleted = 1;
      c->state = ST_ASK_MAKE_ROOM;
      break;
    case WTLS_CERT_LIST_RESP: {
      MsgCertCount m{};
      if (msg_unpack_cert_count(p, &m)) keep_list(c, m);
      else free_list(c);
      c->state = c->count ? ST_LIST : ST_EMPTY;
      break;
    }
    case WTLS_CERT_READ_RESP: {
      MsgCertInfo info{};
      msg_unpack_cert_data(p, &info);
      keep_texts(c, info);
      c->state = ST_DETAILS;
      break;
    }
    case WTLS_CERT_DELETE_RESP: c->state = ST_DELETED; break;
    default: return;
  }
  show(c);
}

ObjWord on_recv(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const auto key = static_cast<std::uint16_t>(c);
  const auto* p = word_ptr<const std::uint8_t>(b);
  if (p && key >> 8 == CERTS_WTLS_RESOURCE) wtls_answer(self_of(o), p, static_cast<std::uint8_t>(key));
  return Object_SendSuper(&Certificates_Class, o, id, a, b, c);
}

ObjWord on_show_list(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Certificates* c = self_of(o);
  if (c->state != ST_IDLE) return 0;
  c->started = 1;
  c->position = 0;
  free_list(c);
  ask_list(c);
  if (c->state != ST_WAIT) show(c);
  return 0;
}

ObjWord on_show_session(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord length) {
  Certificates* c = self_of(o);
  auto* data = word_ptr<std::uint8_t>(b);
  if (c->state != ST_IDLE || c->session_data) {
    // One delivered certificate at a time: a second is refused, nothing is stored.
    os_mem_free(data);
    return 0;
  }
  c->session_data = data;
  c->session_length = data ? static_cast<std::uint16_t>(length) : 0;
  c->deleted = c->reason = 0;
  c->state = ST_NOTICE;
  show(c);
  return 0;
}

ObjWord on_event(Object* o, std::uint32_t id, ObjWord a, ObjWord b, ObjWord cw) {
  Certificates* c = self_of(o);
  if (c->state == ST_NOTICE && (a == CERTS_EV_CLOSE || a == CERTS_EV_VIEW || a == CERTS_EV_ASK)) {
    notice_remove(c);
    if (a == CERTS_EV_CLOSE) {
      c->state = ST_LEAVE_SESSION;
      show(c);
    } else if (a == CERTS_EV_VIEW) {
      send_session(c, WTLS_CERT_INFO_REQ);
      if (c->state != ST_WAIT) show(c);
    } else {
      c->state = ST_ASK_DISCARD;
      show(c);
    }
    return 0;
  }
  return Object_SendSuper(&Certificates_Class, o, id, a, b, cw);
}

ObjWord on_dialog(Object* o, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  answer(self_of(o), b);
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {CERTS_SHOW_LIST, on_show_list}, {CERTS_SHOW_SESSION, on_show_session}, {DLG_RESULT, on_dialog},
    {CL_RECV_MESSAGE, on_recv},      {PANELAPP_EVENT, on_event},          {0, nullptr},
};

}  // namespace

const ClassDescriptor Certificates_Class = {&Certificates_Class, &PanelApp_Class, kMap,
                                            static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(Certificates),
                                            "Certificates"};

Certificates* certificates() { return &g_certs; }
const PanelDescription* certificates_notice_screen() { return &kNoticeScreen; }

int certificates_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_certs = Certificates{};
  g_certs.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&g_certs.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&g_certs));
  g_certs.app.cl.head.cls = &Certificates_Class;
  soft_notif_screen_set(SOFTNOTE_ROW_CERTIFICATE, &kNoticeScreen);
  return ComMgr_RegisterObject(&g_certs.app.cl.head, object_id ? object_id : CERTS_OBJECT_ID, resource);
}

void certificates_show_session(std::uint8_t* data, std::uint16_t length) {
  if (Object* certs = ComMgr_ObjectById(CERTS_OBJECT_ID)) {
    Object_Send(certs, CERTS_SHOW_SESSION, 0, obj_word(data), length);
  } else {
    os_mem_free(data);
  }
}
