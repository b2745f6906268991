#include "port/fifo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace port {
namespace {

class FifoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = ::testing::TempDir() + "fifo_test_XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = dir_ + "/trace";
    // A SIGPIPE must kill this test if the writer ever lets one through.
    old_pipe_ = ::signal(SIGPIPE, SIG_DFL);
  }
  void TearDown() override {
    for (int fd : readers_) ::close(fd);
    ::unlink(path_.c_str());
    ::unlink((dir_ + "/plain").c_str());
    ::rmdir(dir_.c_str());
    ::signal(SIGPIPE, old_pipe_);
  }

  int open_reader() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) readers_.push_back(fd);
    return fd;
  }
  void close_reader(int fd) {
    ::close(fd);
    std::erase(readers_, fd);
  }
  static std::string drain(int fd) {
    std::string out;
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return out;  // empty pipe (EAGAIN) or no writer
      }
    }
  }

  std::string dir_;
  std::string path_;
  std::vector<int> readers_;
  void (*old_pipe_)(int) = SIG_DFL;
};

TEST_F(FifoTest, WritesWithoutAReaderAreDroppedAndCounted) {
  Fifo fifo;
  std::string err;
  ASSERT_TRUE(fifo.open(path_, &err)) << err;
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fifo.is_open());
  EXPECT_FALSE(fifo.reader_attached());

  EXPECT_FALSE(fifo.write("one\n"));
  EXPECT_FALSE(fifo.write("two\n"));
  EXPECT_EQ(fifo.dropped_writes(), 2u);

  fifo.close();
  EXPECT_EQ(::stat(path_.c_str(), &st), 0) << "the FIFO stays for the next run";
  EXPECT_FALSE(fifo.write("closed\n"));
  EXPECT_EQ(fifo.dropped_writes(), 3u);
}

TEST_F(FifoTest, ReaderGetsWritesInOrderAndMayComeAndGo) {
  Fifo fifo;
  std::string err;
  ASSERT_TRUE(fifo.open(path_, &err)) << err;
  EXPECT_FALSE(fifo.write("before\n"));

  int reader = open_reader();  // attaches after the writer opened
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(fifo.write("alpha\n"));
  EXPECT_TRUE(fifo.reader_attached());
  EXPECT_TRUE(fifo.write(std::string("b\0c\n", 4)));
  EXPECT_EQ(drain(reader), std::string("alpha\nb\0c\n", 10));

  close_reader(reader);
  EXPECT_FALSE(fifo.write("lost\n"));  // EPIPE, and with SIGPIPE at its default we survive
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  EXPECT_FALSE(fifo.reader_attached());

  reader = open_reader();
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(fifo.write("again\n"));
  EXPECT_EQ(drain(reader), "again\n");
  EXPECT_EQ(fifo.dropped_writes(), 2u);
}

TEST_F(FifoTest, FullPipeDropsWholeWritesWithoutBlocking) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);  // an existing FIFO is reused
  const int reader = open_reader();
  ASSERT_GE(reader, 0);
  Fifo fifo;
  std::string err;
  ASSERT_TRUE(fifo.open(path_, &err)) << err;
  ASSERT_TRUE(fifo.reader_attached());

  const std::string record(4096, 'r');  // PIPE_BUF: all or nothing
  int delivered = 0;
  int refused = 0;
  for (int i = 0; i < 1024 && refused < 3; ++i) (fifo.write(record) ? delivered : refused)++;
  ASSERT_EQ(refused, 3) << "the pipe never filled";
  EXPECT_EQ(fifo.dropped_writes(), 3u);
  EXPECT_EQ(drain(reader).size(), record.size() * delivered);
  EXPECT_TRUE(fifo.write(record));  // room again once the reader drained it
}

TEST_F(FifoTest, PathThatIsNotAFifoIsRefused) {
  const std::string plain = dir_ + "/plain";
  int fd = ::open(plain.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  Fifo fifo;
  std::string err;
  EXPECT_FALSE(fifo.open(plain, &err));
  EXPECT_NE(err.find("not a FIFO"), std::string::npos) << err;
  EXPECT_FALSE(fifo.is_open());
  EXPECT_FALSE(fifo.open(dir_ + "/missing/trace", &err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace port
