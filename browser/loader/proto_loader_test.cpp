/*
 * Checks the rules for installing loader callbacks: kinds 1 to 3 are taken, a second record is
 * refused until a reset, and functions left out are filled with defaults.
 */
#include "browser/loader/proto_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "host/services/esim_trace.h"

namespace {

int g_cancels = 0;
void counting_cancel() { ++g_cancels; }

TEST(ProtoLoader, InstallsOneRecordOfAcceptedKind) {
  protoloader_reset();
  struct Case {
    std::uint16_t kind;
    bool accepted;
  } cases[] = {{0, false}, {4, false}, {1, true}, {3, true}};
  for (const Case& c : cases) {
    ProtoCallbacks r;
    r.kind = c.kind;
    EXPECT_EQ(ProtoLoader_SetCallbacks(&r), c.accepted) << c.kind;
    // An accepted record holds the single place, so without this reset the case after it would be
    // refused whatever its kind.
    protoloader_reset();
  }
  ProtoCallbacks r;
  r.kind = 2;
  r.cancel = counting_cancel;
  ASSERT_TRUE(ProtoLoader_SetCallbacks(&r));
  EXPECT_FALSE(ProtoLoader_SetCallbacks(&r)) << "one record at a time";
  protoloader_callbacks().cancel();
  EXPECT_EQ(g_cancels, 1);
  ASSERT_NE(protoloader_callbacks().error, nullptr) << "missing functions are the defaults";
  protoloader_reset();
  EXPECT_TRUE(ProtoLoader_SetCallbacks(&r));
  protoloader_reset();
  // The default runs here, so the count stays at 1.
  protoloader_callbacks().cancel();
  EXPECT_EQ(g_cancels, 1) << "the reset put the default back";
}

}  // namespace
