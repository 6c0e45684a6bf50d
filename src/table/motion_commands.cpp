// The motion command table: one constant array indexed by opcode - 0xC000.
#include "table/motion_commands.h"

#include <cstring>

namespace {

constexpr MotionCommandInfo kCommands[kMotionCommandCount] = {
    {"Animation", "ssfi", kMotionCommand},  // 0xC000
    {"Wait", "i", kMotionCommand},  // 0xC001
    {"WaitAnimation", "", kMotionCommand},  // 0xC002
    {"Wait2", "i", kMotionCommand},  // 0xC003
    {"Wait3", "i", kMotionCommand},  // 0xC004
    {"Wait4", "i", kMotionCommand},  // 0xC005
    {"Wait5", "i", kMotionCommand},  // 0xC006
    {"WaitKey", "i", kMotionCommand},  // 0xC007
    {"WaitFling", "", kMotionCommand},  // 0xC008
    {"WaitJumping", "", kMotionCommand},  // 0xC009
    {"WaitProcess", "iii", kMotionCommand},  // 0xC00A
    {"Next", "s", kMotionCommand},  // 0xC00B
    {"Next2", "s", kMotionCommand},  // 0xC00C
    {"StopAnimation", "", kMotionCommand},  // 0xC00D
    {"StartAnimation", "sf", kMotionCommand},  // 0xC00E
    {"SetMutekiTime", "i", kMotionCommand},  // 0xC00F
    {"Dash", "if", kMotionCommand},  // 0xC010
    {"Dash2", "iff", kMotionCommand},  // 0xC011
    {"DashKey", "iff", kMotionCommand},  // 0xC012
    {"DashKey2", "iff", kMotionCommand},  // 0xC013
    {"ForceDash", "if", kMotionCommand},  // 0xC014
    {"ForceDash2", "iff", kMotionCommand},  // 0xC015
    {"ForceDash3", "if", kMotionCommand},  // 0xC016
    {"ForceDashKey", "iff", kMotionCommand},  // 0xC017
    {"ForceDashKey2", "iff", kMotionCommand},  // 0xC018
    {"ForceDashKeyAll", "iff", kMotionCommand},  // 0xC019
    {"LookNearChar", "ifi", kMotionCommand},  // 0xC01A
    {"SetRSpd", "if", kMotionCommand},  // 0xC01B
    {"SetSpdMul", "if", kMotionCommand},  // 0xC01C
    {"SetSpdGain", "if", kMotionCommand},  // 0xC01D
    {"ShadowPush", "f", kMotionCommand},  // 0xC01E
    {"ShadowPop", "f", kMotionCommand},  // 0xC01F
    {"Jump", "if", kMotionCommand},  // 0xC020
    {"ForceJump", "if", kMotionCommand},  // 0xC021
    {"Specular", "fffffffff", kMotionCommand},  // 0xC022
    {"EnableChange", "ii", kMotionCommand},  // 0xC023
    {"EnableTurn", "ii", kMotionCommand},  // 0xC024
    {"EnableTurn2", "ii", kMotionCommand},  // 0xC025
    {"CheckChange", "i", kMotionCommand},  // 0xC026
    {"Change", "s", kMotionCommand},  // 0xC027
    {"Change2", "s", kMotionCommand},  // 0xC028
    {"PlaySE", "iiffffiiiiifi", kMotionCommand},  // 0xC029
    {"PlaySE2", "iiiiiiifi", kMotionCommand},  // 0xC02A
    {"Face", "issii", kMotionCommand},  // 0xC02B
    {"InputStart", "i", kMotionCommand},  // 0xC02C
    {"InputEnd", "i", kMotionCommand},  // 0xC02D
    {"EarthQuake", "ffi", kMotionCommand},  // 0xC02E
    {"Emotion", "ffiiiif", kMotionCommand},  // 0xC02F
    {"ForceTurn", "if", kMotionCommand},  // 0xC030
    {"Slow", "ifi", kMotionCommand},  // 0xC031
    {"SetHitStopTime", "ii", kMotionCommand},  // 0xC032
    {"ZoomFOV", "ifif", kMotionCommand},  // 0xC033
    {"Blur", "iifi", kMotionCommand},  // 0xC034
    {"SetObjR2", "if", kMotionCommand},  // 0xC035
    {"if", nullptr, kMotionControl},  // 0xC036
    {"else if", nullptr, kMotionControl},  // 0xC037
    {"else", nullptr, kMotionControl},  // 0xC038
    {"switch", nullptr, kMotionControl},  // 0xC039
    {"Process", "i", kMotionCommand},  // 0xC03A
    {"Priority", "i", kMotionCommand},  // 0xC03B
    {"Synchro", "is", kMotionCommand},  // 0xC03C
    {"AttackFlag", "i", kMotionCommand},  // 0xC03D
    {"SetActFlag", "ii", kMotionCommand},  // 0xC03E
    {"ResetActFlag", "ii", kMotionCommand},  // 0xC03F
    {"SetActFlag2", "ii", kMotionCommand},  // 0xC040
    {"ResetActFlag2", "ii", kMotionCommand},  // 0xC041
    {"SetAtariFlag", "si", kMotionCommand},  // 0xC042
    {"ResetAtariFlag", "si", kMotionCommand},  // 0xC043
    {"ChrEffect", "siffffiiiffiff", kMotionCommand},  // 0xC044
    {"ChrEffect2", "sissfiiffiff", kMotionCommand},  // 0xC045
    {"Effect", "iffffiiiffiff", kMotionCommand},  // 0xC046
    {"Effect2", "issfiiffiff", kMotionCommand},  // 0xC047
    {"Effect3", "isffffiiiffiff", kMotionCommand},  // 0xC048
    {"SystemEffect", "iffffiiiffiff", kMotionCommand},  // 0xC049
    {"SystemEffect2", "issfiiffiff", kMotionCommand},  // 0xC04A
    {"SetChrWork", "iif", kMotionCommand},  // 0xC04B
    {"FootSE", "i", kMotionCommand},  // 0xC04C
    {"BtlVoice", "iiiiif", kMotionCommand},  // 0xC04D
    {"", nullptr, kMotionEmpty},  // 0xC04E
    {"Provoke", "iif", kMotionCommand},  // 0xC04F
    {"Roar", "iif", kMotionCommand},  // 0xC050
    {"ErkEX", "i", kMotionCommand},  // 0xC051
    {"SetStunMul", "if", kMotionCommand},  // 0xC052
    {"NodeHide", "si", kMotionCommand},  // 0xC053
    {"NodeAnime", "ssi", kMotionCommand},  // 0xC054
    {"break", nullptr, kMotionControl},  // 0xC055
    {"BLOCK_END", nullptr, kMotionMarker},  // 0xC056
    {"AO_CASE", nullptr, kMotionMarker},  // 0xC057
    {"AO_DEFAULT", nullptr, kMotionMarker},  // 0xC058
    {"AO_BRACKET_START", nullptr, kMotionMarker},  // 0xC059
    {"AO_GOTO", nullptr, kMotionMarker},  // 0xC05A
    {"EffectContinue", "iiiiifff", kMotionCommand},  // 0xC05B
    {"PlaySEContinue", "iiffffiiiiii", kMotionCommand},  // 0xC05C
    {"PlaySEContinueEX", "iiffffiiiiiiii", kMotionCommand},  // 0xC05D
    {"WaitFling2", "i", kMotionCommand},  // 0xC05E
    {"WaitJumping2", "i", kMotionCommand},  // 0xC05F
    {"AddJump", "if", kMotionCommand},  // 0xC060
    {"SetEventChangeAnime", "iis", kMotionCommand},  // 0xC061
    {"SetInfoFlag", "iii", kMotionCommand},  // 0xC062
    {"SetEventNextAnime", "iis", kMotionCommand},  // 0xC063
    {"EffectX", "ifffffiiiffiff", kMotionCommand},  // 0xC064
    {"Blast", "ifiiii", kMotionCommand},  // 0xC065
    {"Blast2", "isfiiii", kMotionCommand},  // 0xC066
    {"BlastPos", "iffffiiii", kMotionCommand},  // 0xC067
    {"SetHitSlowTime", "ii", kMotionCommand},  // 0xC068
    {"SetHitFloatPow", "if", kMotionCommand},  // 0xC069
    {"ResetNodeAnime", "s", kMotionCommand},  // 0xC06A
    {"IKOn", "isi", kMotionCommand},  // 0xC06B
    {"Color", "fffffffffff", kMotionCommand},  // 0xC06C
    {"SetAIMoveMode", "i", kMotionCommand},  // 0xC06D
    {"LightSetState", "iii", kMotionCommand},  // 0xC06E
    {"LightSetRadius", "ifff", kMotionCommand},  // 0xC06F
    {"LightSetColor", "ifff", kMotionCommand},  // 0xC070
    {"LightSetAttenuate", "ifff", kMotionCommand},  // 0xC071
    {"LightSetBrightness", "ifff", kMotionCommand},  // 0xC072
    {"PushContinue", "iffiiii", kMotionCommand},  // 0xC073
    {"DarkAura", "i", kMotionCommand},  // 0xC074
    {"StopEffectId", "ii", kMotionCommand},  // 0xC075
    {"SkipNode", "si", kMotionCommand},  // 0xC076
    {"ChangeSub", "is", kMotionCommand},  // 0xC077
    {"TameReset", "", kMotionCommand},  // 0xC078
    {"EnableFlyCtrl", "ii", kMotionCommand},  // 0xC079
    {"SetScreenFade", "ii", kMotionCommand},  // 0xC07A
    {"MoveContinue", "f", kMotionCommand},  // 0xC07B
    {"Push", "if", kMotionCommand},  // 0xC07C
    {"Push2", "iff", kMotionCommand},  // 0xC07D
    {"DDash", "iffff", kMotionCommand},  // 0xC07E
    {"DDash2", "ifffff", kMotionCommand},  // 0xC07F
    {"DDashKey", "ifffff", kMotionCommand},  // 0xC080
    {"DDashKey2", "ifffff", kMotionCommand},  // 0xC081
    {"DForceDash", "iffff", kMotionCommand},  // 0xC082
    {"DForceDash2", "ifffff", kMotionCommand},  // 0xC083
    {"DForceDash3", "iffff", kMotionCommand},  // 0xC084
    {"DForceDashKey", "ifffff", kMotionCommand},  // 0xC085
    {"DForceDashKey2", "ifffff", kMotionCommand},  // 0xC086
    {"DPush", "iffff", kMotionCommand},  // 0xC087
    {"DPush2", "ifffff", kMotionCommand},  // 0xC088
    {"FBResetParam", "", kMotionCommand},  // 0xC089
    {"FBSetBaseParam", "isffffffffi", kMotionCommand},  // 0xC08A
    {"FBSetTimeParam", "ff", kMotionCommand},  // 0xC08B
    {"FBSetDamageParam", "ffiii", kMotionCommand},  // 0xC08C
    {"FBSetRotParam", "ff", kMotionCommand},  // 0xC08D
    {"FBSetChaseParam", "fffff", kMotionCommand},  // 0xC08E
    {"FBSetDropEfxParam", "iiiif", kMotionCommand},  // 0xC08F
    {"FireBullet", "", kMotionCommand},  // 0xC090
    {"FBSetNode", "s", kMotionCommand},  // 0xC091
    {"FBCalcVecToTarget", "ffff", kMotionCommand},  // 0xC092
    {"DBGPopup", "s", kMotionCommand},  // 0xC093
    {"SetSameEfxUID", "", kMotionCommand},  // 0xC094
    {"ResetSameEfxUID", "", kMotionCommand},  // 0xC095
    {"StopOwnEffectId", "ii", kMotionCommand},  // 0xC096
    {"InputJumpStart", "i", kMotionCommand},  // 0xC097
    {"InputJumpEnd", "i", kMotionCommand},  // 0xC098
    {"InputStepStart", "i", kMotionCommand},  // 0xC099
    {"InputStepEnd", "i", kMotionCommand},  // 0xC09A
    {"CallScript", "isiffffffff", kMotionCommand},  // 0xC09B
    {"WaitScript", "", kMotionCommand},  // 0xC09C
    {"ZoomFOVEx", "ififfff", kMotionCommand},  // 0xC09D
    {"while", nullptr, kMotionControl},  // 0xC09E
    {"CallAnimation", "s", kMotionCommand},  // 0xC09F
    {"WaitAnimationEx", "i", kMotionCommand},  // 0xC0A0
    {"FBSetChaseParam2", "ffffff", kMotionCommand},  // 0xC0A1
    {"FBSetReflectParam", "fffi", kMotionCommand},  // 0xC0A2
    {"StopSE", "ii", kMotionCommand},  // 0xC0A3
    {"StopSELabel", "ii", kMotionCommand},  // 0xC0A4
    {"StopVoice", "ii", kMotionCommand},  // 0xC0A5
    {"FBSetExtParam", "ff", kMotionCommand},  // 0xC0A6
    {"SetHitSmashPow", "if", kMotionCommand},  // 0xC0A7
    {"FBSetChaseParam3", "sfffi", kMotionCommand},  // 0xC0A8
    {"SetFlag", "ii", kMotionCommand},  // 0xC0A9
    {"FBSetChara", "s", kMotionCommand},  // 0xC0AA
    {"PlayWarnVoice", "i", kMotionCommand},  // 0xC0AB
    {"VibrationPad", "iiff", kMotionCommand},  // 0xC0AC
    {"VibrationPadStop", "if", kMotionCommand},  // 0xC0AD
    {"AnimationLoop", "ssfi", kMotionCommand},  // 0xC0AE
    {"SkipAnimation", "ff", kMotionCommand},  // 0xC0AF
    {"SetSubMotionNode", "isi", kMotionCommand},  // 0xC0B0
    {"SetSubMotionBlend", "iffi", kMotionCommand},  // 0xC0B1
    {"AnimationLerpType", "i", kMotionCommand},  // 0xC0B2
    {"AddJump2", "if", kMotionCommand},  // 0xC0B3
    {"ConstrainMove", "isiii", kMotionCommand},  // 0xC0B4
    {"SoundScript", "isiffffffff", kMotionCommand},  // 0xC0B5
    {"WaitSoundScript", "i", kMotionCommand},  // 0xC0B6
    {"WaitSoundScriptAll", "", kMotionCommand},  // 0xC0B7
    {"StopSoundScript", "i", kMotionCommand},  // 0xC0B8
    {"StopSoundScriptAll", "", kMotionCommand},  // 0xC0B9
    {"SetEfxFlag2", "iif", kMotionCommand},  // 0xC0BA
};

}  // namespace

const MotionCommandInfo* MotionCommandAt(uint32_t opcode) {
  if (opcode < kMotionOpcodeFirst || opcode > kMotionOpcodeLast) return nullptr;
  const MotionCommandInfo* info = &kCommands[opcode - kMotionOpcodeFirst];
  return info->kind == kMotionEmpty ? nullptr : info;
}

const char* MotionCommandName(uint32_t opcode) {
  const MotionCommandInfo* info = MotionCommandAt(opcode);
  return info ? info->name : nullptr;
}

int32_t MotionCommandFind(const char* word) {
  if (!word || !word[0]) return -1;
  for (int32_t i = 0; i < kMotionCommandCount; ++i) {
    const MotionCommandInfo& info = kCommands[i];
    if (info.kind == kMotionCommand && info.name[0] == word[0] && std::strcmp(info.name, word) == 0) {
      return static_cast<int32_t>(kMotionOpcodeFirst) + i;
    }
  }
  return -1;
}

int32_t MotionCommandArgCount(uint32_t opcode) {
  const MotionCommandInfo* info = MotionCommandAt(opcode);
  return info && info->args ? static_cast<int32_t>(std::strlen(info->args)) : 0;
}
