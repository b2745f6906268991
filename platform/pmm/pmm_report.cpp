#include "platform/pmm/pmm_report.h"

#include <atomic>
#include <cstdio>

namespace {

void to_stderr(const char* text) { std::fprintf(stderr, "%s\n", text); }

std::atomic<PmmReportFn> g_error{to_stderr};
std::atomic<PmmReportFn> g_info{to_stderr};

}  // namespace

void pmm_report_set(PmmReportFn error, PmmReportFn info) {
  g_error = error ? error : to_stderr;
  g_info = info ? info : to_stderr;
}

void pmm_report_error(const char* text) { g_error.load()(text); }
void pmm_report_info(const char* text) { g_info.load()(text); }
