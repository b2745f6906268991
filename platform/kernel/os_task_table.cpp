// The handset's task table: stack figure, priority and ring sizes of each task slot. The
// entries start as no_op; the layers that own the tasks fill them in at start-up.
#include "platform/kernel/os_task.h"

namespace {

constexpr OsTaskEntry kEmpty = no_op;

// Task 0 idle, 1 device, 2 service, 3 and 4 empty, 5 UI, 6 tone, 7 Java, 8 router, 9 link,
// 10 spare, 11 PMM compaction, 12 PMM writer, 13 WMLScript, 14 spare, 15 audio path.
constexpr OsTaskTable kDefault = {{
    {kEmpty, 33400, 255, 2, 0, 0},
    {kEmpty, 28000, 100, 20, 10, 1},
    {kEmpty, 56600, 15, 12, 2, 0},
    {kEmpty, 27600, 11, 10, 10, 0},
    {kEmpty, 42400, 10, 10, 20, 0},
    {kEmpty, 21776, 120, 40, 5, 0},
    {kEmpty, 25000, 56, 10, 5, 0},
    {kEmpty, 16960, 121, 20, 5, 0},
    {kEmpty, 18800, 12, 40, 20, 0},
    {kEmpty, 20600, 14, 10, 2, 1},
    {kEmpty, 24464, 60, 10, 5, 0},
    {kEmpty, 50000, 130, 30, 0, 0},
    {kEmpty, 50000, 131, 30, 0, 0},
    {kEmpty, 34464, 126, 15, 5, 0},
    {kEmpty, 26200, 75, 40, 30, 1},
    {kEmpty, 22800, 20, 10, 5, 1},
}};

}  // namespace

const OsTaskTable& os_task_table_default() { return kDefault; }
