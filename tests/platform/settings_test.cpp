#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <future>

#include "hal/window.h"
#include "platform/click_regions.h"
#include "platform/platform_area.h"
#include "platform/settings.h"
#include "support/capture.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"

namespace {

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    hal::headless::Reset();
    ResetPlatformArea();  // the default services: nobody listens
    // The program's own command line holds no ".exe": no other program is ever started here.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_GB.UTF-8", 1);
    path_ = GetSettingsPath();
  }
  void TearDown() override { ResetPlatformArea(); }

  void WriteFile(const std::string& text) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  Settings Load() {
    Settings s;
    LoadSettings(s);
    return s;
  }
  Settings LoadXml(const std::string& body) {
    WriteFile("<Settings>" + body + "</Settings>");
    return Load();
  }

  ScopedUserFolders folders_;
  std::string path_;
};

TEST_F(SettingsTest, PathIsInTheLocalDataFolderAndItsFolderIsMade) {
  EXPECT_EQ(path_, folders_.DataHome() + "/velmarch/Ze9//settings.xml");
  EXPECT_TRUE(std::filesystem::is_directory(folders_.DataHome() + "/velmarch/Ze9"));
  EXPECT_EQ(SettingsFilePath(), path_);
}

TEST_F(SettingsTest, MissingFileKeepsTheRecordDefaultsButAnEmptyElementPicksTheOtherWords) {
  std::string out = CaptureStdout([&] {
    Settings none = Load();
    EXPECT_EQ(none.buttonPrompts, 0);      // Xbox
    EXPECT_EQ(none.anisotropic, 1);        // MEDIUM
    EXPECT_EQ(none.ambientOcclusion, 1);   // SSAO
    EXPECT_EQ(none.shadowFiltering, 1);    // ENHANCED
    EXPECT_EQ(none.width, 1280u);
    EXPECT_EQ(none.height, 720u);
    EXPECT_EQ(none.screenMode, 2);
    EXPECT_EQ(none.frameLimit, 60);
    EXPECT_EQ(none.shadowResolution, 3072);
  });
  EXPECT_EQ(out, "");  // the first run is not an error

  Settings empty = LoadXml("");
  EXPECT_EQ(empty.buttonPrompts, 2);       // keyboard and mouse
  EXPECT_EQ(empty.anisotropic, 0);
  EXPECT_EQ(empty.ambientOcclusion, 0);
  EXPECT_EQ(empty.shadowFiltering, 0);
  EXPECT_EQ(empty.foliageDensity, 1);
  EXPECT_EQ(empty.shadowCasters, 1);
  EXPECT_EQ(empty.vsync, 1);               // booleans and numbers keep their values
  EXPECT_EQ(empty.frameLimit, 60);
  EXPECT_FLOAT_EQ(empty.samplingRate, 1.0f);
}

