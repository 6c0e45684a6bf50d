// A script machine that runs statement lists built in code: each "file:label" names a list of
// statements (go on, return, wait, jump); threads run the same lists one statement per run.
// It records loads, releases, function contexts, thread starts and stops.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/script_area.h"
#include "script/script_machine.h"

struct FakeStatement {
  // kYield ends this run and goes on with the next statement in the next run (a call that ends
  // after as many runs as it has yields).
  enum Op { kNext, kReturn, kWait, kJump, kYield };
  Op op = kNext;
  int32_t target = 0;  // kJump: index of the next statement
};

class FakeScriptMachine {
 public:
  // Scripts: file -> label -> statements.
  std::map<std::string, std::map<std::string, std::vector<FakeStatement>>> files;
  std::set<std::string> compiled;  // files in the compiled form (others run as text)
  std::vector<std::string> log;    // "load f", "release f", "exec f:label#i", "stop thread ID"...
  int32_t liveFunctions = 0;
  int32_t loaded = 0;              // references held
  int32_t textExecs = 0, binaryExecs = 0, taskSteps = 0;

  static FakeScriptMachine*& Current() {
    static FakeScriptMachine* current = nullptr;  // test-only: the installed machine
    return current;
  }

  void Add(const std::string& file, const std::string& label, std::vector<FakeStatement> body) {
    files[file][label] = std::move(body);
  }

  void Install() {
    Current() = this;
    ScriptMachine& m = GetScriptArea().machine;
    m.loadScript = [](const char* name) -> int32_t {
      FakeScriptMachine* self = Current();
      if (!self->files.count(name)) return -1;
      self->ids.push_back(name);
      self->loaded += 1;
      self->log.push_back(std::string("load ") + name);
      return static_cast<int32_t>(self->ids.size() - 1);
    };
    m.findFunction = [](int32_t id, const char* label) -> int32_t {
      FakeScriptMachine* self = Current();
      auto& labels = self->files[self->ids[static_cast<size_t>(id)]];
      int32_t k = 0;
      for (auto& entry : labels) {
        if (entry.first == label) return k;
        ++k;
      }
      return -1;
    };
    m.getFunction = [](int32_t id, int32_t index) -> ScriptFuncContext* {
      FakeScriptMachine* self = Current();
      auto& labels = self->files[self->ids[static_cast<size_t>(id)]];
      auto it = labels.begin();
      std::advance(it, index);
      auto* fc = new ScriptFuncContext{};
      fc->code = it->second.empty() ? nullptr : reinterpret_cast<const uint8_t*>(&it->second[0]);
      self->bodies[fc] = &it->second;
      self->liveFunctions += 1;
      return fc;
    };
    m.freeFunction = [](ScriptFuncContext* fc) {
      Current()->liveFunctions -= 1;
      Current()->bodies.erase(fc);
      delete fc;
    };
    m.releaseScript = [](int32_t id) {
      FakeScriptMachine* self = Current();
      self->loaded -= 1;
      self->log.push_back("release " + std::to_string(id));
    };
    m.formatOf = [](int32_t id) -> int32_t {
      FakeScriptMachine* self = Current();
      return self->compiled.count(self->ids[static_cast<size_t>(id)]) ? kScriptCompiledFormat : 0;
    };
    m.execBinary = [](const void* s, ScriptFuncContext* fc, ScriptRunState* run, float, ScriptTarget*, int32_t) {
      Current()->binaryExecs += 1;
      return Step(s, fc, run);
    };
    m.execText = [](const void* s, ScriptFuncContext* fc, ScriptRunState* run, float, ScriptTarget*, int32_t) {
      Current()->textExecs += 1;
      return Step(s, fc, run);
    };
    m.startThread = [](ScriptThreadMgr* threads, const char* text, uint32_t id, int32_t, const void*, ScriptTarget*,
                       const ScriptRunState*) -> int32_t {
      FakeScriptMachine* self = Current();
      const std::string t = text ? text : "";
      const size_t colon = t.find(':');
      if (colon == std::string::npos) return -1;
      auto f = self->files.find(t.substr(0, colon));
      if (f == self->files.end() || !f->second.count(t.substr(colon + 1))) return -1;
      for (int32_t i = 0; i < threads->count; ++i) {
        ScriptThread& th = threads->threads[i];
        if (th.state >= 0) continue;
        self->threadRuns.push_back(std::make_unique<ThreadRun>(ThreadRun{&f->second[t.substr(colon + 1)], 0}));
        th.id = id;
        th.state = 0;
        th.machine = self->threadRuns.back().get();
        self->log.push_back("start thread " + std::to_string(id));
        return i;
      }
      return -1;
    };
    m.runThread = [](ScriptThreadMgr* threads, int32_t index, int32_t, float) {
      ScriptThread& th = threads->threads[index];
      auto* run = static_cast<ThreadRun*>(th.machine);
      if (!run || run->pc < 0 || run->pc >= static_cast<int32_t>(run->body->size())) {
        th.state = -1;
        return;
      }
      const FakeStatement& s = (*run->body)[static_cast<size_t>(run->pc)];
      if (s.op == FakeStatement::kReturn) th.state = -1;
      else if (s.op == FakeStatement::kNext || s.op == FakeStatement::kYield) run->pc += 1;
      else if (s.op == FakeStatement::kJump) run->pc = s.target;
    };
    m.stopThread = [](ScriptThreadMgr* threads, int32_t index) {
      Current()->log.push_back("stop thread " + std::to_string(threads->threads[index].id));
    };
    // The camera step runs once in every advance of a task set.
    m.stepTaskCamera = [](ScriptTaskSet*, float) { Current()->taskSteps += 1; };
  }

  void Uninstall() {
    GetScriptArea().machine = ScriptMachine{};
    Current() = nullptr;
  }

  int32_t Count(const std::string& prefix) const {
    int32_t n = 0;
    for (const std::string& l : log) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

 private:
  struct ThreadRun {
    std::vector<FakeStatement>* body;
    int32_t pc;
  };
  std::vector<std::string> ids;  // script id -> file
  std::map<const ScriptFuncContext*, std::vector<FakeStatement>*> bodies;  // live contexts
  std::vector<std::unique_ptr<ThreadRun>> threadRuns;

  static const void* Step(const void* statement, ScriptFuncContext* fc, ScriptRunState* run) {
    std::vector<FakeStatement>* body = Current()->bodies[fc];
    const auto* s = static_cast<const FakeStatement*>(statement);
    const size_t i = static_cast<size_t>(s - body->data());
    // The run-on word: the next may follow.
    run->cont = s->op == FakeStatement::kWait || s->op == FakeStatement::kYield ? 0 : 1;
    switch (s->op) {
      case FakeStatement::kReturn:
        return nullptr;
      case FakeStatement::kWait:
        return s;
      case FakeStatement::kJump:
        return &(*body)[static_cast<size_t>(s->target)];
      case FakeStatement::kNext:
      case FakeStatement::kYield:
        break;
    }
    return i + 1 < body->size() ? &(*body)[i + 1] : nullptr;
  }
};
