// The bug-tracker clients on canned pages (a connection that answers from a table), and the HTML
// helpers they scrape with.
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/delivery/Delivery.h"
#include "crash/delivery/HttpConnection.h"
#include "crash/delivery/Tracker.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace qm::crash;

namespace {

// One request as the canned connection saw it: the path keeps its query string, and the body is
// stored exactly as sent, so tests can search it for encoded or multipart fields.
struct Request {
    std::string Verb, Path, Body;
};

// Answers every request with the page stored under its path (without the query).
class CannedConnection : public THTTPConnectionBase {
public:
    // The page table is copied into the connection, but the log is held by reference: the vector
    // passed in must outlive the connection, and every request made through it is appended there.
    CannedConnection(const std::string& url, std::map<std::string, std::string> pages, std::vector<Request>& log)
        : THTTPConnectionBase(url, ":"), pages_(std::move(pages)), log_(log) {}

protected:
    bool Perform(const std::string& verb, const std::string& url, const std::vector<std::string>&,
                 const std::string& body, bool, THTTPResponse& r) override {
        std::string path = url.substr(url.find('/', url.find("://") + 3));
        log_.push_back({verb, path, body});
        auto it = pages_.find(path.substr(0, path.find('?')));
        // A stored page that begins with "REDIRECT:" becomes a 302 whose Location is the rest of
        // the text (substr(9) skips the nine-character marker), so "REDIRECT:/bt/my_view_page.php"
        // sends the client to "/bt/my_view_page.php"; such an answer has no body.
        if (it != pages_.end() && it->second.rfind("REDIRECT:", 0) == 0) {
            r.StatusCode = 302;
            r.StatusText = "Found";
            r.RawHeaders = "HTTP/1.1 302 Found\r\nLocation: " + it->second.substr(9) + "\r\n\r\n";
            return true;
        }
        // An unknown path answers 404 with an empty body, yet Perform still returns true:
        // transport never fails here, so failures only show through the status code.
        r.StatusCode = it == pages_.end() ? 404 : 200;
        r.StatusText = it == pages_.end() ? "Not Found" : "OK";
        r.Body = it == pages_.end() ? "" : it->second;
        return true;
    }

private:
    std::map<std::string, std::string> pages_;
    std::vector<Request>& log_;
};

// The report every tracker test starts from; the URL ends in a slash and the tracker pages sit
// under "/bt/", and the extra fields include one with an empty value beside the TV_ fields the
// trackers map to their own form fields.
TrackerReport report() {
    TrackerReport r;
    r.Version = "1.2.3";
    r.ExceptionClass = "std::runtime_error";
    r.ReportID = "1A2B";
    r.Message = "boom.";
    r.ExtraFields = {"app=Qilmora", "FogBugzTrialID=", "TV_OSType=Linux", "TV_OSBuild=6.1", "TV_ReproduceText=click"};
    r.Project = "Qilmora";
    r.Category = "Crash";
    r.User = "u";
    r.Password = "p";
    r.URL = "http://bt.example/bt/";
    return r;
}

// Each connection the factory makes gets its own copy of the captured pages, while all of them
// append to the same log; the factory's second argument is ignored.
ConnectionFactory canned(std::map<std::string, std::string> pages, std::vector<Request>& log) {
    return [pages, &log](const std::string& url, const std::string&) {
        return std::make_unique<CannedConnection>(url, pages, log);
    };
}

// True if any POST went to a path that starts with the given prefix; rfind(path, 0) == 0 is a
// prefix test.
bool posted(const std::vector<Request>& log, const std::string& path) {
    for (const auto& r : log)
        if (r.Verb == "POST" && r.Path.rfind(path, 0) == 0) return true;
    return false;
}

// Returns the first logged request of any verb whose path starts with the prefix; the pointer
// points into the vector and is invalidated once the log grows or is cleared.
const Request* find(const std::vector<Request>& log, const std::string& path) {
    for (const auto& r : log)
        if (r.Path.rfind(path, 0) == 0) return &r;
    return nullptr;
}

// Mantis pages up to the search result.
std::map<std::string, std::string> mantisPages(const std::string& searchResult) {
    // Login redirects with an absolute path, while view_all_set redirects with a relative one, so
    // both forms of Location are exercised; the search result is placed after the reset button on
    // the result page.
    return {
        {"/bt/login.php", "REDIRECT:/bt/my_view_page.php"},
        {"/bt/my_view_page.php", "<a href=\"bug_report_page.php\">Report</a>"},
        {"/bt/view_all_set.php", "REDIRECT:view_all_bug_page.php"},
        {"/bt/view_all_bug_page.php",
         "<input type=\"submit\" name=\"reset_query_button\" value=\"Reset\">" + searchResult},
    };
}

} // namespace

