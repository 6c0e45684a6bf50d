// Points the user's folders (XDG_DATA_HOME, TMPDIR) at a fresh temporary folder while the
// object lives, so tests never read or write the real ones.
#pragma once
#include <string>

#include "support/temp_dir.h"

class ScopedUserFolders {
 public:
  ScopedUserFolders();
  ~ScopedUserFolders();
  ScopedUserFolders(const ScopedUserFolders&) = delete;
  ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;

  std::string DataHome() const { return dir_.Join("data"); }
  // With a trailing '/', as the temporary folder is reported.
  std::string Temp() const { return dir_.Join("tmp") + "/"; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string oldData_;
  std::string oldTemp_;
  bool hadData_ = false;
  bool hadTemp_ = false;
};
