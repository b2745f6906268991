/*
 * Walks a folder tree depth first, either adding up file sizes or deleting what it finds. Both
 * walks copy a folder's entries through list before acting on them, and call themselves for
 * subfolders. suite_folder_remove checks the name, deletes, sets the current folder back to the
 * root and then calls the stored hook.
 */
#include "java/suite/suite_folder.h"

#include <vector>

#include "host/services/esim_trace.h"
#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_text.h"
#include "platform/fs/pmm_file.h"
#include "platform/kernel/os_task.h"

namespace {

void (*g_push_reload)() = nullptr;

struct Entry {
  std::u16string name;
  bool folder;
  std::uint32_t size;
};

std::u16string name_of(const Ucs2Char* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(*s++));
  return out;
}

// The whole listing first: removing while a listing is open would move its entries.
bool list(const std::u16string& path, std::vector<Entry>* out) {
  PmmDir dir;
  if (pmm_opendir(u16_path(path), PMM_DIR_FILES | PMM_DIR_FOLDERS, &dir) != 0) {
    PmmStat st{};
    return pmm_stat(u16_path(path), &st) == 0 && (st.attributes & PMM_ATTR_FOLDER) != 0;  // an empty folder
  }
  // Opening has already put the first entry into dir, so it is stored before the next read.
  do {
    out->push_back({name_of(dir.name), (dir.attributes & PMM_ATTR_FOLDER) != 0, dir.size});
  } while (pmm_readdir(&dir) == 0);
  pmm_closedir(&dir);
  return true;
}

bool remove_tree(const std::u16string& path) {
  std::vector<Entry> entries;
  if (!list(path, &entries)) return false;
  bool ok = true;
  for (const Entry& e : entries) {
    const std::u16string p = path + u"/" + e.name;
    // The removal stands before "&& ok", so the remaining entries are still tried after a failure.
    ok = (e.folder ? remove_tree(p) : pmm_remove(u16_path(p)) == 0) && ok;
  }
  return pmm_rmdir(u16_path(path)) == 0 && ok;
}

}  // namespace

long folder_size(const std::u16string& path) {
  std::vector<Entry> entries;
  if (!list(path, &entries)) return -1;
  long total = 0;
  for (const Entry& e : entries) {
    EsimTrace("%s: %s", e.folder ? "Folder" : "File", u16_to_utf8(e.name).c_str());
    if (e.folder) {
      const long inner = folder_size(path + u"/" + e.name);
      // A subfolder that cannot be listed answers -1, which must not lower the total.
      if (inner > 0) total += inner;
    } else {
      total += static_cast<long>(e.size);
    }
  }
  return total;
}

int suite_folder_remove(const std::u16string& folder, const std::u16string& parent) {
  int result = -1;
  {
    OsIntLevelScope level;
    if (suite_name_valid(folder) && pmm_chdir(u16_path(parent)) == 0) result = remove_tree(parent + u"/" + folder) ? 0 : -1;
    pmm_chdir(u16_path(std::u16string(u"/")));
  }
  // Reached after a failed or refused removal too.
  if (g_push_reload != nullptr) g_push_reload();
  return result;
}

void suite_push_reload_hook_set(void (*mark)()) { g_push_reload = mark; }
