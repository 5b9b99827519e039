// Take files and the take player, from hand-built take images.

#include "render/mesh/take.h"
#include "render/mesh/take_player.h"
#include "support/render/take_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace meshes_test {
namespace {

using Brel::Take;
using Brel::TakePlayer;

std::shared_ptr<Take> LoadTake(TempWorkingFolder& folder, const FileImage& image,
                               const std::string& name = "t.tak") {
  folder.Write(name, image.Bytes());
  return Take::Create(name.c_str());
}

TEST(TakeKeys, TwentyUnitRuleAndForcedFirstKey) {
  struct Case {
    std::vector<std::uint32_t> keys, expected;
  };
  const Case cases[] = {
      {{0, 50, 60, 200}, {0, 59, 60, 200}},
      {{0, 50, 60, 65}, {0, 59, 64, 65}},
      {{5, 30, 100}, {0, 30, 100}},
      {{5, 10}, {0, 10}},            // key 0 moves to 9 by the rule, then is forced to 0
      {{100, 40, 60}, {0, 40, 60}},  // decreasing keys: the unsigned difference is huge, no change
      {{7}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> keys = c.keys;
    Brel::AdjustTakeKeys(keys.data(), std::uint32_t(keys.size()));
    EXPECT_EQ(keys, c.expected);
  }
}

TakeNodeSpec Hierarchy(std::size_t clips) {
  TakeNodeSpec finger{.name = "finger", .animated = true, .clips = std::vector<ClipCurves>(clips)};
  TakeNodeSpec hand{.name = "hand", .children = {finger}};
  TakeNodeSpec arm{
      .name = "arm", .animated = true, .clips = std::vector<ClipCurves>(clips), .children = {hand}};
  TakeNodeSpec other{.name = "hand"};  // a second "hand", later in the list: it wins the name
  return TakeNodeSpec{.name = "root", .children = {arm, other}};
}

TEST(TakeFile, LoadsClipsAndTheNodeTreeInPreOrder) {
  TempWorkingFolder folder;
  TakeNodeSpec root = Hierarchy(2);
  root.children[0].clips[1] = MovingClip({5, 30, 100}, {1, 2, 3});
  auto take = LoadTake(folder, TakeImage({{"bend", 4, 60}, {"twist", 5, 0}}, root));
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->clipCount, 2u);
  EXPECT_EQ(take->clipLengths[0], 60u);
  EXPECT_EQ(take->clipLengths[1], 0u);
  EXPECT_EQ(take->clipNames, (std::map<std::string, std::uint32_t>{{"bend", 4}, {"twist", 5}}));
  ASSERT_EQ(take->nodeCount, 5u);
  EXPECT_EQ(take->nodes[5], nullptr);
  const char* names[] = {"root", "arm", "hand", "finger", "hand"};
  const int parents[] = {-1, 0, 1, 2, 0};
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(take->nodes[i]->name, names[i]);
    EXPECT_EQ(take->nodes[i]->index, i);
    EXPECT_EQ(take->nodes[i]->parent ? int(take->nodes[i]->parent->index) : -1, parents[i]);
  }
  EXPECT_EQ(take->nodeNames.count("root"), 0u);
  EXPECT_EQ(take->nodeNames.at("hand"), 4u);
  const Brel::TakeVectorCurve& curve = take->nodes[1]->translations[1];
  ASSERT_EQ(curve.keyCount, 3u);
  EXPECT_EQ(std::vector<std::uint32_t>(curve.keys, curve.keys + 4),
            (std::vector<std::uint32_t>{0, 30, 100, 0xFFFFFFFF}));
  EXPECT_EQ(curve.values[3].x, 3.0f);
  EXPECT_EQ(take->nodes[2]->translations, nullptr);
}

TEST(TakeFile, BadTakesAreRefused) {
  TempWorkingFolder folder;
  auto withCurve = [](auto change) {
    TakeNodeSpec root = Hierarchy(1);
    change(root.children[0].clips[0].rotation);
    return TakeImage({{"c"}}, root);
  };
  FileImage magic;
  magic.Raw("BRTK", 4).Append(TakeImage({{"c"}}, Hierarchy(1)));
  FileImage clips;
  clips.U32(0x10000000).String("c").U32(0);
  struct Case {
    const char* what;
    FileImage image;
  } cases[] = {
      {"magic", magic},
      {"clip count beyond the file", clips},
      {"no keys", withCurve([](CurveSpec& c) { c.keys = {}, c.values = {}; })},
      {"K = 0xFFFFFFFF", withCurve([](CurveSpec& c) { c.claimedKeys = 0xFFFFFFFF; })},
      {"fewer values than keys", withCurve([](CurveSpec& c) {
         c.keys = {0, 30};
       })},
      {"more values than keys", withCurve([](CurveSpec& c) {
         c.values.push_back({0, 0, 0, 1});
       })},
      {"empty", FileImage()},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadTake(folder, c.image), nullptr) << c.what;
  EXPECT_EQ(Take::Create("missing.tak"), nullptr);

  TakeNodeSpec root = Hierarchy(2);
  root.children[0].clips[1] = MovingClip({0, 40}, {1, 2});
  const FileImage whole = TakeImage({{"a", 1, 10}, {"b", 2, 20}}, root);
  ASSERT_NE(LoadTake(folder, whole), nullptr);
  for (std::size_t length = 0; length < whole.Bytes().size(); ++length) {
    FileImage cut;
    cut.Raw(whole.Bytes().data(), length);
    EXPECT_EQ(LoadTake(folder, cut), nullptr) << length;
  }
}

