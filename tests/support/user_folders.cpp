#include "support/user_folders.h"

#include <cstdlib>

namespace {

void Remember(const char* name, std::string* value, bool* had) {
  const char* v = std::getenv(name);
  *had = v != nullptr;
  if (v) *value = v;
}

void Restore(const char* name, const std::string& value, bool had) {
  if (had)
    setenv(name, value.c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

ScopedUserFolders::ScopedUserFolders() : dir_("user-folders") {
  Remember("XDG_DATA_HOME", &oldData_, &hadData_);
  Remember("TMPDIR", &oldTemp_, &hadTemp_);
  dir_.MakeFolder("data");
  dir_.MakeFolder("tmp");
  setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
  setenv("TMPDIR", dir_.Join("tmp").c_str(), 1);
}

ScopedUserFolders::~ScopedUserFolders() {
  Restore("XDG_DATA_HOME", oldData_, hadData_);
  Restore("TMPDIR", oldTemp_, hadTemp_);
}
