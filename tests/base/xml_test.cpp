/*
 * Feeds small documents to the XML scanner and compares the callbacks it makes with an expected
 * list. Each callback turns its arguments into one line of text and appends it to the Events
 * object reached through the parser's user pointer, so the list shows content and order together.
 * The order of calls is open, set callbacks, parse, close.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/xml.h"
#include "tests/support/base_run.h"

namespace {

struct Events {
  std::vector<std::string> lines;
};

Events& EventsOf(SYS_XML_t* xml) { return *static_cast<Events*>(SYS_XMLGetUser(xml)); }

void OnStart(SYS_XML_t* xml, const char* name, int32_t count, char** names, char** values) {
  std::string line = std::string("start ") + name + " " + std::to_string(count);
  // Both arrays hold count entries, and a name and its value share an index.
  for (int32_t i = 0; i < count; ++i) line += std::string(" ") + names[i] + "=" + values[i];
  EventsOf(xml).lines.push_back(line);
}

void OnText(SYS_XML_t* xml, const char* name, int32_t, char**, char**, const char* text) {
  EventsOf(xml).lines.push_back(std::string("text ") + name + " [" + text + "]");
}

void OnEnd(SYS_XML_t* xml, const char* name) { EventsOf(xml).lines.push_back(std::string("end ") + name); }

std::vector<std::string> Scan(const std::string& document) {
  Events events;
  SYS_XML_t* xml = SYS_XMLOpen(SYS_XML_MEMORY, document.c_str());
  EXPECT_NE(xml, nullptr);
  if (!xml) return {};
  SYS_XMLSetCB(xml, OnStart, OnText, OnEnd, &events);
  // Zero is expected for the damaged documents too: the scanner reports what it recognises and
  // does not fail.
  EXPECT_EQ(SYS_XMLParse(xml), 0);
  EXPECT_EQ(SYS_XMLClose(xml), 0);
  return events.lines;
}

using Lines = std::vector<std::string>;

struct XmlCase {
  const char* document;
  Lines expected;
};

class XmlScan : public testing::TestWithParam<XmlCase> {};

TEST_P(XmlScan, ReportsTagsInOrder) {
  BaseRun run({});
  EXPECT_EQ(Scan(GetParam().document), GetParam().expected);
}

// Some results are easy to misread. The line break between <c/> and </w> gives no text event,
// though the white space before <c/> does. An attribute without a value is dropped from the count,
// a tag that never closes gives no event, and entities such as &amp; are passed on undecoded.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlScan,
    testing::Values(
        XmlCase{"<button x=\"1\" caption=\"OK\"/>", Lines{"start button 2 x=1 caption=OK", "end button"}},
        XmlCase{"<a>long text</a><b>hi</b>",
                Lines{"start a 0", "text a [long text]", "end a", "start b 0", "text b [hi]", "end b"}},
        XmlCase{"<?xml version=\"1.0\"?>\n<w>\n  <c/>\n</w>\n",
                Lines{"start w 0", "text w [\n  ]", "start c 0", "end c", "end w"}},
        XmlCase{"<w  width \t= \"320\"\n height=\"2 4\" >", Lines{"start w 2 width=320 height=2 4"}},
        XmlCase{"<a b=\"1\" c d=\"2\">x</a>", Lines{"start a 2 b=1 c d=2", "text a [x]", "end a"}},
        XmlCase{"</orphan>text<unclosed", Lines{"end orphan"}},
        XmlCase{"<a b=\"unterminated>rest", Lines{"start a 0"}},
        XmlCase{"<a b=\"&amp;\">&lt;</a>", Lines{"start a 1 b=&amp;", "text a [&lt;]", "end a"}},
        XmlCase{"no tags at all", Lines{}}, XmlCase{"", Lines{}}));

TEST(Xml, FileInputMayComeThroughTheFileSystem) {
  TempDir dir;
  BaseRun run({});
  WriteText("d.xml", "<dialog title=\"Setup\"></dialog>");
  Events events;
  SYS_XML_t* xml = SYS_XMLOpen(SYS_XML_FILE, "d.xml");
  ASSERT_NE(xml, nullptr);
  // A null text callback is accepted; this document has no text to report.
  SYS_XMLSetCB(xml, OnStart, nullptr, OnEnd, &events);
  EXPECT_EQ(SYS_XMLParse(xml), 0);
  SYS_XMLClose(xml);
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(events.lines, (Lines{"start dialog 1 title=Setup", "end dialog"}));
}

TEST(Xml, ErrorsForBadArguments) {
  BaseRun run({});
  EXPECT_EQ(SYS_XMLOpen(7, "x"), nullptr);
  EXPECT_EQ(errGetLastError(), 10);
  EXPECT_EQ(SYS_XMLOpen(SYS_XML_FILE, "missing.xml"), nullptr);
  // The exact code for a missing file is left open; only a nonzero one is required.
  EXPECT_NE(errGetLastError(), 0);
  EXPECT_EQ(SYS_XMLParse(nullptr), -1);
  EXPECT_EQ(SYS_XMLSetCB(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(SYS_XMLClose(nullptr), -1);
}

}  // namespace
