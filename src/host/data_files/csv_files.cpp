#include "host/data_files/csv_files.h"

#include <string_view>
#include <utility>
#include <vector>

#include "host/script/stack_top_guard.h"

namespace Torvan {

namespace {

void PushString(HSQUIRRELVM vm, const std::string& text) {
  sq_pushstring(vm, text.data(), static_cast<SQInteger>(text.size()));
}

// The value of the data row at the cursor (its id already read), pushed.
void PushRowValue(HSQUIRRELVM vm, CsvReader& reader, const CsvHeader& header) {
  std::string cell;
  if (header.keys.empty()) {
    sq_newarray(vm, 0);
    while (reader.NextString(cell)) {
      PushString(vm, cell);
      sq_arrayappend(vm, -2);
    }
    return;
  }
  sq_newtable(vm);
  static const std::string kUntyped;
  for (std::size_t i = 0; i < header.keys.size(); ++i) {
    reader.NextString(cell);
    PushString(vm, header.keys[i]);
    ReadCsvCell(vm, cell, header.types.empty() ? kUntyped : header.types[i]);
    sq_rawset(vm, -3);
  }
}

// The frame of the table and array loaders: checks the target's type, opens the file, reads its header
// (refusing key and type rows of different lengths) and calls `fill(reader, header, target index)` with
// the target pushed; the stack is restored afterwards.
template <typename Fill>
bool LoadDataRows(HSQUIRRELVM vm, const char* path, const HSQOBJECT& target, SQObjectType type,
                  std::string* why, Fill&& fill) {
  auto fail = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  if (target._type != type) return fail(type == OT_TABLE ? "not a table" : "not an array");
  CsvReader reader;
  if (path == nullptr) return fail("no path");
  if (!reader.Open(path)) return fail(reader.Error());
  const CsvHeader header = ParseCsvHeader(reader);
  if (header.Inconsistent()) return fail("the key and type rows differ in length");
  StackTopGuard restore(vm);
  sq_pushobject(vm, target);
  fill(reader, header, sq_gettop(vm));
  return true;
}

bool IsAllDigits(const std::string& text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

void ReadCsvCell(HSQUIRRELVM vm, const std::string& cell, const std::string& type) {
  switch (type.empty() ? '\0' : type[0]) {
    case 'b': sq_pushbool(vm, !cell.empty() && cell[0] == 't'); break;
    case 'f': sq_pushfloat(vm, static_cast<SQFloat>(CsvToFloat(cell))); break;
    case 'h': sq_pushinteger(vm, CsvHexToInt(cell)); break;
    case 'i': sq_pushinteger(vm, CsvToInt(cell)); break;
    default: PushString(vm, cell); break;
  }
}

bool LoadCSV(HSQUIRRELVM vm, const char* path, std::string* why) {
  CsvReader reader;
  if (path == nullptr || !reader.Open(path)) {
    if (why != nullptr) *why = path == nullptr ? "no path" : reader.Error();
    sq_pushnull(vm);
    return false;
  }
  sq_newarray(vm, 0);
  for (std::size_t row = 0; row < reader.RowCount(); ++row) {
    sq_newarray(vm, 0);
    for (std::size_t cell = 0; cell < reader.CellCount(row); ++cell) {
      const std::string_view text = reader.Cell(row, cell);
      sq_pushstring(vm, text.data(), static_cast<SQInteger>(text.size()));
      sq_arrayappend(vm, -2);
    }
    sq_arrayappend(vm, -2);
  }
  return true;
}

bool LoadCSVtoTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* why) {
  return LoadDataRows(vm, path, table, OT_TABLE, why,
                      [vm](CsvReader& reader, const CsvHeader& header, SQInteger target) {
                        if (!header.hasData) return;
                        const bool integerIds = IsAllDigits(header.firstId);
                        if (integerIds) {
                          sq_pushinteger(vm, CsvToInt(header.firstId));
                        } else {
                          PushString(vm, header.firstId);
                        }
                        PushRowValue(vm, reader, header);
                        sq_rawset(vm, target);
                        while (reader.NextRow()) {
                          if (integerIds) {
                            std::int32_t id = 0;
                            if (!reader.NextIntCell(id)) continue;
                            sq_pushinteger(vm, id);
                          } else {
                            std::string id;
                            reader.NextString(id);
                            if (id.empty()) continue;
                            PushString(vm, id);
                          }
                          PushRowValue(vm, reader, header);
                          sq_rawset(vm, target);
                        }
                      });
}

bool LoadCSVtoArray(HSQUIRRELVM vm, const char* path, const HSQOBJECT& array, std::string* why) {
  return LoadDataRows(vm, path, array, OT_ARRAY, why,
                      [vm](CsvReader& reader, const CsvHeader& header, SQInteger target) {
                        sq_arrayresize(vm, target, 0);
                        if (!header.hasData) return;
                        PushRowValue(vm, reader, header);
                        sq_arrayappend(vm, target);
                        while (reader.NextRow()) {
                          std::string id;
                          reader.NextString(id);
                          if (id.empty()) continue;
                          PushRowValue(vm, reader, header);
                          sq_arrayappend(vm, target);
                        }
                      });
}

}  // namespace Torvan
