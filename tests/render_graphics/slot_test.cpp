// Draw command slots: firing order, showing and clearing, slots replaced under their name, the
// connections drawables hold, and the slot class as scripts see it in both machines.

#include "support/render/graphics_fixture.h"

#include "render/script/draw_command_slot.h"
#include "render/script/graphics.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace graphics_test {
namespace {

// A drawable that records its name when drawn.
struct Recorder {
  std::vector<std::string>* drawn;
  std::string name;
  Torvan::SlotConnection connection{};

  void Connect(const Torvan::DrawCommandRef& slot, int order) {
    Torvan::ConnectRenderSlot(connection, slot, order,
                              {[](void* self) {
                                 auto* r = static_cast<Recorder*>(self);
                                 r->drawn->push_back(r->name);
                               },
                               this});
  }
};

using Names = std::vector<std::string>;

TEST(DrawCommandSlotTest, RunsGroupsInAscendingOrderAndEachGroupInConnectionOrder) {
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  const Torvan::DrawCommandRef ref{slot};
  Names drawn;
  Recorder a{&drawn, "a"}, b{&drawn, "b"}, c{&drawn, "c"};
  slot->Execute();
  EXPECT_TRUE(drawn.empty());

  a.Connect(ref, 5);
  b.Connect(ref, -1);
  c.Connect(ref, 5);
  slot->Execute();
  EXPECT_EQ(drawn, (Names{"b", "a", "c"}));

  drawn.clear();
  a.Connect(ref, 5);  // again at the same order: to the back of its group
  slot->Execute();
  EXPECT_EQ(drawn, (Names{"b", "c", "a"}));
}

TEST(DrawCommandSlotTest, ShowAndClearDecideWhatAnExecuteDraws) {
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  const Torvan::DrawCommandRef ref{slot};
  Names drawn;
  Recorder a{&drawn, "a"};
  a.Connect(ref, 0);
  struct Step {
    const char* name;
    void (*act)(Torvan::DrawCommandSlot&, Recorder&, const Torvan::DrawCommandRef&);
    Names expected;
  };
  const Step steps[] = {
      {"hidden", [](auto& s, auto&, const auto&) { s.Show(false); }, {}},
      {"shown again", [](auto& s, auto&, const auto&) { s.Show(true); }, {"a"}},
      {"cleared", [](auto& s, auto&, const auto&) { s.Clear(); }, {}},
      {"connected after the clear", [](auto&, auto& r, const auto& ref) { r.Connect(ref, 3); }, {"a"}},
      {"disconnected by the drawable", [](auto&, auto& r, const auto&) { r.connection.Disconnect(); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    drawn.clear();
    step.act(*slot, a, ref);
    slot->Execute();
    EXPECT_EQ(drawn, step.expected);
  }
}

TEST(DrawCommandSlotTest, AnExceptionFromADrawFunctionLeavesExecute) {
  Torvan::DrawCommandSlot slot;
  int after = 0;
  const auto failing =
      slot.Connect(0, std::function<void()>([] { throw std::runtime_error("draw failed"); }));
  const auto counting = slot.Connect(1, std::function<void()>([&after] { ++after; }));
  EXPECT_THROW(slot.Execute(), std::runtime_error);
  EXPECT_EQ(after, 0);
}

TEST(DrawCommandSlotTest, ADrawableThatDiesLeavesTheSlot) {
  auto owner = std::make_shared<Torvan::DrawCommandSlot>();
  Names drawn;
  {
    Recorder r{&drawn, "r"};
    r.Connect({owner}, 0);
    EXPECT_EQ(owner->Size(), 1u);
  }
  owner->Execute();
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(owner->Size(), 0u);
}

// Draw functions that change their own slot while it runs: what the running walk still draws, and what
// the next one draws.
TEST(DrawCommandSlotTest, ChangesMadeWhileRunningTakeEffectSafely) {
  struct Case {
    const char* name;
    Names firstRun, secondRun;
  };
  const Case cases[] = {
      {"a ends b", {"a", "c"}, {"a", "c"}},
      {"a ends itself", {"a", "b", "c"}, {"b", "c"}},
      {"a connects d in front", {"a", "b", "c"}, {"d", "a", "b", "c"}},
      {"a clears the slot", {"a"}, {}},
      {"a runs the slot again", {"a", "a", "b", "c", "b", "c"}, {"a", "a", "b", "c", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto slot = std::make_shared<Torvan::DrawCommandSlot>();
    const Torvan::DrawCommandRef ref{slot};
    Names drawn;
    Recorder b{&drawn, "b"}, cc{&drawn, "c"}, d{&drawn, "d"};
    const std::string name = c.name;
    bool acted = false, nested = false;
    Torvan::SlotConnection a = slot->Connect(0, std::function<void()>([&] {
                                               drawn.push_back("a");
                                               if (acted) return;
                                               acted = true;
                                               if (name == "a ends b") b.connection.Disconnect();
                                               if (name == "a ends itself") a.Disconnect();
                                               if (name == "a connects d in front") d.Connect(ref, -1);
                                               if (name == "a clears the slot") slot->Clear();
                                               if (name == "a runs the slot again" && !nested) {
                                                 nested = true;
                                                 slot->Execute();
                                                 acted = false;
                                               }
                                             }));
    b.Connect(ref, 0);
    cc.Connect(ref, 0);
    slot->Execute();
    EXPECT_EQ(drawn, c.firstRun);
    drawn.clear();
    nested = false;
    acted = name == "a runs the slot again" ? false : true;
    slot->Execute();
    EXPECT_EQ(drawn, c.secondRun);
  }
}

TEST(DrawCommandSlotTest, ADrawFunctionMayEndItsSlot) {
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  Names drawn;
  Recorder later{&drawn, "later"};
  Torvan::SlotConnection ending = slot->Connect(0, std::function<void()>([&] {
                                                  drawn.push_back("ending");
                                                  slot.reset();
                                                }));
  later.Connect({slot}, 1);
  std::shared_ptr<Torvan::DrawCommandSlot> running = slot;
  running->Execute();  // the walk outlives the slot's last outside holder but one
  EXPECT_EQ(drawn, (Names{"ending", "later"}));
  drawn.clear();
  Torvan::DrawCommandSlot* raw = running.get();
  slot = std::move(running);
  Torvan::SlotConnection selfEnding = raw->Connect(-1, std::function<void()>([&] { slot.reset(); }));
  raw->Execute();  // the last holder goes during the walk: nothing after it runs
  EXPECT_TRUE(drawn.empty());
  EXPECT_FALSE(later.connection.Connected());
  EXPECT_FALSE(ending.Connected());
}

TEST(DrawCommandSlotTest, ManyConnectionsEndingInAnyOrderKeepTheRestInOrder) {
  const auto owner = std::make_shared<Torvan::DrawCommandSlot>();
  Torvan::DrawCommandSlot& slot = *owner;
  Names drawn;
  std::vector<std::unique_ptr<Recorder>> recorders;
  const Torvan::DrawCommandRef ref{owner};
  for (int i = 0; i < 40; ++i) {
    recorders.push_back(std::make_unique<Recorder>(Recorder{&drawn, std::to_string(i)}));
    recorders.back()->Connect(ref, i % 3);
  }
  Names expected;
  for (int group = 0; group < 3; ++group)
    for (int i = group; i < 40; i += 3)
      if (i % 4 == 0 && i != 4) expected.push_back(std::to_string(i));
  for (int i = 0; i < 40; ++i)
    if (i % 4 != 0) recorders[std::size_t(i)].reset();
  recorders[4].reset();  // after the array has dropped the ended ones
  EXPECT_EQ(slot.Size(), expected.size());
  slot.Execute();
  EXPECT_EQ(drawn, expected);
}

// A draw call that counts its runs in the int it is given.
Torvan::DrawCall Counting(int& runs) {
  return {[](void* n) { ++*static_cast<int*>(n); }, &runs};
}

// A drawable with a prefetch hook that logs, per drawable, each stage and the draw in the order they ran.
struct Hooked {
  std::vector<std::pair<int, char>>* log;  // drawable, 'f' (own lines), 'n' (follow) or 'd' (draw)
  int id;
  Torvan::SlotConnection connection{};

  void Draw() { log->push_back({id, 'd'}); }
  void Prefetch(bool follow) const { log->push_back({id, follow ? 'n' : 'f'}); }
};

TEST(DrawCommandSlotTest, HooksRunOwnLinesThenFollowBeforeTheirDrawAndNeverForEndedEntries) {
  Torvan::DrawCommandSlot slot;
  std::vector<std::pair<int, char>> log;
  std::vector<std::unique_ptr<Hooked>> drawables;
  for (int i = 0; i < 24; ++i) {
    drawables.push_back(std::make_unique<Hooked>(Hooked{&log, i}));
    drawables.back()->connection =
        slot.Connect(0, Torvan::DrawCallOf<&Hooked::Draw, &Hooked::Prefetch>(*drawables.back()));
  }
  // Ended entries stay in the array until it is compacted: their objects are gone.
  for (int i : {9, 10, 17}) drawables[std::size_t(i)].reset();
  slot.Execute();
  std::vector<std::string> seen(24);
  for (const auto& [id, what] : log) seen[std::size_t(id)] += what;
  int followed = 0;
  for (int i = 0; i < 24; ++i) {
    const std::string& s = seen[std::size_t(i)];
    if (i == 9 || i == 10 || i == 17) {
      EXPECT_EQ(s, "") << i;
      continue;
    }
    EXPECT_TRUE(s == "d" || s == "nd" || s == "fnd") << i << ": " << s;
    followed += s == "fnd";
  }
  EXPECT_GT(followed, 10) << "all but the first few are asked for in both stages";
}

TEST(SlotConnectionTest, AMoveHandsTheConnectionOverAndOneMovedOverALiveOneEndsIt) {
  Torvan::DrawCommandSlot slot;
  int a = 0, b = 0;
  Torvan::SlotConnection first = slot.Connect(0, Counting(a));
  Torvan::SlotConnection moved(std::move(first));
  EXPECT_FALSE(first.Connected());
  EXPECT_TRUE(moved.Connected());
  first.Disconnect();  // holds nothing any more: the function stays
  first = Torvan::SlotConnection();
  slot.Execute();
  EXPECT_EQ(a, 1);

  Torvan::SlotConnection second = slot.Connect(0, Counting(b));
  second = std::move(moved);  // b's connection ends, a's moves in
  EXPECT_TRUE(second.Connected());
  EXPECT_FALSE(moved.Connected());
  EXPECT_EQ(slot.Size(), 1u);
  slot.Execute();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 0);

  second = Torvan::SlotConnection();
  EXPECT_EQ(slot.Size(), 0u);
}

TEST(SlotConnectionTest, AConnectionMayOutliveItsSlot) {
  int runs = 0;
  Torvan::SlotConnection connection;
  EXPECT_FALSE(connection.Connected());
  {
    auto slot = std::make_shared<Torvan::DrawCommandSlot>();
    connection = slot->Connect(0, Counting(runs));
    EXPECT_TRUE(connection.Connected());
  }
  EXPECT_FALSE(connection.Connected());
  connection.Disconnect();
  Torvan::SlotConnection later(std::move(connection));
  EXPECT_FALSE(later.Connected());
  EXPECT_EQ(runs, 0);
}  // both destroyed after the slot ended

TEST_F(GraphicsModuleTest, ARecreatedSlotEndsTheOldOneAndItsInstancesBecomeInert) {
  Names drawn;
  Recorder a{&drawn, "a"}, b{&drawn, "b"};
  const Torvan::DrawCommandRef first{Torvan::Graphics::CreateCommandSlot("main")};
  a.Connect(first, 0);
  const Torvan::DrawCommandRef second{Torvan::Graphics::CreateCommandSlot("main")};
  EXPECT_FALSE(a.connection.Connected());
  EXPECT_TRUE(first.slot.expired());

  first.Execute();  // inert: no crash, nothing drawn
  b.Connect(first, 0);
  EXPECT_FALSE(b.connection.Connected());
  a.Connect(second, 0);
  EXPECT_EQ(RunMain("torvan.graphics.slot.main.Execute();"), "");
  EXPECT_EQ(RunDrawing("main.Execute();"), "");
  EXPECT_EQ(drawn, (Names{"a", "a"})) << "both machines' members name the new slot";
}

TEST_F(GraphicsModuleTest, ScriptsDriveSlotsByTheirInstances) {
  Names drawn;
  Recorder a{&drawn, "a"};
  ASSERT_EQ(RunMain("::s <- torvan.graphics.CreateCommandSlot(\"back\");"), "");
  a.Connect({Torvan::Graphics::State().slots.at("back")}, 0);

  struct Case {
    const char* main;  // run in the main machine, then the drawing one runs back.Execute()
    size_t draws;
  };
  const Case cases[] = {
      {"s.Execute();", 2},
      {"s.Show(0);", 0},
      {"s.Show(\"yes\");", 1},
      {"s.Show(null);", 0},
      {"s.Show(true); torvan.graphics.slot.back.Clear();", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main);
    drawn.clear();
    ASSERT_EQ(RunMain(c.main), "");
    ASSERT_EQ(RunDrawing("back.Execute();"), "");
    EXPECT_EQ(drawn.size(), c.draws);
  }
}

TEST_F(GraphicsModuleTest, SlotInstancesRefuseMisuse) {
  ASSERT_EQ(RunMain("::s <- torvan.graphics.CreateCommandSlot(\"x\");"), "");
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"s.Execute(1);", "wrong number of parameters"},
      {"s.Show();", "wrong number of parameters"},
      {"torvan.Camera2D().ConnectRenderSlot(1, 0);", "DrawCommand"},
      {"torvan.Camera2D().ConnectRenderSlot(torvan.Camera2D(), 0);", "DrawCommand"},
      {"torvan.graphics.CreateCommandSlot();", "wrong number of parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_NE(RunMain(c.code).find(c.error), std::string::npos) << RunMain(c.code);
  }
  EXPECT_EQ(RunMain("if (typeof s != \"DrawCommand\") throw typeof s;"), "");
  EXPECT_EQ(RunMain("if (\"DrawCommand\" in torvan || \"DrawCommand\" in getroottable()) throw 1;"), "");
}

}  // namespace
}  // namespace graphics_test
