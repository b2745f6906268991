// RSA with a public key: PKCS #1 v1.5 block type 2 encryption (the pre-master secret) and
// block type 1 signature verification over a digest (certificates). Keys live in key
// objects that own copies of their components. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wap/crypto/bignum.h"
#include "wap/crypto/sha1.h"

// Codes of the key machinery.
inline constexpr int KEY_ERR_CANNOT_COMPUTE = 517;
inline constexpr int KEY_ERR_MEMORY = 518;
inline constexpr int KEY_ERR_INFO_SET = 526;
inline constexpr int KEY_ERR_NO_INFO = 529;
inline constexpr int KEY_ERR_INVALID = 530;
inline constexpr int KEY_ERR_TYPE_NOT_HELD = 535;
inline constexpr int KEY_ERR_COMPONENT_MISSING = 542;

// Codes of the RSA layer (the arithmetic's codes mapped by rsa_map_code).
inline constexpr int RSA_ERR_GENERAL = 5;
inline constexpr int RSA_ERR_EVEN_MODULUS = 7;
inline constexpr int RSA_ERR_OUTPUT_SHORT = 10;
inline constexpr int RSA_ERR_WRONG_KEY = 11;        // not an RSA public key handle
inline constexpr int RSA_ERR_MODULUS_TOO_LONG = 12;  // verification takes moduli up to 256 bytes
inline constexpr int RSA_ERR_MEMORY = 128;
int rsa_map_code(int code);

inline constexpr std::size_t RSA_VERIFY_MAX_BYTES = 256;
inline constexpr std::size_t RSA_PADDING_BYTES = 11;

struct KeyComponent {
  const std::uint8_t* data;
  std::size_t length;
};
struct RsaPublicKeyData {
  KeyComponent modulus;
  KeyComponent exponent;
};

struct KeyObject;
// One kind of information a key object can hold: set from the caller's data, or computed
// from what the object already holds.
struct KeyInfoType {
  int (*set)(KeyObject* object, const void* data, void** stored);
  int (*compute)(KeyObject* object, void** stored);
};
extern const KeyInfoType key_info_rsa_public;

struct KeyMemoryEntry {
  void* pointer;
  std::size_t size;
  void (*release)(void* pointer);
};
struct KeyInfoEntry {
  const KeyInfoType* type;
  void* data;
};
struct KeyObject {
  std::uint32_t tag;
  KeyMemoryEntry* memory;
  std::uint32_t memory_count;
  std::uint32_t memory_capacity;  // grown 10 entries at a time
  KeyInfoEntry* info;
  std::uint32_t info_count;
  std::uint32_t info_capacity;
  KeyObject* self;
};

KeyObject* key_object_new();
// Wipes every block the object owns and frees it.
void key_object_free(KeyObject* object);
// A block of the object's memory (zeroed), freed with it.
int key_object_alloc(KeyObject* object, std::size_t size, void** block);
int key_object_set_info(KeyObject* object, const KeyInfoType* type, const void* data);
int key_object_get_info(KeyObject* object, const KeyInfoType* type, void** data);

inline constexpr std::uint32_t KEY_HANDLE_RSA = 16;
struct KeyHandle {
  std::uint32_t type_tag;
  KeyObject* object;
};

// A key handle from the phone heap, or null with the key machinery's code in *code.
KeyHandle* rsa_key_public(const std::uint8_t* modulus, std::size_t modulus_length, const std::uint8_t* exponent,
                          std::size_t exponent_length, int* code = nullptr);
void rsa_key_free(KeyHandle* handle);

// The block operation: every full block of k bytes is raised to the exponent; an
// incomplete block stays buffered.
struct RsaContext {
  std::size_t k;
  std::uint8_t* buffer;
  std::size_t buffered;
  BigNum modulus;
  BigNum exponent;
};
int rsa_context_init(RsaContext* ctx, const KeyHandle* handle);
int rsa_context_update(RsaContext* ctx, const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                       std::size_t out_room, std::size_t* written);
void rsa_context_free(RsaContext* ctx);

// Block type 2 with random padding: the output length k, 0 on failure (*code says why).
std::uint16_t rsa_encrypt_public(const KeyHandle* handle, const std::uint8_t* data, std::size_t length,
                                 std::uint8_t* out, std::size_t out_length, int* code = nullptr);
// True when the signature is block type 1 over exactly the digest of the data.
bool rsa_verify(const KeyHandle* handle, const HashOps* hash, const std::uint8_t* data, std::size_t length,
                const std::uint8_t* signature, std::size_t signature_length, int* code = nullptr);
