#pragma once

// ZANPLU (kind 12): the surface a moving line sweeps, such as the arc behind a blade. It keeps line
// trails that move together, each a point trail following its own attachment, and draws a strip
// through their points, each line pulled towards line 0 along the trail. Nothing in a definition adds
// line trails; native callers do (addLineTrail). Without two of them the task neither moves nor draws,
// and ends when its timeline does.
//
// Threads: update runs as a scheduler job and touches only the task and its line trails; render and
// addLineTrail run on the game thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/trail/kind_fields.h"
#include "effects/kinds/trail/point_trail.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/math/attachment.h"
#include "effects/runtime/math/color.h"

namespace Halvex {
class CImmutableBuffer;
}

namespace Ov {

// The block's own fields, bytes 220 to 271.
struct cZanpluFields {
  static constexpr std::size_t kOffset = 220;
  enum Flags : std::uint32_t {
    kOpenHead = 1u << 0,
    kTent = 1u << 2,
    kHoldHeads = 1u << 3,
    kHoldAll = 1u << 4,
    kDistortion = 1u << 5,
  };

  std::uint32_t flags;
  std::uint8_t segments;
  std::uint8_t subdivisions;
  std::uint8_t reserved226[2];
  float widthRatio;
  float drift;
  float flow;
  std::uint32_t colors[8];
};
static_assert(sizeof(cZanpluFields) == 272 - cZanpluFields::kOffset);
static_assert(offsetof(cZanpluFields, drift) == 232 - 220 && offsetof(cZanpluFields, colors) == 240 - 220);

class cLineTrail {
 public:
  virtual ~cLineTrail() = default;

  cAttachment attachment;
  cPointTrail trail;
  Color colors[2];  // at the head and at the far end
};

class tEftZanplu : public tEftBase {
 public:
  tEftZanplu(const cEftParam& block, cEftGroup* owner);
  ~tEftZanplu() override;

  void update() override;
  std::uint8_t getKind() const override { return 12; }
  void render() override;
  bool usesScreenTexture() const override;

  // A line following `attachment`, coloured `head` to `far`; sets the counts and rebuilds the index
  // list for the lines there now. False, with nothing added, when the vertices would not fit 16-bit
  // numbers.
  bool addLineTrail(const cAttachment& attachment, Color head, Color far);

  TrailForm form() const { return ChooseTrailForm(param, fields.flags & cZanpluFields::kDistortion); }
  std::uint32_t effectiveLength() const;
  // How far the vertex of point k moves from its own line's point towards line 0's.
  float pull(std::uint32_t k, std::uint32_t e) const;
  template <class Vertex>
  void writeVertices(TrailForm f, Vertex* out) const;

  cZanpluFields fields;
  std::vector<std::unique_ptr<cLineTrail>> lines;
  std::uint8_t segments;
  std::uint8_t subdivisions;
  std::uint32_t pointCount;
  std::uint32_t vertexCount = 0;
  std::uint32_t indexCount = 0;
  std::vector<std::uint16_t> indices;
  std::shared_ptr<Halvex::CImmutableBuffer> indexBuffer;
};

}  // namespace Ov
