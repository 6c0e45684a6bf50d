// A balance table published while the object lives, holding only the rows a test gives it; the
// table published before comes back at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "table/balance.h"

class ScopedBalanceRows {
 public:
  ScopedBalanceRows() : headers_(kBalanceRowCount, BalanceRowHeader{}), saved_(GetBalanceTable()) {
    table_.block = headers_.data();
    PublishBalanceTable(&table_);
  }
  ~ScopedBalanceRows() { PublishBalanceTable(saved_); }
  ScopedBalanceRows(const ScopedBalanceRows&) = delete;
  ScopedBalanceRows& operator=(const ScopedBalanceRows&) = delete;

  // Every row has its cell texts, as a loaded table's rows do (none given: all empty).
  void Set(int32_t row, std::vector<float> values, std::vector<const char*> texts = {}) {
    texts.resize(values.size(), nullptr);
    values_.push_back(std::move(values));
    texts_.push_back(std::move(texts));
    headers_[static_cast<size_t>(row)] = BalanceRowHeader{static_cast<int32_t>(values_.back().size()),
                                                          values_.back().data(), texts_.back().data()};
  }
  // No table at all, as before the boot publishes one.
  void Unpublish() { PublishBalanceTable(nullptr); }

 private:
  std::vector<BalanceRowHeader> headers_;
  std::deque<std::vector<float>> values_;
  std::deque<std::vector<const char*>> texts_;
  BalanceTable table_{};
  BalanceTable* saved_;
};
