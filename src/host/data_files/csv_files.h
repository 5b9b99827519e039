#pragma once

// CSV data files as script values: the native side of the script functions LoadCSV, LoadCSVtoTable,
// LoadCSVtoArray and SaveCSV. Files are read through the current package set (host/csv_reader.h).
//
// A data row's value is built from the cells after its id: with no key list an array of strings;
// with keys a table {key i: cell i + 1}, typed by the type list when there is one (first letter of the
// type: b bool (true when the cell starts with t), f float, h hexadecimal 0x..., i integer, else string).
// Missing cells give empty or zero values; cells beyond the keys are ignored.

#include <squirrel.h>

#include <string>

#include "host/data_files/csv_reader.h"
#include "host/data_files/data_file_result.h"

namespace Torvan {

// The loaders below put the reason of a failure in `why` when it is given.

// Pushes the script value of one cell for a column of type `type`.
void ReadCsvCell(HSQUIRRELVM vm, const std::string& cell, const std::string& type);

// Pushes an array of every row (header rows included) as arrays of strings, or null when `path` is
// null or the file cannot be read. True when an array was pushed.
bool LoadCSV(HSQUIRRELVM vm, const char* path, std::string* why = nullptr);

// Raw-sets every data row with a non-empty id into `table` under its id: an integer when the first
// data row's id is all digits (later ids then read as integers, non-numeric ones as 0), else a string.
// False when `table` is not a table, the file cannot be read or its key and type rows differ in length.
bool LoadCSVtoTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* why = nullptr);

// Empties `array` and appends the value of every data row with a non-empty id, in file order. False as
// LoadCSVtoTable, for an `array` that is not an array.
bool LoadCSVtoArray(HSQUIRRELVM vm, const char* path, const HSQOBJECT& array, std::string* why = nullptr);

// Writes `data` (a table or array) as CSV lines ending in CR LF: when `keys` is an array, first the
// header "key","name",... of its string elements; then per entry with an integer or string key the id
// and the cells: without names each element of the entry's array value, with names the entry's table
// value under each name. Cells: bool true/false, integer %d, float %f, string as is, others empty.
// Entries of other key types or of the wrong value kind are skipped.
//
// Every cell is written so that CsvReader reads it back the same: a cell holding a comma is quoted, and
// a cell the reader cannot carry (a quote, #, CR, LF, NUL, a trailing space or tab, a lone Shift-JIS
// lead byte at its end; for header names also the empty name) makes the save Refused, naming the cell,
// with nothing written.
DataFileResult SaveCSV(HSQUIRRELVM vm, const char* path, const HSQOBJECT& data, const HSQOBJECT& keys);

}  // namespace Torvan
