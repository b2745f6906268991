// The saved-data directory of group 130 and the records reached through its slots. Every
// record read back is untrusted: sizes, game ids and field ranges are checked before use, and
// what fails is dropped as a foreign directory would be.
#include <algorithm>
#include <cstring>

#include "games/engine/games_api.h"
#include "games/engine/games_hooks.h"
#include "host/services/esim_trace.h"
#include "port/byte_order.h"

// The one copy of the directory in memory. Bytes 0 and 1 hold the next free record number, bytes 2
// and 3 the directory's own size, and the games' blocks start at byte 8. A slot is a record number
// and a size, two bytes each; a challenge slot adds a two-byte type. All of these are
// little-endian.
GamesDirectory GamesDir;

namespace {

constexpr std::uint16_t kDirRecord = 0;
constexpr std::uint16_t kNoRecordAlias = 0xFFFF;  // stands for record 0, the directory itself
constexpr std::size_t kOptionTableHead = 24;
constexpr std::size_t kMaxLevels = 9;
// Every slot of the directory, by offset (settings, then per block options, records, save,
// values, challenges), for the checks on load.
std::vector<std::size_t> all_slots() {
  std::vector<std::size_t> s{GAMES_DIR_SETTINGS_SLOT};
  for (std::size_t n = 0; n < GAMES_DIR_BLOCKS; ++n) {
    const std::size_t b = games_block_offset(n);
    for (std::size_t i = 0; i < 9; ++i) s.push_back(b + GAMES_BLOCK_OPTIONS + 4 * i);
    for (std::size_t i = 0; i < 9; ++i) s.push_back(b + GAMES_BLOCK_RECORDS + 4 * i);
    s.push_back(b + GAMES_BLOCK_SAVE);
    s.push_back(b + GAMES_BLOCK_VALUES);
    for (std::size_t i = 0; i < GAMES_CHALLENGE_SLOTS; ++i) s.push_back(b + GAMES_BLOCK_CHALLENGES + 6 * i);
  }
  return s;
}

std::uint8_t* dir() { return GamesDir.bytes.data(); }
std::uint16_t next_free() { return load_le16(dir()); }

void dir_new() {
  // Zeroed slots name record 0, which means unused. Numbering restarts at 1 since record 0 is the
  // directory. Only memory changes here; old records are overwritten as their numbers are handed
  // out again.
  GamesDir.bytes.fill(0);
  store_le16(dir(), 1);
  store_le16(dir() + 2, GAMES_DIR_BYTES);
}

// The largest record a slot may name: what its reader would accept at most.
std::size_t slot_limit(std::size_t offset) {
  if (offset == GAMES_DIR_SETTINGS_SLOT) return GAMES_SETTINGS_BYTES;
  // Without the 8 header bytes, division gives the block and the remainder the place in it. The
  // tests below rely on the block's parts lying in this order: options, records, save, values,
  // challenges. A block with no registered game gets 0xFFFF, the most a slot can state, where the
  // limit would come from the game.
  const std::size_t n = (offset - 8) / GAMES_BLOCK_BYTES, at = (offset - 8) % GAMES_BLOCK_BYTES;
  const GameRecord* g = n < Games.games.size() ? Games.games[n].get() : nullptr;
  if (at < GAMES_BLOCK_RECORDS) return kOptionTableHead + 8 * 32;
  if (at < GAMES_BLOCK_SAVE) return 0xFFFF;
  if (at == GAMES_BLOCK_SAVE) return g ? g->save_size : 0xFFFF;
  if (at == GAMES_BLOCK_VALUES) return GAMES_VALUE_TABLE_MAX;
  const std::size_t c = (at - GAMES_BLOCK_CHALLENGES) / 6;
  if (g != nullptr && c < g->challenge_types.size()) return g->challenge_types[c].max_size;
  return 0xFFFF;
}

// The checks a directory read back must pass before any slot of it is used.
bool dir_valid(std::size_t size) {
  // pmm_read leaves the bytes untouched for an over-long record, so the size has to be tested
  // before they mean anything.
  if (size != GAMES_DIR_BYTES || load_le16(dir() + 2) != GAMES_DIR_BYTES) return false;
  const std::uint16_t next = next_free();
  if (next < 1 || next > GAMES_RECORD_LAST + 1) return false;
  std::array<bool, GAMES_RECORD_LAST + 1> seen{};
  for (std::size_t off : all_slots()) {
    const std::uint16_t rec = load_le16(dir() + off), sz = load_le16(dir() + off + 2);
    // An unused slot must have size 0. A slot with a number and size 0 is valid too: it is
    // reserved but holds no data.
    if (rec == 0) {
      if (sz != 0) return false;
      continue;
    }
    // Numbers from next upwards have not been handed out, and two slots with one number would
    // overwrite each other's record. The test against next also keeps rec inside seen.
    if (rec == kNoRecordAlias || rec >= next || seen[rec]) return false;
    seen[rec] = true;
    if (sz > slot_limit(off)) return false;
  }
  return true;
}

std::uint32_t pair_value(const std::vector<std::uint8_t>& t, std::size_t i) { return load_le32(t.data() + 8 * i + 4); }
std::uint32_t pair_key(const std::vector<std::uint8_t>& t, std::size_t i) { return load_le32(t.data() + 8 * i); }

// An option or value table: {1, mode}, {2, level}, {3, item key}, then the options.
bool table_valid(const std::vector<std::uint8_t>& t) {
  // A table is a row of 8-byte pairs, key then value. Two options make 24 + 16 = 40 bytes; 28
  // bytes are refused because they end inside a pair.
  if (t.size() < kOptionTableHead || t.size() % 8 != 0) return false;
  if (pair_key(t, 0) != 1 || pair_key(t, 1) != 2 || pair_key(t, 2) != 3) return false;
  const std::uint32_t mode = pair_value(t, 0), level = pair_value(t, 1);
  return mode >= 1 && mode <= 3 && level >= 1 && level <= kMaxLevels;
}

bool table_find(const std::vector<std::uint8_t>& t, std::uint32_t key, std::uint32_t* out) {
  for (std::size_t i = 0; i < t.size() / 8; ++i)
    if (pair_key(t, i) == key) {
      *out = pair_value(t, i);
      return true;
    }
  return false;
}

// Modes count from 1 and items from 0: mode 2, item 1 lies 12 + 4 = 16 bytes into the options. A
// mode of 0 would wrap around, so it has to be ruled out before the call.
std::size_t option_slot(std::size_t game, std::uint32_t mode, std::size_t item) {
  return games_block_offset(game) + GAMES_BLOCK_OPTIONS + 12 * (mode - 1) + 4 * item;
}
std::size_t record_slot(std::size_t game, std::uint32_t mode, std::size_t item) {
  return games_block_offset(game) + GAMES_BLOCK_RECORDS + 12 * (mode - 1) + 4 * item;
}

std::vector<std::uint8_t> option_table_new(const GameMenuItem& item, std::uint32_t mode) {
  std::vector<std::uint8_t> t(kOptionTableHead + 8 * item.options.size());
  // The level starts at 1 and each option at its first static value, or 0 if it has none. Item key
  // 7 in mode 2 with one option 16 whose first value is 5 gives {1, 2}, {2, 1}, {3, 7}, {16, 5},
  // which is 32 bytes.
  const std::uint32_t pairs[3][2] = {{1, mode}, {2, 1}, {3, item.key}};
  for (std::size_t i = 0; i < 3; ++i) {
    store_le32(t.data() + 8 * i, pairs[i][0]);
    store_le32(t.data() + 8 * i + 4, pairs[i][1]);
  }
  for (std::size_t i = 0; i < item.options.size(); ++i) {
    const GameOption& o = item.options[i];
    store_le32(t.data() + kOptionTableHead + 8 * i, o.key);
    store_le32(t.data() + kOptionTableHead + 8 * i + 4, o.static_values.empty() ? 0 : o.static_values[0].value);
  }
  return t;
}

// Loads the directory for a call and stores it again afterwards when this call loaded it.
struct DirScope {
  // False in a scope inside another one, or while the menus hold the directory; the outer owner is
  // then left to store it, and this destructor does nothing.
  bool loaded = games_dir_load();
  ~DirScope() {
    if (loaded) {
      // Storing has to come before freeing, as games_dir_store does nothing once the loaded flag
      // is off.
      games_dir_store();
      games_dir_free();
    }
  }
};

// The option table of the current (or given) mode and item, or the value table in values
// mode: its slot and, when valid, its contents.
bool current_table(std::size_t game, std::uint32_t mode, std::size_t item, std::size_t* slot,
                   std::vector<std::uint8_t>* t) {
  if (game >= Games.games.size()) return false;
  const GameRecord& g = *Games.games[game];
  // In values mode the arguments mode and item are ignored: each game has one value table, and one
  // that fails its checks is refused, not made new.
  if (Games.flags & GAMES_FLAG_VALUES) {
    *slot = games_block_offset(game) + GAMES_BLOCK_VALUES;
    return games_slot_read(*slot, t) && table_valid(*t);
  }
  if (mode < 1 || mode > 3 || item >= std::min(g.items.size(), GAMES_ITEMS_PER_BLOCK)) return false;
  *slot = option_slot(game, mode, item);
  if (!games_slot_read(*slot, t)) return false;
  // A table for 2 options is 40 bytes; if the item now has 3, 48 are expected and the stored
  // choices give way to defaults.
  if (!table_valid(*t) || t->size() != kOptionTableHead + 8 * g.items[item].options.size()) {
    // A table that does not fit the registration is made new.
    *t = option_table_new(g.items[item], mode);
    return games_slot_write(*slot, t->data(), t->size());
  }
  return true;
}

ChallengeParse g_parse = nullptr;

// The start every stored challenge has: name (length, UCS-2 characters), challenge id, type.
bool parse_start(const std::uint8_t* d, std::size_t size, ChallengeStart* out) {
  if (size < 1) return false;
  // A name of 4 characters puts at to 9, so the 4-byte id and the type byte need a size of 14 or
  // more. The id is big-endian, unlike the directory's own numbers.
  const std::size_t at = 1 + 2 * std::size_t{d[0]};
  if (size < at + 5) return false;
  out->challenge_id = load_be32(d + at);
  out->type = d[at + 4];
  return true;
}
ChallengeParse parser() { return g_parse != nullptr ? g_parse : parse_start; }

}  // namespace

