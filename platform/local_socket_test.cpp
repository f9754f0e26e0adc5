/*
 * Tests the local socket layer with real sockets and processes. A fixture gives each test a fresh
 * temporary folder for its socket path and removes it afterwards. WaitReady polls a single
 * descriptor through PollDescriptors, so tests wait for readiness instead of sleeping. The cases
 * cover connect outcomes, the listener file's mode and removal, and read and write statuses. They
 * also cover short writes, the waker, hangup and another user's abstract name.
 */
#include "platform/local_socket.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/local_socket_listener.h"
#include "platform/local_socket_poll.h"
#include "platform/test_requirement_testlib.h"

namespace {

class LocalSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vzsock-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the name of the created
    // folder.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/s.sock";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
  std::string path_;
};

// Polls one descriptor for up to a second.
unsigned WaitReady(int fd, unsigned wanted, int timeout_ms = 1000) {
  vz::PollItem item;
  item.fd = fd;
  item.wanted = wanted;
  vz::PollDescriptors(&item, 1, timeout_ms);
  return item.ready;
}

TEST_F(LocalSocketTest, ConnectTellsMissingBusyAndListening) {
  vz::LocalSocket client;
  EXPECT_EQ(vz::ConnectLocalSocket(path_, &client).status, vz::ConnectStatus::kNotFound);

  vz::LocalSocketListener listener;
  ASSERT_TRUE(listener.Bind(path_));
  const vz::ConnectResult busy = vz::ConnectLocalSocket(path_, &client);
  EXPECT_EQ(busy.status, vz::ConnectStatus::kBusy);
  // Between Bind and Listen the file exists but connect is refused, which ConnectLocalSocket
  // reports as kBusy.
  EXPECT_EQ(busy.error, ECONNREFUSED);
  EXPECT_FALSE(client.IsOpenForTesting());

  ASSERT_TRUE(listener.Listen(4));
  vz::LocalSocket served;
  EXPECT_EQ(listener.Accept(&served).status, vz::IoStatus::kWouldBlock);
  ASSERT_EQ(vz::ConnectLocalSocket(path_, &client).status, vz::ConnectStatus::kConnected);
  // The connect returns before accept runs; polling the listener waits until that pending
  // connection is visible to Accept.
  ASSERT_TRUE(WaitReady(listener.Fd(), vz::kPollReadable) & vz::kPollReadable);
  ASSERT_EQ(listener.Accept(&served).status, vz::IoStatus::kOk);

  uint32_t uid = 0;
  ASSERT_TRUE(served.PeerUid(&uid));
  EXPECT_EQ(uid, vz::CurrentUserId());
  EXPECT_TRUE(served.PeerIsCurrentUser());
  EXPECT_TRUE(client.PeerIsCurrentUser());

  // A 201-byte path exceeds sun_path, so no socket is made and the status stays at its default
  // kFailed.
  const vz::ConnectResult too_long = vz::ConnectLocalSocket("/" + std::string(200, 'x'), &client);
  EXPECT_EQ(too_long.status, vz::ConnectStatus::kFailed);
}

