// CSV files, text and binary ("BRCS"), through the reader and the script loaders.
#include "fuzz_support.h"
#include "host/data_files/csv_files.h"
#include "host/data_files/csv_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vemra::fuzz::EnterScratchFolder();
  vemra::fuzz::WriteInput(data, size);
  HSQUIRRELVM vm = vemra::fuzz::Machine();
  Torvan::LoadCSV(vm, vemra::fuzz::kInputName);
  Torvan::LoadCSVtoTable(vm, vemra::fuzz::kInputName, vemra::fuzz::NewContainer(vm));
  Torvan::LoadCSVtoArray(vm, vemra::fuzz::kInputName, vemra::fuzz::NewContainer(vm, true));
  return 0;
}
