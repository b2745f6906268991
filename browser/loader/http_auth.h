// Basic authentication for the HTTP loader: challenges of servers (WWW-Authenticate) and
// proxies (Proxy-Authenticate) are answered with credentials the user gives once a session, one
// question at a time; later requests to the same place carry them unasked. Credentials live in
// memory only and are never traced. UI task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lib/ucs2.h"
#include "wap/wsp/wsp_hdr.h"

inline constexpr std::uint8_t WSP_HDR_PROXY_AUTHENTICATE = 0xA0;
inline constexpr std::uint8_t WSP_HDR_WWW_AUTHENTICATE = 0xAD;

// What a challenge answers.
inline constexpr int AUTH_TAKEN = 0;
inline constexpr int AUTH_NO_CHALLENGE = 2;
inline constexpr int AUTH_NOT_BASIC = 306;
// AUTH_ADD_CREDENTIALS without a proxy credential.
inline constexpr int AUTH_NO_PROXY = 3;
// AUTH_RESULT code when the user cancelled.
inline constexpr int AUTH_CANCELLED = 308;

// The questions: text ids of the prompts, input modes, the length limit of an answer.
inline constexpr std::uint16_t AUTH_PROMPT_USER = 1911;
inline constexpr std::uint16_t AUTH_PROMPT_PASSWORD = 1851;
inline constexpr std::uint8_t AUTH_INPUT_USER = 17;
inline constexpr std::uint8_t AUTH_INPUT_PASSWORD = 3;
inline constexpr std::uint16_t AUTH_ANSWER_LIMIT = 49;
inline constexpr std::size_t AUTH_ANSWER_CHARS = 50;  // 100 bytes of 16-bit characters
// Dialog results that mean the user backed out.
inline constexpr std::uint8_t DLG_CANCELLED = 3;
inline constexpr std::uint8_t DLG_ABORTED = 6;

// The Dialog's input request: the answer is edited in place in buffer.
struct AuthQuestion {
  std::uint16_t prompt;
  Ucs2Char* buffer;  // AUTH_ANSWER_CHARS characters, zero-ended
  std::uint16_t limit;
  std::uint8_t input_mode;
};

class HttpAuthOwner {
 public:
  virtual ~HttpAuthOwner() = default;
  // The request of key may go again with block (code 0; block now the owner's), or ends with
  // code (AUTH_CANCELLED, or what adding the header answered).
  virtual void auth_result(WspHdrBlock* block, int code, const void* key) = 0;
  // Starts an input question; the answer arrives as HttpAuth::dialog_result.
  virtual void auth_ask(const AuthQuestion& question) = 0;
};

class HttpAuth {
 public:
  explicit HttpAuth(HttpAuthOwner* owner) : owner_(owner) {}
  ~HttpAuth();
  HttpAuth(const HttpAuth&) = delete;
  HttpAuth& operator=(const HttpAuth&) = delete;

  // AUTH_CHALLENGE: a 401 or 407 for the request of key to url. request and reply stay the
  // caller's; reply_plain 0 when the reply's block begins with its content type.
  int challenge(const WspHdrBlock& request, const std::uint8_t* reply, std::uint32_t reply_length,
                std::uint8_t reply_plain, const char* url, const void* key);
  // AUTH_ADD_CREDENTIALS.
  int add_credentials(const char* url, WspHdrBlock* headers);
  // AUTH_FORGET.
  void forget();
  // DLG_RESULT for the current question.
  void dialog_result(std::uint8_t result);

  // True when both URLs name the same scheme, host and port.
  static bool same_server_urls(const char* a, const char* b);

  std::uint8_t state() const { return state_; }
  std::size_t queued() const { return queue_.size(); }

 private:
  struct Place {
    std::string scheme, host, port, path;
    bool has_path = false;
  };
  struct Credential {
    std::uint8_t kind;
    std::string realm, user, password;
    Place place;
  };
  struct Challenge {
    WspHdrBlock* block;  // the request's headers without those of kind
    std::uint8_t kind;
    std::string realm, previous_user, url;
    const void* key;
  };

  static bool place_of(const char* url, Place* out);
  static bool same_server(const Place& a, const Place& b);
  static bool leading_part(const std::string& part, const std::string& whole);
  void drop(std::uint8_t kind, const std::string& realm);
  void answer_with(Challenge& c, const Credential& cred);
  void start(Challenge c);
  void serve_queue();
  void end_current();
  static void wipe(std::string& s);
  static void wipe(Ucs2Char* buffer);

  HttpAuthOwner* owner_;
  std::uint8_t state_ = 0;  // 0 idle, 1 asking the user name, 2 asking the password
  std::vector<Credential> credentials_;  // newest first
  std::vector<Challenge> queue_;         // newest first
  Challenge current_{};
  bool has_current_ = false;
  Ucs2Char user_[AUTH_ANSWER_CHARS] = {};
  Ucs2Char password_[AUTH_ANSWER_CHARS] = {};
};