std::size_t games_block_offset(std::size_t game) { return 8 + GAMES_BLOCK_BYTES * game; }
std::uint16_t games_slot_record(std::size_t offset) { return load_le16(dir() + offset); }
std::uint16_t games_slot_size(std::size_t offset) { return load_le16(dir() + offset + 2); }

bool games_dir_load() {
  // False is no failure: it tells the caller that the directory is already held and is not the
  // caller's to release. A caller that gets true has to free it, after storing any change.
  if (GamesDir.loaded) return false;
  GamesDir.loaded = true;
  std::size_t size = 0;
  if (!games_hooks().record_read(kDirRecord, dir(), GAMES_DIR_BYTES, &size) || size == 0) {
    dir_new();
    return true;
  }
  if (!dir_valid(size)) {
    EsimTrace("GAMES: the saved-data directory failed its checks and was made new");
    dir_new();
  }
  return true;
}

void games_dir_store() {
  if (!GamesDir.loaded) return;
  games_hooks().record_write(kDirRecord, dir(), GAMES_DIR_BYTES);
}

// Only the flag goes; changes not stored before are lost, since the next load reads the record
// again.
void games_dir_free() { GamesDir.loaded = false; }
void games_dir_reset() { dir_new(); }

bool games_slot_read(std::size_t offset, std::vector<std::uint8_t>* out) {
  // Callers tell three outcomes apart: false for an unused slot or a failed read, true with no
  // bytes for a reserved slot, and true with sz bytes otherwise.
  const std::uint16_t rec = games_slot_record(offset), sz = games_slot_size(offset);
  if (rec == 0 || rec > GAMES_RECORD_LAST) return false;
  out->assign(sz, 0);
  if (sz == 0) return true;
  std::size_t got = 0;
  if (!games_hooks().record_read(rec, out->data(), sz, &got) || got < sz) return false;
  return true;
}

