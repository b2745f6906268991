// Certificates (object 81): the certificate manager. It lists the trusted certificates the
// WTLS layer keeps (resource 39), shows one's details and deletes it, and handles a CA
// certificate a page delivered: shown first, kept only when the user says so. Every screen
// is a request to the dialog service; the delivered certificate waits on a soft notification.
// MMI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "browser/settings/security_details.h"
#include "browser/settings/settings_creators.h"
#include "objui/panels/panel_app.h"
#include "objui/services/dialog.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t CERTS_OBJECT_ID = 81;
inline constexpr std::uint32_t CERTS_SHOW_LIST = 0x58C0;
inline constexpr std::uint32_t CERTS_SHOW_SESSION = 0x58C1;  // a: 0, b: the bytes (taken over), c: their length
inline constexpr std::uint8_t CERTS_WTLS_RESOURCE = 39;
// The notification's events.
inline constexpr std::uint16_t CERTS_EV_CLOSE = 0x3C;
inline constexpr std::uint16_t CERTS_EV_VIEW = 0x3D;
inline constexpr std::uint16_t CERTS_EV_ASK = 0x3E;

inline constexpr std::size_t CERTS_NAME_CHARS = 256;  // with the terminator
inline constexpr std::size_t CERTS_PRINT_CHARS = 41;
// An inline text reference {4, 255, text}.
inline constexpr std::size_t CERTS_REF_BYTES = 2 + 2 * CERTS_NAME_CHARS;
using CertsTextRef = std::array<std::uint8_t, CERTS_REF_BYTES>;

struct CertsEntry {
  CertsTextRef name;
  std::uint16_t number;  // the WTLS layer's number of the certificate
};

struct Certificates {
  PanelApp app;
  CertsEntry* list;  // phone heap, count entries
  std::uint8_t count;
  std::uint16_t position;
  std::uint16_t option;
  std::uint8_t state;
  std::uint8_t* session_data;  // the delivered certificate, owned
  std::uint16_t session_length;
  std::uint8_t deleted;
  std::uint8_t reason;  // the delivered certificate is stored already
  std::uint8_t started;
  std::uint8_t notified;
  std::array<Ucs2Char, CERTS_NAME_CHARS> name;
  std::array<Ucs2Char, CERT_DATE_CHARS> from;
  std::array<Ucs2Char, CERT_DATE_CHARS> until;
  std::array<Ucs2Char, CERTS_NAME_CHARS> issuer;  // delivered certificates only: empty for stored ones
  std::array<Ucs2Char, CERTS_PRINT_CHARS> fingerprint;
  std::uint8_t* details;  // the details view's inline reference, phone heap
  DialogListItem* items;  // phone heap, count + 1
  std::array<DialogListItem, 3> options;
  DialogListRequest list_request;
  DialogMessageRequest message;
  DialogQuestionRequest question;
  DialogNoteRequest note;
  // The notification's texts: content, left and right labels.
  std::array<std::array<Ucs2Char, DIALOG_LABEL_CHARS * 2>, 3> notice;
};

extern const ClassDescriptor Certificates_Class;

Certificates* certificates();
// The start-up creator (settings_creators.h) builds the instance, names its notification
// screen and registers object 81.
// The notification screen (left soft key views, right asks to discard, clear closes).
const PanelDescription* certificates_notice_screen();
