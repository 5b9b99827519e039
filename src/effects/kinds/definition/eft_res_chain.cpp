#include "effects/kinds/definition/eft_res_chain.h"

#include <cstring>
#include <new>

#include "effects/kinds/definition/eft_kinds.h"
#include "host/files/byte_order.h"

namespace Ov {
namespace {

// The records of a block and the header are aligned to at most 8; new[] gives at least 16.
constexpr std::size_t kAlign = 16;

constexpr std::size_t Aligned(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

struct ElementSpan {
  std::size_t position;
  std::uint16_t size;
  const cEftKindInfo* kind;
};

}  // namespace

cEftResChain::~cEftResChain() = default;

void cEftResChain::clear() {
  header = nullptr;
  params = {};
  textureNames = {};
  storage_.reset();
}

bool cEftResChain::load(const std::uint8_t* image, std::size_t size) {
  clear();
  if (!image || size < cEftHeader::kSize || std::memcmp(image, "eft$", 4) != 0) return false;
  const std::uint8_t elementCount = image[offsetof(cEftHeader, elementCount)];

  // First pass: every element and name must fit, so that nothing is made for a file that is refused.
  ElementSpan spans[255];
  std::size_t position = cEftHeader::kSize;
  std::size_t blockBytes = 0;
  for (std::uint8_t i = 0; i < elementCount; ++i) {
    if (size - position < 3) return false;
    const std::uint16_t elementSize = Brel::LoadU16(image + position);
    const cEftKindInfo* kind = EffectKind(image[position + 2]);
    if (elementSize == 0 || !kind || elementSize > kind->blockSize || elementSize > size - position)
      return false;
    spans[i] = {position, elementSize, kind};
    blockBytes += Aligned(kind->blockSize);
    position += elementSize;
  }
  if (position >= size) return false;
  const std::uint8_t nameCount = image[position++];
  const std::size_t namesAt = position;
  for (std::uint8_t i = 0; i < nameCount; ++i) {
    const void* end = std::memchr(image + position, 0, size - position);
    if (!end) return false;
    position = static_cast<const std::uint8_t*>(end) - image + 1;
  }
  const std::size_t nameBytes = position - namesAt;

  const std::size_t headerBytes = Aligned(sizeof(cEftHeader));
  const std::size_t pointerBytes = Aligned(elementCount * sizeof(cEftParam*));
  const std::size_t viewBytes = nameCount * sizeof(std::string_view);
  // The byte array's storage holds the header and blocks (trivially copyable records) once their bytes
  // are copied in; nothing is initialised twice.
  storage_ = std::make_unique_for_overwrite<std::byte[]>(headerBytes + blockBytes + pointerBytes + viewBytes +
                                                         nameBytes);
  auto* bytes = reinterpret_cast<std::uint8_t*>(storage_.get());
  std::memcpy(bytes, image, cEftHeader::kSize);
  auto* ownHeader = std::launder(reinterpret_cast<cEftHeader*>(bytes));
  header = ownHeader;

  std::uint8_t* next = bytes + headerBytes;
  auto** blocks = reinterpret_cast<cEftParam**>(bytes + headerBytes + blockBytes);
  for (std::uint8_t i = 0; i < elementCount; ++i) {
    const ElementSpan& span = spans[i];
    // The element's bytes, then the kind's defaults for the bytes it does not carry.
    std::memcpy(next, image + span.position, span.size);
    std::memcpy(next + span.size, span.kind->defaults.data() + span.size, span.kind->blockSize - span.size);
    auto* block = std::launder(reinterpret_cast<cEftParam*>(next));
    for (EftBlockCheck check : span.kind->checks) check(*block);
    blocks[i] = block;
    next += Aligned(span.kind->blockSize);
  }
  params = {blocks, elementCount};

  auto* views = reinterpret_cast<std::string_view*>(bytes + headerBytes + blockBytes + pointerBytes);
  char* text = reinterpret_cast<char*>(views + nameCount);
  std::memcpy(text, image + namesAt, nameBytes);
  for (std::uint8_t i = 0; i < nameCount; ++i) {
    const std::size_t length = std::strlen(text);
    new (&views[i]) std::string_view(text, length);
    text += length + 1;
  }
  textureNames = {views, nameCount};
  return true;
}

}  // namespace Ov
