/*
 * Fills one process-wide table of ports, tasks and mailboxes and hands out a record that points
 * into it. The constructor first gives each port its name, group and plain output settings, then
 * overrides single handles through small helpers. A handle is the row's position counted from 1,
 * and the sub-port lists use the same numbers, so the order of the rows is part of the data. Most
 * handlers and the task entries are empty at first and get filled in by name, which has to happen
 * before the record is built.
 */
#include "host/esim/esim_config.h"

#include <array>
#include <cstring>

#include "host/esim/esim_dispatch.h"

namespace {
constexpr std::uint32_t kIn = 1;
constexpr std::uint32_t kOut = 0;
constexpr std::uint32_t kTypeKey = 1;
constexpr std::uint32_t kTypeSideBar = 4;
constexpr std::uint32_t kTypeGeneral = 8;

// Element h - 1 is the name of handle h. Inserting or dropping a name in the middle shifts the
// later handles away from the numbers used in the group runs, the sub-port lists and the
// constructor; too few names leave null pointers at the end.
constexpr std::array<const char*, kHandsetHwRows> kPortNames = {
    "KEY_1", "KEY_2", "KEY_3", "KEY_4", "KEY_5", "KEY_6", "KEY_7", "KEY_8", "KEY_9", "KEY_0", "KEY_HASH",
    "KEY_STAR", "KEY_POWER", "KEY_SEND", "KEY_END", "KEY_CLR", "KEY_ALPHA", "KEY_NEXT", "KEY_PREV",
    "KEY_SOFT_LEFT", "KEY_SOFT_RIGHT", "KEY_PLUS", "KEY_MINUS", "KEY_ROLLER", "HOOK",
    "KEYBOARD",
    "DISP_ROW0", "DISP_ROW1", "DISP_ROW2", "DISP_ROW3", "DISP_ROW4", "DISP_ROW5", "DISP_ROW6", "DISP_ROW7",
    "DISP_ROW8",
    "INDEX_DISP_ELE1", "INDEX_DISP_ELE2", "INDEX_DISP_ELE3", "IndexDisplay",
    "MOUTH1", "PHONE1", "CALL_BUTTON1", "PHONE_NUMBER1", "CONNECTION_INDICATOR1", "CALL_GOING_INDICATOR1",
    "CALL_COMING_INDICATOR1", "PARTNER_NAME1",
    "MOUTH2", "PHONE2", "CALL_BUTTON2", "PHONE_NUMBER2", "CONNECTION_INDICATOR2", "CALL_GOING_INDICATOR2",
    "CALL_COMING_INDICATOR2", "PARTNER_NAME2",
    "PARTNER_CALL_BUTTONS", "DUMMY_INDICATOR1", "DUMMY_INDICATOR2",
    "CC_MESSAGE_IN", "CC_MESSAGE_OUT", "NW_MESSAGE_IN", "NW_MESSAGE_OUT", "TestCallHeader", "TestCall_1",
    "TestCall_2", "TestCall_3", "NW2RP", "RP2NW", "CS2CC",
    "TONE_TRACE", "DTMF_TONE_TRACE", "TONE_TX_PATH", "MIC_UI",
    "EXTERNAL_EVENT", "APPLICATION_EVENT", "SERVICE_EVENT", "EXECUTION_EVENT", "BUFFERED_EVENT", "INTERNAL_EVENT",
    "UI_PARAM_TRACE",
    "WBUS_RX", "USE_MODE",
    "GrWinInit", "GrWinEnable", "GrWinDisable", "GrWinInvalidate", "GrWinIsWindowEnabled", "GrWinRefresh",
    "GrWinClearWindow", "CallWindowProcedure", "ActiveSoftIndicator", "ActiveWinTest", "FormatModeTest",
    "ModifyRegionMap", "clear_area", "fill_area", "get_font_info", "flush_display", "display_bitmap", "draw_text",
    "set_pixel", "clear_pixel", "draw_line",
    "EnableTones", "SERV_STATE", "RF_LEVEL", "CHARGE_LEVEL", "IND_SERV",
    "SIM_UI_WINDOW", "SIM_AUD_WINDOW", "SIM_GRPH_WINDOW", "SIM_TEXT_NAME_WINDOW", "SIM_TRACE_WINDOW",
    "SIM_MISC_WINDOW",
    "ClearDisplayRegion",
    "WindowStatus0", "WindowStatus1", "WindowStatus2", "WindowStatus3", "WindowStatus4", "WindowStatus5",
    "WindowStatus6", "WindowStatus7", "WindowStatus8", "WindowStatus9",
    "win_update_window_entry", "win_update_window_exit", "win_format_str", "win_block_str", "win_format_result",
    "FUNCTIONKEY", "TEXTUAL_OUTPUT_WINDOW", "SMS_FILE_NAME", "SMS_PDU_TYPE", "SMS_ROUTING_MODE",
    "SMS_CB_MESSAGE_STR", "SMS_MT_STR", "SMS_READ_TEXTFILE", "SMS_SEND_ERROR_STR", "SMS_SEND_ACK_STR",
    "UI_SIMP_DOWNLOAD_STATUS_STR",
    "SMS_RESERVE_DDI", "SMS_RELEASE_DDI", "SMS_RECEIVE_ACK_DDI_STR", "SMS_RECEIVE_ERROR_DDI_STR"};

// Groups by the first handle of each run of rows.
struct GroupRun {
  std::uint32_t first;
  const char* group;
};
// Must ascend by first handle, because the constructor walks it once. A run lasts until the next
// one starts: 40 opens CALL_SIMULATION and 59 opens CALL_TRACING, so handles 40 to 58 belong to
// the former.
constexpr GroupRun kGroups[] = {
    {1, "KEY"},           {26, "KEYBOARD"},        {27, "DISPLAY"},         {36, "DISPLAY_ELEMENT"},
    {40, "CALL_SIMULATION"}, {59, "CALL_TRACING"}, {70, "AUDIO"},           {74, "UI_EVENT"},
    {81, "WBUS"},         {82, "INPORT"},          {83, "WIN_TRACING"},     {91, "SOFT_INDICATOR_TESTI"},
    {92, "TEST_APPLICATIONS"}, {94, "WIN_TRACING"}, {104, "AUDIOENABLE"},   {105, "SIDEBAR"},
    {108, "INDICATOR"},   {109, "MOSIM"},          {115, "WINDOW_STATUS"},  {131, "FUNCTIONKEY"},
    {132, "TEXTUAL_MESSAGE"}, {133, "SMS_SIMULATION"}, {142, "SMS_DDI_SIMULATION"}};

constexpr std::uint8_t kZero[] = {0};
constexpr std::uint8_t kSpace[] = {0x20};
constexpr std::uint8_t kThree[] = {3};
constexpr std::uint8_t kUpperA[] = {'A'};
constexpr std::uint8_t kLowerA[] = {'a'};
constexpr std::uint8_t kNumber1[] = {'1', '2', '3', '4', '5'};
constexpr std::uint8_t kNumber2[] = {'5', '5', '5', '2', '2', '2'};

// The order is the byte order of a whole-keyboard read, not key order: HWInput fills byte 0 from
// handle 4 (KEY_4) and byte 1 from handle 7 (KEY_7). Handle 25, HOOK, is left out.
constexpr std::uint32_t kKeyboardSubs[] = {4, 7, 12, 17, 16, 1, 5, 8, 10, 21, 20, 14,
                                           2, 6, 9, 11, 18, 19, 15, 3, 13, 22, 23, 24};
constexpr std::uint32_t kIndexDisplaySubs[] = {36, 37, 38};
constexpr std::uint32_t kPartnerButtonSubs[] = {42, 50};
constexpr std::uint32_t kSmsFileNameSub[] = {133};
constexpr std::uint32_t kSmsDdiSubs[] = {134, 135};

// The WBUS receive port's handler: the bus is not simulated.
void wbus_interrupt(std::uintptr_t) {}

// The record at the end points into the three arrays of the same object, so a copy would still
// refer to the original's rows. The one instance lives in tables().
struct HandsetTables {
  std::array<EsimHWDef, kHandsetHwRows> hw{};
  std::array<EsimTaskDef, kHandsetTaskRows> tasks{};
  std::array<EsimMboxDef, kHandsetMboxRows> mboxes{};
  EsimConfig config{};

