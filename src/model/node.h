#pragma once
// A model is a tree of CNode records; the root is the node without a parent and additionally
// owns the flat node lists of the per-frame walks. Nodes are made with MemAlloc and Init, and
// Release gives everything back (shared data through the model caches).
#include <cstdint>

#include "libmisc/maths.h"
#include "model/node_anim.h"
#include "render/kernel/model_records.h"

struct CVPackV100;
struct VPackIndex;
struct ModelMaterial;
struct VPackSet;
struct VPITree;
struct CollPart;
struct CSkinBind;
struct CNodeIK;
struct CNodeConstrain;
struct MeshHit;
struct NodeDrawParams;
struct ParallelDrawContext;
struct FileRecord;
struct It3ReadOptions;
class CNode;

// What the bone-matrix step of a skinned mesh needs of the pass that calls it.
struct SkinRequest {
  const Matrix44* base;  // the model's base matrix
  const Matrix44* view;
  bool outside;          // called from outside a recursive pass
  bool matrixPass;       // the matrix pass; clear = the combined animation and matrix pass
  CNode* root;
  // The combined pass only.
  void* user;
  float time;
};

constexpr int32_t kNodeNameBytes = 64;
constexpr int32_t kNodePathBytes = 260;
constexpr int32_t kNodeMaxChildren = 64;
constexpr int32_t kNodePlugSlots = 16;
constexpr int32_t kNodeHistory = 16;

// Node flags used by the tree and animation code.
constexpr uint32_t kNodeAdded = 0x40;
constexpr uint32_t kNodeSwingChain = 0x1000;
constexpr uint32_t kNodeKeyAnimated = 0x100000;
constexpr uint32_t kNodeIkDriven = 0x4c3000;

// Node flags of the matrix pass and the IK controllers.
constexpr uint32_t kNodeFaceCamera = 0x1;
constexpr uint32_t kNodeFaceUpright = 0x8;
constexpr uint32_t kNodeFaceKeepScale = 0x10;
constexpr uint32_t kNodeSubHitMask = 0xe00;
constexpr uint32_t kNodeTwoBone = 0x2000;
constexpr uint32_t kNodeIkReset = 0x4000;
constexpr uint32_t kNodeFaceRoll = 0x20000;
constexpr uint32_t kNodeAim = 0x40000;
constexpr uint32_t kNodeAimEnd = 0x80000;
constexpr uint32_t kNodeSwingNoGravity = 0x200000;
constexpr uint32_t kNodeLookAt = 0x400000;
constexpr uint32_t kNodeSwingFixed = 0x2000000;

// State flags.
constexpr uint32_t kStateFinal = 0x1;
constexpr uint32_t kStateOwnMatrix = 0x4;
constexpr uint32_t kStateIdentity = 0x8;
constexpr uint32_t kStateListMark = 0x10;
constexpr uint32_t kStateStatic = 0x20;
constexpr uint32_t kStateOverride = 0x400;
constexpr uint32_t kStateSwingHeld = 0x1000;
constexpr uint32_t kStateFrozen = 0x2000;
constexpr uint32_t kStateOverrideInner = 0x4000;
constexpr uint32_t kStateJoint = 0x8000;

// Key-search hints of the translation, rotation and scale tracks, and a pointer to each pair.
struct NodeTrackHints {
  int32_t pairs[3][2];
  int32_t* ptr[3];
};

// One used texture name of a subtree with its slot and how often the subtree uses it.
struct NodeTexRef {
  uint32_t hash;
  char name[32];
  int32_t slot;
  int32_t uses;
};

class CNode : public RenderNode {
 public:
  CNode();
  void Init();
  void Release(int32_t releaseTextures);
  // Gives back one texture reference for every use of a texture name in the tree; the tree stays.
  void ReleaseTextureRefs() const;

  bool ReserveChildren(int32_t capacity, bool withNames);
  CNode* AddChild(const char* name);
  void MakeUniqueName();
  // The n-th match (counter, counted from 0 over the whole depth-first walk), or null.
  CNode* FindNode(const char* name, int32_t* counter);
  CNode* FindNodePrefix(const char* name, int32_t* counter);
  CNode* GetRoot();
  CNode* GetSwingRoot();
  bool Contains(const CNode* node) const;
  bool IsUnder(const CNode* node) const;
  int32_t Rename(const char* name);

