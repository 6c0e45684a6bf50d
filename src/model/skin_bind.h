#pragma once
// A node's skin binding: a full record on a skinned mesh node, a short one (members up to
// m_attachvalid) on each bone. The tree code only frees it and renames bones in it.
#include <cstdint>

#include "libmisc/maths.h"

class CNode;

constexpr int32_t kSkinNameBytes = 64;

struct CSkinBind {
  Matrix44 m_attachmatrix;
  Vec4 m_axislen;
  float m_restlen;
  float m_curlen;
  CNode* m_rootbone;
  CNode* m_meshowner;
  CNode* m_source;
  uint8_t m_nobones;     // 1 = a bone's short record: no names, no bone block
  uint8_t m_used;
  uint8_t m_attachvalid;
  // The full record's members.
  int16_t m_bonecount;
  int16_t m_slotcount;   // the name lists hold this many entries
  int16_t m_namecount;
  CNode** m_bones;
  CNode** m_secondary;
  char** m_names;        // per slot a 64-byte name
  char** m_names2;
  int32_t* m_order;
  int32_t* m_orderparent;
  char m_rootname[kSkinNameBytes];
  void* m_bonematrices;  // the one block behind the arrays and names
};
