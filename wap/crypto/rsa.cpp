#include "wap/crypto/rsa.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "wap/crypto/secure_zero.h"
#include "wap/crypto/wtls_random.h"

namespace {

constexpr std::uint32_t kKeyObjectTag = 0x4B45594Fu;
constexpr std::uint32_t kListStep = 10;

bool valid(const KeyObject* object) {
  return object != nullptr && object->tag == kKeyObjectTag && object->self == object;
}

// Grows a list by kListStep entries when it is full.
template <typename Entry>
bool list_room(Entry** list, std::uint32_t count, std::uint32_t* capacity) {
  if (count < *capacity) return true;
  std::size_t bytes = sizeof(Entry) * (*capacity + kListStep);
  auto* grown = static_cast<Entry*>(os_mem_alloc(bytes));
  if (grown == nullptr) return false;
  std::memset(grown, 0, bytes);
  if (*list != nullptr) {
    std::memcpy(grown, *list, sizeof(Entry) * count);
    os_mem_free(*list);
  }
  *list = grown;
  *capacity += kListStep;
  return true;
}

// Copies a component without its leading zero bytes into the object's memory.
int copy_component(KeyObject* object, const KeyComponent& from, KeyComponent* to) {
  std::size_t skip = 0;
  while (skip < from.length && from.data[skip] == 0) ++skip;
  if (from.data == nullptr || skip == from.length) return KEY_ERR_COMPONENT_MISSING;
  void* block = nullptr;
  int code = key_object_alloc(object, from.length - skip, &block);
  if (code != 0) return code;
  std::memcpy(block, from.data + skip, from.length - skip);
  *to = {static_cast<const std::uint8_t*>(block), from.length - skip};
  return 0;
}

int rsa_public_set(KeyObject* object, const void* data, void** stored) {
  const auto* in = static_cast<const RsaPublicKeyData*>(data);
  void* block = nullptr;
  int code = key_object_alloc(object, sizeof(RsaPublicKeyData), &block);
  if (code != 0) return code;
  auto* key = static_cast<RsaPublicKeyData*>(block);
  code = copy_component(object, in->modulus, &key->modulus);
  if (code == 0) code = copy_component(object, in->exponent, &key->exponent);
  if (code == 0) *stored = key;
  return code;
}

int rsa_public_compute(KeyObject*, void**) { return KEY_ERR_CANNOT_COMPUTE; }

}  // namespace

const KeyInfoType key_info_rsa_public = {rsa_public_set, rsa_public_compute};

int rsa_map_code(int code) {
  if (code == BN_ERR_MEMORY) return RSA_ERR_MEMORY;
  if (code == BN_ERR_EVEN) return RSA_ERR_EVEN_MODULUS;
  if (code == BN_ERR_BUFFER) return RSA_ERR_OUTPUT_SHORT;
  if (code >= 257 && code <= 267) return RSA_ERR_GENERAL;
  return code;
}

KeyObject* key_object_new() {
  auto* object = static_cast<KeyObject*>(os_mem_alloc(sizeof(KeyObject)));
  if (object == nullptr) return nullptr;
  std::memset(object, 0, sizeof *object);
  object->tag = kKeyObjectTag;
  object->self = object;
  return object;
}

void key_object_free(KeyObject* object) {
  if (!valid(object)) return;
  for (std::uint32_t i = 0; i < object->memory_count; ++i) {
    KeyMemoryEntry& e = object->memory[i];
    secure_zero(e.pointer, e.size);
    if (e.release != nullptr) e.release(e.pointer);
    else os_mem_free(e.pointer);
  }
  os_mem_free(object->memory);
  os_mem_free(object->info);
  secure_zero(object, sizeof *object);
  os_mem_free(object);
}

int key_object_alloc(KeyObject* object, std::size_t size, void** block) {
  if (!valid(object)) return KEY_ERR_INVALID;
  if (!list_room(&object->memory, object->memory_count, &object->memory_capacity)) return KEY_ERR_MEMORY;
  void* p = os_mem_alloc(std::max<std::size_t>(size, 1));
  if (p == nullptr) return KEY_ERR_MEMORY;
  std::memset(p, 0, std::max<std::size_t>(size, 1));
  object->memory[object->memory_count++] = {p, size, nullptr};
  *block = p;
  return 0;
}

