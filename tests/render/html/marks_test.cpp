// Search marks and the shared-picture pass.
#include <gtest/gtest.h>

#include <functional>

#include "render/html/model_builders.h"
#include "render/model/text_chars.h"

namespace vemra::render {
namespace {

std::string marked(std::string_view text, const std::vector<std::string>& terms) {
  std::string out;
  html::write_text_marked(out, text, html::prepare_terms(terms));
  return out;
}

TEST(SearchMarks, ExactHtml) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> terms;
    const char* html;
  };
  const Case cases[] = {
      {"every case of the term",
       "Export to PDF, pdf or Pdf.",
       {"pdf"},
       "Export to <mark>PDF</mark>, <mark>pdf</mark> or <mark>Pdf</mark>."},
      {"two terms, the space between not marked",
       "New York",
       {"new", "york"},
       "<mark>New</mark> <mark>York</mark>"},
      {"the mark holds the escaped text", "Tom & Jerry", {"&"}, "Tom <mark>&amp;</mark> Jerry"},
      {"a line feed inside a hit", "a\nb", {"a\nb"}, "<mark>a<br>b</mark>"},
      {"overlapping hits merge", "banana", {"ana"}, "b<mark>anana</mark>"},
      {"not limited to words", "Startup", {"art"}, "St<mark>art</mark>up"},
      {"no terms", "x < y", {}, "x &lt; y"},
      {"an empty term marks nothing", "abc", {""}, "abc"},
      {"a term longer than the text", "ab", {"abc"}, "ab"},
      {"capitals beyond ASCII", "\u00c4RGER", {"\u00e4rger"}, "<mark>\u00c4RGER</mark>"},
      {"sharp s is not ss", "Stra\u00dfe", {"strasse"}, "Stra\u00dfe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(marked(c.text, c.terms), c.html) << c.name;
  }
}

// Stretches of well-formed text are written from the text's own bytes; text with malformed
// bytes still goes character by character, each such byte a U+FFFD.
TEST(SearchMarks, MultiByteAndMalformedTextAcrossRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> runs;
    std::vector<std::string> terms;
    const char* html;
  };
  const Case cases[] = {
      {"accented capitals",
       {"Caf\u00e9 CAF\u00c9 caf"},
       {"caf\u00e9"},
       "<mark>Caf\u00e9</mark> <mark>CAF\u00c9</mark> caf"},
      {"a hit across runs after a two-byte character",
       {"\u00e9t", "\u00e9\u20ac"},
       {"t\u00c9"},
       "\u00e9<mark>t</mark><mark>\u00e9</mark>\u20ac"},
      {"four-byte characters",
       {"\U0001F600a\U0001F600", "A"},
       {"\U0001F600a"},
       "<mark>\U0001F600a\U0001F600</mark><mark>A</mark>"},
      {"a malformed byte before a hit", {"a\xFF", "b<"}, {"b"}, "a\uFFFD<mark>b</mark>&lt;"},
      {"a malformed byte and no hit",
       {"a\xFF"
        "b",
        "\u00e9"},
       {"zz"},
       "a\uFFFDb\u00e9"},
      {"a truncated sequence inside a hit", {"x\xC3y"}, {"x\uFFFDy"}, "<mark>x\uFFFDy</mark>"},
  };
  for (const auto& c : cases) {
    std::vector<render::Run> runs;
    for (const auto& text : c.runs) {
      runs.push_back(testing::run_of(text));
    }
    std::string out;
    html::write_runs(out, runs, html::prepare_terms(c.terms));
    EXPECT_EQ(out, c.html) << c.name;
  }
}

TEST(SearchMarks, LoweringKeepsTheCharacterCount) {
  EXPECT_EQ(lower_chars_of_text("\u00c4B"), (std::vector<char32_t>{U'\u00e4', U'b'}));
  // Capital I with dot above lowers to two characters, so it stays.
  EXPECT_EQ(lower_chars_of_text("\u0130x"), (std::vector<char32_t>{U'\u0130', U'x'}));
  const std::vector<render::Run> runs = {testing::run_of("ab"), testing::run_of("cd")};
  EXPECT_EQ(chars_of_runs(runs), (std::vector<char32_t>{U'a', U'b', U'c', U'd'}));
}