  // A tree just loaded, ready to draw as it stands: bones bound, matrices and attachments set
  // up, draw data built (PreDraw's `recurse`), the node list built, and its flags and state
  // kept as the ones later restores go back to.
  void PrepareLoaded(int32_t recurse);
  int32_t BackupFlags();
  int32_t RestoreFlags(uint32_t mask);
  int32_t BackupState();
  int32_t RestoreFrozen();
  int32_t SetState(uint32_t bits);
  int32_t ClearState(uint32_t bits);
  int32_t ClearFlags(uint32_t bits);
  int32_t SetOwner(void* owner);
  int32_t GetTreeWorkSize() const;
  // A collision or volume node drawn only on request: name "CA", "CS" or "CT" (after the
  // "CDL" / "OvF" prefixes), backed-up flag 0x4, or any of flags 0xf04.
  bool IsHiddenNode() const;

  void ReleaseMaterials();
  void ReleaseAnim();
  void ReleaseMatAnim();
  int32_t CountTextureRefs() const;
  // Adds the subtree's texture names to table (capacity entries, used filled); returns used.
  int32_t CollectTextureRefs(NodeTexRef* table, int32_t* used, int32_t capacity) const;

  // Animation.
  void Animate(float t, int32_t blendUpdate);
  int32_t AnimateAt(float start, float target, float frames, CNode* const* excluded, int32_t excludedCount);

  // Pose capture and blending.
  void SavePose();
  void SetBlendRate(float rate);
  void SetBlendMode(int32_t mode);
  void BlendPose(float factor, bool recurse, bool useList);
  void CopyPoseByName(const CNode* source);
  int32_t ResetColor();

  // Rest and world matrices, skin binding (node_matrix.cpp, skin.cpp).
  int32_t SetupMatrix(int32_t unused);
  int32_t BindBones(CNode* parent, CNode** out, int32_t* counter);
  int32_t CalcMatrix(const Matrix44* base, const Matrix44* view);
  void CalcMatrixNode(const Matrix44* parentMatrix, const Matrix44* view, const Matrix44* base, CNode* root,
                      bool recurse);
  int32_t AnimateAndCalc(const Matrix44* base, const Matrix44* view, float t, int32_t keepMarks);
  int32_t UpdateSkin(const SkinRequest* request);
  void ApplyOrientation(const Matrix44* parentMatrix, const Matrix44* view);
  static void ApplyOverride(Matrix44* world, const Matrix44* override, uint32_t state);
  void SwingStep(int32_t handled);

  // Constraints (constraint.cpp).
  int32_t SetConstrain(const char* target, int32_t type);
  int32_t DeleteConstrain();
  void ResolveAttach(CNode* searchRoot);
  CNode* FindConstrainer(const CNode* node);
  void OrderConstraints();
  void ApplyConstrain();

  // IK controllers (node_ik.cpp).
  int32_t CreateIK();
  void CaptureIKRest();
  int32_t SolveIK(const Matrix44* parentWorld, float time);
  int32_t ResetIK();
  int32_t ResetIKMotion();
  int32_t EndTwoBoneIK();
  int32_t DeleteIK();

  // The combined animation and matrix pass (animate_matrix.cpp).
  int32_t AnimateMatrix(const Matrix44* parentWorld, const Matrix44* view, void* userData, float time,
                        int32_t withBones, int32_t descend, const Matrix44* skinBase, float skinTime);

  // Node lists and predicates (node_list.cpp); collision data (collision.cpp).
  static bool TakesMesh(const CNode* node);
  static bool IsCamera(const CNode* node);
  int32_t BuildNodeList();
  int32_t CalcBounds();
  CVPackV100* NewVPacks(int32_t count);
  VPackIndex* NewVPackIndex(int32_t count);
  int32_t BuildCollParts(uint32_t loadFlags);
  // The collision boxes are built 40 units wide; after the lists exist they are narrowed to 1.
  int32_t TightenCollBoxes();
  // Forgets the collision history of the node and its collision nodes: previous and current
  // position both become where the world matrix puts them now, so a placed model sweeps nothing
  // on its next step. Logs a null node.
  static void ResetCollision(CNode* node);
  // Whether a node needs a node-list entry of its own; the tree form asks the subtree.
  static bool NeedsListEntry(CNode* node);
  static bool NeedsListEntryTree(CNode* node);

