// The record layer fails at each call of an operation in turn (that call alone, or every call
// from it on, as a broken flash would): afterwards the repair leaves a
// consistent tree and no file that was stored successfully has lost bytes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/fs/fs_fixture.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace fs_test {
namespace {

struct Injector {
  int calls = 0;
  int fail_at = -1;
  bool hit = false;
  bool sticky = false;  // every call from fail_at on fails, as a flash that broke would
};
Injector g_inj;

bool fail_now() {
  if (g_inj.fail_at < 0) return false;
  const int n = g_inj.calls++;
  if (g_inj.sticky ? n < g_inj.fail_at : n != g_inj.fail_at) return false;
  g_inj.hit = true;
  return true;
}

constexpr PmmResult kFault = PMM_ERR_FLASH;
const FsRecordCalls& real() { return fs_record_calls_default(); }

// Every call may fail; a failing call that takes a block frees it, as the real one does.
const FsRecordCalls kFaulty = {
    [](std::uint8_t g, void* d, std::uint32_t l, std::uint16_t* i, std::uint8_t* t) {
      if (fail_now()) return os_mem_free(d), kFault;
      return real().add(g, d, l, i, t);
    },
    [](std::uint8_t g, std::uint16_t i, void* d, std::uint32_t l, std::uint8_t* t) {
      if (fail_now()) return os_mem_free(d), kFault;
      return real().write(g, i, d, l, t);
    },
    [](std::uint8_t g, std::uint16_t i, std::uint32_t o, std::int32_t l, void* d) {
      return fail_now() ? kFault : real().read(g, i, o, l, d);
    },
    [](std::uint8_t g, std::uint16_t i, std::uint8_t* t) { return fail_now() ? kFault : real().remove(g, i, t); },
    [](std::uint8_t g, std::uint8_t* t) { return fail_now() ? kFault : real().clear(g, t); },
    [](std::uint8_t g, std::uint16_t* i) { return fail_now() ? kFault : real().next(g, i); },
    [](std::uint8_t g, std::uint16_t i, std::uint32_t* s) { return fail_now() ? kFault : real().size(g, i, s); },
    [](std::uint8_t g, std::uint32_t* b) { return fail_now() ? kFault : real().used(g, b); },
    [](std::uint8_t g, std::uint32_t* b) { return fail_now() ? kFault : real().free(g, b); },
    [](std::uint8_t g, std::uint32_t s, std::uint16_t* i, std::uint8_t* t) {
      return fail_now() ? kFault : real().add_open(g, s, i, t);
    },
    [](std::uint8_t g, std::uint16_t i, std::uint32_t s, std::uint8_t* t) {
      return fail_now() ? kFault : real().write_open(g, i, s, t);
    },
    [](std::uint8_t g, std::uint16_t i, void* d, std::uint32_t l, std::uint8_t* t) {
      if (fail_now()) return os_mem_free(d), kFault;
      return real().write_part(g, i, d, l, t);
    },
    [](std::uint8_t g, std::uint16_t i, void* d, std::uint32_t l, std::uint8_t* t) {
      if (fail_now()) return os_mem_free(d), kFault;
      return real().write_last(g, i, d, l, t);
    },
    [](std::uint8_t g, std::uint16_t i, std::uint8_t* t) { return fail_now() ? kFault : real().write_close(g, i, t); },
};

// What a file may hold afterwards: nullopt for absent.
using State = std::optional<Bytes>;
using Allowed = std::map<std::u16string, std::vector<State>>;

const Bytes kKeep = pattern(300, 1), kBig = pattern(2000, 2), kInner = pattern(100, 3), kRam = pattern(50, 4),
            kNew = pattern(1500, 5);

Bytes twin_written() {
  Bytes b = kInner;
  for (int i = 0; i < 5; ++i) b[10 + i] = 0xEE;
  return b;
}

void setup() {
  fs_backend(FS_AREA_PMM)->format();
  fs_backend(FS_AREA_RAM)->format();
  pmm_file_system_reset();
  pmm_file_system_start();
  ASSERT_TRUE(write_file(u"/PMM/keep", kKeep));
  ASSERT_TRUE(write_file(u"/PMM/big", kBig));
  ASSERT_EQ(pmm_mkdir(P(u"/PMM/dir")), 0);
  ASSERT_TRUE(write_file(u"/PMM/dir/inner", kInner));
  FsId twin;
  PmmPath at;
  pmm_path_resolve(P(u"/PMM/dir/inner"), &at);
  ASSERT_EQ(fs_node_copy(at.node, &twin, P(u"twin"), at.folder), FS_OK);  // shares the blob
  ASSERT_TRUE(write_file(u"/RAM/r", kRam));
}

struct Op {
  const char* name;
  std::function<bool()> run;
  std::function<Allowed(bool ok)> expect;
};

std::vector<State> exactly(const Bytes& b) { return {b}; }
std::vector<State> gone() { return {std::nullopt}; }

Allowed base() {
  return {{u"/PMM/keep", exactly(kKeep)},     {u"/PMM/big", exactly(kBig)}, {u"/PMM/dir/inner", exactly(kInner)},
          {u"/PMM/dir/twin", exactly(kInner)}, {u"/RAM/r", exactly(kRam)},   {u"/PMM/dir/new", gone()},
          {u"/PMM/dir/kept", gone()},          {u"/RAM/big", gone()},        {u"/PMM/dircopy/inner", gone()},
          {u"/PMM/dircopy/twin", gone()}};
}

const std::vector<Op>& ops() {
  static const std::vector<Op> kOps = {
      {"create",
       [] {
         PmmFile* f = pmm_fopen(P(u"/PMM/dir/new"), "w");
         if (!f) return false;
         bool ok = pmm_fwrite(kNew.data(), 1, static_cast<std::uint32_t>(kNew.size()), f) == kNew.size();
         return pmm_fclose(f) == 0 && ok;
       },
       [](bool ok) {
         Allowed a = base();
         a[u"/PMM/dir/new"] = ok ? exactly(kNew) : std::vector<State>{std::nullopt, Bytes{}, kNew};
         return a;
       }},
      {"write a shared file",
       [] {
         PmmFile* f = pmm_fopen(P(u"/PMM/dir/twin"), "r+");
         if (!f) return false;
         static const std::uint8_t five[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
         bool ok = pmm_fseek(f, 10, 0) == 0 && pmm_fwrite(five, 1, 5, f) == 5;
         return pmm_fclose(f) == 0 && ok;
       },
       [](bool ok) {
         Allowed a = base();
         a[u"/PMM/dir/twin"] = exactly(ok ? twin_written() : kInner);
         return a;
       }},
      {"write a long file in place",
       [] {
         PmmFile* f = pmm_fopen(P(u"/PMM/big"), "a");
         if (!f) return false;
         bool ok = pmm_fwrite(kKeep.data(), 1, 300, f) == 300;
         return pmm_fclose(f) == 0 && ok;
       },
       [](bool ok) {
         Allowed a = base();
         Bytes grown = kBig;
         grown.insert(grown.end(), kKeep.begin(), kKeep.end());
         a[u"/PMM/big"] = exactly(ok ? grown : kBig);
         return a;
       }},
      {"rename into a folder", [] { return pmm_rename(P(u"/PMM/keep"), P(u"/PMM/dir/kept")) == 0; },
       [](bool ok) {
         Allowed a = base();
         if (ok) {
           a[u"/PMM/keep"] = gone();
           a[u"/PMM/dir/kept"] = exactly(kKeep);
         } else {
           a[u"/PMM/keep"] = {kKeep, std::nullopt};
           a[u"/PMM/dir/kept"] = {kKeep, std::nullopt};
         }
         return a;
       }},
      {"move to the other drive", [] { return pmm_rename(P(u"/PMM/big"), P(u"/RAM/big")) == 0; },
       [](bool ok) {
         Allowed a = base();
         a[u"/PMM/big"] = ok ? gone() : exactly(kBig);
         a[u"/RAM/big"] = ok ? exactly(kBig) : gone();
         return a;
       }},
      {"copy a folder",
       [] {
         FsId copy;
         PmmPath at;
         pmm_path_resolve(P(u"/PMM/dir"), &at);
         return fs_node_copy(at.node, &copy, P(u"dircopy"), FS_PMM_ROOT) == FS_OK;
       },
       [](bool ok) {
         Allowed a = base();
         if (ok) a[u"/PMM/dircopy/inner"] = a[u"/PMM/dircopy/twin"] = exactly(kInner);
         return a;
       }},
      {"delete a folder", [] { return pmm_rmdir(P(u"/PMM/dir")) == 0; },
       [](bool ok) {
         Allowed a = base();
         a[u"/PMM/dir/inner"] = ok ? gone() : std::vector<State>{kInner, std::nullopt};
         a[u"/PMM/dir/twin"] = ok ? gone() : std::vector<State>{kInner, std::nullopt};
         return a;
       }},
      {"delete a file", [] { return pmm_remove(P(u"/PMM/big")) == 0; },
       [](bool ok) {
         Allowed a = base();
         a[u"/PMM/big"] = ok ? gone() : exactly(kBig);
         return a;
       }},
  };
  return kOps;
}

// Every node listed by its parent and every list entry a node of that folder; every
// reference names a live file node and its blob; every data blob is named.
void expect_consistent(std::uint8_t area, const std::string& where) {
  const FsBackend* b = fs_backend(area);
  std::map<FsId, FsNode> nodes;
  std::uint16_t number = FS_BLOB_NONE;
  while (b->next(FS_BLOB_NODE, &number) && number != FS_BLOB_NONE) {
    FsNode n;
    const FsId id = fs_id_make(area, number);
    ASSERT_EQ(fs_node_read(id, &n), FS_OK) << where;
    nodes[id] = n;
  }
  // The child lists as stored, not as the listing filters them.
  auto raw_children = [](FsId folder) {
    std::vector<FsId> out;
    std::uint8_t* list = nullptr;
    std::uint32_t len = 0;
    if (fs_node_get(folder, FS_EXT_CHILDREN, &list, &len) != FS_OK) return out;
    for (std::uint32_t off = 0; off + 4 <= len; off += 4) out.push_back(load_le32(list + off));
    safe_free(list);
    return out;
  };
  for (const auto& [id, n] : nodes) {
    if (n.parent == FS_ROOT) {
      EXPECT_TRUE(id == FS_PMM_ROOT || id == FS_RAM_ROOT) << where << " " << id;
      continue;
    }
    const std::vector<FsId> siblings = raw_children(n.parent);
    EXPECT_EQ(std::count(siblings.begin(), siblings.end(), id), 1) << where << " node " << id << " in its parent";
  }
  for (const auto& [id, n] : nodes)
    for (FsId child : raw_children(id)) {
      ASSERT_TRUE(nodes.count(child)) << where << " a listed child is gone";
      EXPECT_EQ(nodes[child].parent, id) << where;
    }
  std::map<FsId, std::uint16_t> refs;
  std::uint32_t size = 0;
  if (b->size(FS_BLOB_REFS, 0, &size)) {
    Bytes raw(size);
    ASSERT_TRUE(b->read(FS_BLOB_REFS, 0, raw.data(), 0, size));
    for (std::size_t off = 0; off + 8 <= raw.size(); off += 8) {
      const FsId id = load_le32(&raw[off]);
      EXPECT_FALSE(refs.count(id)) << where << " two references for one node";
      refs[id] = load_le16(&raw[off + 4]);
    }
  }
  std::set<std::uint16_t> named;
  for (const auto& [id, blob] : refs) {
    ASSERT_TRUE(nodes.count(id)) << where << " a reference names a missing node";
    EXPECT_FALSE(nodes[id].no_data) << where;
    EXPECT_EQ(nodes[id].data, blob) << where;
    std::uint32_t s = 0;
    EXPECT_TRUE(b->size(FS_BLOB_DATA, blob, &s)) << where << " a reference names a missing blob";
    named.insert(blob);
  }
  for (const auto& [id, n] : nodes)
    if (n.is_file() && !n.no_data) {
      EXPECT_TRUE(refs.count(id)) << where << " a file without its reference";
    }
  number = FS_BLOB_NONE;
  while (b->next(FS_BLOB_DATA, &number) && number != FS_BLOB_NONE)
    EXPECT_TRUE(named.count(number)) << where << " an unnamed data blob";
}

class Faults : public FsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Faults, EachRecordCallFailingInTurnLeavesAConsistentTree) {
  const bool sticky = GetParam();
  for (const Op& op : ops()) {
    int total = -1;
    for (int k = 0; total < 0 && !HasFatalFailure(); ++k) {
      phone([&op, k, &total, sticky] {
        setup();
        if (HasFatalFailure()) return;
        g_inj = Injector{0, k, false, sticky};
        fs_record_calls_set(&kFaulty);
        const bool ok = op.run();
        fs_record_calls_set(nullptr);
        const bool hit = g_inj.hit;
        g_inj = Injector{};
        if (!hit) total = k;  // the whole operation ran without reaching call k
        const std::string where = std::string(op.name) + ", call " + std::to_string(k) + (ok ? " (done)" : " (failed)");
        if (!hit) {
          EXPECT_TRUE(ok) << where << ": fails without a fault";
        }
        fs_repair();
        expect_consistent(FS_AREA_PMM, where);
        expect_consistent(FS_AREA_RAM, where);
        for (const auto& [path, allowed] : op.expect(ok)) {
          PmmStat st;
          State now;
          if (pmm_stat(P(path.c_str()), &st) == 0) now = read_file(path.c_str());
          EXPECT_NE(std::find(allowed.begin(), allowed.end(), now), allowed.end())
              << where << ": " << std::string(path.begin(), path.end())
              << (now ? " holds " + std::to_string(now->size()) + " bytes" : " is absent");
        }
        for (FsId id : {FS_PMM_ROOT, FsId{0x10002}, FsId{0x10003}, FsId{0x10004}}) {
          FsNode n;
          EXPECT_EQ(fs_node_read(id, &n), FS_OK) << where;
        }
      });
    }
    EXPECT_GT(total, 0) << op.name;
  }
}

INSTANTIATE_TEST_SUITE_P(OneCallOrAllFromIt, Faults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FromThatCallOn" : "OneCall"; });

}  // namespace
}  // namespace fs_test