std::string picture_page(std::size_t uri_bytes, int uses, char fill = 'A') {
  // A quoted data address of exactly uri_bytes bytes, quotes included.
  const std::string prefix = "\"data:image/png;base64,";
  const std::string uri = prefix + std::string(uri_bytes - prefix.size() - 1, fill) + "\"";
  std::string page = "<html><head><title></title></head><body>";
  for (int i = 0; i < uses; ++i) {
    page += "<img src=" + uri + " alt=\"\" style=\"\">";
  }
  return page + "</body></html>";
}

TEST(SharedPictures, Rule) {
  struct Case {
    const char* name;
    std::size_t bytes;
    int uses;
    bool shared;
  };
  const Case cases[] = {
      {"19999 bytes used twice", 19999, 2, false},
      {"20000 bytes used twice", 20000, 2, true},
      {"19999 bytes used ten times", 19999, 10, false},
      {"a large picture used once", 30000, 1, false},
      {"30000 bytes in three headers", 30000, 3, true},
  };
  for (const auto& c : cases) {
    const std::string page = picture_page(c.bytes, c.uses);
    const std::string result = html::share_pictures(page);
    if (!c.shared) {
      EXPECT_EQ(result, page) << c.name;
      continue;
    }
    std::size_t classes = 0;
    for (auto at = result.find("<img class=\"shared-0\" alt"); at != std::string::npos;
         at = result.find("<img class=\"shared-0\" alt", at + 1)) {
      ++classes;
    }
    EXPECT_EQ(classes, static_cast<std::size_t>(c.uses)) << c.name;
    EXPECT_EQ(result.find(" src="), std::string::npos) << c.name;
    EXPECT_NE(result.find("<style>.shared-0{content:url('data:image/png;base64,AAAA"),
              std::string::npos)
        << c.name;
    EXPECT_NE(result.find("')}</style></head>"), std::string::npos) << c.name;
  }
}

TEST(SharedPictures, NumberedByFirstUse) {
  const std::string a = picture_page(25000, 2, 'A');
  const std::string b = picture_page(25000, 2, 'B');
  // B is used first, then A, then B and A again.
  const auto body = [](const std::string& page) {
    return page.substr(page.find("<body>") + 6, page.find("</body>") - page.find("<body>") - 6);
  };
  const std::string page = "<html><head></head><body>" + body(b).substr(0, body(b).size() / 2) +
                           body(a) + body(b).substr(body(b).size() / 2) + "</body></html>";
  const std::string result = html::share_pictures(page);
  const auto rule0 = result.find(".shared-0{content:url('data:image/png;base64,B");
  const auto rule1 = result.find(".shared-1{content:url('data:image/png;base64,A");
  EXPECT_NE(rule0, std::string::npos);
  EXPECT_NE(rule1, std::string::npos);
  EXPECT_LT(rule0, rule1);
}

TEST(SharedPictures, OnlyEqualAddressesAreShared) {
  // Pictures of many lengths, two of one length with different data, and one used twice.
  const auto body = [](const std::string& page) {
    return page.substr(page.find("<body>") + 6, page.find("</body>") - page.find("<body>") - 6);
  };
  std::string inner;
  for (std::size_t bytes : {21000, 22000, 23000})
    inner += body(picture_page(bytes, 1));
  inner += body(picture_page(24000, 1, 'B')) + body(picture_page(24000, 1, 'C'));
  inner += body(picture_page(25000, 2, 'D'));
  const std::string page = "<html><head></head><body>" + inner + "</body></html>";
  const std::string result = html::share_pictures(page);
  std::size_t sources = 0;
  for (auto at = result.find(" src="); at != std::string::npos; at = result.find(" src=", at + 1))
    ++sources;
  EXPECT_EQ(sources, 5u);
  EXPECT_NE(result.find(".shared-0{content:url('data:image/png;base64,DDD"), std::string::npos);
  EXPECT_EQ(result.find(".shared-1"), std::string::npos);
}

TEST(SharedPictures, WholePageThroughTheWriter) {
  // The same large picture in the header of three pages is stored once.
  Image logo;
  logo.mime = "image/png";
  logo.data.assign(20000, 0x7f);
  Document doc =
      testing::flow_document({testing::paragraph_of("1"), PageBreak{}, testing::paragraph_of("2"),
                              PageBreak{}, testing::paragraph_of("3")});
  doc.page = PageGeometry{600, 800, 72, 72, 72, 72};
  doc.page_setup.header.push_back(logo);
  const std::string page = to_html(doc, {});
  EXPECT_EQ(page.find(" src=\"data:"), std::string::npos);
  EXPECT_NE(page.find("<style>.shared-0{content:url('data:image/png;base64,"), std::string::npos);
  EXPECT_LT(page.size(), 2 * 20000u);
}

