#include "platform/objects/msg_template.h"

#include <cstring>

#include "port/byte_order.h"
#include "platform/objects/com_mgr.h"

namespace {

// Templates nest by sub-templates and loops; a constant template nests a few levels. The
// bound keeps a template that refers to itself from overrunning the stack.
constexpr int MSGTPL_MAX_DEPTH = 16;

enum class End { kEnd, kBreak, kStop, kRefused };

struct Run {
  bool unpack;
  std::uint8_t* out;       // pack; null when measuring
  const std::uint8_t* in;  // unpack
  std::uint32_t pos = 0;   // the wire cursor, shared by every nested run
  std::uint32_t allowed;
  std::uint32_t var1 = 0;
  int depth = 0;
};

bool test(std::uint32_t value, std::uint8_t condition, std::uint8_t constant) {
  switch (condition) {
    case MSGTPL_LT: return value < constant;
    case MSGTPL_LE: return value <= constant;
    case MSGTPL_EQ: return value == constant;
    case MSGTPL_GE: return value >= constant;
    case MSGTPL_GT: return value > constant;
    case MSGTPL_NE: return value != constant;
    case MSGTPL_ALL_SET: return (value & constant) == constant;
    case MSGTPL_NONE_SET: return (value & constant) == 0;
    default: return false;
  }
}

std::uint32_t record_value(const std::uint8_t* p, std::uint16_t size) {
  if (size == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return p[0];
}

class Engine {
 public:
  explicit Engine(Run& r) : r_(r) {}

  End run(const MsgTplOp* tpl, std::uint8_t* record, std::uint32_t index) {
    if (!tpl || ++r_.depth > MSGTPL_MAX_DEPTH) return End::kRefused;
    End end = End::kEnd;
    for (const MsgTplOp* op = tpl;; ++op) {
      if (r_.allowed == 0) {
        end = End::kStop;
        break;
      }
      if (op->op == MSGTPL_END) break;
      if (op->op == MSGTPL_BREAK) {
        end = End::kBreak;
        break;
      }
      End e = step(op, record, index);
      if (e == End::kStop || e == End::kRefused) {
        end = e;
        break;
      }
      if (e == End::kBreak) op = skip_to_end_if(op);  // a false test
      if (op->op == MSGTPL_END) break;
    }
    --r_.depth;
    return end;
  }

 private:
  std::uint32_t var(std::uint8_t v, std::uint32_t index) const { return v == 0 ? index : r_.var1; }
  void set_var(std::uint8_t v, std::uint32_t value) {
    if (v == 1) r_.var1 = value;
  }

  static const MsgTplOp* skip_to_end_if(const MsgTplOp* op) {
    do ++op;
    while (op->op != MSGTPL_END_IF && op->op != MSGTPL_END);
    return op;
  }

  // kEnd = go on; kBreak here means "a test was false".
  End step(const MsgTplOp* op, std::uint8_t* record, std::uint32_t index) {
    switch (op->op) {
      case MSGTPL_FIXED:
      case MSGTPL_COUNTED:
      case MSGTPL_TERMINATED: return field(op, record, index);
      case MSGTPL_IF_VAR: return test(var(op->v, index), op->b2, op->b3) ? End::kEnd : End::kBreak;
      case MSGTPL_IF_RECORD:
        return test(record_value(record + op->offset, op->size), op->b2, op->b3) ? End::kEnd
                                                                                 : End::kBreak;
      case MSGTPL_SUB_AT: return sub(run(op->sub, record + op->offset, index));
      case MSGTPL_SUB: return sub(run(op->sub, record, index));
      case MSGTPL_LOOP: return loop(op, record, index);
      case MSGTPL_FILL_FIELD:
        if (r_.unpack)
          std::memset(record + op->offset + element(op->size, index), op->v, op->size);
        return End::kEnd;
      case MSGTPL_FILL_ELEMENT:
        if (r_.unpack) std::memset(record + element(op->b2, index), op->v, op->b2);
        return End::kEnd;
      case MSGTPL_LOAD: set_var(op->v, record_value(record + op->offset, op->size)); return End::kEnd;
      default: return End::kEnd;  // op 5 and unknown codes are stepped over
    }
  }

  static std::uint32_t element(std::uint32_t n, std::uint32_t index) {
    return index > 1 ? n * (index - 1) : 0;
  }

  static End sub(End e) { return e == End::kBreak ? End::kEnd : e; }

  End loop(const MsgTplOp* op, std::uint8_t* record, std::uint32_t index) {
    std::uint32_t count = op->b2;
    if (count == 0) {
      count = var(op->v, index);
      if (count > op->size) return End::kRefused;  // more entries than the record has
    }
    for (std::uint32_t i = 1; i <= count; ++i) {
      End e = run(op->sub, record, i);
      if (e == End::kBreak) break;
      if (e != End::kEnd) return e;
    }
    return End::kEnd;
  }

  End field(const MsgTplOp* op, std::uint8_t* record, std::uint32_t index) {
    const std::uint32_t n = op->size;
    std::uint8_t* at = record + op->offset + element(n, index);
    std::uint32_t unit = op->op == MSGTPL_FIXED ? n : (op->value ? op->value : 1);
    std::uint32_t length = n;
    if (op->op == MSGTPL_TERMINATED && unit == 1) {
      if (r_.unpack) {
        // The scan stops at the block's end: a string cut by it is refused.
        const std::uint32_t limit = n < r_.allowed ? n : r_.allowed;
        const void* zero = std::memchr(r_.in + r_.pos, 0, limit);
        if (zero)
          length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - (r_.in + r_.pos)) + 1;
        else if (n > r_.allowed)
          return End::kRefused;
      } else {
        const void* zero = std::memchr(at, 0, n);
        if (zero) length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - at) + 1;
      }
    } else if (op->op != MSGTPL_FIXED && op->b3 != 0) {
      const std::uint32_t want = var(op->b3, index) * unit;
      if (want < length) length = want;
    }
    if (unit == 2 || unit == 4) length -= length % unit;
    // A zero-ended run of numbers may end before its capacity: checked element by element.
    const bool numbers_end_early = op->op == MSGTPL_TERMINATED && (unit == 2 || unit == 4);
    if (!numbers_end_early && length > r_.allowed) return r_.unpack ? End::kRefused : End::kStop;

    if (unit == 2 || unit == 4) {
      std::uint32_t used = 0;
      while (used < length) {
        if (used + unit > r_.allowed) return r_.unpack ? End::kRefused : End::kStop;
        std::uint32_t value = transfer_number(at + used, r_.pos + used, unit);
        set_var(op->v, value);
        used += unit;
        if (op->op == MSGTPL_TERMINATED && value == 0) break;
      }
      length = used;
    } else {
      if (r_.unpack)
        std::memcpy(at, r_.in + r_.pos, length);
      else if (r_.out)
        std::memcpy(r_.out + r_.pos, at, length);
      if (unit == 1 && length > 0) set_var(op->v, at[0]);
    }
    r_.pos += length;
    r_.allowed -= length;
    return End::kEnd;
  }

