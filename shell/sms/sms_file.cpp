#include "shell/sms/sms_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"
#include "platform/lib/sms_codec.h"

namespace {

// The whole file when it has exactly the SMS file's length; one byte more is read so that a
// longer file is told apart.
bool read_file(const char* path, std::array<std::uint8_t, SMS_FILE_SIZE>* out) {
  if (path == nullptr) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::array<std::uint8_t, SMS_FILE_SIZE + 1> buffer{};
  const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
  std::fclose(f);
  if (n != SMS_FILE_SIZE) return false;
  if (!std::equal(SMS_FILE_SIGNATURE.begin(), SMS_FILE_SIGNATURE.end(), buffer.begin())) return false;
  std::copy_n(buffer.begin(), SMS_FILE_SIZE, out->begin());
  return true;
}

}  // namespace

void sms_record_ucs2_swap(std::uint8_t* record) {
  if (record == nullptr || record[sms_mt::PDU_TYPE] != 0) return;
  if (sms_alphabet_of_dcs(record[sms_mt::DCS]) != SMS_ALPHABET_UCS2) return;
  std::uint8_t* ud = record + sms_mt::USER_DATA;
  const std::size_t length = std::min<std::size_t>(record[sms_mt::UDL], SMS_MAX_OCTETS);
  std::size_t header = 0;
  if ((record[sms_mt::MSG_PARAMS] & SMS_TP_UDHI) != 0) header = std::size_t{ud[0]} + 1;
  if (header >= length) return;  // a header that claims everything leaves no text
  const std::size_t chars = (length - header) / 2;
  for (std::size_t i = 0; i < chars; ++i) std::swap(ud[header + 2 * i], ud[header + 2 * i + 1]);
}

int sms_deliver(std::uint8_t* record) {
  if (record == nullptr) return 0;
  sms_record_ucs2_swap(record);
  char originator[SMS_ADDRESS_TEXT] = {};
  if (record[sms_mt::PDU_TYPE] == 0) sms_tp_address_to_text(record + sms_mt::ORIG_ADDRESS, originator);
  EsimTrace("\nSMS_MT_STR delivered from \"%s\"\n", originator);
  OsIntLevelScope level;
  sms_indicate_mt_ddi(record);  // the phone frees the block now
  return 1;
}

bool sms_file_is_sms(const char* path) {
  std::array<std::uint8_t, SMS_FILE_SIZE> file{};
  return read_file(path, &file);
}

int sms_file_read(const char* path, std::uint8_t* target) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
  if (block == nullptr) return 0;
  std::memset(block, 0, SMS_RECORD_SIZE);
  std::array<std::uint8_t, SMS_FILE_SIZE> file{};
  if (!read_file(path, &file)) {
    os_mem_free(block);
    return 0;
  }
  std::memcpy(block, file.data() + SMS_FILE_SIGNATURE_SIZE, SMS_RECORD_SIZE);
  if (target != nullptr) {
    std::memcpy(target, block, SMS_RECORD_SIZE);
    os_mem_free(block);
    return 1;
  }
  return sms_deliver(block);
}

int sms_file_write(const char* path, const std::uint8_t* record) {
  if (path == nullptr || record == nullptr) return 0;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 0;
  bool ok = std::fwrite(SMS_FILE_SIGNATURE.data(), 1, SMS_FILE_SIGNATURE_SIZE, f) == SMS_FILE_SIGNATURE_SIZE;
  ok = ok && std::fwrite(record, 1, SMS_RECORD_SIZE, f) == SMS_RECORD_SIZE;
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}
