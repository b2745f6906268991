// The PMM against a plain map: random writes, adds, streams, deletes and reads over most
// groups, with the background work run at random moments and restarts in between, kept full
// enough that compaction runs all the time.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

using Key = std::pair<std::uint8_t, std::uint16_t>;

// Drives the store and a plain map side by side: an op calls the store, checks the answer against
// what the map predicts and changes the map only when the call succeeded. Keys whose write is
// still queued sit in pending_, since the store must refuse to rewrite or delete them until
// drain() has run. A failed ASSERT leaves only the helper it stands in, so the test asks
// HasFatalFailure() afterwards.
class Model : public PmmFixture {
 protected:
  struct G {
    std::uint8_t id;
    const PmmGroupConfig* cfg;
  };

  void SetUp() override {
    PmmFixture::SetUp();
    for (const PmmGroupConfig& c : pmm_group_configs())
      if (c.id != PMM_FRAG_GROUP && c.reservation >= 2000) groups_.push_back({c.id, &c});
  }

  // A max of 0xFFFF is not resolved here, so the share per record comes out tiny: a reservation of
  // 2,000 gives per = 0, which the floor of 16 turns into sizes of 1 to 32 bytes.
  std::uint32_t typical_size(const G& g) {
    std::uint32_t per = g.cfg->reservation / std::max<std::uint32_t>(1, g.cfg->max);
    std::uint32_t n;
    switch (rng_() % 16) {
      case 0:
        n = 689 + rng_() % 3000;  // queued
        break;
      case 1:
        n = g.cfg->split ? 5000 + rng_() % 30000 : 700 + rng_() % 6000;
        break;
      default:
        n = 1 + rng_() % (2 * std::max<std::uint32_t>(per, 16));
    }
    return n;
  }

  std::uint64_t used_total() {
    std::uint64_t n = 0;
    // One header per record, however many pieces it is split into; the rebuild adds up a group's
    // used count the same way.
    for (auto& [k, v] : model_) n += v.size() + PMM_PIECE_HEADER;
    return n;
  }

  void check_all() {
    for (const G& g : groups_) {
      std::map<std::uint16_t, Bytes> want;
      std::uint32_t used = 0;
      for (auto it = model_.lower_bound({g.id, 0}); it != model_.end() && it->first.first == g.id; ++it) {
        want[it->first.second] = it->second;
        used += static_cast<std::uint32_t>(it->second.size() + PMM_PIECE_HEADER);
      }
      ASSERT_EQ(group_contents(g.id), want) << "group " << int(g.id);
      std::uint32_t got_used = 0;
      pmm_record_used(g.id, &got_used);
      ASSERT_EQ(got_used, used) << "group " << int(g.id);
    }
  }

  // Picks an index to write: a fixed one, or (for add) none.
  bool pick_write(const G& g, std::uint16_t* index) {
    if (g.cfg->fixed == 0 || (g.cfg->dynamic > 0 && rng_() % 2)) return false;
    *index = static_cast<std::uint16_t>(rng_() % g.cfg->fixed);
    return true;
  }

  std::uint16_t first_free_dynamic(const G& g) {
    // The lowest unused index is the one the store must hand out too; op_write and op_stream
    // compare the two.
    for (std::uint16_t i = g.cfg->fixed; i < g.cfg->fixed + g.cfg->dynamic; ++i)
      if (!model_.count({g.id, i})) return i;
    return PMM_NO_INDEX;
  }

