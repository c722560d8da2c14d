#include "skrib/doc_ref.h"

#include <gtest/gtest.h>

#include "testutil/scoped_env.h"

namespace skrib::cli {
namespace {

TEST(ParseDocRefTest, IDsAndEveryDocsAddressForm) {
  const struct {
    const char* given;
    const char* id;
    const char* url;
  } cases[] = {
      {"1AbC_d-9", "1AbC_d-9", ""},
      {"  1AbC_d-9\n", "1AbC_d-9", ""},
      {"https://docs.google.com/document/d/1AbC/edit", "1AbC", "https://docs.google.com/document/d/1AbC/edit"},
      {"https://docs.google.com/document/d/1AbC", "1AbC", "https://docs.google.com/document/d/1AbC"},
      {"https://docs.google.com/document/d/1AbC/edit?usp=sharing#heading=h.x", "1AbC",
       "https://docs.google.com/document/d/1AbC/edit?usp=sharing#heading=h.x"},
      {"https://docs.google.com/document/u/1/d/1AbC/edit", "1AbC", "https://docs.google.com/document/u/1/d/1AbC/edit"},
      {"HTTPS://Docs.Google.com/document/u/0/d/1AbC/", "1AbC", "HTTPS://Docs.Google.com/document/u/0/d/1AbC/"},
      {"docs.google.com/document/d/1AbC/edit", "1AbC", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto ref = parseDocRef(c.given);
    ASSERT_TRUE(ref) << ref.error().message();
    EXPECT_EQ(c.id, ref->id);
    EXPECT_EQ(c.url, ref->url);
  }
}

TEST(ParseDocRefTest, OtherHostsAndKindsAreRefusedWithWhatTheyAre) {
  const struct {
    const char* given;
    const char* reason;
  } cases[] = {
      {"https://example.com/foo", "example.com is not Google Docs; give the Doc's address from docs.google.com or its ID"},
      {"https://docs.google.com.evil.test/document/d/1AbC",
       "docs.google.com.evil.test is not Google Docs; give the Doc's address from docs.google.com or its ID"},
      {"https://docs.google.com/spreadsheets/d/1AbC/edit", "that is a Google Sheets spreadsheet, not a Google Docs document"},
      {"https://docs.google.com/presentation/d/1AbC/edit",
       "that is a Google Slides presentation, not a Google Docs document"},
      {"https://docs.google.com/forms/d/1AbC/edit", "that is a Google Forms form, not a Google Docs document"},
      {"https://drive.google.com/drive/folders/1AbC", "that is a Google Drive folder, not a Google Docs document"},
      {"https://drive.google.com/drive/u/0/folders/1AbC", "that is a Google Drive folder, not a Google Docs document"},
      {"https://drive.google.com/file/d/1AbC/view", "that is a Google Drive file, not a Google Docs document"},
      {"https://docs.google.com/document/d/e/2PACX-1v/pub",
       "that is the address of a published copy; give the Doc's own address (…/document/d/<id>/edit)"},
      {"https://docs.google.com/document/", "not the address of a Google Docs document (…/document/d/<id>/…)"},
      {"ftp://docs.google.com/document/d/1AbC", "not a Google Docs document ID or address"},
      {"my notes", "not a Google Docs document ID or address"},
      {"nope!", "not a Google Docs document ID or address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto ref = parseDocRef(c.given);
    ASSERT_FALSE(ref);
    EXPECT_EQ(c.reason, ref.error().message());
  }
}

// The editor in use, where it is not Google's (the local emulator), is a
// Docs host too.
TEST(ParseDocRefTest, TheEditorInUseCounts) {
  testutil::ScopedEnv editor("SKRIB_DOCS_EDITOR", "http://127.0.0.1:8123");
  auto ref = parseDocRef("http://127.0.0.1:8123/document/d/abc/edit");
  ASSERT_TRUE(ref) << ref.error().message();
  EXPECT_EQ("abc", ref->id);
}

}  // namespace
}  // namespace skrib::cli