  std::uint32_t transfer_number(std::uint8_t* at, std::uint32_t wire, std::uint32_t unit) {
    if (unit == 2) {
      std::uint16_t v;
      if (r_.unpack) {
        v = load_be16(r_.in + wire);
        std::memcpy(at, &v, 2);
      } else {
        std::memcpy(&v, at, 2);
        if (r_.out) store_be16(r_.out + wire, v);
      }
      return v;
    }
    std::uint32_t v;
    if (r_.unpack) {
      v = load_be32(r_.in + wire);
      std::memcpy(at, &v, 4);
    } else {
      std::memcpy(&v, at, 4);
      if (r_.out) store_be32(r_.out + wire, v);
    }
    return v;
  }

  Run& r_;
};

}  // namespace

std::uint16_t MsgTpl_Pack(std::uint8_t* wire, const void* record, const MsgTplOp* tpl) {
  Run r{false, wire, nullptr, 0, 0xFFFF};
  // Packing only reads the record.
  Engine(r).run(tpl, const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(record)), 0);
  return static_cast<std::uint16_t>(r.pos);
}

const std::uint8_t* MsgTpl_Unpack(const std::uint8_t* wire, void* record, const MsgTplOp* tpl,
                                  std::uint16_t length) {
  Run r{true, nullptr, wire, 0, length};
  if (Engine(r).run(tpl, static_cast<std::uint8_t*>(record), 0) == End::kRefused) return nullptr;
  return wire + r.pos;
}

std::uint8_t* MsgTpl_BuildMessage(std::uint8_t message_id, const void* record, const MsgTplOp* tpl) {
  const std::uint16_t size = MsgTpl_Pack(nullptr, record, tpl);
  if (size > 0xFFFF - 4) return nullptr;  // no block length describes it
  std::uint8_t* payload = ComMgr_AllocMessage(static_cast<std::uint16_t>(size + 2));
  if (!payload) return nullptr;
  MsgTpl_Pack(payload + 2, record, tpl);
  payload[0] = 0;
  payload[1] = message_id;
  return payload;
}

int MsgTpl_ParseMessage(const std::uint8_t* payload, void* record, const MsgTplOp* tpl) {
  const std::uint16_t size = ComMgr_MessageSize(payload);
  if (size < 2) return -1;
  const std::uint8_t* end = MsgTpl_Unpack(payload + 2, record, tpl, static_cast<std::uint16_t>(size - 2));
  return end ? static_cast<int>(end - (payload + 2)) : -1;
}