  // Handles run from 1 to kHandsetHwRows and are not checked: row(59) is hw[58].
  EsimHWDef& row(std::uint32_t handle) { return hw[handle - 1]; }
  void set(std::uint32_t handle, std::uint32_t direction, std::uint32_t type, std::uint32_t size) {
    EsimHWDef& r = row(handle);
    r.direction = direction;
    r.type = type;
    r.buffer_size = size;
  }
  // N comes from the array type, so the length cannot disagree with the bytes. The row keeps the
  // bare pointer, hence the array needs static storage, as the constants above have.
  template <std::size_t N>
  void initial(std::uint32_t handle, const std::uint8_t (&bytes)[N]) {
    row(handle).init_length = N;
    row(handle).init_value = bytes;
  }
  template <std::size_t N>
  void subs(std::uint32_t handle, const std::uint32_t (&list)[N]) {
    row(handle).sub_port_count = N;
    row(handle).sub_ports = list;
  }
  // The name is the key for esim_config_bind. With the default null handler the vector is still
  // built, but raising it calls nothing.
  void vector(std::uint32_t handle, const char* handler_name, EsimFunction handler = nullptr) {
    EsimHWDef& r = row(handle);
    r.has_vector = 1;
    r.handler_name = handler_name;
    r.handler = handler;
    r.edge = kEsimEdge;
  }

