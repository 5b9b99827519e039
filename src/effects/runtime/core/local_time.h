#pragma once

// The wall-clock fields the engine prints in its log and seeds its generators from.

namespace Ov {

struct LocalTime {
  int year = 0;       // e.g. 2026
  int month = 0;      // 1 to 12
  int dayOfWeek = 0;  // 0 Sunday to 6
  int day = 0;        // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LocalTime ReadLocalTime();

}  // namespace Ov