// Images that share one buffer are written as references and put back by the closing pass: the
// page is the one that separate equal copies give, byte for byte.
TEST(SharedPictures, SharedBuffersGiveThePageOfEqualCopies) {
  const auto picture = [](std::size_t size, std::uint8_t fill, const char* mime) {
    Image image;
    image.mime = mime;
    image.data = std::vector<std::uint8_t>(size, fill);
    image.width = 10;
    return image;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, const char*>> uses; // (which picture, its type)
  };
  // Picture 0 is large, 1 is another large one, 2 is small (its address is never shared).
  const std::vector<std::pair<std::size_t, std::uint8_t>> pictures{{30000, 1}, {30000, 2}, {90, 3}};
  const Case cases[] = {
      {"one large picture three times", {{0, "image/png"}, {0, "image/png"}, {0, "image/png"}}},
      {"a small picture twice", {{2, "image/png"}, {2, "image/png"}}},
      {"one buffer as two types", {{0, "image/png"}, {0, "image/jpeg"}, {0, "image/png"}}},
      {"interleaved",
       {{1, "image/png"}, {0, "image/png"}, {1, "image/png"}, {2, "image/bmp"}, {0, "image/png"}}},
      {"a type the page does not embed", {{0, "image/tiff"}, {0, "image/tiff"}}},
  };
  for (const auto& c : cases) {
    std::vector<Image> shared;
    for (const auto& [size, fill] : pictures)
      shared.push_back(picture(size, fill, "image/png"));
    std::vector<Block> with_shared, with_copies;
    for (const auto& [which, mime] : c.uses) {
      Image image = shared[which];
      image.mime = mime;
      with_shared.emplace_back(image);
      with_copies.emplace_back(picture(pictures[which].first, pictures[which].second, mime));
      // The same picture inside a table cell and a frame too.
      Table table;
      table.rows.emplace_back().emplace_back().blocks.emplace_back(image);
      with_shared.emplace_back(table);
      Table copied;
      copied.rows.emplace_back().emplace_back().blocks.emplace_back(
          picture(pictures[which].first, pictures[which].second, mime));
      with_copies.emplace_back(copied);
    }
    Document a = testing::flow_document(std::move(with_shared));
    Document b = testing::flow_document(std::move(with_copies));
    a.page = b.page = PageGeometry{600, 800, 72, 72, 72, 72};
    a.page_setup.header.emplace_back(shared[0]);
    b.page_setup.header.emplace_back(picture(pictures[0].first, pictures[0].second, "image/png"));
    EXPECT_EQ(to_html(a, {}), to_html(b, {})) << c.name;
  }
}

TEST(SharedPictures, ABufferMetAgainIsAReference) {
  Image image;
  image.mime = "image/png";
  image.data.assign(20000, 9);
  html::PagePictures pictures;
  std::string out;
  EXPECT_FALSE(pictures.write_reference(out, image)); // first met: written in full
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(pictures.write_reference(out, image));
  EXPECT_EQ(out, "\x01"
                 "0\x02");
  Image copy = image;
  copy.data.assign(20000, 9); // equal bytes, its own buffer: not known by its buffer
  EXPECT_FALSE(pictures.write_reference(out, copy));
  ASSERT_TRUE(pictures.address(0));
  EXPECT_EQ(pictures.address(0)->substr(0, 23), "\"data:image/png;base64,");
  EXPECT_FALSE(pictures.address(7));
}