namespace {
bool slot_number(std::size_t offset) {
  // A slot that has a number keeps it, so rewriting reuses the same record. New numbers only count
  // up and are not given back until the directory is made new.
  if (games_slot_record(offset) != 0) return true;
  const std::uint16_t rec = next_free();
  if (rec > GAMES_RECORD_LAST) {
    EsimTrace("GAMES: no record above %u can be written (record %u refused)", GAMES_RECORD_LAST, rec);
    return false;
  }
  store_le16(dir() + offset, rec);
  store_le16(dir(), static_cast<std::uint16_t>(rec + 1));
  return true;
}
}  // namespace

bool games_slot_write(std::size_t offset, const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFF || !slot_number(offset)) return false;
  // The size changes only after the record is written, so a failed write leaves the old size. The
  // new one lasts only if the directory itself is stored later.
  if (!games_hooks().record_write(games_slot_record(offset), data, size)) return false;
  store_le16(dir() + offset + 2, static_cast<std::uint16_t>(size));
  return true;
}

bool games_settings_read(std::array<std::uint8_t, GAMES_SETTINGS_BYTES>* out) {
  std::vector<std::uint8_t> r;
  if (!games_slot_read(GAMES_DIR_SETTINGS_SLOT, &r) || r.size() != GAMES_SETTINGS_BYTES) return false;
  // The three switches must be 0 or 1, and the character after the service id's last place must be
  // zero, which guarantees an end to the text.
  if (r[0] > 1 || r[1] > 1 || r[2] > 1) return false;
  if (load_le16(r.data() + 4 + 2 * GAMES_SERVICE_ID_CHARS) != 0) return false;
  std::copy(r.begin(), r.end(), out->begin());
  return true;
}

