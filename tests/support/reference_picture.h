#pragma once

// Compares a drawn frame with a reference picture beside the test. To accept a new picture after a
// change, look at it and run the test with VEMRA_UPDATE_REFERENCE=1 in the environment: the frame is
// written as the reference and the test skipped. Programs that include it link PNG::PNG.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/rgb_png.h"

namespace vemra::testing {

// Fails when more than one channel in a thousand differs from the reference by more than `tolerance`;
// the frame is then written under the test's temporary folder with the reference's file name.
inline void ExpectMatchesReference(const RgbPicture& frame, const std::filesystem::path& referencePath,
                                   int tolerance = 2) {
  if (std::getenv("VEMRA_UPDATE_REFERENCE") != nullptr) {
    std::filesystem::create_directories(referencePath.parent_path());
    ASSERT_TRUE(WriteRgbPng(referencePath, frame));
    GTEST_SKIP() << "wrote " << referencePath;
  }
  RgbPicture reference;
  ASSERT_TRUE(ReadRgbPng(referencePath, reference)) << "no " << referencePath;
  ASSERT_EQ(reference.width, frame.width);
  ASSERT_EQ(reference.height, frame.height);
  std::size_t beyond = 0;
  for (std::size_t i = 0; i < frame.rgb.size(); ++i)
    beyond += std::abs(int(frame.rgb[i]) - int(reference.rgb[i])) > tolerance;
  if (beyond > frame.rgb.size() / 1000) {
    WriteRgbPng(std::filesystem::path(::testing::TempDir()) / referencePath.filename(), frame);
    ADD_FAILURE() << beyond << " channels differ by more than " << tolerance << "; the picture is in "
                  << ::testing::TempDir();
  }
}

}  // namespace vemra::testing
