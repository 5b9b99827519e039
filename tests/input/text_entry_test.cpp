// Text entry through the real message pump over a headless window: SDL records pushed into the queue
// go through the keyboard's place in the observer list, the entry filter and a recorder behind it.
#include "input/text/text_entry.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/frame/host_state.h"
#include "host/frame/message_pump.h"
#include "input/text/text_edit_buffer.h"
#include "platform/window/text_input.h"
#include "platform/window/window.h"

namespace {

using vemra::platform::WindowEvent;
using vemra::platform::WindowEventType;

class TextEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = vemra::platform::Window::Create({320, 200, "entry", false, false});
    ASSERT_NE(window, nullptr);
    Brel::InitializeIME(window.get());
    App::ClearWindowEventObservers();
    // In front: the keyboard table's place, which sees every record.
    App::AddWindowEventObserver([this](const WindowEvent& e) {
      if (e.type == WindowEventType::KeyDown) keysBefore.push_back(e.scancode);
      return false;
    });
    App::AddWindowEventObserver(&Brel::FilterIMEWindowEvent);
    App::AddWindowEventObserver([this](const WindowEvent& e) {
      if (e.type == WindowEventType::KeyDown) keysAfter.push_back(e.scancode);
      if (e.type == WindowEventType::TextInput) textsAfter.push_back(e.text);
      return false;
    });
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    Brel::FinalizeIME();
    Brel::SetIMEText("");
    App::ClearWindowEventObservers();
  }

  void PushKey(int scancode, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window->SdlWindow());
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushText(const std::string& utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window->SdlWindow());
    std::strncpy(e.text.text, utf8.c_str(), sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Runs the pump over everything queued so far.
  void Pump() {
    ASSERT_TRUE(vemra::platform::Window::PostQuit());
    App::RunMessagePump(*window, App::State());
  }
  std::string Text() { return Brel::GetIMEState().text; }

  std::unique_ptr<vemra::platform::Window> window;
  std::vector<int> keysBefore, keysAfter;
  std::vector<std::string> textsAfter;
};

TEST_F(TextEntryTest, CommittedTextBecomesCp932) {
  const std::pair<const char*, std::string> cases[] = {
      {"a", "a"},
      {"\xef\xbd\xb1", "\xb1"},                          // half-width katakana A
      {"\xe3\x82\xa2", "\x83\x41"},                      // katakana A
      {"\xe3\x81\x82\xe3\x81\x84", "\x82\xa0\x82\xa2"},  // two hiragana in one record
      {"\xc3\xa9", "?"},                                 // e acute: not in CP932
      {"\xf0\x9f\x98\x80", "?"},                         // an emoji
  };
  Brel::BeginIME(true, "");
  for (const auto& [utf8, cp932] : cases) {
    Brel::SetIMEText("");
    PushText(utf8);
    Pump();
    EXPECT_EQ(Text(), cp932) << utf8;
    EXPECT_EQ(Brel::GetIMEState().cursor, static_cast<std::int32_t>(cp932.size())) << utf8;
  }
  EXPECT_TRUE(textsAfter.empty());  // the window rules never see a record entry has used
}

TEST_F(TextEntryTest, KeysThatFinishAndWhichRecordsAreSwallowed) {
  constexpr int kReturn = SDL_SCANCODE_RETURN, kEscape = SDL_SCANCODE_ESCAPE;
  constexpr int kKeypadEnter = SDL_SCANCODE_KP_ENTER, kTab = SDL_SCANCODE_TAB, kA = SDL_SCANCODE_A;
  const std::pair<int, bool> finishing[] = {
      {kReturn, true}, {kKeypadEnter, true}, {kEscape, true}, {kTab, false}, {kA, false}};
  for (const auto& [scancode, finishes] : finishing) {
    Brel::EndIME();
    Brel::BeginIME(true, "");
    EXPECT_FALSE(Brel::IsFinishedIME());
    PushKey(scancode);
    Pump();
    EXPECT_EQ(Brel::IsFinishedIME(), finishes) << scancode;
  }
  // The keyboard's place saw all of them; the window rules only the key that entry leaves alone.
  EXPECT_EQ(keysBefore, (std::vector<int>{kReturn, kKeypadEnter, kEscape, kTab, kA}));
  EXPECT_EQ(keysAfter, std::vector<int>{kA});
}