bool games_settings_write(const std::array<std::uint8_t, GAMES_SETTINGS_BYTES>& record) {
  return games_slot_write(GAMES_DIR_SETTINGS_SLOT, record.data(), record.size());
}

// The directory must already be loaded. Blocks belong to games by position, so a single differing
// id, as after a change in the order of games, throws away all saved data and not just that block.
void games_dir_setup() {
  for (std::size_t n = 0; n < Games.games.size() && n < GAMES_DIR_BLOCKS; ++n)
    if (load_le32(dir() + games_block_offset(n)) != Games.games[n]->id) {
      dir_new();
      break;
    }
  std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
  // Runs after the id check because dir_new empties the settings slot too. By default settings 0
  // and 1 are on and 2 is off.
  if (!games_settings_read(&s)) {
    s.fill(0);
    s[0] = 1;
    s[1] = 1;
    games_settings_write(s);
  }
  for (std::size_t n = 0; n < Games.games.size() && n < GAMES_DIR_BLOCKS; ++n) {
    const GameRecord& g = *Games.games[n];
    const std::size_t b = games_block_offset(n);
    store_le32(dir() + b, g.id);
    for (std::size_t i = 0; i < std::min(g.items.size(), GAMES_ITEMS_PER_BLOCK); ++i) {
      const GameModeDesc* d = g.items[i].mode[0];
      if (d == nullptr) continue;
      if (games_slot_record(option_slot(n, 1, i)) == 0) {
        const auto t = option_table_new(g.items[i], 1);
        games_slot_write(option_slot(n, 1, i), t.data(), t.size());
      }
      if (games_slot_record(record_slot(n, 1, i)) == 0 && d->record_size != 0) {
        const std::vector<std::uint8_t> zero(d->record_size, 0);
        games_slot_write(record_slot(n, 1, i), zero.data(), zero.size());
      }
    }
    // Save and value slots get only a number here; in a new directory their size stays 0, which
    // means that nothing is saved.
    slot_number(b + GAMES_BLOCK_SAVE);
    slot_number(b + GAMES_BLOCK_VALUES);
    for (std::size_t i = 0; i < std::min(g.challenge_types.size(), GAMES_CHALLENGE_SLOTS); ++i) {
      const std::size_t c = b + GAMES_BLOCK_CHALLENGES + 6 * i;
      // game_challenge_store accepts only a slot that has a number and the right type, so both are
      // set up here.
      slot_number(c);
      store_le16(dir() + c + 4, g.challenge_types[i].type);
    }
  }
  const bool settings_ok = games_settings_read(&s);
  for (std::size_t i = 0; i < Games.settings.size(); ++i) Games.settings[i] = settings_ok ? s[i] : 0;
  // Every stored challenge goes back to its game.
  const std::uint8_t index = Games.game_index;
  for (std::size_t n = 0; n < Games.games.size() && n < GAMES_DIR_BLOCKS; ++n)
    for (std::size_t i = 0; i < GAMES_CHALLENGE_SLOTS; ++i) {
      const std::size_t c = games_block_offset(n) + GAMES_BLOCK_CHALLENGES + 6 * i;
      std::vector<std::uint8_t> data;
      ChallengeStart start{};
      if (games_slot_size(c) == 0 || !games_slot_read(c, &data) || !parser()(data.data(), data.size(), &start)) continue;
      Games.game_index = static_cast<std::uint8_t>(n);
      games_engine_dispatch(GAME_CMD_STORED_CHALLENGE, load_le16(dir() + c + 4), &start);
    }
  Games.game_index = index;
}

