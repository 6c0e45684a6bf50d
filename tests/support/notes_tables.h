// The notes tables and the tips table in memory, as the loaders would leave them, hung in a
// game context for as long as the fixture lives: diary stories, quests, people, monster notes,
// manual entries, record rows, names and tips. Add the records, then Attach(); texts are kept
// by the fixture.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/tips.h"
#include "table/text_tables.h"

class NotesTablesFixture {
 public:
  explicit NotesTablesFixture(GameContext* game) : game_(game) {}
  ~NotesTablesFixture() { Detach(); }
  NotesTablesFixture(const NotesTablesFixture&) = delete;
  NotesTablesFixture& operator=(const NotesTablesFixture&) = delete;

  using Lines = std::vector<std::pair<int32_t, std::string>>;  // {flag number, text}

  const char* Keep(const std::string& text) {
    texts_.push_back(text);
    return texts_.back().c_str();
  }

  // A diary story: chapter, list name, title, sorted and mode-variant bytes, lines.
  void Story(int32_t chapter, const std::string& list, const std::string& title, bool sorted, bool variant,
             const Lines& lines) {
    DiaryStory s{};
    s.value = chapter;
    s.textA = Keep(list);
    s.textB = Keep(title);
    s.flagA = sorted ? 1 : 0;
    s.flagB = variant ? 1 : 0;
    stories_.push_back(s);
    storyLines_.emplace_back();
    for (const auto& [flag, text] : lines) storyLines_.back().push_back(DiaryEntry{flag, Keep(text)});
  }

  struct Quest {
    int32_t stateFlag = 4301;
    int32_t stageA = 0, stageB = 0, stageC = 0, hideFlag = 0;
    int32_t done = 0, type = 0, nameKey = -1;
    int32_t showIf = 0, require = 0, boardCategories = 0;
    std::string list = "quest", title = "Quest", detail = "detail";
    std::vector<std::string> descriptions;
    Lines progress;
  };
  void AddQuest(const Quest& q) {
    QuestEntry e{};
    e.values[0] = q.stateFlag;
    e.values[1] = q.stageA;
    e.values[2] = q.stageB;
    e.values[3] = q.stageC;
    e.values[4] = q.hideFlag;
    e.values[5] = q.done;
    e.values[6] = q.showIf;
    e.values[7] = q.require;
    e.values[8] = q.boardCategories;
    e.values[9] = q.type;
    e.values[10] = q.nameKey;
    e.texts[0] = "";
    e.texts[1] = Keep(q.list);
    e.texts[2] = Keep(q.title);
    e.texts[3] = Keep(q.detail);
    quests_.push_back(e);
    questTexts_.emplace_back();
    for (const auto& d : q.descriptions) questTexts_.back().push_back(Keep(d));
    questStates_.emplace_back();
    for (const auto& [flag, text] : q.progress) questStates_.back().push_back(QuestState{flag, Keep(text)});
  }

  struct Person {
    int32_t id = 0, link = -1, group = 0, nameKey = -1, levelKey = -1, levelCount = 0;
    uint8_t skills = 0;
    std::string display = "person", profile = "profile";
    std::vector<std::pair<std::string, std::string>> episodes;  // up to four {title, text}
  };
  void AddPerson(const Person& p) {
    PersonEntry e{};
    e.number = static_cast<int32_t>(persons_.size());
    e.id = p.id;
    e.linkId = p.link;
    e.value2 = p.group;
    e.values45[0] = p.nameKey;
    e.values45[1] = p.levelKey;
    e.flag = p.skills;
    e.values78[0] = p.levelCount;
    e.text3 = Keep(p.display);
    e.text9 = Keep(p.profile);
    for (size_t k = 0; k < p.episodes.size() && k < 4; ++k) {
      e.pairFirst[k] = Keep(p.episodes[k].first);
      e.pairSecond[k] = Keep(p.episodes[k].second);
      ++e.pairCount;
    }
    persons_.push_back(e);
  }

  // An area row of the monster notes (name, alternate name and its flag).
  void Area(const std::string& name, const std::string& altName = "", int32_t altFlag = 0) {
    MonsterLibEntry e{};
    e.id = -1;
    e.name = Keep(name);
    e.texts[0] = e.name;
    e.texts[1] = Keep(altName);
    e.values[2] = altFlag;
    e.text7 = e.name;
    monsters_.push_back(e);
  }
  // A monster row: id, note name, picture, listed flag, description.
  void Monster(int32_t id, const std::string& name, const std::string& picture = "", bool listed = true,
               const std::string& description = "") {
    MonsterLibEntry e{};
    e.id = id;
    e.name = Keep("base" + name);
    e.texts[0] = Keep(name);
    e.texts[1] = "";
    e.texts[2] = Keep(picture);
    e.values[0] = listed ? 1 : 0;
    e.text7 = Keep(description);
    monsters_.push_back(e);
  }

