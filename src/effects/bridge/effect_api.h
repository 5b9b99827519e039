#pragma once

// Torvan::EffectAPI: the bridge between the game and the effects engine. One object holds everything
// the bridge keeps between calls: the effect singleton, the effects graphics and its resources, the
// effects camera, the effect textures and definitions, the draw table of the frame and the update
// mask. The program owns it (app/engine_steps.cpp): it is made by InitEffectAPI and dropped by
// TerminateEffectAPI, after the script machine whose `effect` table reaches it has closed.
//
// Frame: PreUpdate (update signal group 1) clears every group's draw range and pauses the groups the
// update mask leaves out; RunTasks (group 3) runs the scheduler, whose post phase registers the
// draws; the render step then draws each group through the render slot it was started in.
//
// Effect actors (effect_actor.h) and the effect layer of animation takes (effect_layer.h, kind 6 of the
// AnimationKinds the settings name) start their groups through Request, with links of their own.
//
// Threads: everything runs on the game thread, except LoadEffect, which background animation loads call
// on the job thread; the texture and definition maps are locked for that.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqrat.h>

#include "effects/bridge/effect_actor_link.h"
#include "effects/bridge/effect_link.h"
#include "effects/runtime/graphics/draw_list.h"
#include "effects/runtime/math/vec3.h"
#include "host/threads/engine_signals.h"

namespace Brel {
class PackageSet;
}
namespace Halvex {
class CFileTexture;
}
namespace Ov {
class cEftGroup;
class cAttachmentRot;
class cEftResChain;
class cGraphicsResources;
class sCamera;
class sCollision;
class sEffect;
class sGraphics;
class sPrim;
class sPrint;
}  // namespace Ov

namespace Torvan {

class Camera;
class OvCamera;
struct AnimationKinds;
struct DrawCommandRef;

struct EffectSettings {
  // The set effect files are read through; null takes the current one.
  const Brel::PackageSet* packages = nullptr;
  // Seeds the random pool and keeps the scheduler on the calling thread, so pictures repeat.
  std::optional<std::uint32_t> seed;
  // Where the effect layer enters as layer kind 6 (removed again when the bridge goes); null: no
  // effect layers.
  AnimationKinds* animationKinds = nullptr;
};

// What the demo report and tests read of the bridge.
struct EffectStats {
  std::size_t texturesFiled = 0;  // texture files the last LoadTexture filed
  std::size_t liveGroups = 0;
  std::uint32_t drawRegistrations = 0;  // in the last frame's post phase
  std::uint64_t pausedSteps = 0;        // PreUpdate calls made while the update mask was not all ones
  std::uint32_t particles = 0;          // live particles counted in the last frame
};

class EffectAPI {
 public:
  static constexpr std::uint32_t kFileByNameOnly = 0xFFFFFFFFu;
  static constexpr std::uint32_t kAllUpdates = 0xFFFFFFFFu;
  static constexpr std::size_t kInitialDrawEntries = 512;

  // Starts the engine (with graphics when the render module's device exists), binds the functions of
  // `effect`, connects the frame hooks and makes the effects camera.
  EffectAPI(Sqrat::Table effect, std::string_view baseFolder, const EffectSettings& settings);
  // Kills every group, stops the engine, empties the maps and deletes the camera.
  ~EffectAPI();
  EffectAPI(const EffectAPI&) = delete;
  EffectAPI& operator=(const EffectAPI&) = delete;

  // The script table's functions.
  bool LoadTexture();
  // False, filing nothing, with one debug line for the reason, when the name leaves the base folder, the
  // file cannot be opened or it is no valid definition.
  bool LoadEffect(std::string_view name, std::uint32_t id);
  void Create(std::uint32_t id, const Ov::Vec3& position, const Ov::Vec3* rotationRadians,
              const DrawCommandRef& slot, int order, std::uint32_t updateBits);
  void Clear();
  // Plays `definition` at `attachment` as a group whose draws the bridge files under a link from its
  // pool, with `updateBits` tested against the mask; the link goes back when the group ends. Null
  // when no element made a task. The caller connects the draws.
  Ov::cEftGroup* Request(const Ov::cEftResChain& definition, const Ov::cAttachmentRot& attachment,
                         std::uint32_t updateBits);
  // The same with the caller's `link` (a record built on EffectLink) hung on the group, whose draw range
  // PreUpdate clears each frame; the caller sets onEnd, which gives the link back. Null, the link
  // untouched, when no element made a task.
  Ov::cEftGroup* Request(const Ov::cEftResChain& definition, const Ov::cAttachmentRot& attachment,
                         EffectLink* link, std::uint32_t updateBits);
  void SetUpdateMask(std::uint32_t mask) { updateMask_ = mask; }
  void SetCamera(Camera& camera);
  void ConnectCamera(Camera& camera);

