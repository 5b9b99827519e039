#pragma once

// ZANBBD (kind 11): the trail of one moving point, a ribbon three vertices wide (centre and two edges)
// that follows the effect's position and always faces the camera, with an optional half-disc cap at
// its head. The index list is built once; each frame writes only vertices.
//
// Threads: update runs as a scheduler job and touches only the task (reading the group's attachment
// and the camera registry); render runs on the game thread.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/trail/kind_fields.h"
#include "effects/kinds/trail/point_trail.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/color.h"

namespace Halvex {
class CImmutableBuffer;
}

namespace Ov {

// The block's own fields, bytes 220 to 255.
struct cZanbbdFields {
  static constexpr std::size_t kOffset = 220;
  enum Flags : std::uint32_t {
    kOpenHead = 1u << 0,
    kCap = 1u << 2,
    kTaper = 1u << 3,
    kHoldHead = 1u << 4,
    kHoldAll = 1u << 5,
    kCoastHead = 1u << 6,
    kDistortion = 1u << 7,
  };

  std::uint32_t flags;
  std::uint8_t segments;
  std::uint8_t subdivisions;
  std::uint8_t reserved226[2];
  float headWidth;
  float farWidth;
  std::uint32_t centerHead, centerFar;
  std::uint32_t edgeHead, edgeFar;
  float flow;
};
static_assert(sizeof(cZanbbdFields) == 256 - cZanbbdFields::kOffset);
static_assert(offsetof(cZanbbdFields, headWidth) == 228 - 220 && offsetof(cZanbbdFields, flow) == 252 - 220);

// Aligned to a line, so the members every update touches, declared first (the trail, its velocity, the
// subdivisions, flow and point count), take the two lines after the base's and no third.
class alignas(64) tEftZanbbd final : public tEftBase {
 public:
  // The longest trail the 16-bit vertex numbers and index list allow.
  static constexpr std::uint32_t kMaxPoints = 4079;
  static constexpr std::uint32_t kCapVertices = 17;
  static constexpr std::uint32_t kCapIndices = 45;
  using Form = TrailForm;

  tEftZanbbd(const cEftParam& block, cEftGroup* owner);
  ~tEftZanbbd() override;

  void init() override;
  void update() override;
  // Asks for the lines update reads besides the task's first: the run of updates calls it a task ahead.
  [[gnu::always_inline]] inline void prefetchUpdate() const;
  std::uint8_t getKind() const override { return 11; }
  void render() override;
  bool usesScreenTexture() const override;

  Form form() const;
  // Points the trail has filled since it started; widths and colours spread over them.
  std::uint32_t effectiveLength() const;
  float width(std::uint32_t k, std::uint32_t e) const;
  Vec3 getTrailDirection(std::uint32_t k, std::uint32_t e) const;
  // The half-width vector of point k and its width; both 0 where the trail has no direction.
  std::pair<Vec3, float> getSideOffset(std::uint32_t k, std::uint32_t e, const Vec3& viewDir) const;
  // The colour of point k from a pair of block colours (head, far end).
  Color getPointColor(std::uint32_t from, std::uint32_t to, std::uint32_t k, std::uint32_t e) const;
  Matrix getHeadFrame(const Vec3& viewDir) const;
  // Indices a form draws: the cap's only where the form writes it.
  std::uint32_t drawnIndices(Form f) const;
  // The form's vertices (vertexCount of them, the cap's left as they are in forms without it); `Vertex`
  // is the form's vertex type.
  template <class Vertex>
  void writeVertices(Form f, Vertex* out, const Vec3& viewDir) const;

  // Bring a loaded block's counts within what the trail can draw.
  static void CheckCounts(cEftParam& block);

  cPointTrail trail;
  Vec3 velocity;
  std::uint8_t segments = 1;
  std::uint8_t subdivisions = 1;
  float flow = 0.0f;  // fields.flow, beside the trail
  std::uint32_t pointCount = 0;
  cZanbbdFields fields;
  std::uint32_t vertexCount = 0;
  std::uint32_t indexCount = 0;
  std::vector<std::uint16_t> indices;  // the list the index buffer holds
  std::shared_ptr<Halvex::CImmutableBuffer> indexBuffer;

 private:
  // What point k draws with besides its place: its width and colours. They follow from the effective
  // length, the fade and the hue shift only, so once the trail is full and faded in they stay the same
  // from frame to frame, and the draw keeps them (on the game thread) until one of the three changes.
  // Each kept apart, so four points' widths or colours are one read.
  struct cPointLooks {
    std::vector<float> width;
    std::vector<VertexColor> centre;
    std::vector<VertexColor> edge;
    std::uint32_t count = 0;
  };
  const cPointLooks& pointLooks(std::uint32_t e, std::uint8_t hue) const;

  // update's body, inline in eft_zanbbd.cpp: the run of updates there takes it in.
  inline void step();
  bool capped() const { return fields.flags & cZanbbdFields::kCap; }
  Vec3 followedHead() const;
  // update's slide and head insert where a force or the fade-out modes take part.
  [[gnu::noinline]] void moveWithForceOrFading(float delta, bool force);

  mutable cPointLooks looks_;
  mutable std::uint32_t looksLength_ = 0;
  mutable float looksFade_ = 0.0f;
  mutable std::uint8_t looksHue_ = 0;
};

}  // namespace Ov
