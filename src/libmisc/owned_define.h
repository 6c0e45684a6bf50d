// The bodies of Owned<T>'s constructor and destructor, for the one file that instantiates each
// record (see libmisc/owned.h).
#pragma once
#include "libmisc/owned.h"

template <typename T>
Owned<T>::Owned() : block_(new T{}) {}

template <typename T>
Owned<T>::~Owned() {
  delete block_;
}