  void op_write(const G& g) {
    Bytes data = pattern(typical_size(g), static_cast<unsigned>(rng_()));
    std::uint16_t index;
    bool fixed = pick_write(g, &index);
    std::uint32_t free = 0;
    pmm_record_free(g.id, &free);
    PmmResult r;
    if (fixed) {
      Key k{g.id, index};
      // A rewrite may use the room of the version it replaces: with 500 bytes free and an old
      // record of 300 (312 with its header), 800 new bytes need 812 and just fit the group, while
      // 801 must be refused.
      std::uint64_t old = model_.count(k) ? model_[k].size() + PMM_PIECE_HEADER : 0;
      r = pmm_record_write(g.id, index, block(data), static_cast<std::uint32_t>(data.size()), nullptr);
      if (pending_.count(k)) {
        ASSERT_EQ(r, PMM_ERR_BUSY);
        return;
      }
      // Checked one way only: too little room must fail, but a refusal despite enough room in the
      // group is accepted further down and counted.
      if (free + old < data.size() + PMM_PIECE_HEADER) {
        ASSERT_EQ(r, PMM_ERR_SPACE);
      }
    } else {
      if (g.cfg->dynamic == 0) return;
      std::uint16_t want = first_free_dynamic(g);
      r = pmm_record_add(g.id, block(data), static_cast<std::uint32_t>(data.size()), &index, nullptr);
      // Space is tested before the index, so an add that lacks both must answer PMM_ERR_SPACE.
      if (free < data.size() + PMM_PIECE_HEADER) {
        ASSERT_EQ(r, PMM_ERR_SPACE);
        return;
      }
      if (want == PMM_NO_INDEX) {
        ASSERT_EQ(r, PMM_ERR_INDEX);
        return;
      }
      ASSERT_EQ(index, want);
    }
    ++writes_;
    if (r == PMM_ERR_SPACE) {
      ++space_failures_;
      return;
    }
    ASSERT_EQ(r, PMM_OK);
    Key k{g.id, index};
    // The map takes the new bytes at once, even for a queued write, because op_read expects them
    // before any drain.
    model_[k] = data;
    if (data.size() + PMM_PIECE_HEADER > PMM_SYNC_LIMIT) pending_.insert(k);
  }

  void op_stream(const G& g) {
    std::uint32_t size = typical_size(g);
    Bytes data = pattern(size, static_cast<unsigned>(rng_()));
    std::uint16_t index;
    PmmResult r;
    bool fixed = pick_write(g, &index);
    if (fixed) {
      r = pmm_record_write_open(g.id, index, size, nullptr);
      if (pending_.count({g.id, index})) {
        ASSERT_EQ(r, PMM_ERR_BUSY);
        return;
      }
    } else {
      if (g.cfg->dynamic == 0) return;
      std::uint16_t want = first_free_dynamic(g);
      r = pmm_record_add_open(g.id, size, &index, nullptr);
      if (want == PMM_NO_INDEX) {
        ASSERT_TRUE(r == PMM_ERR_INDEX || r == PMM_ERR_SPACE);
        return;
      }
      if (r == PMM_OK) {
        ASSERT_EQ(index, want);
      }
    }
    if (r == PMM_ERR_SPACE) return;
    ASSERT_EQ(r, PMM_OK);
    // Write fewer bytes than declared now and then: the close keeps what was written.
    std::uint32_t total = rng_() % 4 == 0 ? size - size / 3 : size;
    std::uint32_t at = 0;
    while (total - at > 0) {
      std::uint32_t n = std::min<std::uint32_t>(total - at, 1 + rng_() % 2000);
      Bytes part(data.begin() + at, data.begin() + at + n);
      bool last = at + n == total && rng_() % 2;
      r = last ? pmm_record_write_last(g.id, index, block(part), n, nullptr)
               : pmm_record_write_part(g.id, index, block(part), n, nullptr);
      ASSERT_EQ(r, PMM_OK);
      at += n;
      if (last) break;
    }
    // A stream ended by pmm_record_write_last is no longer in REC_STREAM and needs no close; one
    // whose final piece went through pmm_record_write_part is still open and must be closed here.
    if (at < total || total == 0 || pmm_rec_state(pmm_group_row(g.id), index) == REC_STREAM) {
      ASSERT_EQ(pmm_record_write_close(g.id, index, nullptr), PMM_OK);
    }
    data.resize(total);
    // The key does not go into pending_: after a finished stream the next write or delete must
    // succeed without a drain.
    model_[{g.id, index}] = data;
  }

