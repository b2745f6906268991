// Runs the same CPU-bound programs in vmrun and in java -Xint and prints how fast the
// virtual machine is relative to java's interpreter (goal: at least twice as fast).
//   vm_bench <vmrun> <java> <ecj classes> <javac classes> <program>...
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;  // the best of this many runs counts
constexpr double kGoal = 2.0;  // java -Xint's time over ours

double best_seconds(const std::string& cmd) {
  double best = 1e30;
  for (int i = 0; i < kRuns; i++) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system((cmd + " > /dev/null").c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
      std::fprintf(stderr, "vm_bench: failed: %s\n", cmd.c_str());
      return -1;
    }
    best = std::min(best, s);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: vm_bench <vmrun> <java> <ecj classes> <javac classes> <program>...\n");
    return 2;
  }
  std::string vmrun = argv[1], java = argv[2], vm_cp = argv[3], jdk_cp = argv[4];
  std::printf("%-16s %10s %10s %8s\n", "program", "vmrun s", "java -Xint", "speed");
  double log_sum = 0;
  int n = 0;
  bool failed = false;
  for (int i = 5; i < argc; i++) {
    double v = best_seconds(vmrun + " -heap 4m -cp " + vm_cp + " " + argv[i]);
    double j = best_seconds(java + " -Xint -cp " + jdk_cp + " " + argv[i]);
    if (v <= 0 || j <= 0) {
      failed = true;
      continue;
    }
    // Speed relative to java -Xint: 1.0 is as fast, 2.0 the goal.
    double ratio = j / v;
    std::printf("%-16s %10.3f %10.3f %8.2f%s\n", argv[i], v, j, ratio, ratio < kGoal ? "  below goal" : "");
    log_sum += std::log(ratio);
    n++;
  }
  if (n) std::printf("%-16s %30.2f  (geometric mean; goal >= 2.0)\n", "all", std::exp(log_sum / n));
  return failed ? 1 : 0;
}
