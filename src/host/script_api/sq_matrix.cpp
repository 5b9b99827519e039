#include "host/script_api/sq_matrix.h"

namespace Torvan {

void SqMatrix::Set(const SqMatrix& other) { static_cast<Brel::MATRIX&>(*this) = other; }
void SqMatrix::SetIdentity() { static_cast<Brel::MATRIX&>(*this) = Brel::MatrixIdentity(); }

void SqMatrix::SetTranslation(float x, float y, float z) {
  static_cast<Brel::MATRIX&>(*this) = Brel::MatrixTranslation(x, y, z);
}

void SqMatrix::SetRotation(float x, float y, float z) {
  static_cast<Brel::MATRIX&>(*this) = Brel::MatrixRotationRollPitchYaw(x, y, z);
}

void SqMatrix::SetScaling(float x, float y, float z) {
  static_cast<Brel::MATRIX&>(*this) = Brel::MatrixScaling(x, y, z);
}

void SqMatrix::Translate(float x, float y, float z) {
  static_cast<Brel::MATRIX&>(*this) = Brel::MatrixMultiply(*this, Brel::MatrixTranslation(x, y, z));
}

void SqMatrix::Rotate(float x, float y, float z) {
  static_cast<Brel::MATRIX&>(*this) = Brel::MatrixMultiply(*this, Brel::MatrixRotationRollPitchYaw(x, y, z));
}

void SqMatrix::Scale(float x, float y, float z) {
  static_cast<Brel::MATRIX&>(*this) = Brel::MatrixMultiply(*this, Brel::MatrixScaling(x, y, z));
}

void SqMatrix::Multiply(const SqMatrix& other) {
  static_cast<Brel::MATRIX&>(*this) = Brel::MatrixMultiply(*this, other);
}

void SqMatrix::Inverse() { static_cast<Brel::MATRIX&>(*this) = Brel::MatrixInverse(*this); }

void SqMatrix::Vec3Transform(SqVector3& v) const {
  static_cast<Brel::VECTOR3&>(v) = Brel::Vec3TransformCoord(v, *this);
}

void SqMatrix::GetTranslation(SqVector3& v) const {
  v.x = m[3][0];
  v.y = m[3][1];
  v.z = m[3][2];
}

}  // namespace Torvan
