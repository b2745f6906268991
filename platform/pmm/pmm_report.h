// Where the persistence layers report to the user: the shell points these at EmulatorError
// and EmulatorInfo at start-up; until then reports go to standard error. Any thread.
#pragma once

using PmmReportFn = void (*)(const char* text);

// Either may be null to restore the standard-error default.
void pmm_report_set(PmmReportFn error, PmmReportFn info);
void pmm_report_error(const char* text);
void pmm_report_info(const char* text);
