#include "wap/wtp/wtp_pdu.h"

#include <cstring>

#include "port/byte_order.h"

const char* wtp_drop_name(WtpDrop reason) {
  static constexpr const char* kNames[WTP_DROP_REASONS] = {
      "none",          "short header",         "bad type",           "TPI past end",
      "too many TPIs", "Nack count past end",  "concatenation past end", "empty concatenation entry",
      "beyond SDU size", "PSN out of range",   "no handle"};
  return reason < WTP_DROP_REASONS ? kNames[reason] : "?";
}

std::size_t wtp_header_length(std::uint8_t type) {
  switch (type) {
    case WTP_PDU_RESULT:
    case WTP_PDU_ACK:
      return 3;
    case WTP_PDU_INVOKE:
    case WTP_PDU_ABORT:
    case WTP_PDU_SEG_INVOKE:
    case WTP_PDU_SEG_RESULT:
    case WTP_PDU_NACK:
      return 4;
    default:
      return 0;
  }
}

WtpDrop wtp_pdu_parse(const std::uint8_t* p, std::size_t n, WtpPdu* out) {
  *out = WtpPdu{};
  if (n < 3) return WTP_DROP_SHORT_HEADER;
  out->type = wtp_pdu_type(p[0]);
  out->flags = p[0] & 0x07;
  out->tid = load_be16(p + 1);
  const std::size_t header = wtp_header_length(out->type);
  if (header == 0) return WTP_DROP_BAD_TYPE;
  if (n < header) return WTP_DROP_SHORT_HEADER;
  std::size_t pos = 3;
  if (header == 4) out->byte3 = p[pos++];
  if (out->type == WTP_PDU_NACK) {
    if (out->byte3 > n - pos) return WTP_DROP_NACK_PAST_END;
    out->nack_psns = p + pos;
    pos += out->byte3;
  }
  bool more = (p[0] & WTP_PDU_CON) != 0;
  while (more) {
    if (pos >= n) return WTP_DROP_TPI_PAST_END;
    const std::uint8_t b = p[pos++];
    std::size_t length = b & 0x03;
    if (b & 0x04) {
      if (pos >= n) return WTP_DROP_TPI_PAST_END;
      length = p[pos++];
    }
    if (length > n - pos) return WTP_DROP_TPI_PAST_END;
    if (out->tpi_count >= WTP_PDU_TPIS_MAX) return WTP_DROP_TOO_MANY_TPIS;
    WtpTpi& t = out->tpis[out->tpi_count++];
    t.identity = static_cast<std::uint8_t>((b >> 3) & 0x0F);
    t.length = static_cast<std::uint8_t>(length);
    if (length) std::memcpy(t.bytes.data(), p + pos, length);
    pos += length;
    more = (b & 0x80) != 0;
  }
  out->data = p + pos;
  out->data_length = n - pos;
  return WTP_DROP_NONE;
}

std::size_t wtp_tpis_size(const WtpTpi* tpis, std::size_t count) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) n += (tpis[i].length > 3 ? 2 : 1) + tpis[i].length;
  return n;
}

std::size_t wtp_pdu_write(const WtpPdu& pdu, const std::uint8_t* data, std::size_t length, std::uint8_t* out,
                          std::size_t cap) {
  const std::size_t header = wtp_header_length(pdu.type);
  const std::size_t psns = pdu.type == WTP_PDU_NACK ? pdu.byte3 : 0;
  const std::size_t size = header + psns + wtp_tpis_size(pdu.tpis.data(), pdu.tpi_count) + length;
  if (header == 0 || size > cap) return header == 0 ? 0 : size;
  out[0] = static_cast<std::uint8_t>((pdu.tpi_count ? WTP_PDU_CON : 0) | (pdu.type << 3) | (pdu.flags & 0x07));
  store_be16(out + 1, pdu.tid);
  std::size_t pos = 3;
  if (header == 4) out[pos++] = pdu.byte3;
  if (psns) {
    std::memcpy(out + pos, pdu.nack_psns, psns);
    pos += psns;
  }
  for (std::size_t i = 0; i < pdu.tpi_count; ++i) {
    const WtpTpi& t = pdu.tpis[i];
    const std::uint8_t con = i + 1 < pdu.tpi_count ? WTP_PDU_CON : 0;
    if (t.length > 3) {
      out[pos++] = static_cast<std::uint8_t>(con | (t.identity << 3) | 0x04);
      out[pos++] = t.length;
    } else {
      out[pos++] = static_cast<std::uint8_t>(con | (t.identity << 3) | t.length);
    }
    std::memcpy(out + pos, t.bytes.data(), t.length);
    pos += t.length;
  }
  if (length) std::memcpy(out + pos, data, length);
  return size;
}

std::size_t wtp_concat_prefix(std::size_t length, std::uint8_t out[2]) {
  if (length <= 0x7F) {
    out[0] = static_cast<std::uint8_t>(length);
    return 1;
  }
  out[0] = static_cast<std::uint8_t>(0x80 | ((length >> 8) & 0x7F));
  out[1] = static_cast<std::uint8_t>(length);
  return 2;
}
