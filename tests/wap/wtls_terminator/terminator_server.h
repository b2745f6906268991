// The terminator's server side of the handshake over its own record layer: anonymous RSA or
// RSA with a certificate chain, new sessions and resumed ones, and the misbehaviours the tests
// ask for. One connection per object; sessions live in a cache shared between connections.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/wap/wtls_terminator/terminator_record.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace wtls_terminator {

struct ServerOptions {
  bool resume = true;                 // resume a cached session id when offered
  std::uint8_t session_id_length = 8; // of new sessions (9 is illegal)
  int sequence_mode = -1;             // the mode chosen, -1: the offered one
  int key_refresh = -1;               // -1: the offered one
  bool choose_unoffered_pair = false;
  bool certificate_request = false;
  bool wrong_finished = false;
  Bytes certificate_chain;            // the certificate message's body; empty: anonymous RSA
  std::string key_pem;                // the UDP terminator's RSA key (PEM file); empty: a fresh key
};

struct CachedSession {
  Bytes master_secret;
  std::uint8_t bulk = 0, mac = 0;
};

class ServerKey {
 public:
  ServerKey();  // a fresh 1024-bit RSA key
  explicit ServerKey(const std::string& pem_path);
  ~ServerKey();
  ServerKey(const ServerKey&) = delete;
  ServerKey& operator=(const ServerKey&) = delete;
  Bytes modulus() const;
  Bytes exponent() const;
  bool decrypt(const Bytes& in, Bytes* out) const;
  EVP_PKEY* pkey() const { return pkey_; }

 private:
  EVP_PKEY* pkey_;
};

class ServerConnection {
 public:
  ServerConnection(const ServerKey& key, std::map<Bytes, CachedSession>& cache, ServerOptions options);

  // One datagram from the client in; the datagram to answer with (empty for none). Data that
  // arrived is appended to *received.
  Bytes handle(const Bytes& datagram, std::vector<Bytes>* received);
  // Application data to the client as one datagram.
  Bytes protect(const Bytes& data);

  enum class State { hello, key_exchange, client_finished, connected, failed };
  State state = State::hello;
  bool resumed = false;
  std::vector<std::uint8_t> handshake_types_sent;
  std::string error;
  RecordLayer records;
  Bytes session_id;

 private:
  void on_record(Record& r, Bytes& reply, std::vector<Bytes>* received);
  void client_hello(const Bytes& m, Bytes& reply);
  void send_handshake(Bytes& reply, const Bytes& message);
  Bytes verify(const std::string& label) const;
  void fail(const std::string& why);

  const ServerKey& key_;
  std::map<Bytes, CachedSession>& cache_;
  ServerOptions options_;
  Bytes transcript_;
  std::uint8_t mode_ = 2;
};

}  // namespace wtls_terminator
