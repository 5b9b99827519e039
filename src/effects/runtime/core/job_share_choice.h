#pragma once

// Whether the scheduler's task jobs of one layer and phase are worth sharing with the workers. A job
// smaller than the cost of moving its task's data between cores runs slower shared than all on the
// calling thread, and only the running time tells the two apart. So each layer and phase times the
// runs of either way, keeps the faster, and now and then tries the other again for a few runs, as the
// work changes.
//
// The runs right after the way changes are left out of the times: they move every task's data to the
// threads that now take it (the workers, or back to the calling thread), which the runs after them do
// not pay. A trial of one run measured nothing but that move: a thousand point trails, several times
// slower in their first shared run than in the next, stayed on one thread for good.
//
// A way's time is the median of its last timed runs, as a run the system delayed (a worker that lost
// its core) says little about the next. A trial that loses doubles the wait for the next one, up to
// kMostKeepRuns: where sharing does not pay, its trials cost little. Once a trial has decided between
// the ways, a later trial whose first timed run takes more than kGiveUpAbove times the kept way's ends
// there: on four threads a layer that shares well runs three to four times slower on the calling thread
// alone, and the trial's remaining runs would only repeat that at the same cost. The first two trials
// run in full: they come while the work still grows (pools filling), which makes the later of the two
// look slower than it is.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "effects/runtime/core/job_batch.h"

namespace Ov {

class cJobShareChoice {
 public:
  // Runs a way is tried for, the first kSettleRuns of them not timed.
  static constexpr std::uint32_t kTrialRuns = 6;
  static constexpr std::uint32_t kSettleRuns = 2;
  // Runs the faster way keeps before the other is tried again: at first, and at most.
  static constexpr std::uint32_t kKeepRuns = 128;
  static constexpr std::uint32_t kMostKeepRuns = 2048;
  // The other way is taken where it ran in less than this part of the kept way's time: two ways about
  // as fast are told apart by chance alone, and sharing keeps more cores busy for the same work.
  static constexpr float kSwitchBelow = 0.9f;
  // A trial's first timed run above this part of the kept way's time ends the trial.
  static constexpr float kGiveUpAbove = 2.0f;

  // Whether to share the next run. Each way is tried first, then the faster is kept.
  bool shareNext() {
    if (left_ == 0) startStreak();
    --left_;
    timed_ = sinceChange_ >= kSettleRuns;
    ++sinceChange_;
    return way_ == kShared;
  }
  // A run of `jobs` jobs, taken the way shareNext answered, took `wall` from the first queuing to the
  // last job's end.
  void record(bool shared, std::chrono::steady_clock::duration wall, std::uint32_t jobs) {
    if (jobs == 0 || !timed_) return;
    const float perJob = std::chrono::duration<float, std::nano>(wall).count() / float(jobs);
    const Way way = shared ? kShared : kInline;
    times_[way].add(perJob);
    if (decided_ && trial_ && way == way_ && way != kept_ && perJob > times_[kept_].median() * kGiveUpAbove)
      left_ = 0;
  }

 private:
  enum Way : std::uint8_t { kInline = 0, kShared = 1 };

  // The last few times per job of one way, in nanoseconds.
  class cTimes {
   public:
    void add(float perJob) {
      last_[next_] = perJob;
      next_ = (next_ + 1) % kKept;
      count_ = std::min<std::uint32_t>(count_ + 1, kKept);
    }
    void clear() { count_ = next_ = 0; }
    bool empty() const { return count_ == 0; }
    float median() const {
      std::array<float, kKept> sorted = last_;
      std::sort(sorted.begin(), sorted.begin() + count_);
      return (sorted[(count_ - 1) / 2] + sorted[count_ / 2]) * 0.5f;
    }

   private:
    static constexpr std::uint32_t kKept = 8;
    std::array<float, kKept> last_{};
    std::uint32_t next_ = 0;
    std::uint32_t count_ = 0;
  };

