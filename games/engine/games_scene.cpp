/*
 * Builds, links, changes and draws the objects of a tree that hangs from one static root. Creation
 * checks the container, takes a zeroed slot from the pool for that kind of object and links it as
 * the last child. Deletion works from the children up: it unlinks the object, then frees its slot.
 * Handles are raw slot addresses, so the public operations first match them against the pools'
 * blocks and then look at the type. Drawing walks the children from first to last, adding up layer
 * positions on the way down.
 */
#include "games/engine/games_scene.h"

#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "games/engine/games_draw.h"
#include "games/engine/games_hooks.h"
#include "mmi/framework/gfx/gfx_screen.h"

namespace {

// A pool: blocks of fixed slots, each block with its count of used slots. The first block
// stays while it is the only one.
struct Pool {
  std::size_t per_block;
  // Each block is its own allocation, so growing or shrinking this vector moves only the owning
  // pointers. Slots of the other blocks keep their addresses, and so do the handles and tree links
  // to them.
  std::vector<std::unique_ptr<GameObject[]>> blocks;
  // Runs parallel to blocks: the same index means the same block, so both vectors must grow and
  // shrink together.
  std::vector<std::uint32_t> used;
};
Pool g_bitmaps{GAME_POOL_BITMAP_SLOTS, {}, {}};
Pool g_shapes{GAME_POOL_SHAPE_SLOTS, {}, {}};
Pool g_layers{GAME_POOL_LAYER_SLOTS, {}, {}};

// Lives outside the pools and is recognised by its address alone, so it exists before any block
// does and is never given back.
GameObject g_root = [] {
  GameObject r;
  r.type = GAME_OBJ_ROOT;
  r.mode = GAME_MODE_DRAW;
  r.width = GAME_SCREEN_WIDTH;
  r.height = GAME_SCREEN_HEIGHT;
  return r;
}();

Pool& pool_of(GamePoolKind kind) {
  switch (kind) {
    case GamePoolKind::kBitmaps:
      return g_bitmaps;
    case GamePoolKind::kShapes:
      return g_shapes;
    default:
      return g_layers;
  }
}
Pool* pool_for_type(std::uint16_t type) {
  switch (type) {
    case GAME_OBJ_BITMAP:
      return &g_bitmaps;
    // A shape slot carries this type between take() and the creator's own type, and all three
    // shape types go back to the same pool.
    case GAME_OBJ_SHAPE_TAKEN:
    case GAME_OBJ_LINE:
    case GAME_OBJ_BOX:
      return &g_shapes;
    case GAME_OBJ_LAYER:
      return &g_layers;
    // Free slots (type 0) and the root belong to no pool, which makes give_back() ignore them.
    default:
      return nullptr;
  }
}

bool add_block(Pool& p) {
  std::unique_ptr<GameObject[]> block(new (std::nothrow) GameObject[p.per_block]);
  if (!block) return false;
  p.blocks.push_back(std::move(block));
  p.used.push_back(0);
  return true;
}

// The block and slot of a pointer, when it is one of the pool's slots.
bool locate(const Pool& p, const GameObject* o, std::size_t* block) {
  // The built-in < is unspecified for pointers into different arrays; std::less gives a total
  // order, so foreign addresses can be compared too.
  std::less<const GameObject*> less;
  for (std::size_t b = 0; b < p.blocks.size(); ++b) {
    const GameObject* first = p.blocks[b].get();
    if (!less(o, first) && less(o, first + p.per_block)) {
      // An address inside the block but not at the start of a slot is refused. Only addresses are
      // compared here, so the pointer is never dereferenced.
      if ((reinterpret_cast<std::uintptr_t>(o) - reinterpret_cast<std::uintptr_t>(first)) % sizeof(GameObject) != 0)
        return false;
      *block = b;
      return true;
    }
  }
  return false;
}

// Uses the first block with room and adds a block only when all are full: with 10 slots per block,
// the 11th bitmap brings a second one. Null means that no memory was left.
GameObject* take(Pool& p, std::uint16_t type) {
  std::size_t b = 0;
  while (b < p.blocks.size() && p.used[b] >= p.per_block) ++b;
  if (b == p.blocks.size() && !add_block(p)) return nullptr;
  for (std::size_t i = 0; i < p.per_block; ++i) {
    GameObject& slot = p.blocks[b][i];
    if (slot.type != 0) continue;
    // A slot freed earlier still holds its old links and fields; only its type was zeroed. This
    // clears them before reuse.
    slot = GameObject{};
    slot.type = type;
    ++p.used[b];
    return &slot;
  }
  return nullptr;
}

// The object must already be unlinked, because the erase below can free the memory it sits in.
void give_back(GameObject* o) {
  Pool* p = pool_for_type(o->type);
  std::size_t b = 0;
  if (p == nullptr || !locate(*p, o, &b)) return;
  o->type = 0;
  --p->used[b];
  // When a second bitmap block holds one object, deleting that object frees the block. A sole
  // block is kept even when empty, so the next create needs no allocation.
  if (p->used[b] == 0 && p->blocks.size() > 1) {
    p->blocks.erase(p->blocks.begin() + static_cast<std::ptrdiff_t>(b));
    p->used.erase(p->used.begin() + static_cast<std::ptrdiff_t>(b));
  }
}


// Child links.
void unlink(GameObject* o) {
  // An object without a parent is in no list, so there is nothing to undo. Otherwise the
  // neighbours are joined, with the parent's first or last standing in for a missing neighbour.
  GameObject* parent = o->parent;
  if (parent == nullptr) return;
  (o->prev ? o->prev->next : parent->first) = o->next;
  (o->next ? o->next->prev : parent->last) = o->prev;
  o->next = o->prev = nullptr;
  o->parent = nullptr;
  --parent->child_count;
}
// Behind the sibling, or first when it is null.
void link_behind(GameObject* o, GameObject* container, GameObject* sibling) {
  // Expects an object that is in no list, and a sibling that is null or a child of this container.
  // The object's own next is read before the neighbours are changed, since the old successor would
  // be lost otherwise.
  o->parent = container;
  o->prev = sibling;
  o->next = sibling ? sibling->next : container->first;
  (o->next ? o->next->prev : container->last) = o;
  (sibling ? sibling->next : container->first) = o;
  ++container->child_count;
}
void link_last(GameObject* o, GameObject* container) { link_behind(o, container, container->last); }

GameObject* checked_container(GameObject* c) {
  bool container = false;
  return games_object_check(c, &container) && container ? c : nullptr;
}

void draw(const GameObject* o, int ox, int oy) {
  bool container = false;
  // Mode 0 hides the object and, because the walk stops here, everything below it.
  if (!games_object_check(o, &container) || o->mode == 0) return;
  switch (o->type) {
    case GAME_OBJ_BITMAP:
      // The current frame must lie inside the table; a count of 0 therefore draws nothing, even at
      // frame 0.
      if (o->frames != nullptr && o->frame < o->frame_count)
        games_bitmap_draw(nullptr, &o->frames[o->frame], ox + o->x, oy + o->y, o->mode);
      break;
    case GAME_OBJ_LINE:
      // Lines and boxes get only the container's offset; their own position is not added here.
      games_line_draw(o, ox, oy);
      break;
    case GAME_OBJ_BOX:
      games_box_draw(o, ox, oy);
      break;
    default:
      break;
  }
  if (!container) return;
  // Child positions are relative to their layer: a bitmap at (3,4) in a layer at (10,5) under the
  // root is drawn at (13,9).
  const int x = o->type == GAME_OBJ_ROOT ? ox : ox + o->x;
  const int y = o->type == GAME_OBJ_ROOT ? oy : oy + o->y;
  for (const GameObject* c = o->first; c != nullptr; c = c->next) draw(c, x, y);
}

}  // namespace