// Titles take the form "[v<version> - <counter>]: <class> (<id>)". RaiseTitleCounter adds one to
// the counter, refuses at 9999 by returning false with the title unchanged, and returns true
// without change when no numeric counter is found, as in "a - b] c".
TEST(Tracker, TitleSearchTextAndCounter) {
    EXPECT_EQ(TrackerTitle("1.2.3", "std::runtime_error", "1A2B"), "[v1.2.3 - 1]: std::runtime_error (1A2B)");
    EXPECT_EQ(TrackerSearchText("std::runtime_error", "1A2B"), "std::runtime_error (1A2B)");
    struct {
        std::string in, out;
        bool ok;
    } cases[] = {{"[v1.2.3 - 1]: X (1A2B)", "[v1.2.3 - 2]: X (1A2B)", true},
                 {"[v1.2.3 - 99]: X", "[v1.2.3 - 100]: X", true},
                 {"[v1.2.3 - 9999]: X (1A2B)", "[v1.2.3 - 9999]: X (1A2B)", false},
                 {"No counter here", "No counter here", true},
                 {"a - b] c", "a - b] c", true}};
    for (auto& c : cases) {
        // Each case is copied because RaiseTitleCounter changes its argument in place.
        std::string t = c.in;
        EXPECT_EQ(RaiseTitleCounter(t), c.ok) << c.in;
        EXPECT_EQ(t, c.out);
    }
}

TEST(Tracker, HtmlScrapingHelpers) {
    // The third argument picks the occurrence: the second "x=" in "x=1 x=2&y" yields "2", which
    // stops at '&'. A missing marker gives an empty string with count 1, but with count 0 the text
    // before the first space, "abc".
    EXPECT_EQ(FindTextAfter("<a href=\"bug_update_page.php?bug_id=123\">", "bug_update_page.php?bug_id=", 1), "123");
    EXPECT_EQ(FindTextAfter("x=1 x=2&y", "x=", 2), "2");
    EXPECT_EQ(FindTextAfter("abc def", "zz", 1), "");
    EXPECT_EQ(FindTextAfter("abc def", "zz", 0), "abc");
    // Named and decimal entities are decoded, &#20013; to its UTF-8 bytes, and the tab comes out
    // as a space.
    EXPECT_EQ(DecodeHTMLText("a&amp;b&lt;&#20013;&quot;\tz"), "a&b<中\" z");
    // Code point 128512 needs four UTF-8 bytes; the lone surrogate cannot be encoded and becomes
    // the replacement character EF BF BD.
    EXPECT_EQ(DecodeHTMLText("&#128512;&#55357;!"), "\xF0\x9F\x98\x80\xEF\xBF\xBD!"); // a surrogate's number
    // The page mixes an upper-case tag, spaces around '=', single quotes and an unquoted
    // attribute, which the field helpers must all accept.
    std::string page = R"(<INPUT type=hidden name = 'token' value="a&amp;b">
<select name="severity"><option value="10">minor</option><option value="50" selected>major</option></select>
<select name="handler_id"><option value="3">alice</option><option value="7">bob</option></select>
<textarea name="description" rows=3>line &lt;1&gt;</textarea>)";
    // No request is ever sent: the body is set on the response directly, and the Copy helpers read
    // from it.
    std::vector<Request> none;
    CannedConnection c("http://h/", {}, none);
    c.Response().Body = page;
    EXPECT_TRUE(c.CopyInputField("token"));
    EXPECT_TRUE(c.CopySelectField("severity"));
    EXPECT_TRUE(c.SelectOptionByText("handler_id", "bob"));
    EXPECT_TRUE(c.CopyTextareaField("description"));
    // SelectOptionByText already added handler_id=7 by its label; CopySelectFieldIfSet finds no
    // selected option in that select and adds nothing, so the field is not duplicated.
    EXPECT_FALSE(c.CopySelectFieldIfSet("handler_id")); // nothing selected: nothing added
    EXPECT_FALSE(c.CopyInputField("missing"));
    // Fields keep the order they were added in and hold decoded values, such as "a&b" for
    // "a&amp;b".
    std::vector<std::pair<std::string, std::string>> want{
        {"token", "a&b"}, {"severity", "50"}, {"handler_id", "7"}, {"description", "line <1>"}};
    EXPECT_EQ(c.Fields(), want);
}

