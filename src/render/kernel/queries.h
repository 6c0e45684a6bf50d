// The occlusion-query part of the kernel: three groups of queries used in turn, one group per
// presented frame, with the results of the oldest group.
#pragma once
#include <cstdint>

#include "libmisc/syslock.h"

namespace hal::gpu {
class Query;
}  // namespace hal::gpu

constexpr int32_t kQueryGroups = 3;
constexpr int32_t kQueriesPerGroup = 1024;

struct KernelQueries {
  SysLock queryLock{};
  int32_t queryGroup = 0;
  int32_t currentQuery = 0;
  uint32_t queryFrame[kQueryGroups] = {};
  uint8_t queryIssued[kQueryGroups][kQueriesPerGroup] = {};
  int32_t queryResults[kQueryGroups][kQueriesPerGroup] = {};
  hal::gpu::Query* queries[kQueryGroups][kQueriesPerGroup] = {};
};