  void Manual(int32_t id, int32_t group, int32_t condition, const std::string& title, const std::string& picture) {
    ManualEntry e{};
    e.values[0] = condition;
    e.values[1] = id;
    e.values[2] = group;
    e.text1 = Keep(title);
    e.text3 = Keep(picture);
    manuals_.push_back(e);
  }

  struct Record {
    int32_t condition = 0, second = 0, group = 0, mode = 0, kind = 52;
    int32_t widths[5] = {200, 100, 100, 100, 100};
    std::string texts[5];
  };
  void AddRecord(const Record& r) {
    RecordEntry e{};
    e.values[0] = r.condition;
    e.values[1] = r.second;
    e.values[2] = r.group;
    e.value3 = r.mode;
    e.value4 = r.kind;
    for (int32_t k = 0; k < 5; ++k) {
      e.values6[k] = r.widths[k];
      e.texts[k] = Keep(r.texts[k]);
    }
    records_.push_back(e);
  }

  void Name(int32_t key, const std::string& text) {
    NameEntry e{};
    e.key = key;
    e.defaultName = Keep(text);
    e.name1 = e.name2 = "";
    names_.push_back(e);
  }

  // A tip: number (its id), group, notes flag, sort key, picture and background.
  void Tip(int32_t number, int32_t group, int32_t noteFlag, int32_t sortKey, const std::string& picture,
           const std::string& background = "") {
    TipRecord r{};
    r.id = number;
    r.noteFlag = noteFlag;
    r.category = group;
    r.sortKey = sortKey;
    r.picture = Pool(picture);
    r.picture2 = Pool(background);
    tips_.push_back(r);
  }

  void Attach() {
    TextTables& t = *game_->notes;
    for (size_t k = 0; k < stories_.size(); ++k) {
      stories_[k].entries = storyLines_[k].data();
      stories_[k].entryCount = static_cast<int32_t>(storyLines_[k].size());
    }
    for (size_t k = 0; k < quests_.size(); ++k) {
      quests_[k].descriptions = questTexts_[k].data();
      quests_[k].descriptionCount = static_cast<int32_t>(questTexts_[k].size());
      quests_[k].states = questStates_[k].data();
      quests_[k].stateCount = static_cast<int32_t>(questStates_[k].size());
    }
    for (PersonEntry& p : persons_) {
      p.linked = nullptr;
      for (PersonEntry& q : persons_)
        if (q.id == p.linkId) {
          p.linked = &q;
          break;
        }
    }
    t.stories = stories_.data();
    t.storyCount = static_cast<int32_t>(stories_.size());
    t.quests = quests_.data();
    t.questCount = static_cast<int32_t>(quests_.size());
    t.persons = persons_.data();
    t.personCount = static_cast<int32_t>(persons_.size());
    t.monsters = monsters_.data();
    t.monsterCount = static_cast<int32_t>(monsters_.size());
    t.manuals = manuals_.data();
    t.manualCount = static_cast<int32_t>(manuals_.size());
    t.records = records_.data();
    t.recordCount = static_cast<int32_t>(records_.size());
    t.names = names_.data();
    t.nameCount = static_cast<int32_t>(names_.size());
    TipsTable& tips = *game_->tips;
    idMap_.assign(kTipIds, -1);
    for (size_t k = 0; k < tips_.size(); ++k)
      if (tips_[k].id >= 0 && tips_[k].id < kTipIds) idMap_[static_cast<size_t>(tips_[k].id)] = static_cast<int32_t>(k);
    tips.records = tips_.data();
    tips.count = static_cast<int32_t>(tips_.size());
    tips.pool = pool_.data();
    tips.poolSize = static_cast<uint32_t>(pool_.size());
    tips.idMap = idMap_.data();
    tips.idCapacity = kTipIds;
  }

  void Detach() {
    std::memset(static_cast<void*>(game_->notes.get()), 0, sizeof(TextTables));
    TipsTable& tips = *game_->tips;
    tips.records = nullptr;
    tips.count = 0;
    tips.pool = nullptr;
    tips.poolSize = 0;
    tips.idMap = nullptr;
    tips.idCapacity = 0;
  }

 private:
  uint32_t Pool(const std::string& text) {
    if (text.empty()) return 0;
    if (pool_.empty()) pool_.push_back('\0');
    const auto at = static_cast<uint32_t>(pool_.size());
    pool_.insert(pool_.end(), text.begin(), text.end());
    pool_.push_back('\0');
    return at;
  }

  GameContext* game_;
  std::deque<std::string> texts_;
  std::vector<DiaryStory> stories_;
  std::vector<std::vector<DiaryEntry>> storyLines_;
  std::vector<QuestEntry> quests_;
  std::vector<std::vector<const char*>> questTexts_;
  std::vector<std::vector<QuestState>> questStates_;
  std::vector<PersonEntry> persons_;
  std::vector<MonsterLibEntry> monsters_;
  std::vector<ManualEntry> manuals_;
  std::vector<RecordEntry> records_;
  std::vector<NameEntry> names_;
  std::vector<TipRecord> tips_;
  std::vector<char> pool_;
  std::vector<int32_t> idMap_;
};
