#include "port/fifo.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace port {

namespace {

std::string errno_text(const std::string& what, int e) {
  return what + ": " + std::generic_category().message(e);
}

// A write whose SIGPIPE (a reader that left) is blocked on this thread and then taken back,
// so it never reaches the process's handler or default action.
ssize_t write_without_sigpipe(int fd, const void* data, std::size_t n) {
  sigset_t pipe_set, pending, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t r;
  do {
    r = ::write(fd, data, n);
  } while (r < 0 && errno == EINTR);
  const int e = errno;
  if (r < 0 && e == EPIPE && !already_pending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return r;
}

}  // namespace

Fifo::~Fifo() { close(); }

bool Fifo::open(const std::string& path, std::string* err) {
  close();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      if (err) *err = errno_text(path, errno);
      return false;
    }
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
      if (err) *err = errno_text("mkfifo " + path, errno);
      return false;
    }
    if (::stat(path.c_str(), &st) != 0) {
      if (err) *err = errno_text(path, errno);
      return false;
    }
  }
  if (!S_ISFIFO(st.st_mode)) {
    if (err) *err = path + ": exists and is not a FIFO";
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
  open_ = true;
  // ENXIO (no reader yet) leaves us detached; anything else means we never can attach.
  if (!attach_locked() && errno != ENXIO) {
    if (err) *err = errno_text(path, errno);
    open_ = false;
    return false;
  }
  return true;
}

bool Fifo::attach_locked() {
  // Non-blocking: opening fails with ENXIO instead of waiting for a reader, and later writes
  // into a full pipe fail instead of waiting for it to drain.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  return fd_ >= 0;
}

void Fifo::detach_locked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Fifo::write(const std::string& text) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool Fifo::write(std::span<const std::uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || (fd_ < 0 && !attach_locked())) {
    ++dropped_;
    return false;
  }
  if (bytes.empty()) return true;
  ssize_t r = write_without_sigpipe(fd_, bytes.data(), bytes.size());
  if (r == static_cast<ssize_t>(bytes.size())) return true;
  ++dropped_;
  if (r < 0 && errno == EPIPE) detach_locked();  // the reader left; attach to the next one
  return false;
}

void Fifo::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  detach_locked();
  open_ = false;
}

bool Fifo::is_open() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool Fifo::reader_attached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0;
}

std::uint64_t Fifo::dropped_writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace port
