#include "host/data_files/table_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/script/stack_top_guard.h"

namespace Torvan {

namespace {

bool IsContainer(SQObjectType type) { return type == OT_TABLE || type == OT_ARRAY; }

class ImageWriter {
 public:
  ImageWriter(ByteBuffer& out, HSQUIRRELVM vm) : out_(out), vm_(vm) {}

  bool Container(const HSQOBJECT& container) {
    if (!IsContainer(container._type)) {
      out_.WriteU32(kTableImageEndTag);
      return true;
    }
    const void* identity = container._unVal.pRefCounted;
    if (path_.size() >= static_cast<std::size_t>(kMaxTableImageDepth)) return false;
    if (std::find(path_.begin(), path_.end(), identity) != path_.end()) return false;
    if (SQ_FAILED(sq_reservestack(vm_, 8))) return false;
    path_.push_back(identity);
    sq_pushobject(vm_, container);
    sq_pushnull(vm_);
    while (SQ_SUCCEEDED(sq_next(vm_, -2))) {
      const KeyResult key = Key();
      if (key == KeyResult::Failed || (key == KeyResult::Written && !Value())) return false;
      sq_pop(vm_, 2);
      if (out_.GetPosition() > static_cast<std::int32_t>(kMaxTableImageSize)) return false;
    }
    out_.WriteU32(kTableImageEndTag);
    sq_pop(vm_, 2);
    path_.pop_back();
    return true;
  }

 private:
  enum class KeyResult { Written, Skipped, Failed };

  // The key at -2. Keys other than integers and strings are skipped with their pair (nothing written).
  KeyResult Key() {
    switch (sq_gettype(vm_, -2)) {
      case OT_INTEGER: {
        SQInteger key = 0;
        sq_getinteger(vm_, -2, &key);
        out_.WriteU32(OT_INTEGER);
        out_.WriteI32(key);
        return KeyResult::Written;
      }
      case OT_STRING: out_.WriteU32(OT_STRING); return String(-2) ? KeyResult::Written : KeyResult::Failed;
      default: return KeyResult::Skipped;
    }
  }

  // A u32 length and the bytes, when they keep the image within its limit.
  bool Counted(const void* data, std::uint32_t length) {
    const auto position = static_cast<std::uint32_t>(out_.GetPosition());
    if (position >= kMaxTableImageSize || length > kMaxTableImageSize - position) return false;
    out_.WriteU32(length);
    out_.Write(data, length);
    return true;
  }

  bool String(SQInteger index) {
    const SQChar* text = nullptr;
    sq_getstring(vm_, index, &text);
    return Counted(text, static_cast<std::uint32_t>(sq_getsize(vm_, index)));
  }

  // The value at -1.
  bool Value() {
    const SQObjectType type = sq_gettype(vm_, -1);
    out_.WriteU32(static_cast<std::uint32_t>(type));
    HSQOBJECT object;
    sq_getstackobj(vm_, -1, &object);
    switch (type) {
      case OT_BOOL: out_.WriteBool(sq_objtobool(&object) != 0); return true;
      case OT_INTEGER: out_.WriteI32(sq_objtointeger(&object)); return true;
      case OT_FLOAT: out_.WriteFloat(sq_objtofloat(&object)); return true;
      case OT_STRING: return String(-1);
      case OT_TABLE: return Container(object);
      case OT_ARRAY: {
        const auto count = static_cast<std::uint32_t>(sq_getsize(vm_, -1));
        out_.WriteU32(count);
        return count == 0 || Container(object);
      }
      case OT_USERDATA: {
        SQUserPointer data = nullptr;
        sq_getuserdata(vm_, -1, &data, nullptr);
        return Counted(data, static_cast<std::uint32_t>(sq_getsize(vm_, -1)));
      }
      default: return true;
    }
  }

  ByteBuffer& out_;
  HSQUIRRELVM vm_;
  std::vector<const void*> path_;  // the containers being written, outermost first
};

// Walks an image without a machine, checking every length against the bytes present.
class ImageScanner {
 public:
  ImageScanner(const char* data, std::size_t size) : data_(data), size_(size) {}

  // The number of entries of the container at the position, or nullopt when it is damaged.
  std::optional<std::uint32_t> Container(int depth) {
    if (depth > kMaxTableImageDepth) return std::nullopt;
    std::uint32_t entries = 0;
    for (;;) {
      std::uint32_t keyTag = 0;
      if (!U32(keyTag)) return std::nullopt;
      if (keyTag == OT_INTEGER) {
        if (!Skip(4)) return std::nullopt;
      } else if (keyTag == OT_STRING) {
        if (!Counted()) return std::nullopt;
      } else {
        return entries;
      }
      std::uint32_t valueTag = 0;
      if (!U32(valueTag) || !Value(valueTag, depth)) return std::nullopt;
      ++entries;
    }
  }

  std::size_t Position() const { return position_; }

 private:
  bool Value(std::uint32_t tag, int depth) {
    switch (tag) {
      case OT_BOOL: return Skip(1);
      case OT_INTEGER:
      case OT_FLOAT: return Skip(4);
      case OT_STRING:
      case OT_USERDATA: return Counted();
      case OT_TABLE: return Container(depth + 1).has_value();
      case OT_ARRAY: {
        std::uint32_t count = 0;
        if (!U32(count)) return false;
        if (count == 0) return true;
        // Every element is written as an entry, so a count beyond the entries is damage (and would
        // make the reader allocate what the image never fills).
        const std::optional<std::uint32_t> entries = Container(depth + 1);
        return entries && *entries >= count;
      }
      default: return true;
    }
  }

