#pragma once
// A node's skin binding: a full record on a skinned mesh node, a short one (members up to
// m_attachvalid) on each bone; nothing reads or writes the later members of a short record.
//
// Other code names these members by what they do; they all mean the ones below:
//   the reader's m_namecount (slot count), the loader's "second count"  -> m_slotcount
//   "bone-source flag"; list building's "kind byte"                      -> m_nobones
//   the loader's "binding's matrix"                                      -> m_attachmatrix
//   the loader's "two 32-bit words"                                      -> m_restlen, m_curlen
//   the loader's "second flag byte"; list building's "used mark"         -> m_used
//   list building's "root list" / "root-bone reference"                  -> m_rootbone
//   list building's "owner reference" in the root bone's record          -> m_meshowner
//   list building's "bone-walk word"; the combined pass's "descend flag" -> m_attachvalid
//   the combined pass's "scale vector"                                   -> m_axislen
//   the combined pass's "stored length" / "target length"                -> m_curlen / m_restlen
//   a "shared" binding, its "shared-source link"                         -> m_source
//   the reader's name-pointer / matrix-pointer arrays and their storage  -> m_names / m_names2
//                                                                           and their 64-byte blocks

#include <cstdint>

#include "libmisc/maths.h"

class CNode;

constexpr int32_t kSkinNameBytes = 64;
// Per slot: a bone matrix, two node pointers, two name pointers, two order words, two names.
constexpr int32_t kSkinSlotBytes = 232;
// The block holds this many entries more than the slot count.
constexpr int32_t kSkinSpareSlots = 4;

struct CSkinBind {
  Matrix44 m_attachmatrix;
  Vec4 m_axislen;
  float m_restlen;
  float m_curlen;
  CNode* m_rootbone;
  CNode* m_meshowner;
  CNode* m_source;
  uint8_t m_nobones;     // 1 = a bone's short record: no names, no bone block
  uint8_t m_used;        // 1 used by a skin, 2 used by the mesh's bone indices
  uint8_t m_attachvalid;
  // The full record's members.
  int16_t m_bonecount;
  int16_t m_slotcount;
  CNode** m_bones;
  CNode** m_secondary;
  char** m_names;        // per slot a 64-byte name
  char** m_names2;
  int32_t* m_order;
  int32_t* m_orderparent;
  char m_rootname[kSkinNameBytes];
  void* m_bonematrices;  // the one block behind the bone matrices, arrays and names

  // Zeroes the whole record (the bone block is not freed).
  static void Clear(CSkinBind* skin);
  // Allocates the zeroed bone block for n slots (plus the spare ones) and points the arrays
  // into it; false when n is negative or too large, or the allocation fails (record unchanged).
  static bool Setup(CSkinBind* skin, int32_t n);
  // A zeroed short record with m_nobones set, from the heap; null when out of memory.
  static CSkinBind* NewShort();
  static CSkinBind* NewFull(int32_t n);
  // Frees the bone block (full records) and the record.
  static void Free(CSkinBind* skin);

  // The bone matrix handed to drawing for slot s.
  Matrix44* BoneMatrix(int32_t s) { return static_cast<Matrix44*>(m_bonematrices) + s; }
  bool HasBones() const { return !m_nobones && m_bonecount > 0 && m_bonematrices; }
};