// The caller holds the directory and has to store it afterwards, or a discard is lost. True with
// an empty out means that there is no saved game.
bool games_saved_game_read(std::vector<std::uint8_t>* out) {
  const GameRecord* g = games_current();
  if (g == nullptr) return false;
  const std::size_t slot = games_block_offset(Games.game_index) + GAMES_BLOCK_SAVE;
  if (!games_slot_read(slot, out)) return false;
  if (out->empty()) return true;
  if (out->size() > g->save_size || (g->save_check != nullptr && !g->save_check(out->data(), out->size()))) {
    EsimTrace("GAMES: the saved game of game %u failed its checks and was discarded", static_cast<unsigned>(g->id));
    store_le16(dir() + slot + 2, 0);
    out->clear();
  }
  return true;
}

bool games_value_table_get(std::size_t game, std::uint32_t key, std::uint32_t* out) {
  std::vector<std::uint8_t> t;
  if (!games_slot_read(games_block_offset(game) + GAMES_BLOCK_VALUES, &t) || !table_valid(t)) return false;
  return table_find(t, key, out);
}

bool games_continue_available() {
  DirScope scope;
  const GameRecord* g = games_current();
  if (g == nullptr || Games.item_index >= g->items.size()) return false;
  std::vector<std::uint8_t> save;
  if (!games_saved_game_read(&save) || save.empty()) return false;
  std::uint32_t item_key = 0, mode = 0;
  // game_save writes the value table along with the save. Without a valid one nothing tells which
  // item and mode the save belongs to, so it is dropped.
  if (!games_value_table_get(Games.game_index, 3, &item_key) || !games_value_table_get(Games.game_index, 1, &mode)) {
    store_le16(dir() + games_block_offset(Games.game_index) + GAMES_BLOCK_SAVE + 2, 0);
    return false;
  }
  return item_key == g->items[Games.item_index].key && mode == Games.mode;
}

std::uint32_t game_option_get(std::uint32_t key, std::uint32_t* out) {
  DirScope scope;
  std::size_t slot = 0;
  std::vector<std::uint8_t> t;
  if (!current_table(Games.game_index, Games.mode, Games.item_index, &slot, &t)) return 0;
  return table_find(t, key, out) ? 1 : 0;
}