  // Queries (node_query.cpp).
  int32_t GetWorldMatrix(const Matrix44* base, float t, Matrix44* out, int32_t copyBase, int32_t skipMotionLists);
  int32_t SetMarkNodeId(uint8_t id);
  int32_t ResetMarkNodeMask();
  float NearestPathPoint(const Vec4* point, Vec4* out);
  int32_t ProtectTextures();
  int32_t UnprotectTextures();
  void LinkSharedSkins();
  int32_t CreateAnim();
  int32_t GetMemorySize() const;

  // Reading, loading and instancing (it3_reader.cpp, model_load.cpp, motion_reader.cpp).
  // Reads an open .it3 file into this root: 1 at the end of the file, 0 at the node limit.
  static int32_t Load2(CNode* root, FileRecord* file, const It3ReadOptions& options);
  // Prepares the node (and with recurse its subtree) for drawing: 1 when its set is ready.
  int32_t PreDraw(int32_t recurse);
  // Loads a model by path into this node: 1 on success, 0 when missing or refused.
  int32_t LoadIt3(const char* path, uint32_t loadFlags, int32_t drawPrep, int32_t texArg, const char* texFolder);
  // Makes this node an instance of source, sharing packs and motions through the caches.
  int32_t CopyFrom(CNode* source, uint32_t meshFlags, int32_t animFlag);
  void CopyMesh(const CNode* source, uint32_t meshFlags, const char* texFolder);
  void CopyAnim(const CNode* source, int32_t animFlag);
  int32_t CopyAnimFrom(CNode* source);
  void BindTextures(const char* texFolder);
  void FreeChildNames();
  // Applies a motion-only file to this tree by node name: 1 when the file opened.
  int32_t LoadMotion(const char* path, bool kindFallback, uint32_t fitFlags);
  int32_t ReadMotion(FileRecord* file, bool kindFallback, uint32_t fitFlags);
  void DropUnvisitedMatAnim(CNode* const* visited, int32_t count);

  // Collision queries (mesh_hit.cpp; MeshHit in mesh_hit.h). done and bestSq carry a query
  // across the nodes of a model.
  static int32_t HitCheckMesh(CNode* node, int32_t* done, float* bestSq, uint32_t mask, const Vec4* a,
                              const Vec4* b, MeshHit* hit, int32_t select, int32_t stopFirst, int32_t attr);
  static int32_t HitCheckModel(CNode* root, uint32_t mask, const Vec4* a, const Vec4* b, MeshHit* hit,
                               int32_t select, int32_t stopFirst, int32_t attr);
  static int32_t HitCheckSphere(CNode* node, int32_t* done, float* bestSq, const Vec4* centre, float radius,
                                float radiusSq, MeshHit* hit, int32_t withAttributed);
  static int32_t HitCheckCapsule(CNode* node, const Vec4* a, const Vec4* b, float radius, float radiusSq,
                                 int32_t skipUpward, MeshHit* hit);

  // Drawing (node_draw.cpp; NodeDrawParams and the cue list in node_draw.h).
  int32_t Draw(const Matrix44* view, const Matrix44* projection, int32_t mask, const Vec4* colorMul,
               const Vec4* colorAdd, int32_t extra1, int32_t extra2);
  int32_t DrawNode(const NodeDrawParams& params);
  int32_t AddCue(const void* block, const Matrix44* view, const Matrix44* projection, const Vec4* colorMul,
                 const Vec4* colorAdd, int32_t pass);
  int32_t CullTest(const Matrix44* view, const Matrix44* projection, ParallelDrawContext* context);
  int32_t UpdateCellVisibility();
  int32_t GetEndFrame() const;
  int32_t RemoveChild(CNode* child);

  // Matrices.
  Matrix44 m_matrix;
  Matrix44 m_restmatrix;
  Matrix44 m_worldmatrix;
  // What the collision queries' per-mesh reject reads, right after the world matrix's translation
  // row: a map query walks every collision mesh of the map, and these lie in two cache lines at
  // most instead of three.
  Vec4 m_bboxmin, m_bboxmax;
  uint32_t m_flags;
  int32_t m_collattr;
  VPITree* m_colltree;
  Matrix44 m_jointmatrix;