TEST_F(TextEntryTest, EditingKeysActOnTheBuffer) {
  Brel::BeginIME(true, "");
  PushText("ab\xe3\x81\x82");  // a b HIRAGANA A
  PushKey(SDL_SCANCODE_LEFT);
  PushKey(SDL_SCANCODE_LEFT);
  PushKey(SDL_SCANCODE_BACKSPACE);  // removes a
  PushKey(SDL_SCANCODE_RIGHT);
  PushKey(SDL_SCANCODE_RIGHT);
  PushKey(SDL_SCANCODE_RIGHT);  // at the end already
  PushKey(SDL_SCANCODE_LEFT);
  PushKey(SDL_SCANCODE_DELETE);  // removes the hiragana
  PushText("c");
  Pump();
  const Brel::IMEState state = Brel::GetIMEState();
  EXPECT_EQ(state.text, "bc");
  EXPECT_EQ(state.cursor, 2);
  EXPECT_TRUE(state.composition.empty());
  EXPECT_TRUE(state.attributes.empty());
  EXPECT_TRUE(keysAfter.empty());
}

TEST_F(TextEntryTest, ClosedEntryLeavesRecordsAlone) {
  PushText("a");
  PushKey(SDL_SCANCODE_BACKSPACE);
  Pump();
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(textsAfter, std::vector<std::string>{"a"});
  EXPECT_EQ(keysAfter, std::vector<int>{SDL_SCANCODE_BACKSPACE});
}

TEST_F(TextEntryTest, SecondBeginKeepsTheFirstAllowedList) {
  Brel::BeginIME(true, "0123456789");
  Brel::BeginIME(true, "");
  PushText("1a2");
  Pump();
  EXPECT_EQ(Text(), "12");
}

TEST_F(TextEntryTest, WithoutTheInputMethodTwoByteCharactersAreDropped) {
  Brel::BeginIME(false, "");
  PushText("A\xe3\x81\x82\xef\xbd\xb1");  // A, HIRAGANA A, half-width KATAKANA A
  Pump();
  EXPECT_EQ(Text(), "A\xb1");
}

TEST_F(TextEntryTest, ControlBytesInCommittedTextKeepTheirMeaning) {
  Brel::BeginIME(true, "");
  PushText("a\tb\bc");
  Pump();
  EXPECT_EQ(Text(), "abc");
  EXPECT_FALSE(Brel::IsFinishedIME());
  PushText("d\re");
  Pump();
  EXPECT_EQ(Text(), "abcde");
  EXPECT_TRUE(Brel::IsFinishedIME());
}

TEST_F(TextEntryTest, TextInputFollowsEntryFromAnotherThread) {
  vemra::platform::StopTextInput();
  std::thread game([] { Brel::BeginIME(true, ""); });
  game.join();
  Pump();
  EXPECT_TRUE(vemra::platform::IsTextInputActive());
  std::thread gameAgain([] { Brel::EndIME(); });
  gameAgain.join();
  Pump();
  EXPECT_FALSE(vemra::platform::IsTextInputActive());
}

TEST_F(TextEntryTest, TextIsInTheBufferBeforeTheNextRecord) {
  Brel::BeginIME(true, "");
  std::vector<std::string> seenAtNextRecord;
  App::AddWindowEventObserver([&](const WindowEvent& e) {
    if (e.type == WindowEventType::MouseMoved) seenAtNextRecord.push_back(Brel::GetIMEState().text);
    return false;
  });
  for (const char* typed : {"x", "y"}) {
    PushText(typed);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = SDL_GetWindowID(window->SdlWindow());
    ASSERT_EQ(SDL_PushEvent(&move), 1);
  }
  Pump();
  EXPECT_EQ(seenAtNextRecord, (std::vector<std::string>{"x", "xy"}));
}

TEST_F(TextEntryTest, GameThreadReadsWhileThePumpEdits) {
  Brel::BeginIME(true, "");
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const Brel::IMEState state = Brel::GetIMEState();
      // The cursor is always at a character start inside the text.
      Brel::TextEditBuffer check;
      check.SetText(state.text);
      check.SetCursor(state.cursor);
      if (static_cast<std::int32_t>(check.Cursor()) != state.cursor) ++badReads;
    }
  });
  for (int round = 0; round < 200; ++round) {
    PushText(round % 2 ? "\xe3\x81\x82" : "k");
    if (round % 3 == 0) PushKey(SDL_SCANCODE_LEFT);
    if (round % 7 == 0) PushKey(SDL_SCANCODE_BACKSPACE);
  }
  Pump();
  stop = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_FALSE(Text().empty());
}

}  // namespace