std::uint32_t game_value_get(std::uint32_t game_id, std::uint32_t key, std::uint32_t* out) {
  DirScope scope;
  for (std::size_t n = 0; n < Games.games.size() && n < GAMES_DIR_BLOCKS; ++n) {
    if (Games.games[n]->id != game_id) continue;
    // The value table outlives a discarded save, so the save's size decides whether its values
    // still count.
    if (games_slot_size(games_block_offset(n) + GAMES_BLOCK_SAVE) == 0) return 0;
    return games_value_table_get(n, key, out) ? 1 : 0;
  }
  return 0;
}

std::uint32_t game_option_set(std::uint32_t game_id, std::uint32_t key, std::uint32_t mode, std::uint32_t item_key,
                              std::uint32_t value) {
  DirScope scope;
  for (std::size_t n = 0; n < Games.games.size() && n < GAMES_DIR_BLOCKS; ++n) {
    const GameRecord& g = *Games.games[n];
    if (g.id != game_id) continue;
    std::size_t item = 0;
    while (item < g.items.size() && g.items[item].key != item_key) ++item;
    if (item == g.items.size() && !(Games.flags & GAMES_FLAG_VALUES)) return 0;
    std::size_t slot = 0;
    std::vector<std::uint8_t> t;
    if (!current_table(n, mode, item, &slot, &t)) return 0;
    for (std::size_t i = 0; i < t.size() / 8; ++i)
      if (pair_key(t, i) == key) {
        // Only keys already in the table can be set. The value is stored as given: a mode outside
        // 1 to 3 or a level outside 1 to 9 makes table_valid refuse the table at its next read.
        store_le32(t.data() + 8 * i + 4, value);
        return games_slot_write(slot, t.data(), t.size()) ? 1 : 0;
      }
    return 0;
  }
  return 0;
}

std::uint32_t game_save(std::uint32_t size, const void* data) {
  const GameRecord* g = games_current();
  // Size 0 is refused because in the slot it would mean no save.
  if (g == nullptr || data == nullptr || size == 0 || size > g->save_size) return 0;
  DirScope scope;
  const std::size_t b = games_block_offset(Games.game_index);
  if (!games_slot_write(b + GAMES_BLOCK_SAVE, static_cast<const std::uint8_t*>(data), size)) return 0;
  // Keeps the options the game was saved with beside the save, for games_continue_available to
  // compare. In values mode the value table is already the one in use. A table longer than
  // slot_limit allows would make the whole directory fail its checks at the next load, hence the
  // size test.
  if (!(Games.flags & GAMES_FLAG_VALUES)) {
    std::size_t slot = 0;
    std::vector<std::uint8_t> t;
    if (!current_table(Games.game_index, Games.mode, Games.item_index, &slot, &t) || t.size() > GAMES_VALUE_TABLE_MAX)
      return 0;
    if (!games_slot_write(b + GAMES_BLOCK_VALUES, t.data(), t.size())) return 0;
  }
  return 1;
}

void game_save_discard() {
  if (games_current() == nullptr) return;
  DirScope scope;
  // The record number and the value table stay; size 0 alone says that the save is gone.
  store_le16(dir() + games_block_offset(Games.game_index) + GAMES_BLOCK_SAVE + 2, 0);
}

std::uint32_t game_mode_record_write(std::uint32_t size, const void* data) {
  const GameRecord* g = games_current();
  if (g == nullptr || Games.item_index >= g->items.size() || Games.mode < 1 || Games.mode > 3) return 0;
  const GameModeDesc* d = g->items[Games.item_index].mode[0];
  if (d == nullptr || data == nullptr || size > d->record_size) return 0;
  DirScope scope;
  return games_slot_write(record_slot(Games.game_index, Games.mode, Games.item_index),
                          static_cast<const std::uint8_t*>(data), size)
             ? 1
             : 0;
}

