// Scoped read and write holds of a CRWLock.
#pragma once
#include "libmisc/syslock.h"

class RWReadGuard {
 public:
  explicit RWReadGuard(CRWLock* lock) : lock_(lock) { CRWLock::ReadLock(lock_); }
  ~RWReadGuard() { CRWLock::ReadUnlock(lock_); }
  RWReadGuard(const RWReadGuard&) = delete;
  RWReadGuard& operator=(const RWReadGuard&) = delete;

 private:
  CRWLock* lock_;
};

class RWWriteGuard {
 public:
  explicit RWWriteGuard(CRWLock* lock) : lock_(lock) { CRWLock::WriteLock(lock_); }
  ~RWWriteGuard() { CRWLock::WriteUnlock(lock_); }
  RWWriteGuard(const RWWriteGuard&) = delete;
  RWWriteGuard& operator=(const RWWriteGuard&) = delete;

 private:
  CRWLock* lock_;
};
