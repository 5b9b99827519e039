#include "effects/runtime/math/attachment.h"

namespace Ov {

cAttachment& cAttachment::operator=(const cAttachment& other) {
  parentMatrix = other.parentMatrix;
  parentLocal = other.parentLocal;
  offset = other.offset;
  hasOffset = other.hasOffset;
  return *this;
}

void cAttachment::reset() {
  parentMatrix = nullptr;
  parentLocal = nullptr;
  offset = {};
  hasOffset = 0;
}

Matrix cAttachment::parentProduct() const {
  if (parentLocal != nullptr) return parentMatrix != nullptr ? *parentLocal * *parentMatrix : *parentLocal;
  if (parentMatrix != nullptr) return *parentMatrix;
  return Matrix::Identity();
}

Matrix cAttachment::getMatrix() const {
  if (!hasParent()) return Brel::MatrixTranslation(offset.x, offset.y, offset.z);
  Matrix m = parentProduct();
  if (hasOffset) m.setTranslation(offset.transform(m));
  return m;
}

Vec3 cAttachment::getPosition() const { return hasParent() ? getMatrix().translation() : offset; }

Matrix cAttachment::getRotationMatrix() const {
  Matrix m = parentProduct();
  m.setTranslation({});
  return m;
}

}  // namespace Ov
