#include "program_icon.h"

namespace App {

namespace {

// A disc with a darker rim and a white "V" across it, edges softened by four samples per pixel.
constexpr double kCentre = kIconSize / 2.0;
constexpr double kRadius = kIconSize / 2.0 - 1.0;
constexpr double kStroke = 2.6;  // half the width of the V's strokes

constexpr double Abs(double x) { return x < 0 ? -x : x; }

// Distance from (x, y) to the segment (ax, ay)-(bx, by), squared.
constexpr double SegmentDistanceSquared(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double px = ax + t * dx - x, py = ay + t * dy - y;
  return px * px + py * py;
}

struct Sample {
  bool inside = false;
  bool rim = false;
  bool mark = false;
};

constexpr Sample SampleAt(double x, double y) {
  const double distanceSquared = (x - kCentre) * (x - kCentre) + (y - kCentre) * (y - kCentre);
  Sample s;
  s.inside = distanceSquared <= kRadius * kRadius;
  s.rim = distanceSquared >= (kRadius - 2) * (kRadius - 2);
  const double stroke = kStroke * kStroke;
  s.mark = SegmentDistanceSquared(x, y, 9, 9, 16, 24) <= stroke ||
           SegmentDistanceSquared(x, y, 23, 9, 16, 24) <= stroke;
  return s;
}

constexpr std::uint32_t Pixel(int column, int row) {
  int covered = 0, rim = 0, mark = 0, blue = 0;
  for (int sy = 0; sy < 2; ++sy) {
    for (int sx = 0; sx < 2; ++sx) {
      const double x = column + 0.25 + 0.5 * sx, y = row + 0.25 + 0.5 * sy;
      const Sample s = SampleAt(x, y);
      if (!s.inside) continue;
      ++covered;
      if (s.mark)
        ++mark;
      else if (s.rim)
        ++rim;
      else
        blue += static_cast<int>(0xC0 - 2 * Abs(y - kCentre));
    }
  }
  if (covered == 0) return 0;
  // Average the colours of the covered samples: white mark, navy rim, a blue that darkens off centre.
  const int r = (mark * 0xFF + rim * 0x10 + blue / 4) / covered;
  const int g = (mark * 0xFF + rim * 0x28 + blue / 2) / covered;
  const int b = (mark * 0xFF + rim * 0x60 + blue) / covered;
  const int a = covered * 0xFF / 4;
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
         static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

constexpr std::array<std::uint32_t, kIconSize * kIconSize> MakeIcon() {
  std::array<std::uint32_t, kIconSize * kIconSize> pixels{};
  for (int row = 0; row < kIconSize; ++row)
    for (int column = 0; column < kIconSize; ++column) pixels[row * kIconSize + column] = Pixel(column, row);
  return pixels;
}

constexpr std::array<std::uint32_t, kIconSize* kIconSize> kIcon = MakeIcon();

}  // namespace

const std::array<std::uint32_t, kIconSize * kIconSize>& ProgramIconPixels() { return kIcon; }

bool SetProgramIcon(SDL_Window* window) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(kIcon.data()), kIconSize, kIconSize, 32,
                                         kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return false;
  SDL_SetWindowIcon(window, surface);  // SDL copies the pixels
  SDL_FreeSurface(surface);
  return true;
}

}  // namespace App