// With no earlier bug found, a new report is posted as multipart form data: the token and the
// category's option value 4 (matched by the label "Crash") come from the advanced page, the TV_
// fields map to os and steps_to_reproduce, and the zip goes as a file part. Return value 0 is
// success.
TEST(Tracker, MantisFilesANewReportWithTheZip) {
    qmtest::TempDir dir;
    auto zip = dir.write("BugReport.zip", "ZIPBYTES");
    auto pages = mantisPages("<p>No bugs</p>");
    pages["/bt/bug_report_advanced_page.php"] =
        R"(<input name="bug_report_token" value="T1"><input name="file" type="file"><select name="category_id"><option value="4">Crash</option></select>)";
    pages["/bt/bug_report.php"] = R"(<a href="view.php?id=42">View</a>)";
    std::vector<Request> log;
    auto r = report();
    r.File = zip.string();
    THTTPResponse resp;
    EXPECT_EQ(SendTrackerReport(TrackerKind::Mantis, r, resp, canned(pages, log)), 0);
    const Request* search = find(log, "/bt/view_all_set.php?f=3");
    ASSERT_TRUE(search);
    // The search text is percent-encoded byte by byte: even '_' becomes %5F and the space %20.
    EXPECT_NE(search->Body.find("search=std%3A%3Aruntime%5Ferror%20%281A2B%29"), std::string::npos) << search->Body;
    const Request* post = find(log, "/bt/bug_report.php");
    ASSERT_TRUE(post);
    for (const char* part :
         {"name=\"summary\";\r\n\r\n[v1.2.3 - 1]: std::runtime_error (1A2B)\r\n",
          "name=\"bug_report_token\";\r\n\r\nT1\r\n", "name=\"category_id\";\r\n\r\n4\r\n",
          "name=\"os\";\r\n\r\nLinux\r\n", "name=\"steps_to_reproduce\";\r\n\r\nclick\r\n",
          "name=\"app\";\r\n\r\nQilmora\r\n",
          "filename=\"BugReport.zip\";\r\nContent-Type: application/octet-stream\r\n\r\nZIPBYTES\r\n"})
        EXPECT_NE(post->Body.find(part), std::string::npos) << part;
}

// A search result linking to bug_update_page.php makes the client update bug 123 instead of filing
// a new one.
TEST(Tracker, MantisEarlierReports) {
    auto pages = mantisPages(R"(<a href="bug_update_page.php?bug_id=123">edit</a>)");
    std::string update = R"H(<select name="severity"><option value="50" selected>major</option></select>
<input name="summary" value="[v1.2.3 - 1]: std::runtime_error (1A2B)">
<select name="status"><option value="50" selected>assigned</option><option value="80">resolved</option></select>)H";
    // Open: the counter goes up.
    pages["/bt/bug_update_page.php"] = update;
    pages["/bt/bug_update.php"] = R"(<a href="view.php?id=123">)";
    std::vector<Request> log;
    THTTPResponse resp;
    EXPECT_EQ(SendTrackerReport(TrackerKind::Mantis, report(), resp, canned(pages, log)), 0);
    const Request* post = find(log, "/bt/bug_update.php");
    ASSERT_TRUE(post);
    // The existing summary's counter goes from 1 to 2 before it is posted back.
    EXPECT_NE(post->Body.find("summary=%5Bv1%2E2%2E3%20%2D%202%5D"), std::string::npos) << post->Body;
    EXPECT_NE(post->Body.find("bug%5Fid=123"), std::string::npos); // every byte but letters and digits is encoded
    // The edit page is fetched with GET, and its query is encoded the same way ('_' as %5F).
    EXPECT_EQ(find(log, "/bt/bug_update_page.php?bug%5Fid=123")->Verb, "GET");

    // Resolved (status 80): reported closed, nothing changed.
    std::string closed = update;
    // rfind picks the status select's selected option, not the severity's identical one before it;
    // 19 and 10 are the lengths of the replaced texts.
    closed.replace(closed.rfind("value=\"50\" selected"), 19, "value=\"50\"");
    closed.replace(closed.find("value=\"80\""), 10, "value=\"80\" selected");
    pages["/bt/bug_update_page.php"] = closed;
    log.clear();
    // With status 80 selected the bug counts as closed: result 1 and no update posted.
    EXPECT_EQ(SendTrackerReport(TrackerKind::Mantis, report(), resp, canned(pages, log)), 1);
    EXPECT_FALSE(posted(log, "/bt/bug_update.php"));

    // The counter at its limit: nothing was filed, which is not a success.
    std::string full = update;
    // Five is the length of " - 1]"; at 9999 the counter cannot go up.
    full.replace(full.find(" - 1]"), 5, " - 9999]");
    pages["/bt/bug_update_page.php"] = full;
    log.clear();
    // Result 7 when the counter is at its limit; nothing is posted.
    EXPECT_EQ(SendTrackerReport(TrackerKind::Mantis, report(), resp, canned(pages, log)), 7);
    EXPECT_FALSE(posted(log, "/bt/bug_update.php"));
}