int key_object_set_info(KeyObject* object, const KeyInfoType* type, const void* data) {
  if (!valid(object)) return KEY_ERR_INVALID;
  for (std::uint32_t i = 0; i < object->info_count; ++i)
    if (object->info[i].type == type) return KEY_ERR_INFO_SET;
  if (!list_room(&object->info, object->info_count, &object->info_capacity)) return KEY_ERR_MEMORY;
  void* stored = nullptr;
  int code = type->set(object, data, &stored);
  if (code != 0) return code;
  object->info[object->info_count++] = {type, stored};
  return 0;
}

int key_object_get_info(KeyObject* object, const KeyInfoType* type, void** data) {
  if (!valid(object)) return KEY_ERR_INVALID;
  if (object->info_count == 0) return KEY_ERR_NO_INFO;
  for (std::uint32_t i = 0; i < object->info_count; ++i) {
    if (object->info[i].type == type) {
      *data = object->info[i].data;
      return 0;
    }
  }
  return KEY_ERR_TYPE_NOT_HELD;
}

KeyHandle* rsa_key_public(const std::uint8_t* modulus, std::size_t modulus_length, const std::uint8_t* exponent,
                          std::size_t exponent_length, int* code) {
  int r = KEY_ERR_MEMORY;
  KeyObject* object = key_object_new();
  if (object != nullptr) {
    RsaPublicKeyData data = {{modulus, modulus_length}, {exponent, exponent_length}};
    r = key_object_set_info(object, &key_info_rsa_public, &data);
  }
  auto* handle = r == 0 ? static_cast<KeyHandle*>(os_mem_alloc(sizeof(KeyHandle))) : nullptr;
  if (r == 0 && handle == nullptr) r = KEY_ERR_MEMORY;
  if (r != 0) {
    key_object_free(object);
    if (code != nullptr) *code = r;
    return nullptr;
  }
  *handle = {KEY_HANDLE_RSA, object};
  if (code != nullptr) *code = 0;
  return handle;
}

void rsa_key_free(KeyHandle* handle) {
  if (handle == nullptr) return;
  key_object_free(handle->object);
  secure_zero(handle, sizeof *handle);
  os_mem_free(handle);
}

namespace {

int public_key_of(const KeyHandle* handle, RsaPublicKeyData** key) {
  if (handle == nullptr || handle->type_tag != KEY_HANDLE_RSA) return RSA_ERR_WRONG_KEY;
  void* data = nullptr;
  int code = key_object_get_info(handle->object, &key_info_rsa_public, &data);
  if (code == 0) *key = static_cast<RsaPublicKeyData*>(data);
  return code;
}

}  // namespace

int rsa_context_init(RsaContext* ctx, const KeyHandle* handle) {
  std::memset(ctx, 0, sizeof *ctx);
  bn_init(&ctx->modulus);
  bn_init(&ctx->exponent);
  RsaPublicKeyData* key = nullptr;
  int code = public_key_of(handle, &key);
  if (code == 0) code = bn_from_bytes(key->modulus.data, key->modulus.length, &ctx->modulus);
  if (code == 0) code = bn_from_bytes(key->exponent.data, key->exponent.length, &ctx->exponent);
  if (code == 0) {
    ctx->k = (bn_bits(&ctx->modulus) + 7) / 8;
    ctx->buffer = static_cast<std::uint8_t*>(os_mem_alloc(ctx->k));
    if (ctx->buffer == nullptr) code = BN_ERR_MEMORY;
  }
  if (code != 0) rsa_context_free(ctx);
  return rsa_map_code(code);
}

int rsa_context_update(RsaContext* ctx, const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                       std::size_t out_room, std::size_t* written) {
  *written = 0;
  if ((ctx->buffered + length) / ctx->k * ctx->k > out_room) return RSA_ERR_OUTPUT_SHORT;
  BigNum x;
  bn_init(&x);
  int code = 0;
  while (length > 0 && code == 0) {
    std::size_t take = std::min(length, ctx->k - ctx->buffered);
    std::memcpy(ctx->buffer + ctx->buffered, in, take);
    ctx->buffered += take;
    in += take;
    length -= take;
    if (ctx->buffered < ctx->k) break;
    code = bn_from_bytes(ctx->buffer, ctx->k, &x);
    if (code == 0) code = bn_mod_exp(&x, &ctx->exponent, &ctx->modulus, &x);
    if (code == 0) code = bn_to_bytes(&x, ctx->k, out + *written);
    if (code == 0) *written += ctx->k;
    ctx->buffered = 0;
  }
  bn_free(&x);
  return rsa_map_code(code);
}

