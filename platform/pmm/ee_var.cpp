#include "platform/pmm/ee_var.h"

#include <array>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"
#include "platform/pmm/ee_emu.h"

namespace {

constexpr EeVarDef kPlaceholder = {0x7FFFFFFF, 0xFFFF, 0xFFFF};

constexpr std::array<EeVarDef, 6> kGroup0 = {{
    kPlaceholder,
    {1, 0, 596}, {2, 596, 8}, {3, 604, 4}, {4, 608, 6}, {5, 614, 6},
}};
constexpr std::array<EeVarDef, 3> kGroup1 = {{
    kPlaceholder,
    {257, 620, 120}, {258, 740, 60},
}};
constexpr std::array<EeVarDef, 6> kGroup2 = {{
    kPlaceholder,
    {513, 848, 34}, {514, 807, 40}, {515, 800, 7}, {516, 882, 1}, {517, 884, 32},
}};
constexpr std::array<EeVarDef, 3> kGroup3 = {{
    kPlaceholder,
    {769, 980, 132}, {770, 1112, 5},
}};
constexpr std::array<EeVarDef, 9> kGroup4 = {{
    kPlaceholder,
    {1025, 1117, 1}, {1026, 1118, 1}, {1027, 1120, 12}, {1028, 0, 4}, {1029, 4, 4}, {1030, 8, 1},
    {1031, 9, 1}, {1032, 10, 1},
}};
constexpr std::array<EeVarDef, 6> kGroup5 = {{
    kPlaceholder,
    {1281, 1132, 1}, {1282, 1133, 4}, {1283, 1138, 2}, {1284, 1140, 3}, {1285, 1144, 74},
}};
constexpr std::array<EeVarDef, 9> kGroup6 = {{
    kPlaceholder,
    {1537, 1220, 20}, {1538, 1240, 106}, {1539, 1346, 1}, {1540, 1347, 1}, {1541, 1348, 1},
    {1542, 1350, 2}, {1543, 1352, 1}, {1544, 1353, 1},
}};
constexpr std::array<EeVarDef, 77> kGroup7 = {{
    kPlaceholder,
    {1793, 1356, 8}, {1794, 1364, 96}, {1795, 1460, 2}, {1796, 1464, 40}, {1797, 1504, 8},
    {1798, 1552, 1}, {1799, 1544, 8}, {1800, 1553, 1}, {1801, 1356, 4}, {1802, 1360, 1},
    {1803, 1362, 2}, {1804, 1416, 2}, {1805, 1418, 2}, {1806, 1420, 2}, {1807, 1364, 2},
    {1808, 1730, 2}, {1809, 1366, 2}, {1810, 1422, 2}, {1811, 1368, 2}, {1812, 1370, 2},
    {1813, 1372, 2}, {1814, 1728, 2}, {1815, 1424, 2}, {1816, 1460, 1}, {1817, 1461, 1},
    {1818, 1464, 4}, {1819, 1468, 1}, {1820, 1470, 3}, {1821, 1476, 3}, {1822, 1482, 3},
    {1823, 1488, 3}, {1824, 1498, 4}, {1825, 1494, 3}, {1826, 1622, 31}, {1827, 1653, 31},
    {1828, 1684, 1}, {1838, 3304, 32}, {1839, 3336, 1}, {1840, 3337, 1}, {1883, 3338, 450},
    {1842, 3788, 12}, {1843, 3800, 1}, {1844, 3800, 1}, {1845, 3801, 12}, {1846, 3813, 1},
    {1847, 3814, 1}, {1848, 3815, 1}, {1849, 3816, 1}, {1850, 3817, 1}, {1851, 3818, 1},
    {1852, 3819, 1}, {1853, 3298, 2}, {1854, 3260, 38}, {1855, 2558, 2}, {1856, 1430, 2},
    {1866, 1621, 1}, {1857, 1685, 6}, {1858, 1691, 842}, {1859, 1691, 37}, {1860, 1728, 37},
    {1861, 1765, 96}, {1862, 2533, 12}, {1863, 2545, 12}, {1864, 1554, 65}, {1865, 1619, 2},
    {1867, 2560, 16}, {1869, 2576, 18}, {1870, 2594, 3}, {1871, 2598, 40}, {1872, 2640, 12},
    {1873, 2597, 1}, {1874, 3120, 2}, {1877, 3820, 14}, {1878, 3136, 20}, {1879, 3236, 24},
    {1887, 3300, 2},
}};
constexpr std::array<EeVarDef, 2> kGroup8 = {{
    kPlaceholder,
    {2817, 3904, 65},
}};

constexpr std::array<std::span<const EeVarDef>, EE_VAR_GROUPS> kGroups = {
    kGroup0, kGroup1, kGroup2, kGroup3, kGroup4, kGroup5, kGroup6, kGroup7, kGroup8};

constexpr std::size_t kPathPairsMax = 16;  // longer remote paths are refused

const EeVarDef* search_all(std::int32_t id) {
  for (auto group : kGroups)
    for (std::size_t i = 1; i < group.size(); ++i)
      if (group[i].id == id) return &group[i];
  return nullptr;
}

}  // namespace

std::span<const EeVarDef> ee_var_group(std::size_t group) {
  return group < kGroups.size() ? kGroups[group] : std::span<const EeVarDef>{};
}