  void startStreak() {
    Way next = way_;
    bool trial = true;
    if (times_[kInline].empty()) {
      next = kInline;
    } else if (times_[kShared].empty()) {
      next = kShared;
    } else if (trial_) {
      // A trial ended: the faster way is kept; the longer, the more often the other has lost.
      const float keptTime = times_[kept_].median(), otherTime = times_[1 - kept_].median();
      const Way faster = otherTime < keptTime * kSwitchBelow ? Way(1 - kept_) : kept_;
      keepRuns_ = faster == kept_ ? std::min(keepRuns_ * 2, kMostKeepRuns) : kKeepRuns;
      kept_ = next = faster;
      trial = false;
      decided_ = true;
    } else {
      // A trial's times are its own: the way's earlier ones are a keep streak old.
      next = Way(1 - kept_);
      times_[next].clear();
    }
    trial_ = trial;
    left_ = trial ? kTrialRuns : keepRuns_;
    if (next != way_) sinceChange_ = 0;
    way_ = next;
  }

  std::array<cTimes, 2> times_;
  Way way_ = kInline;
  Way kept_ = kInline;
  bool trial_ = true;
  bool decided_ = false;  // a trial has compared the two ways
  bool timed_ = false;
  std::uint32_t left_ = 0;
  std::uint32_t keepRuns_ = kKeepRuns;
  // Runs since the way last changed; the first run of all counts as a change.
  std::uint32_t sinceChange_ = 0;
};

// Where a shared layer's runs of tasks are cut between the threads. Even cuts leave the thread whose
// run holds the costlier tasks behind in every frame, and the others then take tasks from its run,
// which moves those tasks' data to another core each time. So the cuts follow the cost: after each
// batch, every run's own thread says how far it came in how long, which gives a cost per piece for
// each run, and the cuts move part of the way to where each thread's share would cost the same. Cuts
// only move where the work changes, so a thread keeps the same tasks from one frame to the next.
class cJobShareCuts {
 public:
  static constexpr std::uint32_t kMaxRuns = cJobBatch::kMaxRuns;
  // The part of the way the cuts move after a batch: slow enough that one delayed thread moves few
  // tasks, fast enough to settle within a few dozen frames.
  static constexpr float kFollow = 0.25f;
  // How far, in pieces, a cut's place may drift before the cut moves.
  static constexpr float kSlack = 1.5f;

  // Fills cuts[0 .. runs] with ascending piece numbers from 0 to `pieces` (runs <= kMaxRuns). A cut
  // moves only once its place is more than a piece away: times of single frames vary, and a cut that
  // follows each would move a task or two every frame.
  //
  // `away` has bit r set for a run whose thread missed the last batch (not run 0's, the caller's): such
  // a thread is mostly kept off its core for a while longer, and a run left to it would be taken job
  // by job from its back, by whichever thread comes first, so that its tasks' data moves between cores
  // frame after frame. Its run is then empty, and the others' runs split the layer by the same costs
  // into fewer parts; the cuts for every thread stay as they are for its return.
  void cut(std::uint32_t runs, std::uint32_t pieces, std::uint32_t* cuts, std::uint32_t away = 0) {
    if (runs != runs_) reset(runs);
    away &= ~1u & ((runs < 32 ? 1u << runs : 0u) - 1u);
    if (away != 0) {
      cutWithout(runs, pieces, cuts, away);
      return;
    }
    awayMask_ = 0;
    const bool same = pieces == pieces_;
    pieces_ = pieces;
    cuts_[0] = 0;
    for (std::uint32_t r = 1; r < runs; ++r) {
      const float at = share_[r] * float(pieces);
      if (!same || std::fabs(at - float(cuts_[r])) > kSlack) cuts_[r] = std::uint32_t(at + 0.5f);
      cuts_[r] = std::clamp(cuts_[r], cuts_[r - 1], pieces);
    }
    cuts_[runs] = pieces;
    std::copy_n(cuts_.begin(), runs + 1, cuts);
  }
  // After a batch cut by `cuts` into `runs` runs of `pieces` pieces: reports[r] says where run r's own
  // thread stopped and how long it took (a report of no time: the thread did not take part).
  void learn(std::uint32_t runs, std::uint32_t pieces, const std::uint32_t* cuts,
             const cJobBatch::RunReport* reports) {
    // While threads are away the shares stay: a cost per piece averaged over runs of other lengths
    // would move them, and they are what the threads come back to.
    if (runs != runs_ || runs < 2 || pieces == 0 || awayMask_ != 0) return;
    std::array<float, kMaxRuns> perPiece{};
    float known = 0.0f;
    std::uint32_t knownRuns = 0;
    for (std::uint32_t r = 0; r < runs; ++r) {
      const std::uint32_t own = std::min(reports[r].end, cuts[r + 1]) - std::min(reports[r].end, cuts[r]);
      if (own == 0 || reports[r].nanos <= 0.0f) continue;
      perPiece[r] = reports[r].nanos / float(own);
      known += perPiece[r];
      ++knownRuns;
    }
    // Runs whose thread did not report are taken to cost what the others do on average.
    if (knownRuns == 0) return;
    for (std::uint32_t r = 0; r < runs; ++r) {
      if (perPiece[r] <= 0.0f) perPiece[r] = known / float(knownRuns);
    }
    float total = 0.0f;
    for (std::uint32_t r = 0; r < runs; ++r) total += perPiece[r] * float(cuts[r + 1] - cuts[r]);
    if (!(total > 0.0f)) return;
    // Walks the runs' costs for the point where each thread's equal part ends.
    float before = 0.0f;
    std::uint32_t r = 0;
    for (std::uint32_t t = 1; t < runs; ++t) {
      const float wanted = total * float(t) / float(runs);
      while (r + 1 < runs && before + perPiece[r] * float(cuts[r + 1] - cuts[r]) < wanted) {
        before += perPiece[r] * float(cuts[r + 1] - cuts[r]);
        ++r;
      }
      const float at = float(cuts[r]) + (wanted - before) / perPiece[r];
      const float target = std::clamp(at / float(pieces), 0.0f, 1.0f);
      share_[t] += (target - share_[t]) * kFollow;
    }
    for (std::uint32_t t = 1; t < runs; ++t) share_[t] = std::clamp(share_[t], share_[t - 1], 1.0f);
  }

