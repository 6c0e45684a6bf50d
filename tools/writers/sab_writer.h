// Builds field-monster action-table files (".sab", 11016 bytes): the AI settings header, 8 root
// entries and 64 follow-up cells, each entry's conditions, act command, follow-up codes and up
// to three inline expressions (compiled programs; sab_expr.h compiles them). Plain C++.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sab {

constexpr int32_t kFileSize = 11016;
constexpr int32_t kEntrySize = 152;
constexpr int32_t kEntriesAt = 72;
constexpr int32_t kExprSize = 32;

// The follow-up code that selects a cell (the table stores cells column-major).
constexpr uint8_t CodeOfCell(int32_t cell) { return static_cast<uint8_t>((cell % 8) * 8 + cell / 8 + 1); }

struct Entry {
  float facingLimit = 360.0f;        // degrees
  float targetFacingLimit = 360.0f;  // degrees
  float minDist = 0.0f, maxDist = 1000.0f;
  float minHeight = 0.0f, maxHeight = 0.0f;
  int32_t wait = 0, cooldown = 0, duration = 0;
  int32_t varValue = 0, actKind = 0, varCode = 0;
  std::vector<uint8_t> expr[3];  // compiled programs, at most 32 bytes each
  int8_t selfCond = 0, targetCond = 0;
  uint8_t onSuccess = 0, onFailure = 0;
  int32_t probability = 1000;  // per mille
};

struct Table {
  int32_t settingsWord = 0;
  uint8_t ownAi = 0, targeting = 0, waterMode = 0;
  int8_t rootStart = 0, idleMode = 0;
  uint8_t stance = 0;
  float idleParams[5] = {};
  float waterHeight = 0.0f;
  Entry roots[8];
  Entry cells[64];

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> f(kFileSize, 0);
    Put(f, 20, settingsWord);
    f[24] = ownAi, f[25] = targeting, f[26] = waterMode;
    f[27] = static_cast<uint8_t>(rootStart), f[28] = static_cast<uint8_t>(idleMode), f[30] = stance;
    for (int32_t i = 0; i < 5; ++i) Put(f, 32 + 4 * i, idleParams[i]);
    Put(f, 64, waterHeight);
    for (int32_t i = 0; i < 72; ++i) PutEntry(f, kEntriesAt + i * kEntrySize, i < 8 ? roots[i] : cells[i - 8]);
    return f;
  }

 private:
  template <class T>
  static void Put(std::vector<uint8_t>& f, int32_t at, T v) {
    std::memcpy(f.data() + at, &v, sizeof v);
  }
  static void PutEntry(std::vector<uint8_t>& f, int32_t at, const Entry& e) {
    Put(f, at + 0, e.facingLimit);
    Put(f, at + 4, e.targetFacingLimit);
    Put(f, at + 8, e.minDist);
    Put(f, at + 12, e.maxDist);
    Put(f, at + 16, e.minHeight);
    Put(f, at + 20, e.maxHeight);
    Put(f, at + 24, e.wait);
    Put(f, at + 28, e.cooldown);
    Put(f, at + 32, e.duration);
    Put(f, at + 36, e.varValue);
    Put(f, at + 40, e.actKind);
    Put(f, at + 44, e.varCode);
    for (int32_t k = 0; k < 3; ++k) {
      if (e.expr[k].size() > static_cast<size_t>(kExprSize)) throw std::runtime_error("expression over 32 bytes");
      if (!e.expr[k].empty()) std::memcpy(f.data() + at + 48 + 32 * k, e.expr[k].data(), e.expr[k].size());
    }
    f[static_cast<size_t>(at + 144)] = static_cast<uint8_t>(e.selfCond);
    f[static_cast<size_t>(at + 145)] = static_cast<uint8_t>(e.targetCond);
    f[static_cast<size_t>(at + 146)] = e.onSuccess;
    f[static_cast<size_t>(at + 147)] = e.onFailure;
    Put(f, at + 148, e.probability);
  }
};

}  // namespace sab
