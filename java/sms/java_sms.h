// The handset side of the wireless messaging API: the ports MIDlets listen on, the messages
// stored for them as files of the suite's "SMS" folder, and the sending after the user agreed.
// Arrival runs in the UI task, the natives in the Java task; they share the registry without a
// lock, as the kernel runs one phone task at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t SMS_PORT_ENTRIES = 10;  // ports per registry
inline constexpr std::size_t SMS_PORT_FILES = 10;    // files per port folder
inline constexpr std::size_t SMS_SENDER_CHARS = 30;
inline constexpr std::size_t SMS_FILE_DIGITS = 11;
inline constexpr std::uint16_t SMS_FILE_VERSION = 1;

// Alphabets of a stored message.
inline constexpr std::uint8_t SMS_FILE_GSM = 1, SMS_FILE_UCS2 = 2, SMS_FILE_BINARY = 3;
// Message types of the Java classes.
inline constexpr std::int32_t SMS_TYPE_TEXT = 1, SMS_TYPE_BINARY = 2;
// Results of the natives.
inline constexpr std::int32_t SMS_RESULT_OK = 0, SMS_RESULT_READ = 1, SMS_RESULT_NOT_REGISTERED = 2,
                              SMS_RESULT_FAILED = 3, SMS_RESULT_REFUSED = 4, SMS_RESULT_BUSY = 5;

struct SmsPortEntry {
  std::uint16_t port = 0;
  std::uint32_t stored = 0;  // stored and not yet taken by listenerWait0
  std::uint32_t lost = 0;    // dropped: the port folder was full
  std::array<std::uint32_t, SMS_PORT_FILES> file_numbers{};
  std::size_t files = 0;
  void* listener = nullptr;  // the natives' waiting listener, in-process only
  std::string last_sender;   // empty when the stored messages' senders differ
  std::u16string folder;     // the suite folder
  // Push entries: the suite's "MIDlet-Name", its ".jar" and the handler's MIDlet class.
  std::u16string suite_name;
  std::u16string jar_path;
  std::string midlet_class;
};

// One stored message; the file bytes are little-endian: 16-bit version, 64-bit time in ms
// since 1970, 8-bit sender length and the sender, 16-bit source port, 8-bit alphabet, 16-bit
// payload length and the payload (text as UTF-8).
struct SmsFileMessage {
  std::int64_t time_ms = 0;
  std::string sender;
  std::uint16_t source_port = 0;
  std::uint8_t alphabet = SMS_FILE_BINARY;
  std::vector<std::uint8_t> payload;
};
std::vector<std::uint8_t> sms_file_encode(const SmsFileMessage& m);
// False for a file of another version or with a length that leaves the bytes.
bool sms_file_decode(const std::uint8_t* data, std::size_t size, SmsFileMessage* out);
// folder + "/SMS/" + port.
std::u16string sms_port_folder(const std::u16string& suite_folder, std::uint16_t port);
// Removes the message files of a port folder.
void sms_port_folder_clear(const std::u16string& suite_folder, std::uint16_t port);

// The running suite's folder (null or empty when none).
void sms_java_suite_set(const std::u16string* folder);

// The connection registry: 1 registered, 3 full, port already open or no suite running.
std::int32_t sms_listener_register(std::int32_t port);
SmsPortEntry* sms_connection_find(std::uint16_t port);
// Removes the port; its listener (returned, or null) is the caller's to wake.
void* sms_listener_remove(std::uint16_t port);
std::size_t sms_connection_count();

// Arrival of a message for a Java port (UI task): true when a registry knew the port. Payload
// of alphabet 1 is unpacked GSM default-alphabet characters, 2 big-endian UCS-2, 3 bytes.
bool sms_java_arrival(std::uint16_t port, const std::uint8_t* payload, std::size_t length, const char* sender,
                      const char* centre, std::uint16_t source_port, std::uint8_t alphabet);
// The oldest stored message of the running suite's port, removed from the folder; bad files
// are removed on the way and never read. False when none.
bool sms_message_take(std::uint16_t port, SmsFileMessage* out);

// The parts a payload needs (type 1 text as UTF-8, 2 binary with a port header).
std::int32_t sms_parts_count(const std::uint8_t* payload, std::size_t length, std::int32_t type);
// UTF-8 to UCS-2, ill-formed sequences as U+FFFD.
std::u16string sms_utf8_decode(const std::uint8_t* data, std::size_t length);

// What the natives reach above the Java layer; filled in at start-up.
struct JavaSmsHooks {
  // The messages module's Java send (alphabet 1, 2 or 3); false when refused.
  bool (*send)(const char* destination, const void* data, std::uint16_t length, std::uint16_t destination_port,
               std::uint16_t source_port, std::uint8_t alphabet) = nullptr;
  // 1 when the port is not one of the handset's own.
  std::uint8_t (*port_is_free)(std::uint16_t port) = nullptr;
  // Wakes a waiting listener (0 message, 2 removed); the natives fill it in.
  void (*listener_wake)(void* listener, std::int32_t result) = nullptr;
  // Asks the SMS server for its parameters for the service centre (answered by sms_smsc_set).
  void (*smsc_request)() = nullptr;
};
void java_sms_hooks_set(const JavaSmsHooks& hooks);
const JavaSmsHooks& java_sms_hooks();

// The send step of send0 without the suspension: the ask flag, the port checks and the hand-over.
// *wait is set when the caller must wait (for the question or for the SMS server's answer).
struct SmsSendAsk {
  std::u16string text;  // the question
};
std::int32_t sms_send_step(const char* destination, std::int32_t source_port, std::int32_t destination_port,
                           std::int32_t type, const std::uint8_t* payload, std::size_t length, bool* wait,
                           SmsSendAsk* ask);
// The answer of application 148 to the question: the result of the waiting send0.
std::int32_t sms_send_answer(int accepted);
bool sms_ask_flag();
// The messages module's permission hook: only the send under way passes.
bool sms_java_send_permitted(const char* destination, std::uint16_t port);
// Forgets the send state and removes every connection entry, handing each waiting listener to
// wake (with 0).
void sms_java_reset(void (*wake)(void* listener, std::int32_t result));
// Ends the send under way; false when none was waiting.
bool sms_send_finish();

// The service centre's address for the MIDlet property. sms_smsc_get (Java task) calls the
// continuation at once when the address is known; otherwise the query waits (false when one
// already does) and the SMS server is asked, after the send under way when there is one.
// sms_smsc_set (UI task) takes the answer: null or an empty text is none; a waiting query's
// continuation gets the address or null.
using SmsSmscContinuation = void (*)(const std::string* address);
bool sms_smsc_get(SmsSmscContinuation continuation);
void sms_smsc_set(const char* address);
bool sms_smsc_waiting();
// The known address, or null.
const std::string* sms_smsc_address();
// Starts a query that waited for a send (after the SMS server's answer to it).
void sms_smsc_deferred_start();

void java_sms_natives_register();
// System.getProperty0's "wireless.messaging.sms.smsc" (Java task): pushes the address, or
// suspends the thread until the SMS server answers; false for other keys.
bool java_sms_property(const char* key);
// The end of a run in the Java task: the reset, waking every waiting thread.
void java_sms_release();
// The SMS server's answer to a Java send (UI task): note, and the sender woken with 1 or 3.
void sms_send_result(bool ok);
// Text ids of the notes and questions.
inline constexpr std::uint16_t SMS_TEXT_ASK_ONE = 398, SMS_TEXT_ASK_MANY = 399, SMS_TEXT_SENT = 1303,
                               SMS_TEXT_SEND_FAILED = 1433;
