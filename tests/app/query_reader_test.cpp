// Reading the browse filter `q` strictly, in its object and array forms.
#include "app/query_reader.h"

#include <gtest/gtest.h>

namespace vemra::app {
namespace {

using index::DateFilter;
using index::DateKind;
using index::DocKind;
using index::Query;
using index::Sort;

// Parses JSON text with parse_json_value and hands the value to read_query, then compares either
// the whole Query or the whole error sentence. A parse failure gets the prefix "not JSON: ", so a
// typo in a test's text cannot pass for a refusal by the reader. Two tables carry the cases, one
// for accepted input and one for refused. The object form names its fields, while the array form
// goes by position: kinds, date, dateKind, folder, subdir, text, tag, auto, id, collapse, sort,
// limit, offset.
vemra::expected<Query, std::string> read(const std::string& text) {
  auto v = parse_json_value(text);
  if (!v)
    return vemra::unexpected("not JSON: " + v.error());
  return read_query(*v);
}

TEST(QueryReader, TheEmptyObjectIsEveryDefault) {
  auto q = read("{}");
  ASSERT_TRUE(q) << q.error();
  // Both sides of this comparison would move together if a default in Query changed, so the lines
  // below pin the values themselves.
  EXPECT_EQ(*q, Query{});
  EXPECT_TRUE(q->kinds.empty());
  EXPECT_EQ(q->date_kind, DateKind::Modified);
  EXPECT_EQ(q->sort, Sort::PathAz);
  EXPECT_FALSE(q->limit);
  EXPECT_EQ(q->offset, 0u);
}

TEST(QueryReader, ReadsWhatItAccepts) {
  Query pdfs;
  // Duplicates are kept as given, not merged: two "Pdf" entries must give two elements.
  pdfs.kinds = {DocKind::Pdf, DocKind::Pdf};
  Query whole_year;
  // Serves two cases, a month of null and a date without month or day keys, so null and absent
  // have to read the same.
  whole_year.date = DateFilter{2024, std::nullopt, std::nullopt};
  Query relevance;
  relevance.sort = Sort::Relevance;
  Query folder;
  folder.folder = -1;
  Query created;
  created.date_kind = DateKind::Created;
  Query array_form;
  // The short array `[["Word"],null,"Created"]` fills three positions. Its null leaves the date
  // unset, and the ten positions after it keep their defaults.
  array_form.kinds = {DocKind::Word};
  array_form.date_kind = DateKind::Created;
  Query full;
  full.kinds = {DocKind::OdPres};
  // Month 13 and day 40 pass because the reader checks type and integer width, not the calendar.
  full.date = DateFilter{-3, 13, 40};
  full.date_kind = DateKind::Created;
  // The largest signed 64-bit value; one more is refused in the next test.
  full.folder = 9223372036854775807;
  full.subdir = "/docs/a";
  full.text = "tax 2024";
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal, so
  // it cannot simply be negated.
  full.tag = -9223372036854775807 - 1;
  full.auto_category = "invoice";
  // Zero is a given id and must stay distinct from no id at all.
  full.id = 0;
  full.collapse = true;
  full.sort = Sort::DateOldest;
  full.limit = 4294967295u;
  full.offset = 500;
  Query day;
  // A date array is year, month, day, in that order.
  day.date = DateFilter{2024, 3, 9};
  struct Case {
    const char* name;
    const char* text;
    Query expected;
  };
  const Case cases[] = {
      {"no kinds is every kind", R"({"kinds":[]})", Query{}},
      {"a kind twice", R"({"kinds":["Pdf","Pdf"]})", pdfs},
      {"a month of null is a whole year", R"({"date":{"year":2024,"month":null}})", whole_year},
      {"date null", R"({"date":null})", Query{}},
      {"unknown date keys are skipped", R"({"date":{"yr":1,"year":2024}})", whole_year},
      {"a date as an array", R"({"date":[2024,3,9]})", day},
      {"relevance for a listing", R"({"sort":"Relevance"})", relevance},
      {"a folder that matches nothing", R"({"folder":-1})", folder},
      {"limit null is no limit", R"({"limit":null})", Query{}},
      {"an unknown key is ignored", R"({"Kinds":["Pdf"]})", Query{}},
      {"unknown keys twice are ignored", R"({"x":1,"x":"y"})", Query{}},
      {"an enum as a one-key object", R"({"dateKind":{"Created":null}})", created},
      {"optional fields take null",
       R"({"folder":null,"subdir":null,"text":null,"tag":null,"auto":null,"id":null})", Query{}},
      {"the array form with trailing fields left out", R"([["Word"],null,"Created"])", array_form},
      {"the empty array", "[]", Query{}},
      {"every field",
       R"({"offset":500,"limit":4294967295,"sort":"DateOldest","collapse":true,"id":0,)"
       R"("auto":"invoice","tag":-9223372036854775808,"text":"tax 2024","subdir":"/docs/a",)"
       R"("folder":9223372036854775807,"dateKind":"Created","date":{"day":40,"month":13,)"
       R"("year":-3},"kinds":["OdPres"]})",
       full},
      {"every field in the array form",
       R"([["OdPres"],[-3,13,40],"Created",9223372036854775807,"/docs/a","tax 2024",)"
       R"(-9223372036854775808,"invoice",0,true,"DateOldest",4294967295,500])",
       full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = read(c.text);
    // Stops before `*q` is read from a failed result. It also leaves the test, so the cases after
    // the failing one do not run.
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(*q, c.expected);
  }
}

// The suffix "at key" names the top-level field even when the trouble lies deeper: a month given
// twice is reported at `date`. Errors about the query itself, such as a repeated top-level key or
// a wrong outer type, carry no suffix. In the array form the position supplies the name, so
// `[null]` is reported at `kinds`.
TEST(QueryReader, RefusesWhatItMustWithTheReason) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  // Several cases mirror accepted ones. Null is fine for limit or folder but refused for kinds,
  // offset and collapse. An unknown key may repeat, a known one may not. A whole-number float such
  // as 2024.0 is still no integer. The query array may be shorter than 13 elements, while a date
  // array needs exactly three.
  const Case cases[] = {
      {"kinds null", R"({"kinds":null})", "invalid type: null, expected a sequence at key `kinds`"},
      {"a lower-case kind", R"({"kinds":["pdf"]})",
       "unknown variant `pdf`, expected one of `Pdf`, `Word`, `Excel`, `PowerPoint`, `Text`, "
       "`Markdown`, `Rtf`, `OdText`, `OdSheet`, `OdPres`, `Other` at key `kinds`"},
      {"a date without a year", R"({"date":{"month":3}})", "missing field `year` at key `date`"},
      {"a month given twice", R"({"date":{"year":2024,"month":1,"month":2}})",
       "duplicate field `month` at key `date`"},
      {"a short date array", R"({"date":[2024,3]})",
       "invalid length 2, expected a date filter of 3 elements at key `date`"},
      {"a year beyond 32 bits", R"({"date":{"year":2147483648}})",
       "invalid value: integer `2147483648`, expected i32 at key `date`"},
      {"a year with a fraction", R"({"date":{"year":2024.0}})",
       "invalid type: floating point `2024.0`, expected i32 at key `date`"},
      {"a folder with a fraction", R"({"folder":3.5})",
       "invalid type: floating point `3.5`, expected i64 at key `folder`"},
      {"a folder beyond 64 bits", R"({"folder":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at key `folder`"},
      {"an id as a string", R"({"id":"12"})",
       R"(invalid type: string "12", expected i64 at key `id`)"},
      {"a negative offset", R"({"offset":-1})",
       "invalid value: integer `-1`, expected u32 at key `offset`"},
      {"offset null", R"({"offset":null})", "invalid type: null, expected u32 at key `offset`"},
      {"collapse null", R"({"collapse":null})",
       "invalid type: null, expected a boolean at key `collapse`"},
      {"a limit beyond 32 bits", R"({"limit":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at key `limit`"},
      {"an unknown sort", R"({"sort":"Newest"})",
       "unknown variant `Newest`, expected one of `PathAz`, `PathZa`, `NameAz`, `NameZa`, "
       "`SizeSmallest`, `SizeLargest`, `DateNewest`, `DateOldest`, `Relevance` at key `sort`"},
      {"a one-key enum with content", R"({"dateKind":{"Created":1}})",
       "invalid type: integer `1`, expected unit at key `dateKind`"},
      {"a two-key enum", R"({"sort":{"PathAz":null,"NameAz":null}})",
       "invalid value: a map with 2 keys, expected a map with a single key at key `sort`"},
      {"a key given twice", R"({"sort":"PathAz","sort":"NameAz"})", "duplicate field `sort`"},
      {"text as a number", R"({"text":5})",
       "invalid type: integer `5`, expected a string at key `text`"},
      {"a string", R"("q")", R"(invalid type: string "q", expected a query)"},
      {"null", "null", "invalid type: null, expected a query"},
      {"an array too long",
       "[[],null,\"Modified\",null,null,null,null,null,null,false,"
       "\"PathAz\",null,0,1]",
       "invalid length 14, expected a query of at most 13 elements"},
      {"kinds null in the array form", "[null]",
       "invalid type: null, expected a sequence at key `kinds`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = read(c.text);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), c.reason);
  }
}

} // namespace
} // namespace vemra::app