TEST(Tracker, MantisLoginAndSearchFailures) {
    std::vector<Request> log;
    THTTPResponse resp;
    EXPECT_EQ(
        SendTrackerReport(TrackerKind::Mantis, report(), resp, canned({{"/bt/login.php", "Wrong password"}}, log)), 3);
    auto pages = mantisPages("");
    pages.erase("/bt/view_all_bug_page.php");
    // The search page answering 404 gives 5, and resp is left holding that last response.
    EXPECT_EQ(SendTrackerReport(TrackerKind::Mantis, report(), resp, canned(pages, log)), 5);
    EXPECT_EQ(resp.StatusCode, 404);
}

// The report's category "Crash" finds no component field on the page, so the first entry in the
// script's components list, "Printing", is sent; the version is the one matching the report, not
// the preselected 1.0.
TEST(Tracker, BugzillaWithoutAComponentFieldSendsTheFirstListedComponent) {
    std::map<std::string, std::string> pages{
        {"/bt/enter_bug.cgi",
         R"(<a href="relogin.cgi">x</a><form action="post_bug.cgi"><input name="product" value="Qilmora">
<select name="version"><option value="1.0" selected>1.0</option><option value="1.2.3">1.2.3</option></select>
<script>components[0] = ['Printing', 'Crash'];</script>)"},
        {"/bt/buglist.cgi", R"(<a href="query.cgi?x">Edit search</a> Zarro Boogs)"},
        {"/bt/post_bug.cgi", R"(Bug <a href="show_bug.cgi?id=77">77</a><input name="id" value="77">)"},
        {"/bt/attachment.cgi", R"(<a href="attachment.cgi?id=5">)"},
    };
    std::vector<Request> log;
    THTTPResponse resp;
    EXPECT_EQ(SendTrackerReport(TrackerKind::Bugzilla, report(), resp, canned(pages, log)), 0);
    const Request* post = find(log, "/bt/post_bug.cgi");
    ASSERT_TRUE(post);
    EXPECT_NE(post->Body.find("component=Printing"), std::string::npos) << post->Body;
    EXPECT_NE(post->Body.find("version=1%2E2%2E3"), std::string::npos) << post->Body;
    // The comment is the message, a "---" separator between blank lines, then the reproduce text,
    // with CRLF line ends.
    EXPECT_NE(post->Body.find("comment=boom%2E%0D%0A%0D%0A%2D%2D%2D%0D%0A%0D%0Aclick"), std::string::npos)
        << post->Body;
    const Request* attach = find(log, "/bt/attachment.cgi");
    ASSERT_TRUE(attach);
    // The attachment is posted with the bug id read from the post_bug answer.
    EXPECT_NE(attach->Body.find("name=\"bugid\";\r\n\r\n77\r\n"), std::string::npos);
}

TEST(Tracker, FogBugzReopensNothingForAClosedCase) {
    std::map<std::string, std::string> pages{
        {"/bt/default.asp", R"H(<a href="default.asp?pre=preLogOff">out</a> searchFor=x
<a href="default.asp?pgx=EV&amp;ixBug=31">case</a> <input name="OK" value="OK"> sActionToken=ABC"
<input name="sTitle" value="[v1.2.3 - 3]: std::runtime_error (1A2B)"> <a href="default.asp?pg=pgEditReleaseNotes">notes</a>)H"},
    };
    std::vector<Request> log;
    THTTPResponse resp;
    EXPECT_EQ(SendTrackerReport(TrackerKind::FogBugz, report(), resp, canned(pages, log)), 1);
    // Result 1 and only three requests: the case link's ixBug=31 is opened for editing, but
    // nothing is submitted.
    EXPECT_EQ(log.size(), 3u); // login, search, edit page; no submit
    EXPECT_NE(log[2].Path.find("ixBug=31"), std::string::npos) << log[2].Path;
}

