/*
 * Derives WTLS keys and turns plaintext into records and back, using OpenSSL for HMAC-SHA1 and
 * Crypto++ for RC5 in CBC mode. Activating a direction resets its sequence number and derives its
 * keys, so the master secret, both randoms and the bulk cipher must be set before that. Afterwards
 * write_record() and read_records() mirror each other: refresh keys if due, then MAC, pad and
 * encrypt, or decrypt, check padding and check the MAC. Each direction keeps its own sequence,
 * keys and refresh point.
 */
#include "tests/wap/wtls_terminator/terminator_record.h"

#include <crypto++/modes.h>
#include <crypto++/rc5.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace wtls_terminator {
namespace {

Bytes hmac(const Bytes& key, const Bytes& data) {
  Bytes out(20);
  unsigned int n = 0;
  // data() of an empty vector may be null, so an empty key, which the export IV derivation uses,
  // is passed as a valid pointer with length 0.
  static const std::uint8_t kEmpty = 0;
  HMAC(EVP_sha1(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()), data.data(), data.size(),
       out.data(), &n);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

struct Suite {
  std::size_t key_bytes;
  bool exportable;
  unsigned rounds;
};

// Exportable suites take only 5 or 7 secret bytes from the key block and stretch them later, while
// bulk 3 takes all 16. Bulk 0 falls to the default and needs no cipher key.
Suite suite(std::uint8_t bulk) {
  switch (bulk) {
    case 1:
      return {5, true, 12};
    case 2:
      return {7, true, 12};
    case 3:
      return {16, false, 16};
    default:
      return {0, true, 0};
  }
}

Bytes sequence_iv(const Bytes& iv, const Direction& d) {
  Bytes out = iv;
  if (d.mode == 0) return out;
  // Gives each numbered record its own IV by repeating the two sequence bytes across it: sequence
  // 0x0102 XORs even positions with 01 and odd ones with 02.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= (i % 2 == 0) ? (d.sequence >> 8) : (d.sequence & 0xFF);
  return out;
}

}  // namespace

// Expands a secret to n bytes. a is a chain in which each value is the HMAC of the one before,
// starting from label plus seed, and each output block is the HMAC of the current value plus label
// and seed. For n = 44 it makes three 20-byte blocks and cuts the 60 bytes to 44.
Bytes prf(const Bytes& secret, const std::string& label, const Bytes& seed, std::size_t n) {
  Bytes s(label.begin(), label.end());
  s.insert(s.end(), seed.begin(), seed.end());
  Bytes out;
  Bytes a = s;
  while (out.size() < n) {
    a = hmac(secret, a);
    Bytes block = hmac(secret, cat({a, s}));
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(n);
  return out;
}

// Number of leading HMAC bytes kept in a record; both directions use it, so it must match the
// negotiated algorithm.
std::size_t RecordLayer::mac_size() const {
  switch (mac_algorithm) {
    case 0:
      return 0;
    case 1:
      return 5;
    case 3:
      return 20;
    default:
      return 10;
  }
}

void RecordLayer::derive(bool client_side, Direction& d, std::uint16_t point, int* count) {
  Suite s = suite(bulk);
  std::string side = client_side ? "client" : "server";
  // The MAC secret always comes first. Bulk 3 needs 20 + 16 + 8 = 44 bytes, bulk 1 needs 20 + 5 =
  // 25, and bulk 0 just the 20.
  std::size_t block_bytes = 20 + s.key_bytes + (s.exportable ? 0 : 8);
  Bytes block = prf(master_secret, side + " expansion", cat({be16(point), server_random, client_random}), block_bytes);
  d.mac_secret.assign(block.begin(), block.begin() + 20);
  if (!s.exportable) {
    d.key.assign(block.begin() + 20, block.begin() + 20 + 16);
    d.iv.assign(block.begin() + 36, block.begin() + 44);
  } else if (s.key_bytes > 0) {
    Bytes short_key(block.begin() + 20, block.begin() + 20 + static_cast<long>(s.key_bytes));
    // The randoms go in client first here and in the IV below, but server first in the block
    // above. Swapping either order gives keys the peer does not share.
    d.key = prf(short_key, side + " write key", cat({client_random, server_random}), 16);
    d.iv = prf({}, side + " write IV", cat({be16(point), client_random, server_random}), 8);
  }
  // Remembered so that the record functions derive again only when the sequence crosses into
  // another refresh interval.
  d.refresh_point = point;
  ++*count;
}

void RecordLayer::activate_read(std::uint8_t mode) {
  read.active = true;
  read.mode = mode;
  read.sequence = 0;
  // This is the server's end, so what it reads was protected with the client's keys;
  // activate_write() uses the server label.
  derive(true, read, 0, &read_derivations);
}

void RecordLayer::activate_write(std::uint8_t mode) {
  write.active = true;
  write.mode = mode;
  write.sequence = 0;
  derive(false, write, 0, &write_derivations);
}

// Appends one record to the datagram, so several can be packed together. Without the length field
// a record runs to the end of the datagram and has to be the last one.
void RecordLayer::write_record(Bytes& datagram, std::uint8_t type, const Bytes& plain) {
  bool with_sequence = write.mode == 2 || type == 3;
  // Bit 0x80 announces a length, 0x40 a sequence number and 0x20 protection. The MAC covers this
  // byte, so it must be final before the MAC is computed: a protected handshake record with both
  // fields has header 0xE3.
  std::uint8_t header = static_cast<std::uint8_t>(type | (always_length ? 0x80 : 0) | (with_sequence ? 0x40 : 0));
  Bytes body = plain;
  if (write.active) {
    header |= 0x20;
    if (write.mode != 0) {
      // Rounds the sequence down to a multiple of 2 to the power key_refresh. With key_refresh 3,
      // sequence 13 gives point 8, so keys change at 8, 16 and so on.
      std::uint16_t point = static_cast<std::uint16_t>(write.sequence & ~((1u << key_refresh) - 1u));
      if (point != write.refresh_point) derive(false, write, point, &write_derivations);
    }
    std::uint16_t mac_seq = write.mode != 0 ? write.sequence : 0;
    // The length under the MAC is that of the plaintext, while the length field in the record
    // counts the body with MAC and padding.
    Bytes mac = hmac(write.mac_secret, cat({be16(mac_seq), Bytes{header}, be16(static_cast<std::uint16_t>(plain.size())), plain}));
    mac.resize(mac_size());
    body = cat({plain, mac});
    Suite s = suite(bulk);
    if (bulk != 0) {
      // Adds p + 1 bytes, each of value p, to fill the 8-byte block. A 26-byte body gets six bytes
      // of 5 and becomes 32; a 24-byte body still gets eight bytes of 7, so the reader always
      // finds padding.
      std::size_t p = 7 - body.size() % 8;
      body.insert(body.end(), p + 1, static_cast<std::uint8_t>(p));
      Bytes iv = sequence_iv(write.iv, write);
      CryptoPP::RC5::Encryption block(write.key.data(), write.key.size(), s.rounds);
      CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(block, iv.data());
      cbc.ProcessData(body.data(), body.data(), body.size());
    }
  }
  datagram.push_back(header);
  if (with_sequence) {
    Bytes s = be16(write.sequence);
    datagram.insert(datagram.end(), s.begin(), s.end());
  }
  if (always_length) {
    Bytes l = be16(static_cast<std::uint16_t>(body.size()));
    datagram.insert(datagram.end(), l.begin(), l.end());
  }
  datagram.insert(datagram.end(), body.begin(), body.end());
  if (write.mode != 0 || type == 3) ++write.sequence;
}

bool RecordLayer::read_records(const Bytes& datagram, std::vector<Record>* out, std::string* error) {
  return read_records(datagram, [out](Record& r) { out->push_back(std::move(r)); }, error);
}

// Calls on_record after each record and before parsing the next, so a callback that activates
// reading makes a protected record later in the same datagram readable. On an error, records
// already handed over stay delivered.
bool RecordLayer::read_records(const Bytes& datagram, const std::function<void(Record&)>& on_record,
                               std::string* error) {
  std::size_t pos = 0;
  while (pos < datagram.size()) {
    Record r;
    std::uint8_t header = datagram[pos++];
    r.type = header & 0x0F;
    r.protected_body = (header & 0x20) != 0;
    r.has_sequence = (header & 0x40) != 0;
    if (r.has_sequence) {
      if (datagram.size() - pos < 2) return *error = "short sequence number", false;
      r.sequence = static_cast<std::uint16_t>(datagram[pos] << 8 | datagram[pos + 1]);
      pos += 2;
    }
    // Without a length field the body is the rest of the datagram.
    std::size_t length = datagram.size() - pos;
    if ((header & 0x80) != 0) {
      if (datagram.size() - pos < 2) return *error = "short length", false;
      length = static_cast<std::size_t>(datagram[pos] << 8 | datagram[pos + 1]);
      pos += 2;
      if (datagram.size() - pos < length) return *error = "short body", false;
    }
    Bytes body(datagram.begin() + static_cast<long>(pos), datagram.begin() + static_cast<long>(pos + length));
    pos += length;
    if (r.protected_body) {
      if (!read.active) return *error = "protected record before the change cipher spec", false;
      // An explicit number replaces the local counter, so in mode 2 the IV, MAC and refresh point
      // follow the record itself and a lost datagram does not upset later ones.
      if (r.has_sequence) read.sequence = r.sequence;
      if (read.mode != 0) {
        std::uint16_t point = static_cast<std::uint16_t>(read.sequence & ~((1u << key_refresh) - 1u));
        if (point != read.refresh_point) derive(true, read, point, &read_derivations);
      }
      std::size_t padding = 0;
      if (bulk != 0) {
        if (body.empty() || body.size() % 8 != 0) return *error = "body not in blocks", false;
        Bytes iv = sequence_iv(read.iv, read);
        CryptoPP::RC5::Decryption block(read.key.data(), read.key.size(), suite(bulk).rounds);
        CryptoPP::CBC_Mode_ExternalCipher::Decryption cbc(block, iv.data());
        cbc.ProcessData(body.data(), body.data(), body.size());
        padding = body.back() + 1u;
        // If padding exceeds the body, the unsigned start index wraps to a huge value and the loop
        // is skipped; the length check below then rejects the record.
        for (std::size_t i = body.size() - padding; i < body.size(); ++i) {
          if (body[i] != body.back()) return *error = "bad padding", false;
        }
      }
      if (body.size() < padding + mac_size()) return *error = "body shorter than MAC and padding", false;
      // The reverse of the writer's sum: 32 bytes ending in 5 with a 10-byte MAC leave 32 - 6 - 10
      // = 16 bytes of plaintext.
      std::size_t plain_length = body.size() - padding - mac_size();
      r.plain.assign(body.begin(), body.begin() + static_cast<long>(plain_length));
      std::uint16_t mac_seq = read.mode != 0 ? read.sequence : 0;
      Bytes mac = hmac(read.mac_secret,
                       cat({be16(mac_seq), Bytes{header}, be16(static_cast<std::uint16_t>(plain_length)), r.plain}));
      if (!std::equal(body.begin() + static_cast<long>(plain_length),
                      body.begin() + static_cast<long>(plain_length + mac_size()), mac.begin())) {
        return *error = "bad MAC", false;
      }
      // Only mode 1 counts records here, since mode 2 takes the number from the record and mode 0
      // uses 0 for the MAC.
      if (read.mode == 1) ++read.sequence;
    } else {
      r.plain = body;
    }
    on_record(r);
  }
  return true;
}

}  // namespace wtls_terminator