// The closing pass views a reference's address where its picture was first written. Many
// pictures of one length (more than it compares) and a reference whose first showing is not in
// the page at all still give the page of equal copies.
TEST(SharedPictures, ReferencesFindTheirAddresses) {
  const auto picture = [](std::uint8_t fill) {
    Image image;
    image.mime = "image/png";
    image.data = std::vector<std::uint8_t>(21000, fill);
    return image;
  };
  std::vector<Block> with_shared, with_copies;
  std::vector<Image> shared;
  for (std::uint8_t fill = 0; fill < 24; ++fill)
    shared.push_back(picture(fill));
  // Each picture shown, then all shown again in the opposite order.
  for (std::size_t k = 0; k < 2 * shared.size(); ++k) {
    const std::size_t which = k < shared.size() ? k : 2 * shared.size() - 1 - k;
    with_shared.emplace_back(shared[which]);
    with_copies.emplace_back(picture(static_cast<std::uint8_t>(which)));
  }
  EXPECT_EQ(to_html(testing::flow_document(std::move(with_shared)), {}),
            to_html(testing::flow_document(std::move(with_copies)), {}));

  // Met first where its address was not kept, then twice by reference: its address is made.
  html::PagePictures pictures;
  const Image lost = picture(99);
  std::string scratch;
  ASSERT_FALSE(pictures.write_reference(scratch, lost));
  std::string page = "<html><head></head><body><img src=\"data:image/png;base64,";
  html::append_base64(page, picture(98).data); // another picture of the same length
  page += "\">";
  for (int use = 0; use < 2; ++use) {
    page += "<img";
    ASSERT_TRUE(pictures.write_reference(page, lost));
    page += ">";
  }
  page += "</body></html>";
  const std::string result = html::share_pictures(page);
  std::string lost_address;
  html::append_base64(lost_address, lost.data);
  EXPECT_NE(result.find(".shared-0{content:url('data:image/png;base64," + lost_address + "')}"),
            std::string::npos);
  EXPECT_NE(result.find("<body><img src=\"data:image/png;base64,"), std::string::npos);
  EXPECT_NE(result.find("<img class=\"shared-0\"><img class=\"shared-0\"></body>"),
            std::string::npos);
}

// The closing pass rewrites a page in its own room when its addresses lie far enough from the
// head to move forward into the rules (as in every page the writer makes), else into new room.
// Both give the same page: the same body behind a filler of text that lets the first happen
// must give the page of the second with the filler in place.
TEST(SharedPictures, RewrittenInPlaceAsInNewRoom) {
  const auto address = [](std::size_t bytes, char fill) {
    return "\"data:image/png;base64," + std::string(bytes, fill) + "\"";
  };
  const auto img = [&](std::size_t bytes, char fill) {
    return "<img src=" + address(bytes, fill) + " alt=\"\" style=\"\">";
  };
  // A picture of 20000 bytes met first where its address was not kept, then only by reference.
  Image lost;
  lost.mime = "image/png";
  lost.data.assign(20000, 5);
  struct Case {
    const char* name;
    std::function<std::string(html::PagePictures&)> body; // what follows "<body>"
  };
  const Case cases[] = {
      {"one picture twice", [&](auto&) { return img(25000, 'A') + "<p>x</p>" + img(25000, 'A'); }},
      {"two pictures interleaved, one in between shown once",
       [&](auto&) {
         return img(25000, 'B') + "<p>text</p>" + img(26000, 'A') + img(27000, 'C') +
                img(25000, 'B') + "<p>more</p>" + img(26000, 'A');
       }},
      {"addresses side by side", [&](auto&) { return img(25000, 'A') + img(25000, 'A'); }},
      {"an address made from a reference",
       [&](html::PagePictures& pictures) {
         std::string body = img(21000, 'A') + "<p>";
         std::string scratch;
         (void)pictures.write_reference(scratch, lost);
         for (int use = 0; use < 2; ++use) {
           body += "<img";
           (void)pictures.write_reference(body, lost);
           body += ">";
         }
         return body + img(21000, 'A') + "</p>";
       }},
  };
  const std::string head = "<html><head><title>t</title></head><body>";
  const std::string filler(4000, 'f');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    html::PagePictures pictures;
    const std::string body = c.body(pictures);
    const std::string expected_short = html::share_pictures(head + body + "</body></html>");
    std::string page = head + filler + body + "</body></html>";
    const char* room = page.data();
    const std::string result = html::share_pictures(std::move(page));
    EXPECT_EQ(result.data(), room); // rewritten where it was
    std::string expected = expected_short;
    expected.insert(expected.find("</head><body>") + 13, filler);
    EXPECT_EQ(result, expected);
    EXPECT_NE(result.find("<style>.shared-0{content:url('data:image/png;base64,"),
              std::string::npos);
  }
}

} // namespace
} // namespace vemra::render
