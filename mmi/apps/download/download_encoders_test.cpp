// Pictures delivered through a content descriptor whose processing type is "OperatorLogo" or
// "PicMsg": netpbm draws the picture and writes it as a WBMP, the real content store converts
// it with the browser's WBMP decoder and the encoders re-encode it; the logo and picture
// message readers of the views then give netpbm's pixels back.
#include "mmi/apps/download/download_encoders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "browser/image/image_decoders.h"
#include "host/services/phone_heap.h"
#include "objui/panels/objui_start.h"
#include "java/download/content_download.h"
#include "mmi/apps/content/ota_picture.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// netpbm's w x h drawing of a text: its pixels ('1' black, rows top down) and its WBMP.
struct Drawing {
  std::string bits;
  Bytes wbmp;
};
Drawing netpbm_drawing(int w, int h, const std::string& text) {
  const std::string art = "pbmtext -builtin fixed '" + text + "' | pamcut -left 0 -top 0 -width " + std::to_string(w) +
                          " -height " + std::to_string(h) + " -pad";
  Drawing d;
  std::istringstream plain(run(art + " | pamtopnm -plain"));
  std::string magic, row;
  int pw = 0, ph = 0;
  plain >> magic >> pw >> ph;
  while (plain >> row) d.bits += row;
  const std::string wbmp = run(art + " | pbmtowbmp");
  d.wbmp.assign(wbmp.begin(), wbmp.end());
  return d;
}

// The OTA pixel order: bit (width x row + column), most significant first.
bool ota_bit(const std::uint8_t* pixels, int width, int x, int y) {
  const std::size_t n = static_cast<std::size_t>(width) * y + x;
  return (pixels[n / 8] >> (7 - n % 8) & 1) != 0;
}

class Encoders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    download_services_reset();
    DownloadServices& d = download_services();
    d.wbmp_size = wbmp_size;
    d.wbmp_decode = download_wbmp_decode;
    d.logo_encode = download_logo_encode;
    d.picture_message_encode = download_picture_message_encode;
    saved_ = objui_services();
    ObjUiServices s = saved_;
    s.bitmap_frame_pixel_get = objui_bitmap_frame_pixel;
    objui_services_set(s);
  }
  void TearDown() override {
    objui_services_set(saved_);
    download_services_reset();
    PhoneHeapDestroy();
  }
  // The descriptor, then its picture, stored as the download screen does (kept, hand-over 2).
  DownloadRecord* delivered(const char* processing_type, const Bytes& wbmp, int* result) {
    DownloadRecord* r = download_record_new();
    const std::string cod = std::string("COD-URL: http://h.test/p.wbmp\nCOD-Size: ") + std::to_string(wbmp.size()) +
                            "\nCOD-Type: image/vnd.wap.wbmp\nCOD-Install-Notify: http://h.test/n\n"
                            "COD-Processing-Type: " + processing_type + "\n";
    EXPECT_EQ(cod_parse(r, reinterpret_cast<const std::uint8_t*>(cod.data()), static_cast<std::uint32_t>(cod.size())), 0);
    *result = content_store(r, 33, wbmp.data(), static_cast<std::uint32_t>(wbmp.size()), 2);
    return r;
  }
  ObjUiServices saved_{};
};

TEST_F(Encoders, AWbmpForAnOperatorLogoReadsBackAsNetpbmsPixels) {
  const Drawing d = netpbm_drawing(LOGO_WIDTH, LOGO_HEIGHT, "Z7K4 net");
  ASSERT_EQ(d.bits.size(), static_cast<std::size_t>(LOGO_WIDTH * LOGO_HEIGHT)) << "netpbm";
  ASSERT_NE(d.bits.find('1'), std::string::npos);
  int result = -1;
  DownloadRecord* r = delivered("OperatorLogo", d.wbmp, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(r->type_code, 271);
  std::uint8_t* logo = operator_logo_read(r->data, r->length);
  ASSERT_NE(logo, nullptr) << "the logo view's reader refuses the encoded logo";
  int wrong = 0;
  for (int y = 0; y < LOGO_HEIGHT; ++y)
    for (int x = 0; x < LOGO_WIDTH; ++x)
      wrong += ota_bit(logo + LOGO_PIXELS_OFFSET, LOGO_WIDTH, x, y) != (d.bits[y * LOGO_WIDTH + x] == '1');
  EXPECT_EQ(wrong, 0);
  os_mem_free(logo);
  download_record_free(&r);
}

TEST_F(Encoders, AWbmpForAPictureMessageReadsBackAsNetpbmsPixels) {
  // Smaller than the picture message's 72 x 28: the message keeps the picture's own size.
  constexpr int W = 64, H = 20;
  const Drawing d = netpbm_drawing(W, H, "Z7K4 msg");
  ASSERT_EQ(d.bits.size(), static_cast<std::size_t>(W * H)) << "netpbm";
  int result = -1;
  DownloadRecord* r = delivered("PicMsg", d.wbmp, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(r->type_code, 269);
  std::uint8_t kind = 0;
  auto* m = static_cast<PictureMessageRecord*>(picture_message_read(nullptr, r->data, r->length, &kind));
  ASSERT_NE(m, nullptr) << "the picture message view's reader refuses the encoded message";
  EXPECT_EQ(kind, PICTURE_KIND_MESSAGE);
  ASSERT_NE(m->picture, nullptr);
  ASSERT_EQ(m->picture->width, W);
  ASSERT_EQ(m->picture->height, H);
  int wrong = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) wrong += ota_bit(m->picture->pixels, W, x, y) != (d.bits[y * W + x] == '1');
  EXPECT_EQ(wrong, 0);
  picture_message_free(m);
  download_record_free(&r);
}

// A converted picture whose header claims more than the record holds is refused, the record
// left as it was.
TEST_F(Encoders, APictureHeaderBeyondItsDataIsRefused) {
  DownloadRecord* r = download_record_new();
  const std::uint32_t length = 32 + 4 + 8;
  r->data = static_cast<std::uint8_t*>(os_mem_alloc(length));
  std::memset(r->data, 0, length);
  const std::uint32_t head[8] = {8, 0, 0, 72, 28, 0, 1, 4 + 72 * 4};
  for (int i = 0; i < 8; ++i) store_le32(r->data + 4 * i, head[i]);
  r->length = static_cast<std::uint16_t>(length);
  const std::uint8_t* before = r->data;
  EXPECT_FALSE(download_picture_message_encode(r));
  EXPECT_FALSE(download_logo_encode(r));
  EXPECT_EQ(r->data, before);
  EXPECT_EQ(r->length, length);
  download_record_free(&r);
}

}  // namespace
