// What the defence-item screen's 3D view loads its models through.
#pragma once
#include <cstdint>

class CNode;

// How the 3D view gets its model file and builds it; tests put fakes here.
struct DefenceViewLoader {
  // Asks for a file's bytes; false when it cannot be queued.
  bool (*request)(const char* file) = nullptr;
  // One user less of a requested file.
  void (*unuse)(const char* file) = nullptr;
  // True once the file is loaded (failed: true with no data); data and size then hold its bytes.
  bool (*take)(const char* file, const uint8_t** data, uint64_t* size) = nullptr;
  // The model built from the bytes, or null.
  CNode* (*build)(const char* file, const uint8_t* data, uint64_t size) = nullptr;
  // A built model goes once the frames in flight are done with it.
  void (*release)(CNode* model) = nullptr;
  // The view's render target bound and cleared for a model drawn into it: its texture slot, or
  // -1 with nothing bound when there is none.
  int32_t (*bindTarget)() = nullptr;
  // Drawing goes back to the screen after bindTarget.
  void (*unbindTarget)() = nullptr;
};
DefenceViewLoader DefaultDefenceViewLoader();