  // Frame hooks.
  void PreUpdate();
  void RunTasks();
  // The graphics draw hook: an effect task's draw joins its group's range; any other registration
  // (debug primitives, debug text) goes to the graphics draw list, which DrawDebug draws and empties,
  // ending the frame of debug drawing (primitives freed, text cursors reset).
  void RegisterDraw(std::uint8_t drawPass, std::uint16_t order, std::uint32_t cameraMask,
                    Ov::DrawFunction function, Ov::Object* object);
  void DrawGroup(Ov::cEftGroup* group);
  void DrawDebug();

  // Ids 1 and 2: the screen picture; 0 and ids nothing is filed under: null.
  const Halvex::CFileTexture* LookUpTexture(std::uint32_t id);

  const std::string& BaseFolder() const { return baseFolder_; }
  std::uint32_t UpdateMask() const { return updateMask_; }
  std::size_t DrawTableSize() const { return draws_.size(); }
  EffectStats Stats() const;
  // The threads that run the scheduler's jobs: the calling one and the workers it uses.
  std::size_t JobThreads() const;
  // The definition filed under the id or name, or null.
  std::shared_ptr<const Ov::cEftResChain> EffectById(std::uint32_t id) const;
  std::shared_ptr<const Ov::cEftResChain> EffectByName(std::string_view name) const;
  Ov::sEffect& Effect() { return *effect_; }
  EffectActorLinkPool& ActorLinks() { return actorLinks_; }
  OvCamera& EffectsCamera() { return *camera_; }

 private:
  struct DrawEntry {
    Ov::DrawFunction function = nullptr;
    Ov::Object* object = nullptr;
  };

  void LoadTextureFile(const std::string& name);
  void FilePaletteTextures();
  void ReportRefusal(std::string_view what, std::string_view name, std::string_view reason) const;
  static void DrawLinkedGroup(void* link);

  const Brel::PackageSet* packages_;
  std::string baseFolder_;
  std::shared_ptr<Ov::cGraphicsResources> resources_;  // the render function holds it weakly
  std::unique_ptr<Ov::sGraphics> graphics_;
  // Debug text and primitives, and the collision plane: made with the graphics.
  std::unique_ptr<Ov::sPrint> printer_;
  std::unique_ptr<Ov::sPrim> prims_;
  std::unique_ptr<Ov::sCamera> cameras_;
  std::unique_ptr<Ov::sCollision> collision_;
  std::unique_ptr<OvCamera> camera_;
  EffectLinkPool links_;
  EffectActorLinkPool actorLinks_;
  std::unique_ptr<Ov::sEffect> effect_;

  mutable std::mutex filesMutex_;  // the three maps below
  std::unordered_map<std::uint32_t, std::shared_ptr<Halvex::CFileTexture>> textures_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Ov::cEftResChain>> effectsById_;
  std::unordered_map<std::string, std::shared_ptr<Ov::cEftResChain>> effectsByName_;
  std::size_t texturesFiled_ = 0;

  std::vector<DrawEntry> draws_;
  std::uint32_t drawCount_ = 0;
  Ov::cEftGroup* lastDrawGroup_ = nullptr;
  std::uint32_t updateMask_ = kAllUpdates;
  std::uint64_t pausedSteps_ = 0;
  std::uint32_t lastParticles_ = 0;
  Brel::SignalConnection preUpdate_;
  Brel::SignalConnection runTasks_;
  AnimationKinds* layerKinds_ = nullptr;
};

// The engine's start-up and shutdown steps.
std::unique_ptr<EffectAPI> InitEffectAPI(Sqrat::Table effect, std::string_view baseFolder,
                                         const EffectSettings& settings = {});
void TerminateEffectAPI(std::unique_ptr<EffectAPI>& api);

}  // namespace Torvan
