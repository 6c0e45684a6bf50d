// A record held through a pointer so that the holder's header needs only a forward declaration
// of it. The block is made value-initialised when the holder is constructed and freed when it is
// destroyed, so a holder built as `Holder{}`, `new Holder()` or by placement new behaves as if
// the record were a member. The constructor and destructor are compiled only where the record
// is complete: the file that owns the holder includes libmisc/owned_define.h and names each
// record with an explicit instantiation (`template class Owned<Record>;`).
#pragma once

template <typename T>
class Owned {
 public:
  Owned();
  ~Owned();
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T* operator->() const { return block_; }
  T& operator*() const { return *block_; }
  T* get() const { return block_; }

 private:
  T* block_;
};
