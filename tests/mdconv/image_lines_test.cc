// Paragraphs of nothing but images (badges, a logo) stay in the local file;
// an image among text is refused with its place, as is a badge read inside
// text, which a link reader would otherwise turn into text.
#include <gtest/gtest.h>

#include "mdconv/canonical_properties.h"
#include "mdconv/image_lines.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"

namespace skrib::mdconv {
namespace {

using Labels = std::vector<std::string_view>;
using testing::CheckCanonicalProperties;

TEST(ImageLinesTest, WhatALineOfImagesIs) {
  struct Case {
    std::string_view line;
    std::optional<Labels> want;
  } cases[] = {
      {"![logo](logo.png)", Labels{}},
      {"  ![a](<b c.png> \"Title\")\t![d](e 'T')  ", Labels{}},
      {"[![npm](https://img/v.svg)](https://npm/x) [![ci](https://img/ci.svg)](https://ci/x)", Labels{}},
      {"[![npm][npm-image]][npm-url] ![Size][]", Labels{"npm-image", "npm-url", "Size"}},
      {"![shortcut]", Labels{"shortcut"}},
      {"[![a](b)](c)[![d](e)](f)", Labels{}},
      {"", std::nullopt},
      {"text ![a](b)", std::nullopt},
      {"![a](b) text", std::nullopt},
      {"![a](b", std::nullopt},
      {"![a]()", std::nullopt},
      {"![a](b c)", std::nullopt},
      {"![a [b]](c)", std::nullopt},
      {"[![a](b)]", std::nullopt},
      {"[![a](b)][]", std::nullopt},
      {"[![a](b) x](c)", std::nullopt},
      {"![a](b))", std::nullopt},
      {"<img src=\"a.png\">", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.want, detail::imageLineLabels(c.line));
  }
}

TEST(ImageLinesTest, ImagesEndingAHeading) {
  struct Case {
    std::string_view text;
    std::string_view want;
    std::string_view images;
  } cases[] = {
      {"name [![ci](https://i/c.svg)](https://c/x)", "name", "[![ci](https://i/c.svg)](https://c/x)"},
      {"two words  ![a](b) [![c][d]][e]", "two words", "![a](b) [![c][d]][e]"},
      {"see ![a](b) here", "see ![a](b) here", ""},
      {"![a](b)", "![a](b)", ""},
      {"a[![b](c)](d)", "a[![b](c)](d)", ""},
      {"plain", "plain", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    detail::HeadingImages got = detail::splitHeadingImages(c.text);
    EXPECT_EQ(c.want, got.text);
    EXPECT_EQ(c.images, got.images);
  }
}

TEST(ImageLinesTest, ParagraphsOfImagesStayOutOfTheCanonicalText) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"badges above a title", "[![npm](https://i/v.svg)](https://n/x) [![ci](https://i/c.svg)](https://c/x)\n\n# x\n",
       "# x\n"},
      {"badges on lines of their own, by reference",
       "# x\n\n[![npm][npm-img]][npm]\n[![ci][ci-img]][ci]\n\nText\n\n[npm-img]: https://i/v.svg\n[npm]: https://n/x\n"
       "[ci-img]: https://i/c.svg\n[ci]: https://c/x\n",
       "# x\n\nText\n"},
      {"a logo between paragraphs", "Intro\n\n![logo](logo.png)\n\nMore\n", "Intro\n\nMore\n"},
      {"only images: the empty text", "![a](b)\n", ""},
      {"an image in code is code", "```\n![a](b)\n```\n", "```\n![a](b)\n```\n"},
      {"badges beside a title", "# name [![ci](https://i/c.svg)](https://c/x) ![v][v]\n\nText\n\n[v]: https://i/v\n",
       "# name\n\nText\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = CheckCanonicalProperties(c.in);
    ASSERT_TRUE(got.has_value()) << Canonicalize(c.in).error().Error();
    EXPECT_EQ(c.want, *got);
  }
  EXPECT_EQ((std::vector<size_t>{0, 1, 5}), LocalOnlyLines("![a](b)\n![c](d)\n\nText\n\n![e](f)\n"));

  // A badge added or changed leaves the canonical text, so nothing is
  // written into the Doc for it.
  EXPECT_EQ(Canonicalize("# name ![v1](https://i/1)\n\nText\n"),
            Canonicalize("[![ci](https://i/c)](https://c)\n\n# name ![v2](https://i/2) ![dl](https://i/d)\n\nText\n"));
}

TEST(ImageLinesTest, ImagesAmongContentTravelAsText) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string reason;
    int line;
  } cases[] = {
      {"an image in a sentence", "See ![a](b) here.", "image", 1},
      {"a line of images under a paragraph line is more of it", "Text\n![a](b)", "image", 2},
      {"a caption under an image joins its paragraph", "![a](b)\nA caption", "image", 1},
      {"an image in a list item", "- ![a](b)", "image", 1},
      {"an image in a quote", "> ![a](b)", "image", 1},
      {"images underlined as a heading", "![a](b)\n---", "image", 1},
      {"images underlined as a level-1 heading", "![a](b)\n===", "image", 1},
      {"a reference image without its definition", "![a][nowhere]", "image", 1},
      {"a badge among text: no link to the image's address", "Build [![ci](https://i/c.svg)](https://c/x) ok",
       "image", 1},
      {"a heading of nothing but images", "## [![ci](https://i/c.svg)](https://c/x)", "image", 1},
      {"a heading's image by an undefined reference", "# name ![v][nowhere]", "image", 1},
      {"a badge alone in a list item", "- [![ci](https://i/c.svg)](https://c/x)", "image", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectTravelsAsText(c.in, c.reason, c.line);
  }
}

}  // namespace
}  // namespace skrib::mdconv
