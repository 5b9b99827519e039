#include "framework/actor/animation_api.h"

#include "framework/actor/actor_2d_class.h"
#include "framework/actor/camera.h"
#include "framework/actor/companion_classes.h"
#include "framework/actor/world/world_2d.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "framework/animation/controllers/animation_controller_dynamic.h"
#include "framework/animation/controllers/animation_controller_stencil.h"
#include "framework/animation/controllers/animation_controller_trail.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "framework/animation/sets/animation_2d_script.h"
#include "framework/animation/sets/animation_set_3d.h"

namespace Torvan {

void RegisterAnimationAPI(Sqrat::Table torvan, AnimationKinds& kinds) {
  RegisterAnimationSet2DClasses(torvan, kinds);  // place 1: the 2D set classes, layer kinds, holder kind 0
  RegisterLayerKinds(kinds);
  RegisterResourceHolders(kinds);
  // Places 2 to 4: the trail, dynamic (as AnimationControllerTrim, then AnimationControllerDynamic) and
  // stencil controllers, whose classes derive from place 5's.
  RegisterAnimationControllerTrailClass(torvan);
  RegisterAnimationControllerDynamicClass(torvan);
  RegisterAnimationControllerStencilClass(torvan);
  RegisterAnimationController2DClass(torvan);  // place 5
  RegisterAnimationSet3DClass(torvan);         // place 6
  RegisterAnimationController3DClass(torvan);  // place 7
  RegisterActor2DClass(torvan);                // place 8
  RegisterActor2DGroupClass(torvan);           // place 9
  RegisterActor2DManagerClass(torvan, kinds);  // place 10
  RegisterActor2DProcGroupClass(torvan);       // place 11
  RegisterAfterimageClass(torvan);             // place 12
  RegisterAuraClass(torvan);                   // place 13
  RegisterSensorClass(torvan);                 // place 14
  RegisterWorld2D(torvan);                     // place 15
  RegisterCameraClasses(torvan);               // places 16 and 17: Camera2D, Camera3D
}

}  // namespace Torvan
