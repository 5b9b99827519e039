#include "platform/services/login_name.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace vemra::platform {
namespace {

TEST(LoginName, PrefersThePasswordEntryThenTheSessionThenUser) {
  struct Case {
    std::optional<std::string> passwordEntry, session, user;
    std::string expected;
  };
  const Case cases[] = {
      {"alice", "bob", "carol", "alice"},
      {std::nullopt, "bob", "carol", "bob"},
      {"", "bob", "carol", "bob"},
      {std::nullopt, "", "carol", "carol"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {std::nullopt, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLoginName(c.passwordEntry, c.session, c.user), c.expected);
  }
}

TEST(LoginName, NamesTheEffectiveUser) {
  const passwd* entry = getpwuid(geteuid());
  if (entry == nullptr) GTEST_SKIP() << "the effective user has no password entry here";
  EXPECT_EQ(LoginName(), entry->pw_name);
}

}  // namespace
}  // namespace vemra::platform
