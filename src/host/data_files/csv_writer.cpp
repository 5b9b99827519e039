// SaveCSV (declared in host/csv_files.h): CSV text that CsvReader reads back cell for cell.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/data_files/csv_files.h"
#include "host/files/game_folder_paths.h"
#include "host/files/program_files.h"
#include "host/files/replacing_file_writer.h"
#include "host/script/stack_top_guard.h"

namespace Torvan {

namespace {

// Why CsvReader would not give `cell` back unchanged, or null. Bytes are walked as the reader walks
// them: a lead byte takes the next byte as data.
const char* UnwritableReason(std::string_view cell) {
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const auto byte = static_cast<unsigned char>(cell[i]);
    if (IsCsvLeadByte(byte)) {
      if (i + 1 == cell.size()) return "it ends in a Shift-JIS lead byte without its second byte";
      ++i;
      continue;
    }
    switch (byte) {
      case '"': return "it holds a double quote";
      case '#': return "it holds a '#', which starts a comment";
      case '\r':
      case '\n': return "it holds a line break";
      case '\0': return "it holds a zero byte";
      default: break;
    }
  }
  if (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) return "it ends in a space or a tab";
  return nullptr;
}

class CsvText {
 public:
  // Appends `cell` (after a comma unless it starts the line); false, with the reason kept, when the
  // reader could not read it back.
  bool Cell(std::string_view cell, bool firstOnLine, std::string_view where) {
    if (const char* reason = UnwritableReason(cell)) return Fail(where, cell, reason);
    Append(cell, firstOnLine, cell.find(',') != std::string_view::npos);
    return true;
  }
  // Header names are always quoted; an empty one would end the reader's key list.
  bool HeaderCell(std::string_view name, bool firstOnLine) {
    const char* reason = name.empty() ? "an empty name ends the key row" : UnwritableReason(name);
    if (reason != nullptr) return Fail("the key name", name, reason);
    Append(name, firstOnLine, true);
    return true;
  }
  bool Fail(std::string_view where, std::string_view cell, std::string_view reason) {
    error_ = "SaveCSV: cannot write ";
    error_ += where;
    error_ += " '";
    error_ += cell;
    error_ += "': ";
    error_ += reason;
    return false;
  }
  void EndLine() { text_ += "\r\n"; }
  std::size_t Size() const { return text_.size(); }
  const std::string& Text() const { return text_; }
  const std::string& Error() const { return error_; }

 private:
  void Append(std::string_view cell, bool firstOnLine, bool quote) {
    if (!firstOnLine) text_ += ',';
    if (quote) text_ += '"';
    text_ += cell;
    if (quote) text_ += '"';
  }

  std::string text_;
  std::string error_;
};

// The text of the value at `index`: bool, %d, %f, the string's bytes, or empty.
std::string ValueText(HSQUIRRELVM vm, SQInteger index) {
  HSQOBJECT value;
  sq_getstackobj(vm, index, &value);
  char number[64];
  switch (value._type) {
    case OT_BOOL: return sq_objtobool(&value) ? "true" : "false";
    case OT_INTEGER: std::snprintf(number, sizeof number, "%d", sq_objtointeger(&value)); return number;
    case OT_FLOAT: {
      const int length = std::snprintf(nullptr, 0, "%f", static_cast<double>(sq_objtofloat(&value)));
      std::string text(static_cast<std::size_t>(length) + 1, '\0');
      std::snprintf(text.data(), text.size(), "%f", static_cast<double>(sq_objtofloat(&value)));
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    case OT_STRING: {
      const SQChar* text = nullptr;
      sq_getstring(vm, index, &text);
      return std::string(text, static_cast<std::size_t>(sq_getsize(vm, index)));
    }
    default: return {};
  }
}

// The string elements of `keys` when it is an array; nullopt when it is not one.
std::optional<std::vector<std::string>> KeyNames(HSQUIRRELVM vm, const HSQOBJECT& keys) {
  if (keys._type != OT_ARRAY) return std::nullopt;
  StackTopGuard restore(vm);
  std::vector<std::string> names;
  sq_pushobject(vm, keys);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    if (sq_gettype(vm, -1) == OT_STRING) names.push_back(ValueText(vm, -1));
    sq_pop(vm, 2);
  }
  return names;
}

// One line per entry of the container at `data` (absolute index); false when a cell cannot be written.
bool WriteEntries(HSQUIRRELVM vm, SQInteger data, const std::vector<std::string>& names, CsvText& out) {
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, data))) {
    const SQInteger key = sq_gettop(vm) - 1;
    const SQInteger value = key + 1;
    const SQObjectType keyType = sq_gettype(vm, key);
    const SQObjectType required = names.empty() ? OT_ARRAY : OT_TABLE;
    if ((keyType == OT_INTEGER || keyType == OT_STRING) && sq_gettype(vm, value) == required) {
      const std::string id = ValueText(vm, key);
      const std::size_t lineStart = out.Size();
      if (!out.Cell(id, true, "the row id")) return false;
      const std::string where = "a cell of row '" + id + "'";
      if (names.empty()) {
        sq_pushnull(vm);
        while (SQ_SUCCEEDED(sq_next(vm, value))) {
          if (!out.Cell(ValueText(vm, -1), false, where)) return false;
          sq_pop(vm, 2);
        }
        sq_poptop(vm);
      } else {
        for (const std::string& name : names) {
          sq_pushstring(vm, name.data(), static_cast<SQInteger>(name.size()));
          const std::string text = SQ_SUCCEEDED(sq_rawget(vm, value)) ? ValueText(vm, -1) : std::string();
          sq_settop(vm, value);
          if (!out.Cell(text, false, where)) return false;
        }
      }
      if (out.Size() == lineStart) return out.Fail("row", id, "an empty line is read as no row at all");
      out.EndLine();
    }
    sq_settop(vm, key - 1);
  }
  return true;
}

}  // namespace

DataFileResult SaveCSV(HSQUIRRELVM vm, const char* path, const HSQOBJECT& data, const HSQOBJECT& keys) {
  if (data._type != OT_TABLE && data._type != OT_ARRAY)
    return DataFileResult::Failure("not a table or array");
  if (path == nullptr) return DataFileResult::Failure();
  if (auto refusal = Brel::GameFolderRefusal("SaveCSV", path)) return DataFileResult::Refusal(*refusal);
  if (auto refusal = Brel::ProgramFileRefusal("SaveCSV", path)) return DataFileResult::Refusal(*refusal);

  CsvText out;
  const std::optional<std::vector<std::string>> names = KeyNames(vm, keys);
  if (names) {
    bool written = out.HeaderCell("key", true);
    for (const std::string& name : *names) written = written && out.HeaderCell(name, false);
    if (!written) return DataFileResult::Refusal(out.Error());
    out.EndLine();
  }

  StackTopGuard restore(vm);
  sq_pushobject(vm, data);
  if (!WriteEntries(vm, sq_gettop(vm), names ? *names : std::vector<std::string>(), out)) {
    return DataFileResult::Refusal(out.Error());
  }
  if (!ReplaceFileContents(path, out.Text().data(), out.Text().size())) {
    return DataFileResult::Failure("cannot write the file");
  }
  return DataFileResult::Success();
}

}  // namespace Torvan