bool games_pools_create() {
  // Dropping old blocks first means a repeated call also ends with one empty block per pool. All
  // earlier handles become invalid.
  games_pools_release();
  return add_block(g_bitmaps) && add_block(g_shapes) && add_block(g_layers);
}

void games_pools_release() {
  for (Pool* p : {&g_bitmaps, &g_shapes, &g_layers}) {
    p->blocks.clear();
    p->used.clear();
  }
  // The root's child links point into the blocks just freed, so they must be cleared as well.
  games_scene_reset();
}

std::size_t games_pool_blocks(GamePoolKind pool) { return pool_of(pool).blocks.size(); }

void games_scene_reset() {
  g_root.child_count = 0;
  g_root.first = g_root.last = nullptr;
  g_root.width = static_cast<std::int16_t>(game_screen_width());
  g_root.height = static_cast<std::int16_t>(game_screen_height());
}

void games_scene_draw() {
  scr_rect_clear(0, 0, GAME_SCREEN_WIDTH, GAME_SCREEN_HEIGHT);
  for (const GameObject* c = g_root.first; c != nullptr; c = c->next) draw(c, 0, 0);
  // The update is requested only after the whole tree has been drawn.
  games_hooks().display_update();
}

bool games_object_check(const GameObject* object, bool* container) {
  *container = false;
  if (object == nullptr) return false;
  if (object == &g_root) {
    *container = true;
    return true;
  }
  Pool* p = nullptr;
  // Only our own slots are read: a stale or foreign pointer fails before its type is looked at.
  std::size_t b = 0;
  if (locate(g_bitmaps, object, &b))
    p = &g_bitmaps;
  else if (locate(g_shapes, object, &b))
    p = &g_shapes;
  else if (locate(g_layers, object, &b))
    p = &g_layers;
  if (p == nullptr) return false;
  // Free slots and shapes still without a final type fall to the default and are refused.
  switch (object->type) {
    case GAME_OBJ_LAYER:
      *container = true;
      return true;
    case GAME_OBJ_BITMAP:
    case GAME_OBJ_LINE:
    case GAME_OBJ_BOX:
      return true;
    default:
      return false;
  }
}