const EeVarDef* ee_var_find(std::int32_t id) {
  if (id < 0 || id >= EE_VAR_ID_LIMIT) return nullptr;
  if (id < 2304) {
    auto group = kGroups[static_cast<std::size_t>(id >> 8)];
    std::size_t n = group.size();
    std::size_t slot = static_cast<std::size_t>(id & 0xFF);
    if (slot < n && group[slot].id == id) return &group[slot];
    std::size_t low = 0, high = n - 1;
    while (low <= high) {
      std::size_t mid = (low + high) / 2;
      if (group[mid].id == id) return &group[mid];
      if (group[mid].id < id) {
        low = mid + 1;
      } else {
        if (mid == 0) break;
        high = mid - 1;
      }
    }
    for (std::size_t i = 1; i < n; ++i)
      if (group[i].id == id) return &group[i];
  }
  return search_all(id);
}

std::size_t ee_var_resolve(std::uint16_t* offset, std::uint16_t* size, std::int32_t id, EeVarPath path) {
  *size = 0;
  const EeVarDef* def = ee_var_find(id);
  if (!def) return 0;
  std::int64_t off = def->offset;
  std::int64_t sz = def->size;
  std::size_t used = 4;
  for (std::size_t i = 0; i < path.size() && path[i] != 0; i += 2) {
    if (i + 1 >= path.size()) return 0;
    std::uint16_t key = path[i];
    if (key == EE_PATH_INDEX) {
      off += static_cast<std::int16_t>(path[i + 1]) * sz;
    } else if (key == EE_PATH_FIELD) {
      const EeVarDef* field = ee_var_find(path[i + 1]);
      if (!field) return 0;
      off += field->offset;
      sz = field->size;
    } else {
      return 0;
    }
    used += 4;
  }
  // A path that leads outside the image names no setting.
  if (off < 0 || sz <= 0 || off + sz > EE_IMAGE_SIZE) return 0;
  *offset = static_cast<std::uint16_t>(off);
  *size = static_cast<std::uint16_t>(sz);
  return used;
}

bool ee_var_read(void* destination, std::size_t destination_size, std::int32_t id, EeVarPath path) {
  std::uint16_t offset = 0, size = 0;
  if (!ee_var_resolve(&offset, &size, id, path) || destination_size < size) return false;
  return ee_read(offset, destination, size);
}

bool ee_var_write(const void* source, std::size_t source_size, std::int32_t id, EeVarPath path) {
  std::uint16_t offset = 0, size = 0;
  if (!ee_var_resolve(&offset, &size, id, path) || source_size < size) return false;
  return ee_write(offset, source, size);
}

namespace {

// Parses id and path of a remote request (big-endian words after one ignored byte); n is the
// bytes from the id on, the terminating 0 included.
bool parse_remote(const std::uint8_t* request, std::size_t length, std::int32_t* id,
                  std::array<std::uint16_t, 2 * kPathPairsMax + 1>* path, std::size_t* n) {
  if (!request || length < 5) return false;
  *id = load_be16(request + 1);
  std::size_t pos = 3, words = 0;
  for (;;) {
    if (pos + 2 > length || words >= path->size()) return false;
    std::uint16_t w = load_be16(request + pos);
    (*path)[words++] = w;
    pos += 2;
    if (w == 0 && words % 2 == 1) break;
  }
  *n = pos - 1;
  return true;
}

}  // namespace

std::uint8_t* ee_var_remote_read(const std::uint8_t* request, std::size_t request_length, std::size_t* reply_length) {
  *reply_length = 0;
  std::int32_t id;
  std::array<std::uint16_t, 2 * kPathPairsMax + 1> path{};
  std::size_t n;
  if (!parse_remote(request, request_length, &id, &path, &n)) return nullptr;
  std::uint16_t offset = 0, size = 0;
  bool known = ee_var_resolve(&offset, &size, id, path) != 0;
  std::size_t total = size + n + 4;
  auto reply = static_cast<std::uint8_t*>(os_mem_alloc(total));
  if (!reply) return nullptr;
  reply[1] = static_cast<std::uint8_t>(n);
  std::memcpy(reply + 2, request + 1, n);
  store_be16(reply + 2 + n, size);
  if (!known)
    reply[0] = 0xFF;
  else
    reply[0] = ee_read(offset, reply + 4 + n, size) ? 1 : 0;
  *reply_length = total;
  return reply;
}

std::uint8_t* ee_var_remote_write(const std::uint8_t* request, std::size_t request_length, std::size_t* reply_length) {
  *reply_length = 0;
  std::int32_t id;
  std::array<std::uint16_t, 2 * kPathPairsMax + 1> path{};
  std::size_t n;
  if (!parse_remote(request, request_length, &id, &path, &n)) return nullptr;
  std::uint16_t offset = 0, size = 0;
  bool known = ee_var_resolve(&offset, &size, id, path) != 0;
  auto reply = static_cast<std::uint8_t*>(os_mem_alloc(n + 4));
  if (!reply) return nullptr;
  reply[1] = static_cast<std::uint8_t>(n);
  std::memcpy(reply + 2, request + 1, n);
  store_be16(reply + 2 + n, size);
  std::size_t data_at = 1 + n;  // the data size follows the path
  if (!known) {
    reply[0] = 0;
  } else if (data_at + 2 > request_length || load_be16(request + data_at) != size ||
             data_at + 2 + size > request_length) {
    reply[0] = 0xFF;
  } else {
    reply[0] = ee_write(offset, request + data_at + 2, size) ? 1 : 0;
  }
  *reply_length = n + 4;
  return reply;
}

std::uint32_t mem_remote_check(const std::uint8_t* request, std::size_t request_length) {
  if (!request || request_length < 3) return 0;
  std::uint32_t address = (std::uint32_t{request[0]} << 16) | (std::uint32_t{request[1]} << 8) | request[2];
  return address >= 0x200000 && address <= 0x9FFFFF ? 0 : address;
}

bool mem_remote_write(const std::uint8_t*, std::size_t) { return false; }
