#include "crash/core/WebMode.h"

#include <gtest/gtest.h>

#include <regex>

using namespace qm::crash;

TEST(WebMode, ErrorPageMergesIntoTheTemplate) {
    std::string page = BuildWebErrorPage("a<b", false, "<html><body><%html_tag%></body></html>");
    EXPECT_TRUE(std::regex_match(page, std::regex("<html><body><title>Error occurred</title>a&lt;b</body></html>"
                                                  "<!-- TrivaneLog ID: [0-9A-F]{8} -->")))
        << page;
    page = BuildWebErrorPage("x", false, "<p>\r\n\r\nno tag</p>");
    EXPECT_TRUE(std::regex_match(page, std::regex("<p> no tag</p><!-- TrivaneLog ID: [0-9A-F]{8} -->"))) << page;
    // A message that has a title keeps it alone; an empty template is the default one.
    page = MergeWebTemplate("<title>t</title>", "<%HTML_TAG%>");
    EXPECT_EQ(page.find("Error occurred"), std::string::npos);
    page = BuildWebErrorPage("m", true, "");
    EXPECT_NE(page.find("<title>Error occurred</title>m<br><input type=button value=\"Ok\""), std::string::npos)
        << page;
}

TEST(WebMode, ResponseIsAnErrorStatus) {
    EXPECT_EQ(WebErrorResponseHeader("hello"),
              "Status: 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(WebErrorMessage("1A2B").find("1A2B") != std::string::npos, true);
}
