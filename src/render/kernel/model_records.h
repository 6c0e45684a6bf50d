// The model code's records as the renderer holds them: it keeps and hands back pointers to a
// scene-graph node (draw requests, motion-list hooks) and to a node's key-frame animation (the
// shared motion cache), and never looks inside. The model's CNode and CNodeAnim derive from
// these, so the model passes its own pointers and casts back what it gets.
#pragma once

class RenderNode {};
struct KeyMotionRecord {};
