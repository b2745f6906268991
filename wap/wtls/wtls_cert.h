// WTLS certificates (the compact format of WTLS, not X.509): decode and encode, the summary
// and fingerprint shown to the user, signature checks, and the certificate that carries a
// server key from the key exchange. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

// Codes: the WTLS alert descriptions.
inline constexpr std::uint8_t WTLS_CERT_OK = 0;
inline constexpr std::uint8_t WTLS_BAD_CERTIFICATE = 42;
inline constexpr std::uint8_t WTLS_UNSUPPORTED_CERTIFICATE = 43;
inline constexpr std::uint8_t WTLS_DECODE_ERROR = 50;
inline constexpr std::uint8_t WTLS_BAD_ARGUMENT = 252;
inline constexpr std::uint8_t WTLS_CERT_DONE = 255;  // summary and chain check: success

inline constexpr std::size_t WTLS_CERT_MIN_BYTES = 26;
inline constexpr std::size_t WTLS_CERT_MAX_KEY_BYTES = 1500;  // exponent and modulus
inline constexpr std::size_t WTLS_CERT_ENCODE_MAX = 1500;     // the encoder's buffer
inline constexpr std::size_t WTLS_KEY_HASH_BYTES = 20;
inline constexpr std::size_t WTLS_FINGERPRINT_CHARS = 40;

inline constexpr std::uint8_t WTLS_ID_TEXT = 1;
inline constexpr std::uint8_t WTLS_ID_BINARY = 2;
inline constexpr std::uint8_t WTLS_ID_KEY_HASH = 254;
inline constexpr std::uint8_t WTLS_ID_X509_NAME = 255;

inline constexpr std::uint8_t WTLS_SIG_ANONYMOUS = 0;
inline constexpr std::uint8_t WTLS_SIG_RSA_SHA1 = 2;

struct WtlsIdentifier {
  std::uint8_t type;
  std::uint16_t charset;  // text names only
  std::uint8_t length;    // of the name or bytes
  std::uint8_t* name;     // heap; text names carry a terminating zero byte
  std::uint8_t key_hash[WTLS_KEY_HASH_BYTES];
};

struct WtlsCertificate {
  std::uint8_t version;
  std::uint8_t signature_algorithm;
  WtlsIdentifier issuer;
  std::uint32_t not_before;  // WTLS time
  std::uint32_t not_after;
  WtlsIdentifier subject;
  std::uint8_t public_key_type;
  std::uint8_t parameter_index;
  std::uint16_t exponent_length;
  std::uint8_t* exponent;
  std::uint16_t modulus_length;
  std::uint8_t* modulus;
  std::uint16_t signature_length;  // only when decoded with the signature
  std::uint8_t* signature;
  std::uint8_t chain_status;    // 0 valid, 1 not yet valid, 2 expired, 3 no trusted certificate
  std::uint8_t trusted_status;  // 0 valid, 1 not yet valid, 2 expired, 3 none found, 4 store error
};

// The identifier's name or bytes (the 20 key-hash bytes for a key-hash identifier).
void wtls_identifier_bytes(const WtlsIdentifier* id, const std::uint8_t** bytes, std::size_t* length);

// Reads a certificate from the start of the bytes, never past `length`: WTLS_CERT_OK with a
// new certificate in *out and the bytes it took in *consumed, or a code (nothing is made).
std::uint8_t wtls_cert_decode(const std::uint8_t* bytes, std::size_t length, bool with_signature,
                              WtlsCertificate** out, std::size_t* consumed = nullptr);
void wtls_cert_free(WtlsCertificate* cert);

// The wire form: the to-be-signed part, then the signature when the algorithm is not 0. The
// length, or 0 when it would not fit in WTLS_CERT_ENCODE_MAX bytes.
std::size_t wtls_cert_encode(const WtlsCertificate* cert, std::uint8_t buffer[WTLS_CERT_ENCODE_MAX]);
std::size_t wtls_cert_encode_signed_part(const WtlsCertificate* cert, std::uint8_t buffer[WTLS_CERT_ENCODE_MAX]);

// SHA-1 of the bytes as 40 upper-case hexadecimal characters (no terminating zero).
void wtls_cert_fingerprint(const std::uint8_t* bytes, std::size_t length, char out[WTLS_FINGERPRINT_CHARS]);

struct WtlsCertSummary {
  std::uint32_t not_before;
  std::uint32_t not_after;
  std::uint16_t subject_charset;
  std::uint8_t subject_length;  // 0 unless the subject is a text name
  std::uint8_t subject[255];
  char fingerprint[WTLS_FINGERPRINT_CHARS];
};
// WTLS_CERT_DONE with the summary of the bytes (decoded with their signature), or the code.
std::uint8_t wtls_cert_summary(const std::uint8_t* bytes, std::size_t length, WtlsCertSummary* out);

// True when the certificate's RSA signature over its to-be-signed part verifies with the
// issuer's key.
bool wtls_cert_verify(const WtlsCertificate* cert, const std::uint8_t* exponent, std::size_t exponent_length,
                      const std::uint8_t* modulus, std::size_t modulus_length);

// A certificate without signature holding a server key: issuer and subject the text "A"
// (character set 4), valid from 0 to 0xFFFFFFFF. WTLS_CERT_OK, or 42 for a key part of
// length 0 or above WTLS_CERT_MAX_KEY_BYTES.
std::uint8_t wtls_key_certificate(const std::uint8_t* exponent, std::size_t exponent_length,
                                  const std::uint8_t* modulus, std::size_t modulus_length, WtlsCertificate** out);
