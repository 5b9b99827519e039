// Committed-text records through the text-entry filter into the edit buffer, beside the bare UTF-8 ->
// CP932 conversion of the same texts in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "host/files/cp932_text.h"
#include "input/text/text_entry.h"

namespace {

constexpr int kRecords = 10000;
// About 3.4 bytes a record: the buffer is emptied before it passes 1,000 bytes.
constexpr int kRecordsPerBuffer = 290;

// Records of 1-3 characters: ASCII, half-width katakana, hiragana, kanji and one CP932 lacks.
std::vector<vemra::platform::WindowEvent> MakeRecords() {
  const char* characters[] = {
      "a", "Z", "7", "\xef\xbd\xb1", "\xe3\x81\x82", "\xe3\x82\xa2", "\xe6\xbc\xa2", "\xc3\xa9"};
  std::mt19937 random(7);
  std::vector<vemra::platform::WindowEvent> records(kRecords);
  for (vemra::platform::WindowEvent& record : records) {
    record.type = vemra::platform::WindowEventType::TextInput;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) record.text += characters[random() % std::size(characters)];
  }
  return records;
}

void BM_Filter_CommittedText(benchmark::State& state) {
  const std::vector<vemra::platform::WindowEvent> records = MakeRecords();
  Brel::InitializeIME(nullptr);
  Brel::SetIMEText("");
  Brel::BeginIME(true, "");
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      if (i % kRecordsPerBuffer == 0) Brel::SetIMEText("");
      benchmark::DoNotOptimize(Brel::FilterIMEWindowEvent(records[i]));
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  if (Brel::GetIMEState().text.size() > 1000) state.SkipWithError("the buffer grew past 1,000 bytes");
  Brel::FinalizeIME();
}
BENCHMARK(BM_Filter_CommittedText)->Unit(benchmark::kMicrosecond);

void BM_Convert_Utf8ToCp932(benchmark::State& state) {
  const std::vector<vemra::platform::WindowEvent> records = MakeRecords();
  for (auto _ : state) {
    for (const vemra::platform::WindowEvent& record : records)
      benchmark::DoNotOptimize(Torvan::Utf8ToCp932Lossy(record.text));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Convert_Utf8ToCp932)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