class Player : public ::testing::Test {
 protected:
  std::shared_ptr<Take> Make(std::vector<ClipSpec> clips, const TakeNodeSpec& root) {
    return LoadTake(folder_, TakeImage(clips, root), "t" + std::to_string(count_++) + ".tak");
  }
  static float X(const Brel::TakePlayerNode* node) { return node->world.m[3][0]; }
  TempWorkingFolder folder_;
  int count_ = 0;
};

TEST_F(Player, ClipTimeWrapsStopsAtZeroLengthAndHoldsTheLastKey) {
  TakeNodeSpec root = Hierarchy(2);
  root.children[0].clips[0] = MovingClip({0, 100}, {0, 10});
  root.children[0].clips[1] = MovingClip({0, 100}, {0, 10});
  TakePlayer player;
  ASSERT_TRUE(player.AddTake(Make({{"a", 0, 150}, {"b", 0, 0}}, root)));
  player.BuildNodes();
  player.Play(0);
  const Brel::TakePlayerNode* arm = player.FindNode("arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(X(arm), 0.0f);
  player.Advance(25);
  player.Apply();
  EXPECT_FLOAT_EQ(X(arm), 2.5f);
  player.Advance(100);  // time 125, beyond the last key: the last value
  player.Apply();
  EXPECT_FLOAT_EQ(X(arm), 10.0f);
  player.Advance(30);  // wraps to 5
  player.Apply();
  EXPECT_EQ(player.Layer().time, 5u);
  EXPECT_FLOAT_EQ(X(arm), 0.5f);

  player.Play(1);  // clip length 0: time stays 0
  player.Advance(77);
  player.Apply();
  EXPECT_EQ(player.Layer().time, 0u);
  EXPECT_EQ(X(arm), 0.0f);

  player.Play(7);  // no such clip: nothing changes
  EXPECT_EQ(player.Layer().clip, 1u);
}

TEST_F(Player, ClipNumberPicksTheTakeInItsHighHalf) {
  TakeNodeSpec first = Hierarchy(1);
  TakeNodeSpec second = Hierarchy(3);
  second.children[0].clips[2] = MovingClip({0, 10}, {40, 40});
  TakePlayer player;
  ASSERT_TRUE(player.AddTake(Make({{"x"}}, first)));
  ASSERT_TRUE(player.AddTake(Make({{"a"}, {"b"}, {"c", 0, 33}}, second)));
  EXPECT_EQ(player.ClipCount(), 4u);
  player.BuildNodes();
  player.Play(0x00010002);
  EXPECT_EQ(player.Layer().clipLength, 33u);
  EXPECT_FLOAT_EQ(X(player.FindNode("arm")), 40.0f);
}

TEST_F(Player, TakesOfAnotherHierarchyAreRefused) {
  TakePlayer player;
  EXPECT_FALSE(player.AddTake(nullptr));
  ASSERT_TRUE(player.AddTake(Make({{"x"}}, Hierarchy(1))));
  TakeNodeSpec fewer = Hierarchy(1);
  fewer.children.pop_back();
  EXPECT_FALSE(player.AddTake(Make({{"x"}}, fewer)));
  TakeNodeSpec moved = Hierarchy(1);  // same count, the second "hand" under "arm"
  const TakeNodeSpec second = moved.children[1];
  moved.children.pop_back();
  moved.children[0].children.push_back(second);
  EXPECT_FALSE(player.AddTake(Make({{"x"}}, moved)));
  EXPECT_EQ(player.ClipCount(), 1u);
}

TEST_F(Player, FindNodeKnowsEveryNameButTheRoot) {
  TakePlayer player;
  EXPECT_EQ(player.FindNode("arm"), nullptr);  // nothing built
  ASSERT_TRUE(player.AddTake(Make({{"x"}}, Hierarchy(1))));
  player.BuildNodes();
  EXPECT_EQ(player.FindNode("root"), nullptr);
  EXPECT_EQ(player.FindNode("nobody"), nullptr);
  EXPECT_EQ(player.FindNode("hand"), player.Nodes()[4]);
  EXPECT_EQ(player.FindNode("finger"), player.Nodes()[3]);
}

// arm: moved by 2 along x and turned a quarter about z; hand (not animated) follows it; finger: 1 along
// its own x, so along the arm's y. Then the base matrix moves everything by 10 along x.
TEST_F(Player, WorldsComposeDownTheTreeThenTakeTheBaseMatrix) {
  const float s = std::sin(std::numbers::pi_v<float> / 4), c = std::cos(std::numbers::pi_v<float> / 4);
  TakeNodeSpec root = Hierarchy(1);
  ClipCurves& arm = root.children[0].clips[0];
  arm.translation.values = {{2, 0, 0, 0}};
  arm.rotation.values = {{0, 0, s, c}};
  arm.scale.values = {{2, 2, 2, 0}};
  root.children[0].children[0].children[0].clips[0].translation.values = {{1, 0, 0, 0}};
  TakePlayer player;
  ASSERT_TRUE(player.AddTake(Make({{"x"}}, root)));
  player.BuildNodes();
  player.base = Brel::MatrixTranslation(10, 0, 0);
  player.Play(0);
  const Brel::MATRIX turn = Brel::MatrixRotationZ(std::numbers::pi_v<float> / 2);
  const Brel::TakePlayerNode* armNode = player.FindNode("arm");
  const Brel::TakePlayerNode* handNode = player.Nodes()[2];
  const Brel::TakePlayerNode* fingerNode = player.FindNode("finger");
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(armNode->world.m[r][k], 2 * turn.m[r][k], 1e-5) << r << k;
      EXPECT_NEAR(handNode->world.m[r][k], 2 * turn.m[r][k], 1e-5) << r << k;
      EXPECT_NEAR(fingerNode->world.m[r][k], 2 * turn.m[r][k], 1e-5) << r << k;  // the inherited scale
    }
  EXPECT_NEAR(armNode->world.m[3][0], 12, 1e-5);
  EXPECT_NEAR(handNode->world.m[3][0], 12, 1e-5);
  // The finger's offset goes through the hand's world before the base: (1, 0, 0) -> (2, 2, 0).
  EXPECT_NEAR(fingerNode->world.m[3][0], 12, 1e-5);
  EXPECT_NEAR(fingerNode->world.m[3][1], 2, 1e-5);
}

