// WTP PDUs as WAP-224 lays them out: byte 0 holds CON (bit 7, TPIs follow the header), the
// PDU type (bits 6-3) and three flag bits; bytes 1-2 the TID, big-endian, bit 15 set by the
// responder. The parser reads only the bytes it is given and answers why a PDU is unusable;
// the writer computes the whole size first. Concatenated datagrams (byte 0 = 0) carry each
// PDU behind a length prefix of one byte (up to 127) or two bytes with the top bit set.
// Pure code, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t WTP_PDU_CON = 0x80;
inline constexpr std::uint8_t WTP_PDU_INVOKE = 1;
inline constexpr std::uint8_t WTP_PDU_RESULT = 2;
inline constexpr std::uint8_t WTP_PDU_ACK = 3;
inline constexpr std::uint8_t WTP_PDU_ABORT = 4;
inline constexpr std::uint8_t WTP_PDU_SEG_INVOKE = 5;
inline constexpr std::uint8_t WTP_PDU_SEG_RESULT = 6;
inline constexpr std::uint8_t WTP_PDU_NACK = 7;

// Flag bits of byte 0.
inline constexpr std::uint8_t WTP_GTR = 0x04;
inline constexpr std::uint8_t WTP_TTR = 0x02;
inline constexpr std::uint8_t WTP_RID = 0x01;
inline constexpr std::uint8_t WTP_TVE_TOK = 0x04;
// Byte 3 of an Invoke.
inline constexpr std::uint8_t WTP_INVOKE_UP = 0x10;
inline constexpr std::uint8_t WTP_INVOKE_TIDNEW = 0x20;
inline constexpr std::uint8_t WTP_INVOKE_CLASS = 0x03;
inline constexpr std::uint16_t WTP_TID_RESPONDER = 0x8000;

inline constexpr std::uint8_t WTP_TPI_ERROR = 0;
inline constexpr std::uint8_t WTP_TPI_INFO = 1;
inline constexpr std::uint8_t WTP_TPI_PSN = 3;
inline constexpr std::uint8_t WTP_ABORT_PROVIDER = 0;
inline constexpr std::uint8_t WTP_ABORT_USER = 1;
// Provider abort reasons used here.
inline constexpr std::uint8_t WTP_REASON_INVALIDTID = 2;
inline constexpr std::uint8_t WTP_REASON_NOTIMPLEMENTEDSAR = 4;
inline constexpr std::uint8_t WTP_REASON_MESSAGETOOLARGE = 9;

// A PDU carries at most this many TPIs; more is treated as a malformed PDU. Each TPI holds
// at most what a long TPI's length byte can say.
inline constexpr std::size_t WTP_PDU_TPIS_MAX = 8;
inline constexpr std::size_t WTP_TPI_BYTES_MAX = 255;
// The largest a two-byte concatenation prefix can say.
inline constexpr std::size_t WTP_CONCAT_PDU_MAX = 0x7FFF;

struct WtpTpi {
  std::uint8_t identity;
  std::uint8_t length;
  std::array<std::uint8_t, WTP_TPI_BYTES_MAX> bytes;
};

// Why a received PDU or datagram was dropped; each has its own counter.
enum WtpDrop : std::uint8_t {
  WTP_DROP_NONE = 0,
  WTP_DROP_SHORT_HEADER,   // fewer bytes than the type's header
  WTP_DROP_BAD_TYPE,       // types 0 and 8 to 15 in a place that needs a known one
  WTP_DROP_TPI_PAST_END,   // a TPI (or its length byte) runs past the PDU
  WTP_DROP_TOO_MANY_TPIS,  // above WTP_PDU_TPIS_MAX
  WTP_DROP_NACK_PAST_END,  // the Nack's count names more PSNs than the PDU holds
  WTP_DROP_CONCAT_PAST_END,  // a concatenation prefix (or what it names) runs past the datagram
  WTP_DROP_CONCAT_EMPTY,     // a concatenation entry of length 0
  WTP_DROP_SDU_SIZE,         // reassembly beyond the handle's client SDU size
  WTP_DROP_PSN_RANGE,        // a segment with a PSN beyond what a message can have
  WTP_DROP_NO_HANDLE,        // a datagram for a handle that is not there
  WTP_DROP_REASONS
};
const char* wtp_drop_name(WtpDrop reason);

struct WtpPdu {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;  // bits 2-0 of byte 0 (GTR/TTR/RID, Tve/Tok, or the abort type)
  std::uint16_t tid = 0;
  std::uint8_t byte3 = 0;  // Invoke: class, U/P, TIDnew; segments: PSN; Abort: reason; Nack: count
  const std::uint8_t* nack_psns = nullptr;  // byte3 of them (into the parsed bytes)
  std::uint8_t tpi_count = 0;
  std::array<WtpTpi, WTP_PDU_TPIS_MAX> tpis{};
  const std::uint8_t* data = nullptr;  // the user data after the TPIs (into the parsed bytes)
  std::size_t data_length = 0;
};

// Header bytes of a type (Nack without its PSN list); 0 for an unknown type.
std::size_t wtp_header_length(std::uint8_t type);
// The type of a PDU's first byte.
inline std::uint8_t wtp_pdu_type(std::uint8_t byte0) { return static_cast<std::uint8_t>((byte0 >> 3) & 0x0F); }

// Reads one whole PDU; everything it points at lies within p[0..n).
WtpDrop wtp_pdu_parse(const std::uint8_t* p, std::size_t n, WtpPdu* out);

// The encoded size of the TPIs (short form up to 3 bytes, long form from 4 bytes).
std::size_t wtp_tpis_size(const WtpTpi* tpis, std::size_t count);
// Writes the header of pdu, its TPIs (CON on all but the last), then data. Answers the PDU's
// size; writes nothing when cap is smaller.
std::size_t wtp_pdu_write(const WtpPdu& pdu, const std::uint8_t* data, std::size_t length, std::uint8_t* out,
                          std::size_t cap);

// Concatenation: the prefix of one PDU (1 or 2 bytes) and the datagram of several.
std::size_t wtp_concat_prefix(std::size_t length, std::uint8_t out[2]);
// Walks a concatenated datagram (byte 0 = 0): calls each(pdu, length) for every entry whose
// prefix and bytes lie within it; stops at the first that does not and answers its reason.
template <class F>
WtpDrop wtp_concat_split(const std::uint8_t* p, std::size_t n, F each) {
  std::size_t pos = 1;
  while (pos < n) {
    std::size_t length = p[pos];
    std::size_t prefix = 1;
    if (length & 0x80) {
      if (pos + 1 >= n) return WTP_DROP_CONCAT_PAST_END;
      length = ((length & 0x7F) << 8) | p[pos + 1];
      prefix = 2;
    }
    if (length == 0) return WTP_DROP_CONCAT_EMPTY;
    if (length > n - pos - prefix) return WTP_DROP_CONCAT_PAST_END;
    each(p + pos + prefix, length);
    pos += prefix + length;
  }
  return WTP_DROP_NONE;
}