  char m_name[kNodeNameBytes];
  char m_filename[kNodePathBytes];
  char m_folder[kNodePathBytes];
  uint8_t m_drawgroup;
  uint8_t m_alpha;
  uint8_t m_markid;
  uint8_t m_markmask;
  uint8_t m_childcap;
  uint8_t m_rendertype;
  uint8_t m_rendertype2;
  uint8_t m_lightflags;
  uint8_t m_camera[4];
  uint8_t m_unitscale;
  uint8_t m_haslists;
  uint8_t m_drawready;
  uint8_t m_isbone;
  uint8_t m_iscamera;
  uint16_t m_materialcount;
  int16_t m_collpartcount;
  int16_t m_listseencount;
  int32_t m_vpackcount;
  int32_t m_matanimcount;
  float m_leadframes;
  float m_leadtarget;
  int32_t m_childcount;
  int32_t m_collnodecount;
  int32_t m_meshnodecount;
  int32_t m_nodelistcount;
  float m_frame;
  uint32_t m_state;
  float m_info1;
  uint32_t m_flagsbackup;
  uint32_t m_statebackup;
  // Second flag word of the character collision: bit 0 takes part in body contact, 0x100 a
  // solid contact volume.
  uint32_t m_flags2;
  uint32_t m_drawframe;

  CVPackV100* m_vpack;
  VPackIndex* m_vpackindex;
  CollPart* m_collparts;
  ModelMaterial* m_material;
  Vec4* m_aimpoint;
  void* m_owner;
  float* m_timesrc;
  float* m_timesrc2;
  int32_t* m_matanimid;
  Matrix44* m_matanim;
  Vec4 m_offset;
  CNodeAnim* m_animat;
  Matrix44* m_overridematrix;

  Vec4 m_basepos, m_baserot, m_basescale;
  Vec4 m_restpos, m_restrot, m_restscale;
  Vec4 m_pos, m_rot, m_scale;
  Vec4 m_color, m_coloradd;
  Vec4 m_savepos, m_saverot, m_savescale, m_savecolor, m_savecoloradd;
  float m_saveframe;
  float m_blendrate;
  int32_t m_blendmode;
  CNodeIK* m_swing;
  void* m_cdl;
  float m_lightpower;
  Vec4 m_lightparam;
  Vec4 m_leadpos, m_leadrot, m_leadscale, m_leadcolor, m_leadcoloradd;
  VPackSet* m_vpackset;
  int32_t m_plugtag[kNodePlugSlots];
  void* m_plugdata[kNodePlugSlots];  // each begins with its byte length
  Matrix44* m_matrixhist;            // kNodeHistory matrices
  Vec4 m_bsphere;
  CSkinBind* m_skin;
  Vec4 m_lightcolor;
  int32_t m_alpharef;
  int32_t m_zfunc;
  CNodeConstrain* m_constrain;
  NodeTrackHints m_trackhints;
  CNode* m_parent;
  CNode** m_children;
  char (*m_childnames)[kNodeNameBytes];
  CNode** m_collnodes;
  CNode** m_meshnodes;
  CNode** m_nodelist;
  CNode** m_listseen;
  // Non-zero: the character draw hides this node and its subtree in passes 1 and 3.
  uint32_t m_passhide;
  // Where the node's collision stood at the previous step and stands now; swept contacts run
  // from one to the other.
  Vec4 m_collprevpos{}, m_collcurpos{};
  // A number scripts give the node for its draw cues (0 after Init); only stored so far.
  int32_t m_cuevalue;
  // The scene's Kessmoor parameter block while the node is shown in the Kessmoor view, else null.
  const void* m_realmparams;

 private:
  void AnimateStep(float t, bool recurse, bool blendUpdate);
  // The combined pass's evaluation of a node that is neither final nor frozen.
  void AnimateMatrixEval(const Matrix44* parentWorld, const Matrix44* view, void* userData, float time,
                         int32_t withBones, int32_t descend, const Matrix44* skinBase, float skinTime);
};

// Advances a freshly loaded tree's animation data for the frame, children first.
void UpdateNodeTree(CNode* root);

// World-space box of a tree: box[0] minimum, box[1] maximum (w 0). Mode 0 walks the tree;
// mode 1 on a root with lists takes the drawable nodes of its collision-node list.
void GetNodeTreeBounds(const CNode* node, Vec4* box, int32_t mode);

// Rotate-left-7 hash of a texture name with 'A'-'Z' folded (bytes as signed chars, times 32).
uint32_t NodeTexNameHash(const char* name);
