// An X display for tests that open real windows: a private Xvfb started for the test and
// stopped with it, or, where there is no Xvfb, the display named by DISPLAY. Keys are sent through the server's XTest
// extension, so they reach the window the way a keyboard's do.
#pragma once
#include <string>

class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool available() const { return display_ != nullptr; }
  // Why there is no display, for the skip message.
  const std::string& reason() const { return reason_; }
  // Presses or releases the key of an X keysym; false when the server would not take it.
  bool SendKey(unsigned long keysym, bool down);

 private:
  void* display_ = nullptr;
  int xvfb_ = -1;  // process id of our own Xvfb
  std::string reason_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
};