  bool Skip(std::size_t count) {
    if (size_ - position_ < count) return false;
    position_ += count;
    return true;
  }
  bool U32(std::uint32_t& value) {
    if (size_ - position_ < 4) return false;
    std::memcpy(&value, data_ + position_, 4);
    position_ += 4;
    return true;
  }
  // A u32 length and that many bytes.
  bool Counted() {
    std::uint32_t length = 0;
    return U32(length) && Skip(length);
  }

  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Merges a checked image: the container being filled is at the top of the stack.
class ImageReader {
 public:
  ImageReader(ByteBuffer& in, HSQUIRRELVM vm) : in_(in), vm_(vm) {}

  void Entries() {
    sq_reservestack(vm_, 8);
    const SQInteger container = sq_gettop(vm_);
    for (;;) {
      if (!Key()) return;
      const std::uint32_t tag = in_.ReadU32();
      switch (tag) {
        case OT_BOOL:
          sq_pushbool(vm_, in_.ReadBool());
          sq_rawset(vm_, container);
          break;
        case OT_INTEGER:
          sq_pushinteger(vm_, in_.ReadI32());
          sq_rawset(vm_, container);
          break;
        case OT_FLOAT:
          sq_pushfloat(vm_, in_.ReadFloat());
          sq_rawset(vm_, container);
          break;
        case OT_STRING:
          String();
          sq_rawset(vm_, container);
          break;
        case OT_TABLE: NestedTable(container); break;
        case OT_ARRAY: NestedArray(container, in_.ReadU32()); break;
        case OT_USERDATA:
          UserData();
          sq_rawset(vm_, container);
          break;
        default: break;
      }
      sq_settop(vm_, container);
    }
  }

 private:
  // Pushes the key; false at the end of the container.
  bool Key() {
    const std::uint32_t tag = in_.ReadU32();
    if (tag == OT_INTEGER) {
      sq_pushinteger(vm_, in_.ReadI32());
      return true;
    }
    if (tag == OT_STRING) {
      String();
      return true;
    }
    return false;
  }

  void String() {
    const std::uint32_t length = in_.ReadU32();
    sq_pushstring(vm_, in_.Bytes().data() + in_.GetPosition(), static_cast<SQInteger>(length));
    in_.SetPosition(in_.GetPosition() + static_cast<std::int32_t>(length));
  }

  void UserData() {
    const std::uint32_t length = in_.ReadU32();
    void* data = sq_newuserdata(vm_, length);
    sq_settypetag(vm_, -1, reinterpret_cast<SQUserPointer>(static_cast<std::uintptr_t>(length)));
    in_.Read(data, length);
  }

  // The value of type `type` the container holds under the key at container + 1, pushed; false (and
  // nothing pushed) when there is none.
  bool PushExisting(SQInteger container, SQObjectType type) {
    sq_push(vm_, container + 1);
    if (SQ_SUCCEEDED(sq_rawget(vm_, container)) && sq_gettype(vm_, -1) == type) return true;
    sq_settop(vm_, container + 1);
    return false;
  }

  // Raw-sets the new value at the top under the key at container + 1 and leaves the value on top.
  void SetNew(SQInteger container) {
    const SQInteger value = sq_gettop(vm_);
    sq_push(vm_, container + 1);
    sq_push(vm_, value);
    sq_rawset(vm_, container);
    sq_settop(vm_, value);
  }

  void NestedTable(SQInteger container) {
    if (!PushExisting(container, OT_TABLE)) {
      sq_newtable(vm_);
      SetNew(container);
    }
    Entries();
  }

  void NestedArray(SQInteger container, std::uint32_t count) {
    const auto size = static_cast<SQInteger>(count);
    if (PushExisting(container, OT_ARRAY)) {
      if (sq_getsize(vm_, -1) < size) sq_arrayresize(vm_, -1, size);
    } else {
      sq_newarray(vm_, size);
      SetNew(container);
    }
    if (count != 0) Entries();
  }

  ByteBuffer& in_;
  HSQUIRRELVM vm_;
};

}  // namespace

bool WriteTableImage(ByteBuffer& out, HSQUIRRELVM vm, const HSQOBJECT& container) {
  StackTopGuard restore(vm);
  ImageWriter writer(out, vm);
  return writer.Container(container);
}

std::optional<std::size_t> MeasureTableImage(const char* data, std::size_t size) {
  ImageScanner scanner(data, size);
  if (!scanner.Container(1)) return std::nullopt;
  return scanner.Position();
}

bool ReadTableImage(ByteBuffer& in, HSQUIRRELVM vm, const HSQOBJECT& container) {
  if (!IsContainer(container._type) || in.GetPosition() < 0) return false;
  if (static_cast<std::size_t>(in.GetPosition()) > in.Bytes().size()) return false;
  const std::size_t left = in.BytesLeft();
  const std::optional<std::size_t> length = MeasureTableImage(in.Bytes().data() + in.GetPosition(), left);
  if (!length || *length > kMaxTableImageSize) return false;
  StackTopGuard restore(vm);
  sq_pushobject(vm, container);
  ImageReader reader(in, vm);
  reader.Entries();
  return true;
}

}  // namespace Torvan
