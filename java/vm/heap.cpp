// The Java heap: one block, chunks on a first-fit free list, and a precise, non-moving
// mark-and-sweep collector whose roots are the tagged stack slots, the statics, the
// interned strings and the cells natives register.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "java/vm/vm_internal.h"

namespace jvm {

// Hands out word-aligned chunks of one block and takes back those no root reaches. A reference is
// a byte offset into the block; a chunk is a header word, holding its body size in words above two
// flag bits, and then the body. heap_alloc tries the free list, collects when that fails and tries
// once more. gc marks through mark_ref and drain, runs the clean-ups of dead objects and rebuilds
// the free list by walking the headers, which works because chunks tile the block from word 1 to
// its end. Two atomics publish size and free bytes to readers outside the VM.
std::atomic<uint32_t> g_heap_size{0}, g_heap_free{0};

namespace {

uint32_t& hdr(Vm& vm, uint32_t w) { return reinterpret_cast<uint32_t*>(vm.heap)[w]; }

void publish(Vm& vm) { g_heap_free.store(vm.free_bytes, std::memory_order_relaxed); }

// Null, an offset that is not a multiple of 4 and one beyond the block are ignored, as are chunks
// already marked or free. Setting the mark before the push means an object enters the mark stack
// once per collection, so cycles end.
void mark_ref(Vm& vm, Ref r) {
  if (r == 0 || (r & 3) || r >= vm.heap_words * 4) return;
  uint32_t& h = hdr(vm, r / 4);
  if (h & (kMark | kFree)) return;
  h |= kMark;
  vm.mark_stack.push_back(r);
}

void mark_slots(Vm& vm, const Slot* s, const Slot* e) {
  for (; s < e; s++)
    if (s->tag == T_REF) mark_ref(vm, static_cast<Ref>(s->v));
}

// The pending objects sit in a vector instead of on the native stack, so a long linked list does
// not recurse deeply. Arrays of references are scanned by length, other objects through their
// class's ref_words.
void drain(Vm& vm) {
  while (!vm.mark_stack.empty()) {
    Ref r = vm.mark_stack.back();
    vm.mark_stack.pop_back();
    uint32_t* w = words(vm, r);
    Class* c = vm.classes[w[1]].get();
    if (c->is_array) {
      if (c->elem == 'L') {
        uint32_t n = w[2];
        for (uint32_t i = 0; i < n; i++) mark_ref(vm, w[kArrayHeader + i]);
      }
    } else {
      for (uint32_t k : c->ref_words) mark_ref(vm, w[kObjHeader + k]);
    }
  }
}

}  // namespace

bool heap_init(Vm& vm) {
  uint32_t size = vm.config.heap_size;
  if (size < 4096) size = 4096;
  if (size > (1u << 30)) size = 1u << 30;
  size &= ~3u;
  void* raw = nullptr;
  uint8_t* base = nullptr;
  // The port's allocator may change size through the pointer, hence the second rounding down to
  // whole words.
  if (vm.config.port.heap_alloc) {
    base = static_cast<uint8_t*>(vm.config.port.heap_alloc(vm.config.port.ctx, &size, &raw));
    size &= ~3u;
  } else {
    raw = std::calloc(size, 1);
    base = static_cast<uint8_t*>(raw);
  }
  if (!base || size < 64) return false;
  vm.heap = base;
  vm.heap_raw = raw;
  vm.heap_words = size / 4;
  // Word 0 stays unused so that offset 0 can be null; one free chunk holds the rest.
  hdr(vm, 0) = 0;
  // With 4096 bytes there are 1024 words: word 0 unused, the header at word 1 and a body of 1022
  // words. The free figure counts the header too, so it starts at 4092.
  hdr(vm, 1) = ((vm.heap_words - 2) << 2) | kFree;
  hdr(vm, 2) = 0;
  vm.free_head = 4;
  vm.free_bytes = (vm.heap_words - 1) * 4;
  g_heap_size.store(size, std::memory_order_relaxed);
  publish(vm);
  return true;
}

void heap_shutdown(Vm& vm) {
  // Clean-ups of objects still alive run at the end, so no native resource outlives a run.
  for (auto& [r, cl] : vm.cleanups) cl.fn(r, cl.data);
  vm.cleanups.clear();
  if (vm.heap_raw) {
    if (vm.config.port.heap_alloc) {
      if (vm.config.port.heap_free) vm.config.port.heap_free(vm.config.port.ctx, vm.heap_raw);
    } else {
      std::free(vm.heap_raw);
    }
  }
  vm.heap = nullptr;
  vm.heap_raw = nullptr;
  g_heap_size.store(0, std::memory_order_relaxed);
  g_heap_free.store(0, std::memory_order_relaxed);
}

static Ref try_alloc(Vm& vm, uint32_t body) {
  uint32_t prev = 0;  // word index of the previous free chunk's header, 0 at the head
  for (uint32_t cur = vm.free_head; cur;) {
    uint32_t w = cur / 4;
    uint32_t size = hdr(vm, w) >> 2;
    uint32_t next = hdr(vm, w + 1);
    if (size >= body) {
      uint32_t at, got;
      // Body 3 from a free chunk of size 10 at word 20: the chunk shrinks to size 6, and the
      // object's header lands at 20 + 10 - 3 = word 27.
      if (size >= body + 2) {  // the tail becomes the object; the head stays listed
        hdr(vm, w) = ((size - body - 1) << 2) | kFree;
        at = w + size - body;
        got = body;
      } else {
        // A chunk that fits exactly or is one word larger is taken whole, because a leftover
        // header without a body would have no word for the list link.
        if (prev) hdr(vm, prev + 1) = next; else vm.free_head = next;
        at = w;
        got = size;
      }
      hdr(vm, at) = got << 2;
      std::memset(&hdr(vm, at + 1), 0, static_cast<std::size_t>(got) * 4);
      vm.free_bytes -= (got + 1) * 4;
      publish(vm);
      return at * 4;
    }
    prev = w;
    cur = next;
  }
  return 0;
}

Ref heap_alloc(Vm& vm, uint32_t body) {
  // A body needs at least one word, since a freed chunk keeps its link there.
  if (body == 0) body = 1;
  if (body >= vm.heap_words) return 0;
  Ref r = try_alloc(vm, body);
  if (!r) {
    gc(vm);
    r = try_alloc(vm, body);
  }
  if (vm_trace.allocation) std::printf("Allocated %u bytes at %u%s\n", (body + 1) * 4, r, r ? "" : " (failed)");
  return r;
}

void gc(Vm& vm) {
  vm.mark_stack.clear();
  for (auto& t : vm.threads) {
    if (t->state == TS_DEAD) continue;
    if (t->stack && t->sp) mark_slots(vm, t->stack.get(), t->sp);
    for (const Frame& f : t->frames) mark_ref(vm, f.sync);
    mark_ref(vm, t->jthread);
    mark_ref(vm, t->exception);
    mark_ref(vm, t->wait_on);
  }
  for (auto& c : vm.classes) {
    mark_slots(vm, c->statics.data(), c->statics.data() + c->statics.size());
    mark_ref(vm, c->mirror);
  }
  for (auto& [s, r] : vm.interned) mark_ref(vm, r);
  for (Ref* cell : vm.temp_roots) mark_ref(vm, *cell);
  for (Ref* cell : vm.global_roots) mark_ref(vm, *cell);
  for (Ref r : vm.pinned) mark_ref(vm, r);
  mark_ref(vm, vm.oom);
  drain(vm);

  // Clean-ups run before the sweep, while the dead object's words are still intact. The entry
  // leaves the map before its function is called.
  for (auto it = vm.cleanups.begin(); it != vm.cleanups.end();) {
    if (!(hdr(vm, it->first / 4) & kMark)) {
      Cleanup cl = it->second;
      Ref r = it->first;
      it = vm.cleanups.erase(it);
      cl.fn(r, cl.data);
    } else {
      ++it;
    }
  }
  for (auto it = vm.monitors.begin(); it != vm.monitors.end();) {
    if (!(hdr(vm, it->first / 4) & kMark)) it = vm.monitors.erase(it); else ++it;
  }

  // Sweep in address order, joining neighbouring free chunks.
  vm.free_head = 0;
  vm.free_bytes = 0;
  uint32_t tail = 0;       // last listed free chunk
  uint32_t run = 0;        // start of the free run being built (0: none)
  auto close_run = [&](uint32_t end) {
    if (!run) return;
    uint32_t size = end - run - 1;
    hdr(vm, run) = (size << 2) | kFree;
    hdr(vm, run + 1) = 0;
    if (tail) hdr(vm, tail + 1) = run * 4; else vm.free_head = run * 4;
    tail = run;
    vm.free_bytes += (size + 1) * 4;
    run = 0;
  };
  for (uint32_t w = 1; w < vm.heap_words;) {
    uint32_t h = hdr(vm, w);
    uint32_t size = h >> 2;
    // A live chunk closes the run of free ones before it and loses its mark for the next
    // collection. Dead and already free chunks just extend the run.
    if (!(h & kFree) && (h & kMark)) {
      close_run(w);
      hdr(vm, w) = h & ~kMark;
    } else if (!run) {
      run = w;
    }
    w += size + 1;
  }
  close_run(vm.heap_words);
  publish(vm);
  if (vm_trace.gc || vm_trace.gcverbose)
    std::printf("Collected garbage: %u of %u bytes free\n", vm.free_bytes, vm.heap_words * 4);
  if (vm_trace.gcverbose) {
    uint32_t chunks = 0, largest = 0;
    for (uint32_t r = vm.free_head; r; r = hdr(vm, r / 4 + 1)) {
      chunks++;
      largest = std::max(largest, hdr(vm, r / 4) >> 2);
    }
    std::printf("  %u free chunks, largest %u bytes\n", chunks, (largest + 1) * 4);
  }
}

}  // namespace jvm

uint32_t java_heap_size() { return jvm::g_heap_size.load(std::memory_order_relaxed); }
uint32_t java_heap_free() { return jvm::g_heap_free.load(std::memory_order_relaxed); }
