// Recording stand-ins for the gimmick classes the map commands reach: a door, a lever, a floor
// switch and a trap that keep the words the commands read and write and log every operation
// called on them. The door refuses its operations while locked, as a real door does, so a test
// sees whether a command unlocked it first. Install() points the map commands' hooks at them.
#pragma once
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "field/map_gimmick_commands.h"

namespace fake_gimmicks {

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;  // test-only: what the fakes saw, in order
  return log;
}
inline void Note(const CCharMgr* who, const std::string& what) { Log().push_back(std::string(who->m_name) + " " + what); }

// Logs the motions played on it.
template <class Base>
struct MotionLog : Base {
  int32_t SetMainMotion(int32_t motion, int32_t, int32_t) override {
    Note(this, "pose " + std::to_string(motion));
    return 1;
  }
  int32_t SetMainMotionByName(const char* name, int32_t, int32_t) override {
    Note(this, std::string("motion ") + name);
    return 1;
  }
};

struct FakeDoor : MotionLog<CCharMgr> {
  DoorWords words{1, 0, 0, -1, 0, -1};
  int32_t IsDoor() override { return 1; }
  void InitDoorAnimations() override {
    words.closedPose = 70;
    Note(this, "init");
  }
  // Script use request: the opening motion.
  void DoorKeyCheck(int32_t fromScript, int32_t side) override {
    if (Refused("use")) return;
    words.state = 4;
    Note(this, "use script=" + std::to_string(fromScript) + " side=" + std::to_string(side));
  }
  void Open(int32_t side) {
    if (Refused("open")) return;
    words.state = 3;
    Note(this, "open side=" + std::to_string(side));
  }
  void CloseDoor(int32_t fromScript) override {
    if (Refused("close")) return;
    words.state = 6;
    Note(this, "close script=" + std::to_string(fromScript));
  }
  bool Refused(const char* what) {
    if (words.locked) Note(this, std::string(what) + " refused");
    return words.locked != 0;
  }
};

struct FakeLever : MotionLog<CCharMgr> {
  LeverWords words{0, 0};
  FakeLever() { m_typeId = 257; }
};

struct FakeFloorSwitch : MotionLog<CCharMgr> {
  int32_t state = 1;
  FakeFloorSwitch() { m_typeId = 270; }
};

struct FakeTrap : CCharMgr {
  int32_t IsTrap() override { return 1; }
};

inline void Install() {
  Log().clear();
  MapGimmickHooks& h = GetMapGimmickHooks();
  h.doorWords = [](CCharMgr* c) -> DoorWords* {
    auto* door = dynamic_cast<FakeDoor*>(c);
    return door ? &door->words : nullptr;
  };
  h.openDoor = [](CCharMgr* c, int32_t side) {
    if (auto* door = dynamic_cast<FakeDoor*>(c)) door->Open(side);
  };
  h.leverWords = [](CCharMgr* c) -> LeverWords* {
    auto* lever = dynamic_cast<FakeLever*>(c);
    return lever ? &lever->words : nullptr;
  };
  h.floorSwitchState = [](CCharMgr* c) -> int32_t* {
    auto* s = dynamic_cast<FakeFloorSwitch*>(c);
    return s ? &s->state : nullptr;
  };
  h.trapStart = [](CCharMgr* c, int32_t atOnce) { Note(c, "trap start atOnce=" + std::to_string(atOnce)); };
  h.trapStop = [](CCharMgr* c) { Note(c, "trap stop"); };
  h.enableHookShotTargets = [](const char* pattern, uint8_t enabled) {
    Log().push_back(std::string("hook-shot ") + pattern + " " + std::to_string(enabled));
  };
}

}  // namespace fake_gimmicks
