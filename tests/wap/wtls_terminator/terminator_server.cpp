/*
 * Runs a handshake as a small state machine fed with whole datagrams. The records are unprotected
 * one at a time and each is acted on before the next is read, so a key exchange or change cipher
 * spec already governs what follows it in the same datagram. The client hello decides between a
 * full flight and the short resumed one, and the transcript collects the messages that the
 * finished values are computed over, so appending and computing must keep their order. A verified
 * session goes into the cache shared between connections, where a later hello finds its master
 * secret. After a failure further records are ignored.
 */
#include "tests/wap/wtls_terminator/terminator_server.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

namespace wtls_terminator {
namespace {

// EVP_PKEY_get_bn_param allocates the number because bn starts as null, and it is freed here. The
// bytes come out big-endian without leading zeros, so an exponent of 65537 gives the three bytes
// 01 00 01.
Bytes bn_param(EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(pkey, name, &bn);
  Bytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  BN_free(bn);
  return out;
}

// High byte first, as the protocol's lengths are read back elsewhere in this file: 300 becomes 01
// 2C. Bits above the sixteenth are dropped.
void put16(Bytes& b, std::size_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// Puts the type and a two-byte body length in front of the body, so an empty message 14 is 0E 00
// 00 and a 12-byte finished takes 15 bytes.
Bytes message(std::uint8_t type, const Bytes& body) {
  Bytes m{type};
  put16(m, body.size());
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

Bytes random_bytes(std::size_t n) {
  Bytes b(n);
  RAND_bytes(b.data(), static_cast<int>(n));
  return b;
}

}  // namespace

ServerKey::ServerKey() : pkey_(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024))) {}
ServerKey::ServerKey(const std::string& pem_path) : pkey_(nullptr) {
  // A file that cannot be opened leaves pkey_ null. The destructor accepts that, but the other
  // methods need a loaded key.
  if (FILE* f = std::fopen(pem_path.c_str(), "r")) {
    pkey_ = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
  }
}
ServerKey::~ServerKey() { EVP_PKEY_free(pkey_); }
Bytes ServerKey::modulus() const { return bn_param(pkey_, OSSL_PKEY_PARAM_RSA_N); }
Bytes ServerKey::exponent() const { return bn_param(pkey_, OSSL_PKEY_PARAM_RSA_E); }

bool ServerKey::decrypt(const Bytes& in, Bytes* out) const {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey_, nullptr);
  std::size_t n = 0;
  // The first decrypt call has no output buffer and reports only an upper bound, 128 bytes for a
  // 1024-bit key. The second call sets n to the real length, and the last resize trims the buffer
  // to it, 20 for a pre-master secret.
  bool ok = ctx != nullptr && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_decrypt(ctx, nullptr, &n, in.data(), in.size()) > 0;
  if (ok) {
    out->resize(n);
    ok = EVP_PKEY_decrypt(ctx, out->data(), &n, in.data(), in.size()) > 0;
    out->resize(n);
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

ServerConnection::ServerConnection(const ServerKey& key, std::map<Bytes, CachedSession>& cache, ServerOptions options)
    : key_(key), cache_(cache), options_(std::move(options)) {}

// Keeps the first reason, since a later one is usually a consequence. It returns void so that
// handlers can leave with "return fail(...)".
void ServerConnection::fail(const std::string& why) {
  if (error.empty()) error = why;
  state = State::failed;
}

// Hashes the transcript as it stands at the call and stretches the digest to 12 bytes, so a
// message appended too early or too late changes the result.
Bytes ServerConnection::verify(const std::string& label) const {
  Bytes digest(SHA_DIGEST_LENGTH);
  SHA1(transcript_.data(), transcript_.size(), digest.data());
  return prf(records.master_secret, label, digest, 12);
}

// Does not touch the transcript: the callers append the message themselves where the finished
// values need it.
void ServerConnection::send_handshake(Bytes& reply, const Bytes& m) {
  records.write_record(reply, 3, m);
  handshake_types_sent.push_back(m[0]);
}

Bytes ServerConnection::handle(const Bytes& datagram, std::vector<Bytes>* received) {
  Bytes reply;
  std::string why;
  // All records of the datagram add to one reply, and what was written before a failure is still
  // returned.
  if (!records.read_records(datagram, [&](Record& r) { on_record(r, reply, received); }, &why)) fail(why);
  return reply;
}

Bytes ServerConnection::protect(const Bytes& data) {
  Bytes d;
  records.write_record(d, 4, data);
  return d;
}

void ServerConnection::client_hello(const Bytes& m, Bytes& reply) {
  // {1, len, version, random 16, sid, kx ids, trusted ids, suites, compression, mode, refresh}
  std::size_t p = 3;
  auto need = [&](std::size_t n) { return m.size() >= p + n; };
  // From offset 3 the version, 16 random bytes and the session id length take 18 bytes, so index
  // 20 can be read afterwards.
  if (!need(18)) return fail("short client hello");
  p += 1;
  records.client_random.assign(m.begin() + 4, m.begin() + 20);
  p = 20;
  std::size_t sid_length = m[p++];
  if (!need(sid_length)) return fail("short session id");
  Bytes offered_sid(m.begin() + static_cast<long>(p), m.begin() + static_cast<long>(p + sid_length));
  p += sid_length;
  if (!need(2)) return fail("short key exchange ids");
  std::size_t kx = static_cast<std::size_t>(m[p] << 8 | m[p + 1]);
  // The first offered suite this server can serve: anonymous RSA (5 to 7) without a
  // certificate, RSA (8 to 10) with one; the first entry when none fits.
  std::uint8_t kx_index = 1;
  // A list length that runs past the message skips the search, and the check after p has moved on
  // then rejects the hello.
  if (need(2 + kx)) {
    std::size_t q = p + 2, end = p + 2 + kx;
    for (std::uint8_t n = 1; q + 3 <= end; ++n) {
      const std::uint8_t suite = m[q], type = m[q + 2];
      const bool fits = options_.certificate_chain.empty() ? (suite >= 5 && suite <= 7) : (suite >= 8 && suite <= 10);
      if (fits) {
        kx_index = n;
        break;
      }
      // The third byte of an entry tells its width: type 0 takes 3 bytes, type 1 takes 5 plus the
      // length in its fifth byte, others 4 plus the length in their fourth.
      q += type == 1 ? 5u + m[q + 4] : type != 0 ? 4u + m[q + 3] : 3u;
    }
  }
  p += 2 + kx;
  if (!need(2)) return fail("short trusted ids");
  std::size_t trusted = static_cast<std::size_t>(m[p] << 8 | m[p + 1]);
  p += 2 + trusted;
  if (!need(1)) return fail("short suites");
  std::size_t suites = m[p++];
  if (!need(suites)) return fail("short suites");
  Bytes pairs(m.begin() + static_cast<long>(p), m.begin() + static_cast<long>(p + suites));
  p += suites;
  if (!need(1)) return fail("short compression");
  p += 1 + m[p];
  if (!need(2)) return fail("short modes");
  std::uint8_t offered_mode = m[p], offered_refresh = m[p + 1];
  if (pairs.size() < 2) return fail("no cipher pairs");

  transcript_ = m;
  records.server_random = random_bytes(16);
  mode_ = options_.sequence_mode >= 0 ? static_cast<std::uint8_t>(options_.sequence_mode) : offered_mode;
  records.key_refresh = options_.key_refresh >= 0 ? static_cast<std::uint8_t>(options_.key_refresh) : offered_refresh;
  auto cached = cache_.find(offered_sid);
  // The test for an empty id matters when sessions are cached with id length 0: a client offering
  // no session must not match that entry.
  resumed = options_.resume && !offered_sid.empty() && cached != cache_.end();
  Bytes hello{1};
  hello.insert(hello.end(), records.server_random.begin(), records.server_random.end());
  if (resumed) {
    session_id = offered_sid;
    records.bulk = cached->second.bulk;
    records.mac_algorithm = cached->second.mac;
    records.master_secret = cached->second.master_secret;
  } else {
    session_id = random_bytes(options_.session_id_length);
    records.bulk = pairs[0];
    records.mac_algorithm = pairs[1];
    // Turns 3 into 2 and everything else into 3, so a client that offered only {3, 3} is answered
    // with cipher 2.
    if (options_.choose_unoffered_pair) records.bulk = records.bulk == 3 ? 2 : 3;
  }
  hello.push_back(static_cast<std::uint8_t>(session_id.size()));
  hello.insert(hello.end(), session_id.begin(), session_id.end());
  hello.push_back(kx_index);
  hello.push_back(records.bulk);
  hello.push_back(records.mac_algorithm);
  hello.push_back(0);
  hello.push_back(mode_);
  hello.push_back(records.key_refresh);
  Bytes sh = message(2, hello);
  transcript_.insert(transcript_.end(), sh.begin(), sh.end());
  send_handshake(reply, sh);
  if (resumed) {
    // The change cipher spec has to be written before the write direction is activated, so that it
    // leaves under the old state and the finished under the new one. When resuming, the server's
    // finished goes first and joins the transcript, because the client's finished covers it.
    records.write_record(reply, 1, {1});
    records.activate_write(mode_);
    Bytes fin = message(20, verify("server finished"));
    if (options_.wrong_finished) fin.back() ^= 1;
    transcript_.insert(transcript_.end(), fin.begin(), fin.end());
    send_handshake(reply, fin);
    state = State::client_finished;
    return;
  }
  Bytes second;
  if (options_.certificate_chain.empty()) {
    Bytes e = key_.exponent(), n = key_.modulus(), body{0};
    put16(body, e.size());
    body.insert(body.end(), e.begin(), e.end());
    put16(body, n.size());
    body.insert(body.end(), n.begin(), n.end());
    second = message(12, body);
  } else {
    second = message(11, options_.certificate_chain);
  }
  transcript_.insert(transcript_.end(), second.begin(), second.end());
  send_handshake(reply, second);
  if (options_.certificate_request) {
    Bytes req = message(13, {0, 0});
    transcript_.insert(transcript_.end(), req.begin(), req.end());
    send_handshake(reply, req);
  }
  Bytes done = message(14, {});
  transcript_.insert(transcript_.end(), done.begin(), done.end());
  send_handshake(reply, done);
  state = State::key_exchange;
}

void ServerConnection::on_record(Record& r, Bytes& reply, std::vector<Bytes>* received) {
  if (state == State::failed) return;
  if (r.type == 2) return;  // alerts: the tests read them from the stack's side
  if (r.type == 1) {
    if (state == State::connected) return;  // a kept-back copy travelling again
    records.activate_read(mode_);
    return;
  }
  if (r.type == 4) {
    if (state != State::connected) return fail("data before the handshake ended");
    received->push_back(r.plain);
    return;
  }
  if (r.type != 3) return;
  const Bytes& m = r.plain;
  // The length must fill the record exactly, so one record carries one handshake message.
  if (m.size() < 3 || static_cast<std::size_t>(m[1] << 8 | m[2]) + 3 != m.size()) return fail("bad handshake header");
  switch (state) {
    case State::hello:
      if (m[0] != 1) return fail("expected a client hello");
      return client_hello(m, reply);
    case State::key_exchange:
      if (m[0] == 11) {
        transcript_.insert(transcript_.end(), m.begin(), m.end());
        return;
      }
      if (m[0] == 16) {
        std::size_t n = static_cast<std::size_t>(m[3] << 8 | m[4]);
        if (n + 5 != m.size()) return fail("bad key exchange length");
        Bytes pre;
        if (!key_.decrypt(Bytes(m.begin() + 5, m.end()), &pre) || pre.size() != 20 || pre[0] != 1) {
          return fail("bad pre-master secret");
        }
        // The server's public key follows the 20 bytes, each part with its length.
        Bytes e = key_.exponent(), mod = key_.modulus();
        if (!options_.certificate_chain.empty()) {
          // The chain's first certificate carries the key the client used: ours.
        }
        put16(pre, e.size());
        pre.insert(pre.end(), e.begin(), e.end());
        put16(pre, mod.size());
        pre.insert(pre.end(), mod.begin(), mod.end());
        Bytes seed = records.client_random;
        seed.insert(seed.end(), records.server_random.begin(), records.server_random.end());
        records.master_secret = prf(pre, "master secret", seed, 20);
        transcript_.insert(transcript_.end(), m.begin(), m.end());
        state = State::client_finished;
        return;
      }
      return fail("unexpected message in the key exchange");
    case State::client_finished: {
      if (m[0] != 20 || m.size() != 15) return fail("expected the client's finished");
      if (!r.protected_body) return fail("finished not protected");
      // Computed before the client's finished is appended, since that message covers only what
      // went before it. The server's finished in a full handshake is computed afterwards and so
      // covers the client's.
      Bytes expected = message(20, verify("client finished"));
      if (expected != m) return fail("wrong client finished");
      transcript_.insert(transcript_.end(), m.begin(), m.end());
      if (!resumed) {
        records.write_record(reply, 1, {1});
        records.activate_write(mode_);
        Bytes fin = message(20, verify("server finished"));
        if (options_.wrong_finished) fin.back() ^= 1;
        send_handshake(reply, fin);
      }
      // Stored only after the client's finished matched; a resumed session rewrites its own entry
      // with the same values.
      cache_[session_id] = CachedSession{records.master_secret, records.bulk, records.mac_algorithm};
      state = State::connected;
      return;
    }
    default:
      return;
  }
}

}  // namespace wtls_terminator