GameObject* game_root_layer() { return &g_root; }

GameObject* game_layer_create(GameObject* container, std::uint16_t mode, std::uint32_t pos, std::int16_t width,
                              std::int16_t height) {
  // Checked before a slot is taken, so a bad container costs no slot.
  if (checked_container(container) == nullptr) return nullptr;
  GameObject* o = take(g_layers, GAME_OBJ_LAYER);
  if (o == nullptr) return nullptr;
  o->mode = mode;
  o->x = game_pos_x(pos);
  o->y = game_pos_y(pos);
  o->width = width;
  o->height = height;
  link_last(o, container);
  return o;
}

GameObject* game_bitmap_create(GameObject* container, std::uint16_t mode, std::uint32_t pos, const GameFrame* frames,
                               std::uint16_t count) {
  if (checked_container(container) == nullptr) return nullptr;
  GameObject* o = take(g_bitmaps, GAME_OBJ_BITMAP);
  if (o == nullptr) return nullptr;
  o->mode = mode;
  o->x = game_pos_x(pos);
  o->y = game_pos_y(pos);
  // The table is kept by pointer, not copied, so it must stay valid as long as the object uses it.
  o->frames = frames;
  o->frame_count = count;
  link_last(o, container);
  return o;
}

GameObject* game_line_create(GameObject* container, std::uint16_t mode, std::uint32_t start, std::uint32_t end,
                             std::uint32_t style, const std::uint8_t* pattern, std::uint32_t pattern_length,
                             std::uint16_t thickness) {
  if (checked_container(container) == nullptr) return nullptr;
  GameObject* o = take(g_shapes, GAME_OBJ_SHAPE_TAKEN);
  if (o == nullptr) return nullptr;
  o->type = GAME_OBJ_LINE;
  o->mode = mode;
  o->x = game_pos_x(start);
  o->y = game_pos_y(start);
  o->x1 = game_pos_x(end);
  o->y1 = game_pos_y(end);
  o->style = style;
  o->pattern = pattern;
  o->pattern_length = pattern_length;
  // Limited to 255: 254 stays 254, while 300 becomes 255.
  o->thickness = thickness > 254 ? 255 : thickness;
  link_last(o, container);
  return o;
}

GameObject* game_box_create(GameObject* container, std::uint16_t mode, std::uint32_t pos, std::int16_t width,
                            std::int16_t height, std::uint32_t fill, const std::uint8_t* pattern,
                            std::uint32_t pattern_length, std::uint16_t frame) {
  if (checked_container(container) == nullptr) return nullptr;
  GameObject* o = take(g_shapes, GAME_OBJ_SHAPE_TAKEN);
  if (o == nullptr) return nullptr;
  o->type = GAME_OBJ_BOX;
  o->mode = mode;
  o->x = game_pos_x(pos);
  o->y = game_pos_y(pos);
  o->width = width;
  o->height = height;
  o->style = fill;
  o->pattern = pattern;
  o->pattern_length = pattern_length;
  o->thickness = frame > 254 ? 255 : frame;
  link_last(o, container);
  return o;
}

// For the root this empties the tree but keeps the root itself, and still returns 1.
std::uint32_t game_object_delete(GameObject* object) {
  bool container = false;
  if (!games_object_check(object, &container)) return 0;
  // Each nested call unlinks the first child, so first moves on until it is null. This object's
  // slot stays in use meanwhile, so its block cannot be freed under the loop.
  if (container)
    while (object->first != nullptr) game_object_delete(object->first);
  if (object == &g_root) return 1;
  unlink(object);
  give_back(object);
  return 1;
}

// 0 is returned for a refused handle as well as for a hidden object.
std::uint16_t game_object_mode_get(const GameObject* object) {
  bool container = false;
  if (!games_object_check(object, &container) || object == &g_root) return 0;
  return object->mode;
}

std::uint32_t game_object_mode_set(GameObject* object, std::uint16_t mode) {
  bool container = false;
  if (!games_object_check(object, &container) || object == &g_root) return 0;
  object->mode = mode;
  return 1;
}

