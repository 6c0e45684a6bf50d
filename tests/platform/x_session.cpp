#include "x_session.h"
#include "support/text_cat.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#ifdef VELMARCH_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

extern char** environ;

namespace {

bool FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Starts Xvfb on a free display it picks itself; the display number, or -1.
int StartXvfb(int* pid) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int started = posix_spawnp(&child, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (started != 0) {
    close(fds[0]);
    return -1;
  }
  *pid = child;
  // The server writes its display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  return number.empty() ? -1 : std::atoi(number.c_str());
}

void StopXvfb(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

XSession::XSession() {
#ifndef VELMARCH_HAVE_XTEST
  reason_ = "built without the X test extension";
#else
  const char* current = std::getenv("DISPLAY");
  hadDisplay_ = current != nullptr;
  if (current) oldDisplay_ = current;
  // A private server keeps the test's keys away from the desktop of whoever runs it.
  const bool ownServer = FindProgram("Xvfb");
  if (!ownServer && (!current || !*current)) {
    reason_ = "no DISPLAY and no Xvfb";
    return;
  }
  if (ownServer) {
    const int number = StartXvfb(&xvfb_);
    if (number < 0) {
      StopXvfb(xvfb_);
      xvfb_ = -1;
      reason_ = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", Cat(":", number).c_str(), 1);
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    reason_ = "cannot open the X display";
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    reason_ = "the X server has no XTest extension";
    return;
  }
  display_ = display;
#endif
}

XSession::~XSession() {
#ifdef VELMARCH_HAVE_XTEST
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
#endif
  StopXvfb(xvfb_);
  if (xvfb_ > 0) {
    if (hadDisplay_)
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
}

bool XSession::SendKey(unsigned long keysym, bool down) {
#ifdef VELMARCH_HAVE_XTEST
  Display* display = static_cast<Display*>(display_);
  if (!display) return false;
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return false;
  const bool ok = XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime) != 0;
  XFlush(display);
  return ok;
#else
  (void)keysym;
  (void)down;
  return false;
#endif
}