std::uint32_t game_mode_record_read(std::uint32_t* size, std::vector<std::uint8_t>* data) {
  const GameRecord* g = games_current();
  if (g == nullptr || Games.item_index >= g->items.size() || Games.mode < 1 || Games.mode > 3) return 0;
  const GameModeDesc* d = g->items[Games.item_index].mode[0];
  DirScope scope;
  if (d == nullptr || !games_slot_read(record_slot(Games.game_index, Games.mode, Games.item_index), data)) return 0;
  // data may be filled even when the answer is 0; size is set on success only.
  if (data->size() > d->record_size) return 0;
  *size = static_cast<std::uint32_t>(data->size());
  return 1;
}

void games_challenge_parser_set(ChallengeParse parse) { g_parse = parse; }

// Works on the directory the caller has loaded, as there is no DirScope here. In any other state
// nothing changes; in GAMES_CHALLENGE the state goes back to GAMES_MENU even if storing fails.
std::uint32_t game_challenge_store(std::uint32_t game_id, std::uint16_t type, std::uint32_t length, const void* data) {
  if (Games.state != GAMES_CHALLENGE) return 0;
  std::uint32_t result = 0;
  for (std::size_t n = 0; n < Games.games.size() && n < GAMES_DIR_BLOCKS; ++n) {
    GameRecord& g = *Games.games[n];
    if (g.id != game_id) continue;
    for (std::size_t i = 0; i < GAMES_CHALLENGE_SLOTS; ++i) {
      const std::size_t c = games_block_offset(n) + GAMES_BLOCK_CHALLENGES + 6 * i;
      if (load_le16(dir() + c + 4) != type || games_slot_record(c) == 0) continue;
      if (i < g.challenge_types.size() && length > g.challenge_types[i].max_size) break;
      if (games_slot_size(c) != 0) {
        // The old challenge's texts and values go with it.
        for (GameMenuItem& item : g.items)
          for (GameOption& o : item.options)
            for (std::size_t v = o.dynamic_values.size(); v-- > 0;)
              if (o.dynamic_tags[v] == 0) {
                o.dynamic_values.erase(o.dynamic_values.begin() + static_cast<std::ptrdiff_t>(v));
                o.dynamic_tags.erase(o.dynamic_tags.begin() + static_cast<std::ptrdiff_t>(v));
              }
        // Walks backwards so that an erase does not shift entries still to be visited, and erases
        // text and tag together to keep both lists in step.
        for (std::size_t t = g.dynamic_texts.size(); t-- > 0;)
          if (g.dynamic_tags[t] == 0) {
            g.dynamic_texts.erase(g.dynamic_texts.begin() + static_cast<std::ptrdiff_t>(t));
            g.dynamic_tags.erase(g.dynamic_tags.begin() + static_cast<std::ptrdiff_t>(t));
          }
        // With 10 static texts and dynamic tags 0, 1, 0, one dynamic text remains and the total is
        // 11.
        g.total_count = static_cast<std::uint16_t>(g.static_count + g.dynamic_texts.size());
      }
      result = games_slot_write(c, static_cast<const std::uint8_t*>(data), length) ? 1 : 0;
      break;
    }
    break;
  }
  Games.state = GAMES_MENU;
  return result;
}

std::uint32_t game_challenge_read(std::uint32_t challenge_id, std::uint16_t type, std::vector<std::uint8_t>* out) {
  if (games_current() == nullptr) return 0;
  DirScope scope;
  for (std::size_t i = 0; i < GAMES_CHALLENGE_SLOTS; ++i) {
    const std::size_t c = games_block_offset(Games.game_index) + GAMES_BLOCK_CHALLENGES + 6 * i;
    // The first slot of this type decides: if its challenge has another id the answer is 0,
    // although out already holds that challenge's bytes.
    if (load_le16(dir() + c + 4) != type) continue;
    ChallengeStart start{};
    if (!games_slot_read(c, out) || !parser()(out->data(), out->size(), &start)) return 0;
    return start.challenge_id == challenge_id ? 1 : 0;
  }
  return 0;
}