 private:
  void reset(std::uint32_t runs) {
    runs_ = runs;
    awayMask_ = 0;
    for (std::uint32_t r = 0; r <= runs; ++r) share_[r] = float(r) / float(runs);
  }

  // Where the part of the layer's cost `part` (0 to 1) is reached: share_ holds the places of the
  // parts t / runs_, and the cost runs evenly between two of them.
  float placeOfCost(float part) const {
    const float at = std::clamp(part, 0.0f, 1.0f) * float(runs_);
    const auto t = std::min(std::uint32_t(at), runs_ - 1);
    return share_[t] + (at - float(t)) * (share_[t + 1] - share_[t]);
  }

  // cut() for the threads that came: each run not in `away` gets an equal part of the cost in run
  // order; the runs in `away` are empty. Those cuts move only past the slack too, while the same
  // threads stay away.
  void cutWithout(std::uint32_t runs, std::uint32_t pieces, std::uint32_t* cuts, std::uint32_t away) {
    const bool same = away == awayMask_ && pieces == awayPieces_;
    awayMask_ = away;
    awayPieces_ = pieces;
    const auto present = float(runs - std::uint32_t(__builtin_popcount(away)));
    std::uint32_t before = 1;  // run 0 is always there
    awayCuts_[0] = 0;
    awayCuts_[runs] = pieces;
    for (std::uint32_t r = 1; r < runs; ++r) {
      if (away >> r & 1u) continue;
      const float at = placeOfCost(float(before++) / present) * float(pieces);
      if (!same || std::fabs(at - float(awayCuts_[r])) > kSlack) awayCuts_[r] = std::uint32_t(at + 0.5f);
    }
    for (std::uint32_t r = 1, last = 0; r < runs; ++r) {
      if (away >> r & 1u) continue;
      last = awayCuts_[r] = std::clamp(awayCuts_[r], last, pieces);
    }
    // An empty run begins where the next run that is there does.
    for (std::uint32_t r = runs - 1; r >= 1; --r) {
      if (away >> r & 1u) awayCuts_[r] = awayCuts_[r + 1];
    }
    std::copy_n(awayCuts_.begin(), runs + 1, cuts);
  }

  // The cuts' places as parts of the layer, share_[0] = 0 and share_[runs_] = 1, and the cuts last
  // handed out, for a layer of pieces_ pieces.
  std::array<float, kMaxRuns + 1> share_{};
  std::array<std::uint32_t, kMaxRuns + 1> cuts_{};
  std::uint32_t runs_ = 0;
  std::uint32_t pieces_ = 0;
  // The cuts last handed out while the threads of awayMask_'s runs were away (cutWithout).
  std::array<std::uint32_t, kMaxRuns + 1> awayCuts_{};
  std::uint32_t awayMask_ = 0;
  std::uint32_t awayPieces_ = 0;
};

}  // namespace Ov