TEST(Tracker, FlowShowsTheClosedNoticeInsteadOfTheResultBox) {
    qmtest::TempDir temp;
    TTrivaneModuleOptions options("Qilmora");
    // Sending goes through the canned tracker connection set below, so the whole flow runs without
    // a network.
    options.Set(&ModuleOptionsData::WebSendMode, uint8_t(6));
    options.Set(&ModuleOptionsData::WebURL, "http://bt.example/bt/");
    options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
    options.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0002));
    DeliveryInput in;
    in.Options = &options;
    in.Names.Options = &options;
    in.Names.TempFolder = temp.str();
    in.Names.LogFileName = "Kelvanor.tvf";
    in.ReportText = "report";
    in.ProgramVersion = "1.2.3";
    in.ExceptionClass = "std::runtime_error";
    in.ReportID = "1A2B";
    std::vector<std::string> boxes, statuses;
    in.Hooks.ResultBox = [&](const std::string&, const std::string& t, bool) { boxes.push_back(t); };
    in.Hooks.Progress.Status = [&](const std::string& s) { statuses.push_back(s); };
    auto pages = mantisPages(R"(<a href="bug_update_page.php?bug_id=9">)");
    pages["/bt/bug_update_page.php"] =
        R"(<select name="severity"></select><select name="status"><option value="90" selected>closed</option></select>)";
    std::vector<Request> log;
    in.TrackerConnection = canned(pages, log);
    auto r = SendReportNow(in);
    EXPECT_TRUE(r.Success);
    // The closed bug still counts as success, and the only box shown is the closed notice.
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "These BUG is just closed.\r\nContact the program support to obtain an update."}));

    // A failing tracker stores its text with the last HTTP status.
    boxes.clear();
    in.TrackerConnection = canned({{"/bt/login.php", "no"}}, log);
    r = SendReportNow(in);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(LastLogErrorCode(), TTrivaneLogErrorCode::eeWebTrakerError);
    // The stored message carries the last HTTP status, here 200 "OK" from the login page.
    EXPECT_EQ(LastLogErrorMessage(), "Invalid login request.\r\n\r\nError Code: 200\r\nError Message: \"OK\"");
    // The box names the tracker's reason in one line.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Sorry, sending the message didn't work.\r\n\r\n"
                                               "Mantis: Invalid login request."}));

    // A tracker password goes only over HTTPS: over plain HTTP no request is made at all.
    boxes.clear();
    log.clear();
    options.SetWebSetting(2, "tracker-pw"); // the tracker password
    r = SendReportNow(in);
    EXPECT_FALSE(r.Success);
    // With a password set and an http URL, not even the login request is made, and exactly one
    // failure of kind PasswordNeedsHttps is reported.
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_EQ(r.Failures[0].Kind, Failure::PasswordNeedsHttps);
}

TEST(Tracker, RedirectsNeverLeaveHttpsOrTheHost) {
    std::vector<Request> log;
    // A redirect to plain HTTP or to another host is not followed: one request only, and the 302
    // is handed back while SendRequest still returns true.
    for (std::string target : {"http://bt.example/bt/x.php", "https://evil.example/bt/x.php"}) {
        log.clear();
        CannedConnection c("https://bt.example/bt/", {{"/bt/a.php", "REDIRECT:" + target}}, log);
        c.SetRequest("a.php", THTTPConnectionBase::Get);
        THTTPResponse r;
        EXPECT_TRUE(c.SendRequest(r, false));
        EXPECT_EQ(log.size(), 1u) << target;
        EXPECT_EQ(r.StatusCode, 302);
    }
    log.clear();
    CannedConnection c("https://bt.example/bt/",
                       {{"/bt/a.php", "REDIRECT:https://bt.example/bt/b.php"}, {"/bt/b.php", "B"}}, log);
    c.SetRequest("a.php", THTTPConnectionBase::Get);
    THTTPResponse r;
    // A redirect to the same host over HTTPS is followed, and the response's URL becomes the new
    // path.
    EXPECT_TRUE(c.SendRequest(r, false));
    EXPECT_EQ(r.Body, "B");
    EXPECT_EQ(r.URL, "/bt/b.php");
}