TEST_F(LocalSocketTest, ListenerFileIsPrivateExclusiveAndRemoved) {
  {
    vz::LocalSocketListener listener;
    ASSERT_TRUE(listener.Bind(path_));
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    vz::LocalSocketListener second;
    EXPECT_FALSE(second.Bind(path_));  // taken
    EXPECT_FALSE(vz::LocalSocketListener().Listen(1));  // not bound
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(LocalSocketTest, ReadAndWriteTellWouldBlockEndAndError) {
  vz::LocalSocket a, b;
  ASSERT_TRUE(vz::CreateLocalSocketPair(&a, &b));
  char buffer[16];
  EXPECT_EQ(a.Read(buffer, sizeof(buffer)).status, vz::IoStatus::kWouldBlock);

  const vz::IoResult wrote = b.Write("hello", 5);
  ASSERT_EQ(wrote.status, vz::IoStatus::kOk);
  EXPECT_EQ(wrote.bytes, 5u);
  size_t unread = 0;
  // The written bytes sit in the kernel until `a` reads them, so the unread count is above zero
  // here.
  ASSERT_TRUE(b.UnreadSentBytesForTesting(&unread));
  EXPECT_GT(unread, 0u);
  const vz::IoResult read = a.Read(buffer, sizeof(buffer));
  ASSERT_EQ(read.status, vz::IoStatus::kOk);
  EXPECT_EQ(std::string(buffer, read.bytes), "hello");
  ASSERT_TRUE(b.UnreadSentBytesForTesting(&unread));
  EXPECT_EQ(unread, 0u);

  b.Close();
  EXPECT_EQ(a.Read(buffer, sizeof(buffer)).status, vz::IoStatus::kEndOfStream);
  // Writing to a closed peer is an error, not a SIGPIPE that ends the test.
  const vz::IoResult broken = a.Write("x", 1);
  EXPECT_EQ(broken.status, vz::IoStatus::kError);
  EXPECT_EQ(broken.error, EPIPE);
}

TEST_F(LocalSocketTest, SmallSendBufferMakesWritesShort) {
  vz::LocalSocket a, b;
  ASSERT_TRUE(vz::CreateLocalSocketPair(&a, &b));
  // With a 4096-byte send buffer, a single write of 1 MiB cannot be taken whole, so the first
  // count is short.
  ASSERT_TRUE(a.SetSendBufferSize(4096));
  const std::string big(1024 * 1024, 'z');
  const vz::IoResult first = a.Write(big.data(), big.size());
  ASSERT_EQ(first.status, vz::IoStatus::kOk);
  EXPECT_LT(first.bytes, big.size());
  size_t total = first.bytes;
  for (;;) {
    const vz::IoResult more = a.Write(big.data() + total, big.size() - total);
    if (more.status == vz::IoStatus::kWouldBlock) break;
    ASSERT_EQ(more.status, vz::IoStatus::kOk) << "after " << total << " bytes";
    total += more.bytes;
  }
  EXPECT_LT(total, big.size());
  // Once a write reports kWouldBlock, a zero-timeout poll must not report the socket writable.
  EXPECT_EQ(WaitReady(a.Fd(), vz::kPollWritable, 0) & vz::kPollWritable, 0u);
}

TEST(LocalSocketWakerTest, SignalFromAnotherThreadEndsTheWait) {
  vz::LocalSocketWaker waker;
  ASSERT_TRUE(waker.IsValid());
  EXPECT_EQ(WaitReady(waker.Fd(), vz::kPollReadable, 0), 0u);
  std::thread signaller([&] { waker.Signal(); });
  // Without the signal this waits the full 10 s and fails the test.
  EXPECT_TRUE(WaitReady(waker.Fd(), vz::kPollReadable, 10000) & vz::kPollReadable);
  signaller.join();
  // The thread's signal was never drained, so the Drain below must clear three signals at once.
  waker.Signal();
  waker.Signal();
  waker.Drain();  // several signals count as one
  EXPECT_EQ(WaitReady(waker.Fd(), vz::kPollReadable, 0), 0u);
}

TEST(LocalSocketPollTest, HangupIsReportedWithoutBeingAsked) {
  vz::LocalSocket a, b;
  ASSERT_TRUE(vz::CreateLocalSocketPair(&a, &b));
  b.Close();
  // A wanted mask of 0 still yields kPollHangup once the peer has closed.
  EXPECT_TRUE(WaitReady(a.Fd(), 0, 0) & vz::kPollHangup);
}

// No folder's permissions keep other users off an abstract name: a client
// connects only to a listener of its own user, and says why it does not.
TEST(LocalSocketPeerTest, AnAbstractNameHeldByAnotherUserIsNotConnectedTo) {
  if (vz::CurrentUserId() != 0) {
    VZ_SKIP_TEST_WITHOUT(vz::kNeedsRoot) << "only root runs a listener as another user (uid 65534)";
  }
  const std::string name = std::string(1, '\0') + "vz-local-socket-test/" + std::to_string(::getpid());
  // `ready` carries the child's one-byte state to the parent; `done` holds the child until the
  // parent closes its write end, which makes the child's read return.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user's listener: says whether it listens, then holds the
    // name until the test closes its end.
    ::close(ready[0]);
    ::close(done[1]);
    char state = 'n';
    vz::LocalSocketListener listener;
    // Groups, then gid, then uid are dropped in that order, because after setuid the process can
    // no longer change its groups or gid.
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
      // 'y' means listening as uid 65534; 'b' means the switch worked but bind or listen failed;
      // 'n' stays when the switch failed.
      state = listener.Bind(name) && listener.Listen(1) ? 'y' : 'b';
    }
    (void)!::write(ready[1], &state, 1);
    char byte;
    (void)!::read(done[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  vz::ConnectResult result;
  vz::LocalSocket socket;
  // The connect runs while the child still holds the name; done[1] is closed only afterwards,
  // which keeps the listener alive for it.
  if (state == 'y') result = vz::ConnectLocalSocket(name, &socket);
  ::close(done[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  // Skips are decided only after the child is reaped, so no process is left behind.
  if (state == 'n') VZ_SKIP_TEST_WITHOUT(vz::kNeedsUserSwitch) << "this system does not let the test switch to uid 65534";
  ASSERT_EQ(state, 'y') << "the other user's listener did not start";
  EXPECT_EQ(result.status, vz::ConnectStatus::kFailed);
  EXPECT_EQ(result.error, EACCES);
  EXPECT_EQ(socket.Fd(), -1);
}

}  // namespace
