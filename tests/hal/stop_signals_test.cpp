// The stop signals: what a signal that arrives during the start-up does when the start-up does
// not answer it, run in a child process so that the test's own process keeps its handlers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "hal/system.h"

namespace stop_signals_test {
namespace {

struct Ended {
  int status = -1;
  std::string errors;
};

// Runs body in a child whose standard error is kept; the child's wait status.
template <typename F>
Ended InChild(F body) {
  int ends[2];
  Ended ended;
  if (pipe(ends) != 0) return ended;
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], 2);
    close(ends[0]);
    body();
    _exit(0);
  }
  close(ends[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) ended.errors.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  waitpid(child, &ended.status, 0);
  return ended;
}

// A start-up that waits on something no signal ends still ends: one line, the signal's status.
TEST(StopSignals, AStartUpThatDoesNotAnswerEndsWithTheSignalsStatus) {
  const Ended ended = InChild([] {
    hal::InstallStopSignals();
    hal::BeginStartUp(1);
    raise(SIGTERM);
    for (;;) pause();  // the handler returns; the wait goes on
  });
  ASSERT_TRUE(WIFEXITED(ended.status)) << ended.status;
  EXPECT_EQ(WEXITSTATUS(ended.status), 128 + SIGTERM);
  EXPECT_NE(ended.errors.find("the start-up did not answer SIGTERM"), std::string::npos) << ended.errors;
}

// A start-up that answers the signal ends in its own order, and SIGPIPE is no stop at all.
TEST(StopSignals, AnAnsweredStopAndALostReaderEndNothing) {
  const Ended ended = InChild([] {
    hal::InstallStopSignals();
    const uint32_t before = hal::StopRequestCount();
    hal::BeginStartUp(1);
    raise(SIGHUP);
    if (!hal::TakeStopRequest() || hal::LastStopSignal() != SIGHUP) _exit(3);
    hal::EndStartUp();
    raise(SIGPIPE);
    sleep(2);  // past the grace the start-up had
    _exit(hal::StopRequestCount() == before + 1 ? 0 : 4);
  });
  ASSERT_TRUE(WIFEXITED(ended.status)) << ended.status;
  EXPECT_EQ(WEXITSTATUS(ended.status), 0);
  EXPECT_EQ(ended.errors, "");
}

}  // namespace
}  // namespace stop_signals_test