TEST_F(Player, FadeWeightsBlendFromTheValuesAtSelection) {
  TakeNodeSpec root = Hierarchy(2);
  root.children[0].clips[0] = MovingClip({0}, {8});
  root.children[0].clips[1] = MovingClip({0}, {0});
  TakePlayer player;
  ASSERT_TRUE(player.AddTake(Make({{"a"}, {"b"}}, root)));
  player.BuildNodes();
  player.Play(0);
  player.Layer().SelectClip(1);  // the arm's fade-from translation is now 8
  auto& layer = player.Layer();
  layer.remaining = 100;
  layer.weight = 0;
  const struct {
    std::uint32_t units;
    float weight;
    std::uint32_t remaining;
    float x;
  } steps[] = {{25, 0.25f, 75, 6}, {25, 0.5f, 50, 4}, {0, 0.5f, 50, 4}, {100, 1.0f, 0, 0}};
  for (const auto& step : steps) {
    player.Advance(step.units);
    player.Apply();
    EXPECT_FLOAT_EQ(layer.weight, step.weight) << step.units;
    EXPECT_EQ(layer.remaining, step.remaining) << step.units;
    EXPECT_FLOAT_EQ(X(player.FindNode("arm")), step.x) << step.units;
  }
}

TEST(TakeSlerp, StaysUnitLengthAndTakesTheShorterArc) {
  const float s = std::sin(std::numbers::pi_v<float> / 4), c = std::cos(std::numbers::pi_v<float> / 4);
  const Brel::VECTOR4 identity{0, 0, 0, 1};
  const Brel::VECTOR4 quarter{0, 0, s, c};
  const Brel::VECTOR4 quarterFlipped{0, 0, -s, -c};  // the same rotation, the long way round
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    for (const Brel::VECTOR4& to : {quarter, quarterFlipped}) {
      const Brel::VECTOR4 q = Brel::TakeSlerp(identity, to, t);
      EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5) << t;
      // An eighth of a turn per half: angle t x 90 degrees about z, positive w.
      EXPECT_NEAR(q.z, std::sin(t * std::numbers::pi_v<float> / 4), 1e-5) << t;
      EXPECT_NEAR(q.w, std::cos(t * std::numbers::pi_v<float> / 4), 1e-5) << t;
    }
  }
  const Brel::VECTOR4 near = Brel::TakeSlerp(identity, {0, 0, 1e-4f, 1}, 0.5f);  // linear weights
  EXPECT_NEAR(near.z, 0.5e-4f, 1e-7);
}

}  // namespace
}  // namespace meshes_test