// A result of 0 can mean a refused handle or the position (0,0). As an example of the packing,
// (3,-2) gives 0xFFFE0003.
std::uint32_t game_object_pos_get(const GameObject* object) {
  bool container = false;
  if (!games_object_check(object, &container) || object == &g_root) return 0;
  return game_pos(object->x, object->y);
}

std::uint32_t game_object_pos_set(GameObject* object, std::uint32_t pos) {
  bool container = false;
  if (!games_object_check(object, &container) || object == &g_root) return 0;
  object->x = game_pos_x(pos);
  object->y = game_pos_y(pos);
  return 1;
}

std::uint32_t game_object_move(GameObject* object, int dx, int dy) {
  bool container = false;
  if (!games_object_check(object, &container) || object == &g_root) return 0;
  // The sum is formed as int and then cut back to the 16 bits of the field.
  object->x = static_cast<std::int16_t>(object->x + dx);
  object->y = static_cast<std::int16_t>(object->y + dy);
  return 1;
}

std::uint32_t game_object_attach(GameObject* object, GameObject* container, GameObject* sibling) {
  bool leaf_container = false;
  if (!games_object_check(object, &leaf_container) || object == &g_root || checked_container(container) == nullptr)
    return 0;
  // An object cannot go under itself or under one of its own children.
  for (const GameObject* up = container; up != nullptr; up = up->parent)
    if (up == object) return 0;
  // An object placed behind itself would end up linked to itself.
  if (sibling == object) return 0;
  const bool sibling_ok = sibling != nullptr && sibling->parent == container;
  if (object->parent == container) {
    // Re-ordering within the container needs a sibling of that container.
    if (sibling != nullptr && !sibling_ok) return 0;
    // With children A, B, C, attaching A behind C gives B, C, A; a null sibling moves the object
    // to the front.
    unlink(object);
  } else {
    unlink(object);
    if (!sibling_ok) sibling = nullptr;  // a stranger sibling puts the object first
  }
  link_behind(object, container, sibling);
  return 1;
}

GameObject* game_layer_last(GameObject* container) {
  return checked_container(container) != nullptr ? container->last : nullptr;
}

std::uint32_t game_line_get(const GameObject* line, std::uint32_t* start, std::uint32_t* end) {
  bool container = false;
  // x1 and y1 have a meaning only for lines, so other types are refused.
  if (!games_object_check(line, &container) || line->type != GAME_OBJ_LINE) return 0;
  *start = game_pos(line->x, line->y);
  *end = game_pos(line->x1, line->y1);
  return 1;
}

std::uint32_t game_line_set(GameObject* line, std::uint32_t start, std::uint32_t end) {
  bool container = false;
  if (!games_object_check(line, &container) || line->type != GAME_OBJ_LINE) return 0;
  line->x = game_pos_x(start);
  line->y = game_pos_y(start);
  line->x1 = game_pos_x(end);
  line->y1 = game_pos_y(end);
  return 1;
}

namespace {
bool is_bitmap(const GameObject* o) {
  bool container = false;
  return games_object_check(o, &container) && o->type == GAME_OBJ_BITMAP;
}
}  // namespace

std::uint32_t game_bitmap_frame_get(const GameObject* bitmap, std::uint16_t* frame) {
  if (!is_bitmap(bitmap)) return 0;
  *frame = bitmap->frame;
  return 1;
}

std::uint32_t game_bitmap_frame_set(GameObject* bitmap, std::uint16_t n) {
  if (!is_bitmap(bitmap)) return 0;
  // An index outside the table leaves the current frame alone, yet the call still returns 1.
  if (n < bitmap->frame_count) bitmap->frame = n;
  return 1;
}

std::uint32_t game_bitmap_frame_step(GameObject* bitmap, int forward) {
  if (!is_bitmap(bitmap) || bitmap->frame_count == 0) return 0;
  // Only the value 1 steps forward; any other steps back. Both directions wrap: with 3 frames,
  // forward from 2 gives 0 and back from 0 gives 2.
  if (forward == 1)
    bitmap->frame = static_cast<std::uint16_t>(bitmap->frame + 1 >= bitmap->frame_count ? 0 : bitmap->frame + 1);
  else
    bitmap->frame = static_cast<std::uint16_t>(bitmap->frame == 0 ? bitmap->frame_count - 1 : bitmap->frame - 1);
  return 1;
}

std::uint32_t game_bitmap_frames_set(GameObject* bitmap, const GameFrame* frames, std::uint16_t count) {
  if (!is_bitmap(bitmap) || frames == nullptr || count == 0) return 0;
  bitmap->frames = frames;
  bitmap->frame_count = count;
  // The old index might lie beyond the new table, so the bitmap starts again at its first frame.
  bitmap->frame = 0;
  return 1;
}
