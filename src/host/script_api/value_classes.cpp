#include "host/script_api/value_classes.h"

#include "host/watch/directory_watch_dog.h"
#include "host/math/rect.h"
#include "host/script_api/sq_file_reader.h"
#include "host/script_api/sq_matrix.h"
#include "host/script_api/sq_vector3.h"
#include "host/memory/sqrat_pool_allocator.h"

namespace Torvan {

void RegisterValueClasses(Sqrat::Table target) {
  HSQUIRRELVM vm = target.GetVM();

  Sqrat::Class<SqVector3, Sqrat::PoolAllocator<SqVector3>> vector3(vm, "Vector3");
  vector3.NativeBase<Brel::VECTOR3>()
      .Var("x", &SqVector3::x)
      .Var("y", &SqVector3::y)
      .Var("z", &SqVector3::z)
      .Func("_add", &SqVector3::Add)
      .Func("_sub", &SqVector3::Sub)
      .Func("Mul", &SqVector3::Mul)
      .Func("Div", &SqVector3::Div)
      .Func("Set", &SqVector3::Set)
      .Func("Normalize", &SqVector3::Normalize)
      .Func("Length", &SqVector3::Length)
      .Func("LengthSq", &SqVector3::LengthSq)
      .Func("LengthXY", &SqVector3::LengthXY)
      .Func("LengthYZ", &SqVector3::LengthYZ)
      .Func("LengthZX", &SqVector3::LengthZX)
      .Func("LengthXYSq", &SqVector3::LengthXYSq)
      .Func("LengthYZSq", &SqVector3::LengthYZSq)
      .Func("LengthZXSq", &SqVector3::LengthZXSq)
      .Func("RotateByRadian", &SqVector3::RotateByRadian)
      .Func("RotateByDegree", &SqVector3::RotateByDegree)
      .Func("GetRadian", &SqVector3::GetRadian)
      .Func("GetDegree", &SqVector3::GetDegree)
      .Func("SetLength", &SqVector3::SetLength)
      .Func("AddLength", &SqVector3::AddLength);
  target.Bind("Vector3", vector3);

  Sqrat::DerivedClass<SqIndexVector3, SqVector3, Sqrat::PoolAllocator<SqIndexVector3>> indexVector3(
      vm, "IndexVector3");
  indexVector3.Var("index", &SqIndexVector3::index);
  target.Bind("IndexVector3", indexVector3);

  Sqrat::Class<SqMatrix, Sqrat::PoolAllocator<SqMatrix>> matrix(vm, "Matrix");
  matrix.NativeBase<Brel::MATRIX>()
      .Func("Set", &SqMatrix::Set)
      .Func("SetIdentity", &SqMatrix::SetIdentity)
      .Func("SetTranslation", &SqMatrix::SetTranslation)
      .Func("SetRotation", &SqMatrix::SetRotation)
      .Func("SetScaling", &SqMatrix::SetScaling)
      .Func("Translate", &SqMatrix::Translate)
      .Func("Rotate", &SqMatrix::Rotate)
      .Func("Scale", &SqMatrix::Scale)
      .Func("Multiply", &SqMatrix::Multiply)
      .Func("Inverse", &SqMatrix::Inverse)
      .Func("Vec3Transform", &SqMatrix::Vec3Transform)
      .Func("GetTranslation", &SqMatrix::GetTranslation);
  target.Bind("Matrix", matrix);

  Sqrat::Class<Brel::RECTF> rect(vm, "Rect");
  rect.Var("left", &Brel::RECTF::left)
      .Var("top", &Brel::RECTF::top)
      .Var("right", &Brel::RECTF::right)
      .Var("bottom", &Brel::RECTF::bottom);
  target.Bind("Rect", rect);

  Sqrat::Class<SqFileReader> fileReader(vm, "FileReader");
  fileReader.Func("Open", &SqFileReader::OpenPlain)
      .Func("OpenFromPackage", &SqFileReader::OpenFromPackage)
      .Func("ReadInt", &SqFileReader::ReadInt)
      .Func("ReadFloat", &SqFileReader::ReadFloat)
      .Func("ReadBool", &SqFileReader::ReadBool)
      .Func("ReadString", &SqFileReader::ReadString)
      .Func("fgets", &SqFileReader::fgets);
  target.Bind("FileReader", fileReader);

  RegisterDirectoryWatchDog(target);
}

}  // namespace Torvan