  void op_delete() {
    if (model_.empty()) return;
    auto it = model_.begin();
    std::advance(it, rng_() % model_.size());
    Key k = it->first;
    PmmResult r = pmm_record_delete(k.first, k.second, nullptr);
    if (pending_.count(k)) {
      ASSERT_EQ(r, PMM_ERR_BUSY);
      return;
    }
    ASSERT_EQ(r, PMM_OK);
    model_.erase(k);
  }

  void op_read() {
    if (model_.empty()) return;
    auto it = model_.begin();
    std::advance(it, rng_() % model_.size());
    const Bytes& want = it->second;
    // The offset stays below the size: a record of 100 bytes read from 40 gives either all 60
    // remaining bytes or a random 0 to 60 of them.
    std::uint32_t off = want.empty() ? 0 : rng_() % want.size();
    std::uint32_t len = static_cast<std::uint32_t>(want.size()) - off;
    len = rng_() % 2 ? len : rng_() % (len + 1);
    Bytes got(len);
    ASSERT_EQ(pmm_record_read(it->first.first, it->first.second, off, static_cast<std::int32_t>(len), got.data()), PMM_OK);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin() + off));
    if (!pending_.count(it->first) && rng_() % 4 == 0) {
      std::uint16_t sum = 0, expect = 0;
      // The expected sum wraps at 16 bits: 300 bytes of 0xFF add up to 76,500 and give 10,964.
      for (std::uint8_t b : want) expect = static_cast<std::uint16_t>(expect + b);
      ASSERT_EQ(pmm_record_checksum(it->first.first, it->first.second, &sum), PMM_OK);
      ASSERT_EQ(sum, expect);
    }
  }

  std::mt19937 rng_{20261221};
  std::vector<G> groups_;
  std::map<Key, Bytes> model_;
  std::set<Key> pending_;
  int writes_ = 0, space_failures_ = 0;
  std::uint32_t compactions_ = 0;
};

TEST_F(Model, RandomOperationsAgreeWithAMapAcrossRestartsAndCompactions) {
  std::uint64_t erases = erase_total();
  const double capacity = PMM_DEVICE_BYTES;
  int full_ops = 0;
  std::vector<std::uint32_t> weights;
  for (const G& g : groups_) weights.push_back(g.cfg->reservation);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  const int kOps = 30000;
  for (int i = 0; i < kOps; ++i) {
    double fill = used_total() / capacity;
    if (fill > 0.85) ++full_ops;
    const G& g = groups_[pick(rng_)];
    unsigned dice = rng_() % 100;
    // Steers the fill level. At 0.90, dice 0-27 delete, 28-57 read, 58-63 stream and 64-99 write;
    // below 0.86 deletes drop to 10 in 100 and writes rise to 54, above 0.93 deletes take 45 and
    // writes 19.
    unsigned delete_share = fill < 0.86 ? 10 : fill > 0.93 ? 45 : 28;
    if (dice < delete_share)
      op_delete();
    else if (dice < delete_share + 30)
      op_read();
    else if (dice < delete_share + 36)
      op_stream(g);
    else
      op_write(g);
    if (HasFatalFailure()) return;
    if (rng_() % 8 == 0) {
      drain();
      pending_.clear();
    }
    if (rng_() % 1500 == 0) {
      // Added up before each restart because the store's counter starts again at boot.
      compactions_ += pmm_compactions();
      std::size_t slots = pmm_cont_slots_used();
      restart();
      ASSERT_EQ(pmm_cont_slots_used(), slots) << "continuation slots out of step with the pages";
      pending_.clear();
      check_all();
      if (HasFatalFailure()) return;
    }
  }
  compactions_ += pmm_compactions();
  restart();
  check_all();
  std::printf("ops %d, writes %d, refused for space %d, compactions %u, erases %llu\n", kOps, writes_,
              space_failures_, compactions_, static_cast<unsigned long long>(erase_total() - erases));
  // These limits keep the test from passing idly: a store that was rarely full, or seldom
  // compacted, would prove little.
  EXPECT_GT(full_ops, kOps / 2) << "the store should spend most of the run over 85% full";
  EXPECT_GT(compactions_, 100u);
  EXPECT_GT(erase_total(), erases + 50);
  EXPECT_LT(space_failures_, writes_ / 3);
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace pmm_test