  HandsetTables() {
    std::size_t g = 0;
    for (std::uint32_t h = 1; h <= kHandsetHwRows; ++h) {
      // One step per handle is enough because no two runs start at the same handle: at h = 26 the
      // next run's first is 26, so g moves from KEY to KEYBOARD.
      if (g + 1 < std::size(kGroups) && h >= kGroups[g + 1].first) ++g;
      EsimHWDef& r = row(h);
      r.name = kPortNames[h - 1];
      r.group = kGroups[g].group;
      set(h, kOut, kTypeGeneral, 0);
    }
    // From here on set() replaces the defaults of the loop above; rows not mentioned stay outputs
    // of type 8 with size 0.
    for (std::uint32_t h = 1; h <= 25; ++h) {
      set(h, kIn, kTypeKey, 1);
      initial(h, kZero);
    }
    set(26, kIn, kTypeKey, 24);
    subs(26, kKeyboardSubs);
    vector(26, "hw_esim_key_int");
    for (std::uint32_t h = 36; h <= 38; ++h) {
      set(h, kOut, kTypeGeneral, 1);
      initial(h, kSpace);
    }
    set(39, kOut, kTypeGeneral, 27);
    subs(39, kIndexDisplaySubs);
    for (std::uint32_t h : {40u, 41u, 49u}) {
      set(h, kOut, kTypeGeneral, 1);
      initial(h, kUpperA);
    }
    set(48, kOut, kTypeGeneral, 1);
    initial(48, kLowerA);
    for (std::uint32_t h : {42u, 50u}) {
      set(h, kIn, kTypeGeneral, 1);
      initial(h, kZero);
    }
    set(43, kIn, kTypeGeneral, 0);
    // The digits are stored whole as the initial message although the size word is 0;
    // hw_port_set_initial does not look at the size.
    initial(43, kNumber1);
    set(51, kIn, kTypeGeneral, 0);
    initial(51, kNumber2);
    for (std::uint32_t h : {44u, 45u, 46u, 47u, 52u, 53u, 54u, 55u, 57u, 58u}) {
      set(h, kOut, kTypeGeneral, 1);
      initial(h, kZero);
    }
    set(56, kIn, kTypeGeneral, 29);
    subs(56, kPartnerButtonSubs);
    vector(56, "PartnerKeyInterrupt");
    set(59, kIn, kTypeGeneral, 0);
    // Non-zero makes the port a queue, so frames that arrive before a read are kept one by one.
    // The port code tests the value just against zero, so 8 here and 1 elsewhere act alike.
    row(59).queue_mode = 8;
    vector(59, "message_interrupt");
    row(60).queue_mode = 8;
    set(61, kIn, kTypeGeneral, 0);
    row(61).queue_mode = 8;
    vector(61, "nw_message_interrupt");
    row(62).queue_mode = 8;
    vector(62, "rp_message_interrupt");
    set(72, kOut, kTypeGeneral, 1);
    set(73, kOut, kTypeGeneral, 1);
    set(81, kIn, kTypeGeneral, 0);
    row(81).queue_mode = 1;
    // The handler is defined in this file, so the row works without a bind, though a bind by that
    // name would replace it.
    vector(81, "wbus_interrupt", wbus_interrupt);
    set(82, kIn, kTypeGeneral, 1);
    set(104, kIn, kTypeKey, 1);
    initial(104, kZero);
    set(105, kIn, kTypeKey, 1);
    initial(105, kZero);
    vector(105, "ServStateInterrupt");
    for (std::uint32_t h : {106u, 107u}) {
      set(h, kIn, kTypeSideBar, 1);
      initial(h, kThree);
    }
    set(108, kOut, kTypeKey, 1);
    // 116 and 123 are not listed, yet they read the same: HWCreate seeds a plain port with a
    // single 0 too.
    for (std::uint32_t h : {117u, 118u, 119u, 120u, 121u, 122u, 124u, 125u}) initial(h, kZero);
    set(131, kIn, kTypeGeneral, 1);
    vector(131, "funct_keyb_interrupt");
    set(133, kIn, kTypeGeneral, 0);
    row(133).queue_mode = 1;  // a file name: a one-byte store could not hold it
    set(134, kIn, kTypeGeneral, 1);
    set(135, kIn, kTypeGeneral, 1);
    const struct {
      std::uint32_t handle;
      const char* handler;
    } sms_strings[] = {{136, "ui_function_key_31"}, {137, "ui_function_key_32"},
                       {138, "ui_function_key_51"}, {139, "ui_function_key_33"},
                       {140, "ui_function_key_34"}, {141, "ui_function_key_49"},
                       {144, "test_sms_indicate_mt_ack_ddi"}, {145, "test_sms_indicate_mt_error_ddi"}};
    for (const auto& s : sms_strings) {
      set(s.handle, kIn, kTypeGeneral, 0);
      subs(s.handle, kSmsFileNameSub);
      vector(s.handle, s.handler);
    }
    set(142, kIn, kTypeGeneral, 2);
    subs(142, kSmsDdiSubs);
    vector(142, "test_sms_pp_reserve_ddi");
    set(143, kIn, kTypeGeneral, 4);
    subs(143, kSmsDdiSubs);
    vector(143, "test_sms_pp_release_ddi");

    const char* task_names[kHandsetTaskRows] = {"cc_task", "nw_task", "rp_task", "PartnerTask"};
    for (std::size_t i = 0; i < kHandsetTaskRows; ++i) tasks[i] = EsimTaskDef{task_names[i], nullptr, 3, 0, 1, 0, 26384, 0};
    const char* mbox_names[kHandsetMboxRows] = {"Scheduler",        "CCMailbox",         "RPMailbox",
                                                "socket_send_task", "socket_trace_task", "NWMailbox"};
    for (std::size_t i = 0; i < kHandsetMboxRows; ++i) mboxes[i] = EsimMboxDef{mbox_names[i], 1};

    config.hw_count = kHandsetHwRows;
    config.hw = hw.data();
    config.task_count = kHandsetTaskRows;
    config.tasks = tasks.data();
    config.mbox_count = kHandsetMboxRows;
    config.mboxes = mboxes.data();
    config.work_area_size = 0x8000;
    config.version = "Version 3.2";
    config.dispatcher = EsimDispatch;
    config.power_on = nullptr;
    config.unused19 = 16388;
  }
};

HandsetTables& tables() {
  // Built once, on the first call, so the order of static initialisation across files does not
  // matter.
  static HandsetTables t;
  return t;
}
}  // namespace

EsimConfig& esim_handset_config() { return tables().config; }

// Scans both tables to the end, since one function may serve several rows. A null fn unbinds and
// still returns true when a row matched. After esim_build a change no longer reaches the vectors,
// which hold their own copy of the handler.
bool esim_config_bind(const char* name, EsimFunction fn) {
  if (!name) return false;
  HandsetTables& t = tables();
  bool bound = false;
  // Rows without a vector have no handler name, so the null test must come before strcmp.
  for (EsimHWDef& r : t.hw)
    if (r.handler_name && std::strcmp(r.handler_name, name) == 0) {
      r.handler = fn;
      bound = true;
    }
  for (EsimTaskDef& r : t.tasks)
    if (std::strcmp(r.name, name) == 0) {
      r.entry = fn;
      bound = true;
    }
  return bound;
}