void rsa_context_free(RsaContext* ctx) {
  if (ctx->buffer != nullptr) {
    secure_zero(ctx->buffer, ctx->k);
    os_mem_free(ctx->buffer);
  }
  bn_free(&ctx->modulus);
  bn_free(&ctx->exponent);
  std::memset(ctx, 0, sizeof *ctx);
}

std::uint16_t rsa_encrypt_public(const KeyHandle* handle, const std::uint8_t* data, std::size_t length,
                                 std::uint8_t* out, std::size_t out_length, int* code) {
  RsaContext ctx;
  int r = rsa_context_init(&ctx, handle);
  std::uint8_t* block = nullptr;
  std::size_t written = 0;
  if (r == 0 && (ctx.k < RSA_PADDING_BYTES || length > ctx.k - RSA_PADDING_BYTES)) r = RSA_ERR_GENERAL;
  if (r == 0 && (out_length < ctx.k || ctx.k > 0xFFFF)) r = RSA_ERR_OUTPUT_SHORT;
  if (r == 0 && (block = static_cast<std::uint8_t*>(os_mem_alloc(ctx.k))) == nullptr) r = RSA_ERR_MEMORY;
  if (r == 0) {
    const std::size_t pad = ctx.k - length - 3;
    block[0] = 0x00;
    block[1] = 0x02;
    wtls_random_bytes(block + 2, pad);
    for (std::size_t i = 2; i < 2 + pad; ++i)
      while (block[i] == 0) wtls_random_bytes(block + i, 1);
    block[2 + pad] = 0x00;
    if (length != 0) std::memcpy(block + 3 + pad, data, length);
    r = rsa_context_update(&ctx, block, ctx.k, out, out_length, &written);
  }
  if (block != nullptr) {
    secure_zero(block, ctx.k);
    os_mem_free(block);
  }
  std::size_t k = ctx.k;
  rsa_context_free(&ctx);
  if (code != nullptr) *code = r;
  if (r != 0 || written != k) {
    if (out != nullptr) secure_zero(out, std::min(out_length, k));
    return 0;
  }
  return static_cast<std::uint16_t>(k);
}

bool rsa_verify(const KeyHandle* handle, const HashOps* hash, const std::uint8_t* data, std::size_t length,
                const std::uint8_t* signature, std::size_t signature_length, int* code) {
  RsaContext ctx;
  int r = rsa_context_init(&ctx, handle);
  if (r == 0 && ctx.k > RSA_VERIFY_MAX_BYTES) r = RSA_ERR_MODULUS_TOO_LONG;
  if (r == 0 && signature_length != ctx.k) r = RSA_ERR_GENERAL;
  std::uint8_t recovered[RSA_VERIFY_MAX_BYTES];
  std::size_t written = 0;
  if (r == 0) r = rsa_context_update(&ctx, signature, signature_length, recovered, sizeof recovered, &written);
  bool ok = false;
  if (r == 0 && written == ctx.k) {
    Sha1Context digest_ctx;
    std::uint8_t digest[64];
    hash->init(&digest_ctx);
    hash->update(&digest_ctx, data, length);
    hash->final(&digest_ctx, digest);
    const std::size_t d = hash->digest_size;
    // {0x00, 0x01, 0xFF..., 0x00, digest}: the length fixes the number of 0xFF bytes.
    if (ctx.k >= d + 3 && recovered[0] == 0x00 && recovered[1] == 0x01 && recovered[ctx.k - d - 1] == 0x00) {
      ok = std::all_of(recovered + 2, recovered + ctx.k - d - 1, [](std::uint8_t b) { return b == 0xFF; }) &&
           std::memcmp(recovered + ctx.k - d, digest, d) == 0;
    }
  }
  rsa_context_free(&ctx);
  if (code != nullptr) *code = r;
  return ok;
}
