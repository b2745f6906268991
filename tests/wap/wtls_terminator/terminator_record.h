// The server side of the WTLS record protocol for the test terminator, written on its own from
// the protocol's rules with OpenSSL (HMAC-SHA-1) and Crypto++ (RC5-CBC). It shares no code with
// the handset's stack, so the two check each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wtls_terminator {

using Bytes = std::vector<std::uint8_t>;

// P_SHA-1 over label || seed.
Bytes prf(const Bytes& secret, const std::string& label, const Bytes& seed, std::size_t n);

struct Record {
  std::uint8_t type = 0;
  bool protected_body = false;
  bool has_sequence = false;
  std::uint16_t sequence = 0;
  Bytes plain;
};

// One direction's cipher state.
struct Direction {
  bool active = false;
  std::uint8_t mode = 2;  // sequence-number mode
  std::uint16_t sequence = 0;
  std::uint16_t refresh_point = 0xFFFF;  // none derived yet
  Bytes mac_secret, key, iv;
};

class RecordLayer {
 public:
  // Agreed parameters; randoms are 16 bytes each.
  std::uint8_t bulk = 3, mac_algorithm = 3, key_refresh = 4;
  Bytes master_secret, client_random, server_random;
  Direction read;   // client to server
  Direction write;  // server to client
  bool always_length = true;
  // Counts of key derivations per direction, for the refresh checks.
  int read_derivations = 0, write_derivations = 0;

  // Makes one direction active at sequence 0 with the agreed sequence-number mode.
  void activate_read(std::uint8_t mode);
  void activate_write(std::uint8_t mode);

  // Appends one record to the datagram; the sequence field is written when the write mode is
  // explicit or the record is a handshake record.
  void write_record(Bytes& datagram, std::uint8_t type, const Bytes& plain);
  // Splits a datagram into records and unprotects them; false on a structural or MAC fault,
  // with the reason in *error.
  bool read_records(const Bytes& datagram, std::vector<Record>* out, std::string* error);
  // The same, handing each record on before the next is unprotected (a change cipher spec
  // or a key exchange inside the datagram changes how the rest reads).
  bool read_records(const Bytes& datagram, const std::function<void(Record&)>& on_record, std::string* error);

  std::size_t mac_size() const;

 private:
  void derive(bool client_side, Direction& d, std::uint16_t point, int* count);
};

}  // namespace wtls_terminator
