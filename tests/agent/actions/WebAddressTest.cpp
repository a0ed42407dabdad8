#include "agent/actions/WebAddress.h"

#include <gtest/gtest.h>

namespace kelpie::agent {
namespace {

TEST(WebAddress, IsTheRepositorysPage) {
  struct Case {
    const char* remote;
    const char* page;  // empty: none
  };
  const Case cases[] = {
      {"https://example.org/team/thing.git", "https://example.org/team/thing"},
      {"https://me:secret@example.org:8443/thing/", "https://example.org:8443/thing"},
      {"http://example.org/thing", "https://example.org/thing"},
      {"ssh://git@example.org:22/team/thing.git", "https://example.org/team/thing"},
      {"git@example.org:team/thing.git", "https://example.org/team/thing"},
      {"example.org:/thing", "https://example.org/thing"},
      {"/home/me/thing", ""},
      {"./odd:name", ""},
      {"../thing", ""},
      {"file:///home/me/thing", ""},
      {"ext::sh -c x", ""},
      {"https://example.org", ""},
      {"https:///thing", ""},
      {"-x:y", ""},
      {"https://example.org/a b", ""},
      {"", ""},
  };
  for (const Case& each : cases)
    EXPECT_EQ(webAddress(each.remote).value_or(""), each.page) << each.remote;
}

}  // namespace
}  // namespace kelpie::agent