TEST_F(SettingsTest, EveryOptionRoundTrips) {
  Settings s = Load();
  s.language = 1;
  s.screenMode = 0;
  s.vsync = 0;
  s.width = 2560;
  s.height = 1440;
  s.refreshHz = 144;
  s.frameLimit = 144;
  s.samplingRate = 1.25f;
  s.fovMultiplier = 0.75f;
  s.anisotropic = 2;
  s.antiAliasing = 0;
  s.glare = 0;
  s.dof = 0;
  s.gradation = 0;
  s.lensFlare = 0;
  s.equipSS = 1;
  s.drawDistance = 1.3f;
  s.foliageDensity = 2;
  s.ambientOcclusion = 2;
  s.shadowResolution = 4096;
  s.shadowFiltering = 3;
  s.shadowCasters = 2;
  s.colorBlindMode = 2;
  s.buttonPrompts = 2;
  s.autoPrompts = 0;
  s.mouseCursorImage = 5;
  s.keyMapping[104] = {32, -1, 3};
  s.keyMapping[133] = {2, 70, 4};
  ASSERT_TRUE(SaveSettings(s));

  const std::string text = ReadText(path_);
  EXPECT_NE(text.find("<ButtonPrompts>MKB</ButtonPrompts>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Resolution Width=\"2560\" Height=\"1440\" Hz=\"144\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<MapItem Action=\"104\" Key=\"32\" Key2=\"-1\" Btn=\"3\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<AmbientOcclusion>HBAO+</AmbientOcclusion>"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    <Language>French</Language>"), std::string::npos) << "indented form";
  // The elements come in their fixed order.
  const char* order[] = {"Language", "ScreenMode", "VSync", "Resolution", "FrameLimit", "SamplingRate",
                         "FoVMultiplier", "AnisotropicFiltering", "AntiAliasing", "Glare", "DOF", "Gradation",
                         "LensFlare", "EquipSS", "DrawDistance", "FoliageDensity", "AmbientOcclusion",
                         "ShadowResolution", "ShadowFiltering", "ShadowCasters", "ColorBlindMode", "ButtonPrompts",
                         "AutoPrompts", "MouseCursorImage", "KeyboardButtonMapping"};
  size_t at = 0;
  for (const char* name : order) {
    const size_t next = text.find(std::string("<") + name, at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next;
  }
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));

  // Full screen keeps the size; windowed would fit it to the work area.
  const Settings r = Load();
  EXPECT_EQ(r.language, 1);
  EXPECT_EQ(r.screenMode, 0);
  EXPECT_EQ(r.vsync, 0);
  EXPECT_EQ(r.width, 2560u);
  EXPECT_EQ(r.height, 1440u);
  EXPECT_EQ(r.refreshHz, 144u);
  EXPECT_EQ(r.frameLimit, 144);
  EXPECT_FLOAT_EQ(r.samplingRate, 1.25f);
  EXPECT_FLOAT_EQ(r.fovMultiplier, 0.75f);
  EXPECT_EQ(r.anisotropic, 2);
  EXPECT_EQ(r.antiAliasing + r.glare + r.dof + r.gradation + r.lensFlare, 0);
  EXPECT_EQ(r.equipSS, 1);
  EXPECT_FLOAT_EQ(r.drawDistance, 1.3f);
  EXPECT_EQ(r.foliageDensity, 2);
  EXPECT_EQ(r.ambientOcclusion, 2);
  EXPECT_EQ(r.shadowResolution, 4096);
  EXPECT_EQ(r.shadowFiltering, 3);
  EXPECT_EQ(r.shadowCasters, 2);
  EXPECT_EQ(r.colorBlindMode, 2);
  EXPECT_EQ(r.buttonPrompts, 2);
  EXPECT_EQ(r.autoPrompts, 0);
  EXPECT_EQ(r.mouseCursorImage, 5);
  ASSERT_EQ(r.keyMapping.size(), 2u);
  EXPECT_EQ(r.keyMapping.at(104).key1, 32);
  EXPECT_EQ(r.keyMapping.at(104).key2, -1);
  EXPECT_EQ(r.keyMapping.at(104).padSlot, 3);
  EXPECT_EQ(r.keyMapping.at(133).key2, 70);
  EXPECT_TRUE(UltraShadowCastersOnMap(r));
  EXPECT_FLOAT_EQ(GetMapValue(r), 1.0f);
}

TEST_F(SettingsTest, EveryWordOfEachOptionRoundTrips) {
  struct Option {
    int32_t Settings::*field;
    int32_t count;
  } options[] = {{&Settings::screenMode, 3},      {&Settings::anisotropic, 3},   {&Settings::foliageDensity, 3},
                 {&Settings::ambientOcclusion, 3}, {&Settings::shadowFiltering, 4}, {&Settings::shadowCasters, 3},
                 {&Settings::colorBlindMode, 4},   {&Settings::buttonPrompts, 5},  {&Settings::language, 3},
                 {&Settings::graphicsDevice, 3}};
  for (const Option& o : options) {
    for (int32_t v = 0; v < o.count; ++v) {
      Settings s = Load();
      s.*o.field = v;
      ASSERT_TRUE(SaveSettings(s));
      EXPECT_EQ(Load().*o.field, v) << "option value " << v;
    }
  }
}

// The graphics device: two words in any case; nothing or an unknown word leaves the choice to the
// run, and only the unknown word is told. Unset is saved as no element at all.
TEST_F(SettingsTest, TheGraphicsDeviceReadsItsTwoWordsAndTellsAnUnknownOne) {
  struct Case {
    const char* body;
    int32_t device;
    bool told;
  } cases[] = {
      {"", kGraphicsDeviceUnset, false},
      {"<GraphicsDevice/>", kGraphicsDeviceUnset, false},
      {"<GraphicsDevice>gl</GraphicsDevice>", kGraphicsDeviceGl, false},
      {"<graphicsdevice>GL</graphicsdevice>", kGraphicsDeviceGl, false},
      {"<GraphicsDevice>reference</GraphicsDevice>", kGraphicsDeviceReference, false},
      {"<GraphicsDevice>vulkan</GraphicsDevice>", kGraphicsDeviceUnset, true},
      {"<GraphicsDevice>gl2</GraphicsDevice>", kGraphicsDeviceUnset, true},
  };
  for (const Case& c : cases) {
    Settings s;
    const std::string out = CaptureStdout([&] { s = LoadXml(c.body); });
    EXPECT_EQ(s.graphicsDevice, c.device) << c.body;
    EXPECT_EQ(out.find("GraphicsDevice") != std::string::npos, c.told) << c.body << "\n" << out;
  }
  Settings s = Load();
  s.graphicsDevice = kGraphicsDeviceUnset;
  ASSERT_TRUE(SaveSettings(s));
  EXPECT_EQ(ReadText(path_).find("GraphicsDevice"), std::string::npos);
  s.graphicsDevice = kGraphicsDeviceReference;
  ASSERT_TRUE(SaveSettings(s));
  EXPECT_NE(ReadText(path_).find("<GraphicsDevice>reference</GraphicsDevice>"), std::string::npos);
}

TEST_F(SettingsTest, ParseCasesGiveTheRulesValues) {
  struct Case {
    const char* body;
    std::function<void(const Settings&)> check;
  } cases[] = {
      {"<FrameLimit>500</FrameLimit>", [](const Settings& s) { EXPECT_EQ(s.frameLimit, 240); }},
      {"<FrameLimit>10</FrameLimit>", [](const Settings& s) { EXPECT_EQ(s.frameLimit, 30); }},
      {"<FrameLimit>fast</FrameLimit>", [](const Settings& s) { EXPECT_EQ(s.frameLimit, 60); }},
      {"<FrameLimit>99999999999</FrameLimit>", [](const Settings& s) { EXPECT_EQ(s.frameLimit, 60); }},
      {"<SamplingRate>3</SamplingRate>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.samplingRate, 2.0f); }},
      {"<SamplingRate>0.1</SamplingRate>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.samplingRate, 0.5f); }},
      {"<SamplingRate>nan</SamplingRate>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.samplingRate, 0.5f); }},
      {"<SamplingRate>sharp</SamplingRate>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.samplingRate, 1.0f); }},
      {"<FoVMultiplier>2</FoVMultiplier>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.fovMultiplier, 1.5f); }},
      {"<DrawDistance>2.5</DrawDistance>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.drawDistance, 2.5f); }},
      {"<DrawDistance>0</DrawDistance>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.drawDistance, 0.1f); }},
      {"<DrawDistance>1e30</DrawDistance>", [](const Settings& s) { EXPECT_FLOAT_EQ(s.drawDistance, 10.0f); }},
      {"<ShadowResolution>2147483647</ShadowResolution>", [](const Settings& s) { EXPECT_EQ(s.shadowResolution, 8192); }},
      {"<ShadowResolution>-4</ShadowResolution>", [](const Settings& s) { EXPECT_EQ(s.shadowResolution, 256); }},
      {"<ShadowResolution>4096</ShadowResolution>", [](const Settings& s) { EXPECT_EQ(s.shadowResolution, 4096); }},
      {"<VSync>OFF</VSync><EquipSS>ON</EquipSS>", [](const Settings& s) {
         EXPECT_EQ(s.vsync, 0);
         EXPECT_EQ(s.equipSS, 1);
       }},
      {"<VSync>no</VSync><EquipSS>yes</EquipSS>", [](const Settings& s) {
         EXPECT_EQ(s.vsync, 1);  // unknown words leave the value
         EXPECT_EQ(s.equipSS, 0);
       }},
      {"<Glare>0</Glare><DOF>disabled</DOF><LensFlare>Enabled</LensFlare>", [](const Settings& s) {
         EXPECT_EQ(s.glare, 0);
         EXPECT_EQ(s.dof, 0);
         EXPECT_EQ(s.lensFlare, 1);
       }},
      // Names and words in any case.
      {"<vsync>False</vsync><screenmode>borderless</screenmode><BUTTONPROMPTS>dualshock</BUTTONPROMPTS>",
       [](const Settings& s) {
         EXPECT_EQ(s.vsync, 0);
         EXPECT_EQ(s.screenMode, 1);
         EXPECT_EQ(s.buttonPrompts, 1);
       }},
      {"<ShadowCasters>ultra</ShadowCasters><ShadowFiltering>pcss</ShadowFiltering>"
       "<AmbientOcclusion>hbao+</AmbientOcclusion><ColorBlindMode>Tritanopia</ColorBlindMode>",
       [](const Settings& s) {
         EXPECT_EQ(s.shadowCasters, 2);
         EXPECT_EQ(s.shadowFiltering, 3);
         EXPECT_EQ(s.ambientOcclusion, 2);
         EXPECT_EQ(s.colorBlindMode, 3);
       }},
      {"<ButtonPrompts>MKB</ButtonPrompts><FoliageDensity>lush</FoliageDensity><ScreenMode>tiny</ScreenMode>",
       [](const Settings& s) {
         EXPECT_EQ(s.buttonPrompts, 2);
         EXPECT_EQ(s.foliageDensity, 1);
         EXPECT_EQ(s.screenMode, 2);
       }},
      {"<Unknown>1</Unknown><Extra><Nested/></Extra><FrameLimit>90</FrameLimit>",
       [](const Settings& s) { EXPECT_EQ(s.frameLimit, 90); }},
      {"<ScreenMode>FULLSCREEN</ScreenMode><Resolution/>", [](const Settings& s) {
         EXPECT_EQ(s.width, 1280u);
         EXPECT_EQ(s.height, 720u);
         EXPECT_EQ(s.refreshHz, 0u);
       }},
      {"<ScreenMode>FULLSCREEN</ScreenMode><resolution width=\"1600\" HEIGHT=\"900\" hz=\"75\"/>",
       [](const Settings& s) {
         EXPECT_EQ(s.width, 1600u);
         EXPECT_EQ(s.height, 900u);
         EXPECT_EQ(s.refreshHz, 75u);
       }},
      // A negative or zero size is no size: a wrapped or zero one would break the picture layout.
      {"<ScreenMode>FULLSCREEN</ScreenMode><Resolution Width=\"-1\" Height=\"0\" Hz=\"x\"/>",
       [](const Settings& s) {
         EXPECT_EQ(s.width, 1280u);
         EXPECT_EQ(s.height, 720u);
         EXPECT_EQ(s.refreshHz, 0u);
         EXPECT_EQ(s.areaHeight, 720);
       }},
      {"<MouseCursorImage>3</MouseCursorImage>", [](const Settings& s) { EXPECT_EQ(s.mouseCursorImage, 3); }},
      {"<MouseCursorImage>9</MouseCursorImage>", [](const Settings& s) { EXPECT_EQ(s.mouseCursorImage, 0); }},
      {"<MouseCursorImage>-1</MouseCursorImage>", [](const Settings& s) { EXPECT_EQ(s.mouseCursorImage, 0); }},
      {"<KeyboardButtonMapping>"
       "<MapItem Action=\"104\" Key=\"32\" Btn=\"3\"/>"
       "<MapItem Action=\"105\" Key=\"4\" Key2=\"70\"/>"
       "<mapitem action=\"107\" key=\"81\" key2=\"82\" btn=\"2\"/>"
       "<Whatever Action=\"108\" Key=\"5\" Key2=\"6\" Btn=\"7\"/>"
       "<MapItem Action=\"104\" Key=\"33\" Btn=\"4\"/>"
       "<MapItem Action=\"x\" Key=\"1\" Btn=\"1\"/>"
       "</KeyboardButtonMapping>",
       [](const Settings& s) {
         ASSERT_EQ(s.keyMapping.size(), 3u);
         EXPECT_EQ(s.keyMapping.at(104).key1, 33);  // a later entry replaces an earlier one
         EXPECT_EQ(s.keyMapping.at(104).key2, -1);
         EXPECT_EQ(s.keyMapping.at(104).padSlot, 4);
         EXPECT_EQ(s.keyMapping.count(105), 0u);    // no Btn
         EXPECT_EQ(s.keyMapping.at(107).key2, 82);
         EXPECT_EQ(s.keyMapping.at(108).padSlot, 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    c.check(LoadXml(c.body));
  }
}

TEST_F(SettingsTest, RenderAreaFollowsTheResolution) {
  Settings s = Load();
  s.screenMode = 0;
  SettingsWorkArea(s, 1024, 768);
  EXPECT_EQ(s.areaWidth, 1024);
  EXPECT_EQ(s.areaHeight, 576);
  EXPECT_EQ(s.areaOffsetY, 96);
  EXPECT_EQ(GetUiArea().width, 1024);

  SettingsWorkArea(s, 2560, 1080);
  EXPECT_EQ(s.areaHeight, 1080);
  EXPECT_EQ(s.areaOffsetY, 0);
  EXPECT_EQ(GetUiArea().width, 1920);
  EXPECT_EQ(GetUiArea().offsetX, 320);
  EXPECT_FLOAT_EQ(GetUiArea().ratio, 0.75f);

  // The click regions hear of every new area.
  SettingsWorkArea(s, 1280, 1024);
  EXPECT_EQ(GetClickRegionRegistry().width, 1280);
  EXPECT_EQ(GetClickRegionRegistry().height, 720);
  EXPECT_EQ(s.areaOffsetY, 152);

  // Borderless takes the monitor's size whatever was asked.
  hal::headless::SetScreen({{0, 0, 3440, 1440}, {0, 0, 3440, 1400}});
  s.screenMode = 1;
  SettingsWorkArea(s, 1280, 720);
  EXPECT_EQ(s.width, 3440u);
  EXPECT_EQ(s.height, 1440u);
}

TEST_F(SettingsTest, WindowedSizeIsFittedToTheWorkArea) {
  hal::headless::SetScreen({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}});
  const int32_t frame = hal::GetSystemMetric(hal::SystemMetric::kCaptionHeight) +
                        hal::GetSystemMetric(hal::SystemMetric::kDialogFrameHeight);
  Settings s = LoadXml("<ScreenMode>WINDOWED</ScreenMode><Resolution Width=\"1920\" Height=\"1080\" Hz=\"60\"/>");
  EXPECT_EQ(s.width, 1918u);
  EXPECT_EQ(s.height, static_cast<uint32_t>(1040 - frame - 2));
  EXPECT_EQ(s.areaWidth, 1918);

  Settings small = LoadXml("<ScreenMode>WINDOWED</ScreenMode><Resolution Width=\"1280\" Height=\"720\" Hz=\"60\"/>");
  EXPECT_EQ(small.width, 1280u);
  EXPECT_EQ(small.height, 720u);
}

TEST_F(SettingsTest, ADamagedFileGivesDefaultsAnErrorAndAKeptCopy) {
  const char* damaged[] = {
      "<Settings><VSync>false</VSync><FrameLimit>90",  // cut short
      "<Options><VSync>false</VSync></Options>",       // not a settings file
      "",                                                // emptied
      "\x01\x02garbage\xff",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    std::filesystem::remove(path_ + ".bad");
    WriteFile(text);
    Settings s;
    const std::string out = CaptureStdout([&] { LoadSettings(s); });
    EXPECT_NE(out.find("!Err! settings.xml:"), std::string::npos) << out;
    EXPECT_NE(out.find("settings.xml.bad"), std::string::npos) << out;
    EXPECT_EQ(s.vsync, 1);
    EXPECT_EQ(s.frameLimit, 60);
    EXPECT_EQ(ReadText(path_ + ".bad"), text);
    EXPECT_EQ(ReadText(path_), text);  // loading never writes the file itself
  }
  // Saving replaces the damaged file; the copy stays.
  Settings s = Load();
  CaptureStdout([&] { EXPECT_TRUE(SaveSettings(s)); });
  EXPECT_TRUE(std::filesystem::exists(path_ + ".bad"));
  EXPECT_EQ(Load().frameLimit, 60);
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsReported) {
  std::filesystem::create_directory(path_);  // a folder where the file should be
  Settings s;
  const std::string out = CaptureStdout([&] { LoadSettings(s); });
  EXPECT_NE(out.find("!Err! settings.xml:"), std::string::npos) << out;
  EXPECT_EQ(s.frameLimit, 60);
  std::string saveOut = CaptureStdout([&] { EXPECT_FALSE(SaveSettings(s)); });
  EXPECT_NE(saveOut.find("!Err! settings.xml: " + path_ + " is not a regular file; the settings are not saved"),
            std::string::npos)
      << saveOut;
}

// A save refused for what is at the path, or for what the disk says, names the path and why.
TEST_F(SettingsTest, ARefusedSaveNamesThePathAndTheReason) {
  Settings s = Load();
  const std::string target = path_ + ".target";
  { std::ofstream(target) << "kept"; }
  std::filesystem::create_symlink(target, path_);
  std::string out = CaptureStdout([&] { EXPECT_FALSE(SaveSettings(s)); });
  EXPECT_NE(out.find("!Err! settings.xml: " + path_ + " is not a regular file; the settings are not saved"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Unknown error"), std::string::npos) << out;
  EXPECT_EQ(ReadText(target), "kept");
  std::filesystem::remove(path_);
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  out = CaptureStdout([&] { EXPECT_FALSE(SaveSettings(s)); });
  EXPECT_NE(out.find(path_ + " is not a regular file"), std::string::npos) << out;
  std::filesystem::remove(path_);
  CaptureStdout([&] { EXPECT_TRUE(SaveSettings(s)); });
  ASSERT_GT(std::filesystem::file_size(path_), 512u);
  {
    FileSizeLimit limit(512);  // a full disk: below the file, above the log this captures
    out = CaptureStdout([&] { EXPECT_FALSE(SaveSettings(s)); });
  }
  EXPECT_NE(out.find("!Err! settings.xml: cannot write " + path_ + " (File too large); the settings are not saved"),
            std::string::npos)
      << out;
}

TEST_F(SettingsTest, SaveWithoutALocalFolderFailsCleanly) {
  TempDir other("no-folder");
  const std::string file = other.Write("plain-file", std::string("x"));
  setenv("XDG_DATA_HOME", file.c_str(), 1);  // a file: nothing can be made below it
  Settings s = Load();
  const std::string out = CaptureStdout([&] { EXPECT_FALSE(SaveSettings(s)); });
  EXPECT_NE(out.find("!Err! settings.xml:"), std::string::npos) << out;
  setenv("XDG_DATA_HOME", folders_.DataHome().c_str(), 1);
}

TEST_F(SettingsTest, SavedKeyMappingComesFromTheBindingsWhenTheyAreThere) {
  Settings s = Load();
  s.keyMapping[1] = {1, 1, 1};
  GetSettingsServices().collectKeyMapping = [](std::map<int32_t, KeyMapping>& out) {
    out.clear();
    out[141] = {9, -1, 11};
  };
  ASSERT_TRUE(SaveSettings(s));
  const Settings r = Load();
  ASSERT_EQ(r.keyMapping.size(), 1u);
  EXPECT_EQ(r.keyMapping.at(141).padSlot, 11);
}

// One program serves every language: a Japanese setting starts nothing else and the game goes
// on here, whatever the command line holds.
TEST_F(SettingsTest, JapaneseStartsNoOtherProgram) {
  Settings s;
  const std::string out = CaptureStdout([&] { s = LoadXml("<Language>Japanese</Language><FrameLimit>90</FrameLimit>"); });
  EXPECT_EQ(s.language, 2);
  EXPECT_EQ(s.frameLimit, 90);
  EXPECT_EQ(out, "");
}

TEST_F(SettingsTest, AnUnknownLanguageFollowsTheUsersLanguage) {
  struct {
    const char* lang;
    int32_t expected;
  } cases[] = {{"fr_FR.UTF-8", 1}, {"ja_JP.UTF-8", 2}, {"de_DE.UTF-8", 0}, {"C", 0}};
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LoadXml("<Language>Klingon</Language>").language, c.expected) << c.lang;
  }
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(LoadXml("<Language>ENGLISH</Language>").language, 0);
}

TEST_F(SettingsTest, TheRecordIsLoadedOnceAndANestedCallGetsTheOneBeingLoaded) {
  WriteFile("<Settings><FrameLimit>120</FrameLimit></Settings>");
  ReleaseSettings();
  Settings& first = GetSettings();
  EXPECT_EQ(first.frameLimit, 120);
  EXPECT_EQ(&GetSettings(), &first);
  ReleaseSettings();
}

}  // namespace

namespace {

uintmax_t SizeOr0(const std::string& path) {
  std::error_code error;
  const uintmax_t n = std::filesystem::file_size(path, error);
  return error ? 0 : n;
}

// The settings are read before anything else starts, so the click regions must take their area
// from that first read: a region drawn at 1920 x 1080 layout units is hit where the window shows
// it at the window's own size.
TEST_F(SettingsTest, TheFirstReadGivesTheClickRegionsTheWindowsArea) {
  WriteFile("<Settings><ScreenMode>WINDOWED</ScreenMode><Resolution Width=\"1280\" Height=\"720\" Hz=\"60\"/>"
            "</Settings>");
  ReleaseSettings();
  ASSERT_EQ(GetSettings().width, 1280u);
  EXPECT_EQ(GetClickRegionRegistry().width, 1280);
  EXPECT_EQ(GetClickRegionRegistry().height, 720);
  MouseInput* m = GetMouseInput();
  m->pointerMode = 1;
  // The right half of the layout starts at window pixel 640, not 960.
  m->current.x = 700;
  m->current.y = 360;
  EXPECT_TRUE(ClickRegionHitTest(960, 0, 960, 1080));
  m->current.x = 620;
  EXPECT_FALSE(ClickRegionHitTest(960, 0, 960, 1080));
  ReleaseSettings();
}

}  // namespace

// A pipe in place of the file must not hang the start-up: it is no settings file.
TEST_F(SettingsTest, APipeInPlaceOfTheFileGivesDefaultsAtOnce) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  std::string out;
  auto loading = std::async(std::launch::async, [&] {
    Settings s;
    out = CaptureStdout([&] { LoadSettings(s); });
    return s.frameLimit;
  });
  if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the blocked open go, so the test ends with a failure instead of hanging.
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    loading.wait();
    FAIL() << "loading the settings blocked on a pipe";
  }
  EXPECT_EQ(loading.get(), 60);
  EXPECT_NE(out.find("!Err! settings.xml: " + path_ + " is not a regular file"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(path_ + ".bad"));
}

// Sparse files: gigabytes that take no disk, which a whole-file read would try to hold.
TEST_F(SettingsTest, AFileFarLargerThanSettingsIsRefusedAndOnlyItsHeadKept) {
  for (uintmax_t size : {uintmax_t{1} << 20 | 1, uintmax_t{3} << 30, uintmax_t{40} << 30}) {
    SCOPED_TRACE(size);
    std::filesystem::remove(path_ + ".bad");
    WriteFile("<Settings><FrameLimit>90</FrameLimit></Settings>");
    std::filesystem::resize_file(path_, size);
    Settings s;
    const std::string out = CaptureStdout([&] { LoadSettings(s); });
    EXPECT_EQ(s.frameLimit, 60);
    EXPECT_NE(out.find("!Err! settings.xml: " + path_ + " is " + std::to_string(size) + " bytes"), std::string::npos)
        << out;
    EXPECT_EQ(SizeOr0(path_ + ".bad"), uintmax_t{1} << 20);
    EXPECT_EQ(SizeOr0(path_), size);  // loading never writes the file itself
  }
  std::filesystem::remove(path_ + ".bad");
  // Exactly the cap is still read.
  std::string text = "<Settings><FrameLimit>90</FrameLimit></Settings>";
  text.resize(1u << 20, ' ');
  WriteFile(text);
  EXPECT_EQ(Load().frameLimit, 90);
}

TEST_F(SettingsTest, AResolutionNoDisplayModeAllowsFallsBackToTheDefaultWithAMessage) {
  struct Case {
    const char* width;
    const char* height;
    uint32_t expectedWidth;
    uint32_t expectedHeight;
  } cases[] = {
      {"1", "720", 1280, 720},                   // no back buffer that small
      {"1280", "1", 1280, 720},
      {"16384", "16384", 1280, 720},             // beyond the largest mode (3840x2160)
      {"4294967295", "4294967295", 1280, 720},   // would overflow the render-area layout
      {"3841", "2160", 1280, 720},
      {"3840", "2160", 3840, 2160},              // the largest mode itself
      {"640", "360", 640, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "x" + c.height);
    Settings s;
    const std::string out = CaptureStdout([&] {
      s = LoadXml(std::string("<ScreenMode>FULLSCREEN</ScreenMode><Resolution Width=\"") + c.width + "\" Height=\"" +
                  c.height + "\" Hz=\"60\"/>");
    });
    EXPECT_EQ(s.width, c.expectedWidth);
    EXPECT_EQ(s.height, c.expectedHeight);
    EXPECT_GT(s.areaWidth, 0);
    EXPECT_GT(s.areaHeight, 0);
    if (c.expectedWidth == 1280 && c.expectedHeight == 720)
      EXPECT_NE(out.find("!Err! settings.xml: Resolution"), std::string::npos) << out;
    else
      EXPECT_EQ(out, "");
  }
  // The layout itself refuses what it cannot convert, whoever calls it.
  Settings s = Load();
  CaptureStdout([&] { SettingsWorkArea(s, 4294967295u, 4294967295u); });
  EXPECT_EQ(s.width, 1280u);
  EXPECT_EQ(s.areaHeight, 720);
}

TEST_F(SettingsTest, SavingUsesAUniqueTemporaryAndClearsStaleOnes) {
  // What a crashed save of old left behind: a fixed name, even a folder, must not stop a save.
  std::filesystem::create_directory(path_ + ".tmp");
  const std::string stale = path_ + ".tmp.Ab12Cd";
  const std::string fresh = path_ + ".tmp.Zz99Yy";
  WriteFile("");
  std::filesystem::copy_file(path_, stale);
  std::filesystem::copy_file(path_, fresh);
  // Another copy of the program writing right now holds its temporary locked.
  const int held = open(fresh.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Settings s = Load();
  s.frameLimit = 120;
  const std::string out = CaptureStdout([&] { EXPECT_TRUE(SaveSettings(s)); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(Load().frameLimit, 120);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));  // still being written
  EXPECT_TRUE(std::filesystem::is_directory(path_ + ".tmp"));  // not a file we made
  int temporaries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()))
    if (entry.path().filename().string().rfind("settings.xml.tmp.", 0) == 0) temporaries++;
  EXPECT_EQ(temporaries, 1);  // only the fresh one: ours was renamed
  close(held);
}

// A run killed while it wrote the settings leaves its temporary; the next start clears it even
// when that run never saves the settings, and leaves one a live write holds.
TEST_F(SettingsTest, TheStartClearsWhatAKilledSettingsWriteLeft) {
  WriteFile("<Settings><FrameLimit>90</FrameLimit></Settings>");
  const std::string stale = path_ + ".tmp.Kx41Qp";
  const std::string live = path_ + ".tmp.Lv77Ww";
  std::filesystem::copy_file(path_, stale);
  std::filesystem::copy_file(path_, live);
  const int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Settings s;
  const std::string out = CaptureStdout([&] { s = Load(); });
  EXPECT_EQ(s.frameLimit, 90);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_NE(out.find("settings.xml: 1 unfinished write(s) of an earlier run removed"), std::string::npos) << out;
  // Nothing left but the live one: nothing said.
  EXPECT_EQ(CaptureStdout([&] { Load(); }).find("unfinished"), std::string::npos);
  close(held);
}
