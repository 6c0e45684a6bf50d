#include "script/text_forms.h"

#include <array>
#include <cstring>
#include <string_view>

#include "libmisc/scriptvalue.h"
#include "script/script_commands.h"
#include "script/script_names.h"

static_assert(kScriptArgText == 256, "the argument texts are read with a stride of 256");

namespace {

struct TextFormRow {
  const char* form;
  const char* opcodes;  // four hex digits each, separated by spaces
};

// Every command of the text interpreter's dispatch under its form; the numbers it carries out
// itself (the end of a function, ExecuteCmd, ExecuteFunc, HPMax_Recover, SPMax_Recover,
// GetItemMessage, the block words and the two unused numbers) have no row.
constexpr TextFormRow kFormRows[] = {
    {"", "8009 801E 8026 8035 8042 8043 805A 805D 8064 8065 808B 808C 808D 809A 80A3 80A4 80A6 80A7 80A9 "
     "80B3 80B7 80B8 80BB 80BC 80C3 80CA 80D3 80F3 8101 810C 811B 811E 811F 8133 8137 8154 815A 815B "
     "815D 8172 8178 8180 8185 818F 8192 81A3 81BC 81C0 81C4 81CB 81D9 81DA 81E1 81F1 81F5 81FA 81FF "
     "8200 820B 820F 8211 8226 8227 8228 822D 822F 8239"},
    {"T", "8001 8002 8003 8004 8005 8007 8031 803F 8051 8053 8054 805E 806D 80A5 80B4 80B5 80BE 80BF "
     "80C5 80CD 80FC 8102 8156 8170 8176 8177 8194 8196 819B 81B8 81BA 81CD 81CF 81D0 81E8 81EE 81F0 "
     "81FE 8203 8207 8209 8215 821A 822C 8238"},
    {"I", "8028 8029 802F 8030 8034 803A 804A 804C 8052 8058 805B 8094 8097 80A8 80AA 80D1 80D7 80D9 "
     "80DA 80F2 80F7 80F9 8104 811D 8123 8138 813C 8143 8146 814B 814C 8163 8166 816B 8182 8183 8184 "
     "81D1 8229 8235"},
    {"F", "8056 80A1 8151 8157 8189 818D 818E"},
    {"n", "8008 800A 801D 803C 8045 8047 80B6 80CC 811C 8127 813D 8150 8167 817F"},
    {"f", "816D"},
    {"v", "8050 8075 8155 81A0 81A1 81A5 81A6 81BF 81C1 81C5 81C6 81C7 81C8 81C9 81DD 81DE 81DF 81E0 "
     "81E2 81FD 8206 8208 820E 8210 8216 8223 822A 8233 8236"},
    {"TT", "806A 8070 8072 80A0 8109 8175 817E 8191 819A 819F 81B0 821B 821C 822B"},
    {"TI", "806F 8077 8078 808F 809E 809F 80B0 80B1 80B9 80EB 810D 8132 8139 814A 81A4"},
    {"TF", "8018 8135 8152"},
    {"Tn", "802A 802B 80CB"},
    {"Tf", "81D6 81F3"},
    {"Tv", "8055 807E 8090 8091 8092 80E6 80ED 817C 8197 819D 81AE 81AF 81B3 81B9 8205 820A 8212 8218 "
     "8219 8221 8231 8232 8237"},
    {"IT", "8114"},
    {"II", "8027 8032 8033 8074 8076 8095 8098 80C1 80CF 80DD 80EA 80F0 8112 813B 813F 8158 8159 815C "
     "815F 8162 8165 8168 816E 8174 8187"},
    {"IF", "8103 817A 818C"},
    {"Iv", "802E 8181"},
    {"FF", "805C 811A 8230"},
    {"nT", "8036 8044"},
    {"nI", "8147 8149"},
    {"nn", "802C 8038 803B 80C6 80C7 80CE 80D4 80F1 8110 8119 81F2"},
    {"vT", "81BD 81FC"},
    {"vn", "81FB"},
    {"vv", "8073 8079 807A 807B 8125 817D 81BB 81C2 81CC 81DB 81DC 820C 821F 8224 822E"},
    {"TTT", "80FA 816F"},
    {"TTI", "8071 8124"},
    {"TTf", "81D4"},
    {"TTv", "8017 81B1"},
    {"TII", "8067 8068 8069 80AC 80EE 8121 812C"},
    {"TIF", "813E"},
    {"TIv", "802D"},
    {"TFI", "80AD 8186"},
    {"TFF", "8019 801A 8131 8160 8161"},
    {"TFf", "81D7"},
    {"TvI", "8093 819C"},
    {"Tvv", "8013 81B2 81D2 81EF 81F6 8213"},
    {"ITI", "8039 80E5"},
    {"IIT", "8169"},
    {"III", "809C 809D 80A2 80AF 80D0 80DE 80E4 8100 8148 8164 817B"},
    {"IIF", "812A"},
    {"IIv", "8099 8190"},
    {"IFI", "80B2 80E7 80E8 80E9 80FD"},
    {"FFI", "808E 816C"},
    {"FFF", "8188 818A"},
    {"nTn", "8117"},
    {"nII", "815E"},
    {"vTT", "807D 8220"},
    {"vII", "8145"},
    {"vnn", "81F9"},
    {"vvT", "81A2"},
    {"vvv", "8020 8021 8022 8023 8024 80C0"},
    {"TTTT", "8040"},
    {"TTTF", "8108"},
    {"TTTv", "819E"},
    {"TTII", "8006 80FB"},
    {"TTvv", "800E 81CA"},
    {"TITI", "80BD 8120"},
    {"TIII", "80AB 80D8 8105 814D"},
    {"TIIf", "81D3"},
    {"TFFF", "806B 806C 8116 8136"},
    {"Tfff", "800B 81F4"},
    {"TvTv", "81E7"},
    {"Tvvv", "8014 81A8 81B4 81B5 81B6 81D8 81E3 81EC 8204"},
    {"ITTT", "8066"},
    {"ITII", "80D2"},
    {"ITvv", "8049"},
    {"IIIT", "8113"},
    {"IIII", "80BA"},
    {"IFFF", "812E 812F 8130"},
    {"FIII", "8141"},
    {"TTTvv", "8198"},
    {"TIITI", "8144"},
    {"TIFFI", "8115"},
    {"TFIII", "801B 8142 81ED"},
    {"TFFFF", "8134 8171"},
    {"TFFFf", "81D5"},
    {"TvTvv", "8234"},
    {"TvIII", "8195"},
    {"Tvvvv", "8015 8016 81A9 81C3 81E4 821D 821E"},
    {"IIIII", "80D6 80EC 816A"},
    {"IIFFT", "813A"},
    {"IFFFF", "812D"},
    {"Iffff", "8173"},
    {"FFFFF", "8153"},
    {"nTTnn", "80FE 80FF"},
    {"nnnnn", "8111"},
    {"nfnnn", "8225"},
    {"vTTvv", "81B7"},
    {"vIFFF", "8122"},
    {"vvvvv", "801F 8025 81F7 81F8"},
    {"TTvvnn", "8012"},
    {"TTvvvv", "81AB"},
    {"TIIIII", "80C2"},
    {"TIIFFI", "8126"},
    {"TIIFFF", "8107"},
    {"TIFFFF", "810B"},
    {"TFIIII", "806E"},
    {"TvvvFF", "808A"},
    {"Tvvvvn", "800C"},
    {"Tvvvvv", "800D 81E5 81E6 81EA"},
    {"IIIIFF", "80DC"},
    {"IIFFFI", "80E0"},
    {"IFFFFF", "80F5"},
    {"FFFFFF", "818B"},
    {"vvvTvv", "80C9"},
    {"TTTTTTv", "81CE"},
    {"TTvvvvv", "81AA"},
    {"TFFFFFF", "8096"},
    {"Tvvvvvv", "8222"},
    {"IIIIIII", "80DF"},
    {"IIFFFFF", "8129"},
    {"nTffffn", "8118"},
    {"nnnnnII", "8037"},
    {"nnnnnfn", "803D"},
    {"nnffffn", "8048"},
    {"vvvvvvv", "809B 81BE"},
    {"TTTvvvvv", "8193"},
    {"TTvvvvvv", "81AD"},
    {"TIFFFFFF", "8106"},
    {"TFIIIIIF", "80C4"},
    {"TFFFFFFF", "810A"},
    {"Tvvvvnnn", "800F"},
    {"Tvvvvvnn", "8010 8011 80EF 81EB"},
    {"Tvvvvvvv", "81AC 8201"},
    {"IIIIIIII", "80E3"},
    {"IIIFFIII", "80F8"},
    {"IIIvvvvv", "804D"},
    {"Ivvvvvvv", "804B"},
    {"nnnnnnfn", "810E"},
    {"TTTTTIIIv", "8199"},
    {"Tvvvvvvvv", "8202"},
    {"IIIIIIIII", "80E2"},
    {"IIFFFFFFF", "812B"},
    {"TIwwwwwwww", "814F"},
    {"TFFFFFIFII", "801C"},
    {"TFFFFFFIII", "8063 80AE"},
    {"IIFFFFFFFI", "80C8 8128 814E"},
    {"IFFFFFFFFF", "8179"},
    {"nfffffffnn", "8046"},
    {"TTvvvvvvvvv", "81E9"},
    {"IIIIIIIIIII", "80D5"},
    {"nffffnnnnfn", "803E"},
    {"vTIwwwwwwww", "820D"},
    {"TTvvvvvvvvvv", "8214"},
    {"TIFFFIFIIIFF", "805F"},
    {"IIFFFFFFFFFI", "80E1"},
    {"nffffnnnnnfn", "810F"},
    {"TTITTFIIFFIFF", "8062"},
    {"TIFFFFIFIIIFF", "8060"},
    {"IFFTTTTTTTTTT", "8041"},
    {"IFFFFFFFFFFFF", "80F6 8140"},
    {"Tvvvvvvvvvvvvv", "8217"},
    {"IIIIIIIIIIIIFF", "80DB"},
    {"TTIFFFFIIIFFIFF", "8061"},
    {"IFFFFFFFFFFFFFF", "80F4"},
    {"vvvvvvvvvvvvvvvv", "81A7"},
};

constexpr int32_t kTextFormCommands = 553;

constexpr int32_t FormHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool FormKindsKnown(std::string_view form) {
  return form.find_first_not_of("TIFnfvw") == std::string_view::npos;
}

// The lookup by slot. An opcode listed twice, a malformed number or an unknown kind leaves the
// table empty, which the static_assert below turns into a build error.
constexpr std::array<const char*, kScriptCommandCount> BuildTextForms() {
  std::array<const char*, kScriptCommandCount> forms{};
  std::array<const char*, kScriptCommandCount> none{};
  int32_t listed = 0;
  for (const TextFormRow& row : kFormRows) {
    if (!FormKindsKnown(row.form) || std::string_view(row.form).size() > kScriptArgCount) return none;
    const std::string_view ops = row.opcodes;
    for (size_t p = 0; p < ops.size(); p += 5) {
      if (ops.size() - p < 4 || (p + 4 < ops.size() && ops[p + 4] != ' ')) return none;
      int32_t opcode = 0;
      for (size_t d = 0; d < 4; ++d) {
        const int32_t digit = FormHexDigit(ops[p + d]);
        if (digit < 0) return none;
        opcode = opcode * 16 + digit;
      }
      const int32_t slot = opcode - kScriptOpBase;
      if (slot < 0 || slot >= kScriptCommandCount || forms[slot]) return none;
      forms[slot] = row.form;
      ++listed;
    }
  }
  return listed == kTextFormCommands ? forms : none;
}

constexpr std::array<const char*, kScriptCommandCount> kTextFormOf = BuildTextForms();
static_assert(kTextFormOf[0x8001 - kScriptOpBase] != nullptr, "the form table does not build");

void SetSlotInt(ScriptArg* slot, int32_t value) { slot->value = ScriptValue{0.0f, value, 0}; }
void SetSlotFloat(ScriptArg* slot, float value) { slot->value = ScriptValue{value, 0, 1}; }

void FillFormSlot(char kind, const char* text, ScriptArg* slot, const CScript* file, ScriptRunState* run,
              ScriptThread* thread, ScriptTarget* owner) {
  ScriptValue value;
  switch (kind) {
    case 'T':
      // A text slot holds 255 bytes and the zero.
      std::strncpy(slot->text, text, kScriptArgText - 1);
      slot->text[kScriptArgText - 1] = '\0';
      break;
    case 'I':
      SetSlotInt(slot, EvalScriptInt(file, text, owner));
      break;
    case 'F':
      SetSlotFloat(slot, EvalScriptFloat(file, text, owner));
      break;
    case 'n':
      SetSlotInt(slot, ScriptValueToInt(EvalScriptExpr(file, &value, text, run, thread, owner)));
      break;
    case 'f':
      SetSlotFloat(slot, ScriptValueToFloat(EvalScriptExpr(file, &value, text, run, thread, owner)));
      break;
    default:  // 'v' and the items of a counted list within their count
      slot->value = *EvalScriptExpr(file, &value, text, run, thread, owner);
      break;
  }
}

}  // namespace

const char* TextFormOf(int32_t opcode) {
  const int32_t slot = opcode - kScriptOpBase;
  return slot >= 0 && slot < kScriptCommandCount ? kTextFormOf[slot] : nullptr;
}

void FillTextSlots(int32_t opcode, const char (*texts)[256], ScriptArg* slots, const CScript* file,
                   ScriptRunState* run, ScriptThread* thread, ScriptTarget* owner) {
  const char* form = TextFormOf(opcode);
  if (!form) return;
  int32_t listStart = -1;
  int32_t count = 0;
  for (int32_t k = 0; form[k]; ++k) {
    if (form[k] != 'w') {
      FillFormSlot(form[k], texts[k], &slots[k], file, run, thread, owner);
      continue;
    }
    // The count is read once, after every slot before the list has been filled.
    if (listStart < 0) {
      listStart = k;
      count = k > 0 ? ScriptValueToInt(&slots[k - 1].value) : 0;
    }
    if (k - listStart < count) {
      FillFormSlot('v', texts[k], &slots[k], file, run, thread, owner);
    } else {
      SetSlotInt(&slots[k], 0);
    }
  }
}
