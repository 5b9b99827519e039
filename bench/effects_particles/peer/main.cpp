// The peer of effects_particles_bench: the same load on Irrlicht 1.8's particle scene nodes, on the null
// video driver. 20 nodes, each a box emitter holding about 5,000 live particles (the node's array holds at
// most 16,250), gravity and fade-out affectors, camera-facing quads built every frame by the node's render.
// A counting affector reads the live count. Time runs on the engine's virtual clock at 16 ms a frame.
//
// Prints: "peer live=N wall_ms=W cpu_ms=C" per frame, averaged over FRAMES frames (default 120) after
// 150 frames that fill the pools.
#include <irrlicht/irrlicht.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace irr;

namespace {

class CountingAffector : public scene::IParticleAffector {
 public:
  void affect(u32, scene::SParticle*, u32 count) override { live = count; }
  scene::E_PARTICLE_AFFECTOR_TYPE getType() const override { return scene::EPAT_NONE; }
  u32 live = 0;
};

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

}  // namespace

int main() {
  const char* framesText = std::getenv("FRAMES");
  const int frames = framesText ? std::atoi(framesText) : 120;
  IrrlichtDevice* device = createDevice(video::EDT_NULL, core::dimension2d<u32>(320, 180));
  if (!device) return 1;
  video::IVideoDriver* driver = device->getVideoDriver();
  scene::ISceneManager* scene = device->getSceneManager();
  scene->addCameraSceneNode(nullptr, core::vector3df(0, 200, -500), core::vector3df(0, 0, 0));

  constexpr int kNodes = 20;
  CountingAffector* counters[kNodes];
  for (int i = 0; i < kNodes; ++i) {
    scene::IParticleSystemSceneNode* node = scene->addParticleSystemSceneNode(false);
    node->setPosition(core::vector3df(float(i * 50), 0, 0));
    // About 2,800 a second for 1.7-1.9 s: some 5,000 live, as the 64-a-frame emitters of the benchmark.
    scene::IParticleEmitter* emitter = node->createBoxEmitter(
        core::aabbox3df(-5, 0, -5, 5, 1, 5), core::vector3df(0.0f, 0.18f, 0.0f), 2700, 2900,
        video::SColor(255, 255, 255, 128), video::SColor(255, 255, 255, 128), 1700, 1900, 30,
        core::dimension2df(20.0f, 20.0f), core::dimension2df(20.0f, 20.0f));
    node->setEmitter(emitter);
    emitter->drop();
    scene::IParticleAffector* gravity =
        node->createGravityAffector(core::vector3df(0.0f, -0.05f, 0.0f), 1000);
    node->addAffector(gravity);
    gravity->drop();
    scene::IParticleAffector* fade = node->createFadeOutParticleAffector(video::SColor(0, 128, 32, 0), 160);
    node->addAffector(fade);
    fade->drop();
    counters[i] = new CountingAffector;
    node->addAffector(counters[i]);
    counters[i]->drop();
  }

  ITimer* timer = device->getTimer();
  timer->stop();
  auto frame = [&] {
    timer->setTime(timer->getTime() + 16);
    device->run();
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    scene->drawAll();
    driver->endScene();
  };
  for (int i = 0; i < 150; ++i) frame();
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = CpuMs();
  for (int i = 0; i < frames; ++i) frame();
  const double cpu = CpuMs() - cpuStart;
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
  u32 live = 0;
  for (CountingAffector* counter : counters) live += counter->live;
  std::printf("peer live=%u wall_ms=%.3f cpu_ms=%.3f\n", live, wall / frames, cpu / frames);
  device->drop();
  return 0;
}
