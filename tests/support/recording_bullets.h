// A bullet service that records the requests handed to it, installed for one test's lifetime.
#pragma once
#include <mutex>
#include <vector>

#include "chara/chara_area.h"
#include "chara/char_work.h"

class RecordingBullets {
 public:
  RecordingBullets() {
    Current() = this;
    GetCharaArea().workHooks.fireBullet = [](const BulletRequest* r) {
      std::lock_guard<std::mutex> hold(Current()->mutex_);
      Current()->requests.push_back(*r);
    };
  }
  ~RecordingBullets() {
    GetCharaArea().workHooks.fireBullet = nullptr;
    Current() = nullptr;
  }
  RecordingBullets(const RecordingBullets&) = delete;
  RecordingBullets& operator=(const RecordingBullets&) = delete;

  std::vector<BulletRequest> requests;

 private:
  static RecordingBullets*& Current() {
    static RecordingBullets* current = nullptr;
    return current;
  }
  std::mutex mutex_;
};
