#include "tools/remote_ui/remote_ui_client.h"

#include <sstream>

namespace {
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
constexpr std::size_t kMaxDatagram = 20000;
}  // namespace

bool RemoteUiClient::open(const std::string& address, std::uint16_t port, std::string* err) {
  return socket_.open(address, port, err);
}

bool RemoteUiClient::press(std::uint8_t key, std::string* err) { return send_raw({1, key, 1}, err); }

bool RemoteUiClient::release(std::uint8_t key, std::string* err) { return send_raw({1, key, 0}, err); }

bool RemoteUiClient::send_raw(const std::vector<std::uint8_t>& packet, std::string* err) {
  return socket_.send_to(emulator_, packet, err);
}

RemoteUiClient::Record RemoteUiClient::parse(const std::uint8_t* data, std::size_t size) {
  Record r;
  if (size == 0) return r;
  if (data[0] == 3) {
    r.kind = Record::kFrame;
    r.frame.assign(data + 1, data + size);
    return r;
  }
  if (data[0] != 4 || size < 9) return r;
  r.kind = Record::kPhoneMessage;
  r.message = le16(data + 1);
  std::size_t at = 9;
  for (int i = 0; i < 3; ++i) {
    std::size_t n = le16(data + 3 + 2 * i);
    if (at + n > size) return Record{};
    r.texts.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  if (r.message == 94 && r.texts[0].size() >= 2) {
    r.kind = Record::kSize;
    r.width = static_cast<std::uint8_t>(r.texts[0][0]);
    r.height = static_cast<std::uint8_t>(r.texts[0][1]);
  }
  return r;
}

std::optional<RemoteUiClient::Record> RemoteUiClient::receive(std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> buf(kMaxDatagram);
  std::size_t size = 0;
  std::string err;
  if (socket_.receive_from(buf, timeout, &size, nullptr, nullptr, &err) != port::IoStatus::kOk)
    return std::nullopt;
  return parse(buf.data(), size);
}

std::optional<RemoteUiClient::Record> RemoteUiClient::wait_frame(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto r = receive(left);
    if (!r) return std::nullopt;
    if (r->kind == Record::kFrame) return r;
  }
}

bool RemoteUiClient::pixel_dark(const std::vector<std::uint8_t>& frame, int x, int y) {
  std::size_t at = static_cast<std::size_t>(x + kWidth * (y / 8));
  return at < frame.size() && ((frame[at] >> (y % 8)) & 1);
}

std::string RemoteUiClient::frame_to_pbm(const std::vector<std::uint8_t>& frame) {
  std::ostringstream out;
  out << "P1\n" << kWidth << " " << kHeight << "\n";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) out << (pixel_dark(frame, x, y) ? '1' : '0');
    out << "\n";
  }
  return out.str();
}
