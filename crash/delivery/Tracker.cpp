/*
 * Files a crash report on a Mantis, Bugzilla or FogBugz tracker by filling in the tracker's own
 * HTML forms over one THTTPConnectionBase. SendTrackerReport opens the connection and runs the
 * client for the kind. Each client logs in, searches for an earlier report by exception class and
 * report id, and then either posts a new report or updates the first match. Every client keeps the
 * last page in resp_ and works strictly page by page: it sends a request, then sets up the next
 * request and fills it from the page just received. Each step that fails returns its own code (3
 * to 7), and updates raise the counter in the title.
 */
#include "crash/delivery/Tracker.h"

#include <stdexcept>

namespace qm::crash {

// The counter always starts at 1. For example, version "2.1", class "EAccessViolation" and id
// "ab12" give "[v2.1 - 1]: EAccessViolation (ab12)".
std::string TrackerTitle(const std::string& version, const std::string& exceptionClass, const std::string& id) {
    return "[v" + version + " - 1]: " + exceptionClass + " (" + id + ")";
}

// This is the title without the "[v… - N]: " prefix, so the search also finds reports filed under
// another version or with a raised counter.
std::string TrackerSearchText(const std::string& exceptionClass, const std::string& id) {
    return exceptionClass + " (" + id + ")";
}

// The counter is the text between the first " - " and the next ']'. For example, "[v2.1 - 7]: E
// (x)" becomes "[v2.1 - 8]: E (x)". A title without that shape (no " - ", no ']', an empty or
// non-digit counter) is left unchanged and still returns true.
bool RaiseTitleCounter(std::string& title) {
    size_t a = title.find(" - ");
    if (a == std::string::npos) return true;
    size_t b = title.find(']', a + 3);
    if (b == std::string::npos) return true;
    std::string digits = title.substr(a + 3, b - a - 3);
    // The nine-digit cap keeps std::stol within the range of a 32-bit long, so it cannot throw
    // out_of_range.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return true;
    long n = std::stol(digits);
    // Only this case returns false. The title is not touched, and the callers then stop the update
    // with code 7.
    if (n >= 9999) return false;
    title = title.substr(0, a + 3) + std::to_string(n + 1) + title.substr(b);
    return true;
}

namespace {

// This is the shared base of the three tracker clients. It holds the report, the connection, the
// title and search text computed once, and resp_, the page of the last send, which the later steps
// read.
class Client {
public:
    Client(const TrackerReport& r, THTTPConnectionBase& c) : r_(r), c_(c) {
        title_ = TrackerTitle(r.Version, r.ExceptionClass, r.ReportID);
        search_ = TrackerSearchText(r.ExceptionClass, r.ReportID);
    }

protected:
    const TrackerReport& r_;
    THTTPConnectionBase& c_;
    std::string title_, search_;
    THTTPResponse resp_;

    // The progress flag is set only for the final posts that may carry the report file.
    bool send(bool progress = false) { return c_.SendRequest(resp_, progress); }
    bool matches(const std::string& page, const std::string& text, const std::string& notText = {}) {
        return c_.PageMatches(page, text, notText);
    }
    // Only the last four ExtraFields are searched, because those are the fixed trailing ones. For
    // example, with six entries only indices 2 to 5 are checked, and with two entries both are. It
    // returns empty when no "name=" prefix matches.
    std::string extra(const std::string& name) const {
        size_t n = r_.ExtraFields.size();
        for (size_t i = n >= 4 ? n - 4 : 0; i < n; ++i)
            if (r_.ExtraFields[i].rfind(name + "=", 0) == 0) return r_.ExtraFields[i].substr(name.size() + 1);
        return {};
    }
    // All entries except the last four become form fields. Any same-named field is removed first,
    // so a user entry replaces a value copied from the page. An entry without '=' is sent with an
    // empty value, and four or fewer entries add nothing.
    void addExtraFields() {
        size_t n = r_.ExtraFields.size() >= 4 ? r_.ExtraFields.size() - 4 : 0;
        for (size_t i = 0; i < n; ++i) {
            const auto& f = r_.ExtraFields[i];
            size_t eq = f.find('=');
            std::string name = f.substr(0, eq);
            c_.RemoveField(name);
            c_.AddField(name, eq == std::string::npos ? std::string() : f.substr(eq + 1));
        }
    }
    // Copies the title input with its counter raised; false at the counter's limit.
    bool updateTitleCounter(const std::string& name) {
        size_t s, e;
        std::vector<std::pair<std::string, std::string>> a;
        // A page without that input leaves the request without a title field and still returns
        // true, so the update goes on.
        if (!FindNamedTag(resp_.Body, "input", name, s, e, a)) return true;
        std::string title;
        for (const auto& [k, v] : a)
            if (k == "value") title = v;
        if (!RaiseTitleCounter(title)) return false;
        c_.AddField(name, title);
        return true;
    }
    std::string body() const { return resp_.Body; }
    // The reproduce text is appended after a "---" separator only when it is non-empty.
    std::string messageWithReproduce() const {
        std::string t = extra("TV_ReproduceText");
        return r_.Message + (t.empty() ? "" : "\r\n\r\n---\r\n\r\n" + t);
    }
};

class Mantis : public Client {
public:
    using Client::Client;
    // The Notify step numbers used here follow the return codes: 2 login, 3 project, 4 search, 5
    // update.
    int run() {
        c_.Notify(2, 0);
        c_.SetRequest("login.php", THTTPConnectionBase::PostForm);
        c_.AddField("return", "login_select_proj_page.php");
        c_.AddField("username", r_.User);
        c_.AddField("password", r_.Password);
        // The login counts as successful when the server landed on either the project selection
        // page or My View with a report link.
        if (!send() || !(matches("login_select_proj_page.php", "name=\"project_id\"") ||
                         matches("my_view_page.php", "bug_report_page.php\">")))
            return 3;
        c_.Notify(3, 0);
        // The project is set unless the login landed on My View and that page offers no project_id
        // list.
        if (!(matches("my_view_page.php", "") && !matches("", "<select name=\"project_id\""))) {
            c_.SetRequest("set_project.php", THTTPConnectionBase::PostForm);
            c_.SelectOptionByText("project_id", r_.Project); // from the page just received
            // The project counts as chosen when its name shows as an option on My View, or when
            // the page no longer has the project_id list.
            if (!send() || !(matches("my_view_page.php", ">" + r_.Project + "</option>") ||
                             matches("my_view_page.php", " " + r_.Project + "</option>") ||
                             matches("", "", "name=\"project_id\"")))
                return 4;
        }
        c_.Notify(4, 0);
        c_.SetRequest("view_all_set.php?f=3", THTTPConnectionBase::PostForm);
        c_.AddField("type", "1");
        c_.AddField("page_number", "1");
        c_.AddField("view_type", "simple");
        c_.AddField("search", search_);
        if (!send() || !(matches("view_all_bug_page.php", "name=\"reset_query_button\"") ||
                         matches("view_all_bug_page.php", "name=\"source_query_id\"")))
            return 5;
        // If the result list has no edit link in either form, there is nothing to update and a new
        // report is filed.
        std::string list = body();
        if (list.find("bug_update_page.php?bug_id=") == std::string::npos &&
            list.find("bug_update_advanced_page.php?bug_id=") == std::string::npos)
            return report();
        return update(list);
    }

private:
    int report() {
        // The report form is fetched first because its hidden tokens and select defaults are
        // copied into the post that follows. A page without the file input counts as a failed new
        // report.
        c_.SetRequest("bug_report_advanced_page.php", THTTPConnectionBase::Get);
        if (!send() || !matches("", "name=\"file\" type=\"file\"")) return 6;
        c_.SetRequest("bug_report.php", THTTPConnectionBase::PostMultipart);
        c_.CopyInputField("m_id");
        c_.CopyInputField("project_id");
        c_.SelectOptionByText("handler_id", r_.AssignedTo);
        c_.SelectOptionByText("category", r_.Category);
        c_.AddField("reproducibility", "10");
        c_.CopySelectField("severity");
        c_.CopySelectField("priority");
        c_.CopyInputField("platform");
        c_.AddField("os", extra("TV_OSType"));
        c_.AddField("os_build", extra("TV_OSBuild"));
        c_.AddField("build", r_.Version);
        c_.AddField("summary", title_);
        c_.AddField("description", r_.Message);
        c_.AddField("steps_to_reproduce", extra("TV_ReproduceText"));
        c_.AddField("additional_info", "");
        c_.AddField("view_state", "10");
        c_.CopyInputField("report_stay");
        c_.CopyInputField("bug_report_token");
        c_.SelectOptionByText("category_id", r_.Category);
        addExtraFields();
        if (!r_.File.empty()) c_.AddFile("file", r_.File);
        // Success is recognised by the answer to bug_report.php linking to the new view.php page.
        if (!send(true) || !matches("bug_report.php", "href=\"view.php?id=")) return 6;
        return 0;
    }
    int update(const std::string& list) {
        c_.Notify(5, 0);
        // The id comes from the first edit link in the list, of either link form.
        std::string id = FindTextAfter(list, "bug_update_page.php?bug_id=", 1);
        if (id.empty()) id = FindTextAfter(list, "bug_update_advanced_page.php?bug_id=", 1);
        c_.SetRequest("bug_update_page.php", THTTPConnectionBase::Get);
        c_.AddField("bug_id", id);
        // The edit page must show the severity field, because its fields are copied into the
        // update.
        if (!send() || !matches("", "name=\"severity\"")) return 7;
        // The request is set up before the title counter, because updateTitleCounter reads the
        // edit page still in resp_ and adds its field to this new request.
        c_.SetRequest("bug_update.php", THTTPConnectionBase::PostForm);
        // The counter at its limit files nothing: that is a failure, not a delivery.
        if (!updateTitleCounter("summary")) return 7;
        std::string status;
        SelectedOption(resp_.Body, "status", status);
        // A report whose status is either of these two values is not updated, and the function
        // returns 1.
        if (status == "80" || status == "90") return 1;
        c_.AddField("bug_id", id);
        c_.CopyInputField("update_mode");
        for (const char* f :
             {"category", "severity", "reproducibility", "reporter_id", "view_state", "handler_id", "priority"})
            c_.CopySelectField(f);
        c_.CopySelectFieldIfSet("resolution");
        for (const char* f : {"description", "additional_information", "bugnote_text"}) c_.CopyTextareaField(f);
        c_.AddField("build", r_.Version);
        c_.CopyInputField("bug_update_token");
        c_.CopySelectField("category_id");
        addExtraFields();
        if (!send(true) ||
            !(matches("bug_update.php", "href=\"view.php?id=") || matches("view.php", "href=\"view.php?id=")))
            return 7;
        return 0;
    }
};

class Bugzilla : public Client {
public:
    using Client::Client;
    // Bugzilla takes the login with the first enter_bug request. A relogin or logout link on the
    // answer shows that the login worked.
    int run() {
        c_.Notify(2, 0);
        c_.SetRequest("enter_bug.cgi", THTTPConnectionBase::PostForm);
        c_.AddField("product", r_.Project);
        c_.AddField("Bugzilla_login", r_.User);
        c_.AddField("Bugzilla_password", r_.Password);
        if (!send() || !(matches("enter_bug.cgi", "relogin.cgi") || matches("enter_bug.cgi", "index.cgi?logout=1")))
            return 3;
        c_.Notify(4, 0);
        c_.SetRequest("buglist.cgi", THTTPConnectionBase::Get);
        c_.AddField("query_format", "specific");
        c_.AddField("order", "relevance desc");
        c_.AddField("bug_status", "__all__");
        c_.AddField("product", r_.Project);
        c_.AddField("content", search_);
        // A search page is recognised by its link back to query.cgi.
        if (!send() || !matches("buglist.cgi", "href=\"query.cgi?")) return 5;
        // A search result without a show_bug link means no earlier report exists.
        if (body().find("show_bug.cgi?id=") == std::string::npos) return report();
        return update();
    }

private:
    // The report's version is used when the page offers it as an option. Otherwise the page's
    // selected version is copied, so the form still gets a valid value.
    void version() {
        std::string low = resp_.Body;
        if (low.find("<option value=\"" + r_.Version + "\"") != std::string::npos) c_.AddField("version", r_.Version);
        else c_.CopySelectField("version");
    }
    int report() {
        c_.Notify(3, 0);
        c_.SetRequest("enter_bug.cgi", THTTPConnectionBase::Get);
        c_.AddField("product", r_.Project);
        // Without the post_bug.cgi form on the page, a new report cannot be filed, and the
        // function returns 4.
        if (!send() || !matches("", "action=\"post_bug.cgi\"")) return 4;
        c_.SetRequest("post_bug.cgi", THTTPConnectionBase::PostForm);
        c_.CopyInputField("product");
        version();
        if (!c_.CopySelectField("component")) {
            // Pages without the field list the components in a script array.
            std::string first = FindTextAfter(resp_.Body, "components[0] = ['", 1);
            if (first.empty()) first = FindTextAfter(resp_.Body, "components[0] = [\"", 1);
            c_.AddField("component", first);
        }
        for (const char* f : {"rep_platform", "op_sys", "priority", "bug_severity", "target_milestone"})
            c_.CopySelectField(f);
        c_.CopyInputField("bug_status");
        // With no assignee set, the report goes to the login user.
        c_.AddField("assigned_to", r_.AssignedTo.empty() ? r_.User : r_.AssignedTo);
        for (const char* f : {"qa_contact", "cc", "estimated_time", "deadline", "bug_file_loc"}) c_.CopyInputField(f);
        c_.AddField("short_desc", title_);
        c_.AddField("comment", messageWithReproduce());
        for (const char* f : {"keywords", "dependson", "blocked"}) c_.CopyInputField(f);
        c_.AddField("form_name", "enter_bug");
        c_.CopySelectField("bug_status");
        addExtraFields();
        // Success is recognised by a show_bug link in the answer of post_bug.cgi.
        if (!send(true) || !matches("post_bug.cgi", "show_bug.cgi?id=")) return 6;
        size_t s, e;
        std::vector<std::pair<std::string, std::string>> a;
        std::string bugId;
        // The new bug id is read from the page's "id" input. It stays empty when that input is
        // missing.
        if (FindNamedTag(resp_.Body, "input", "id", s, e, a))
            for (const auto& [k, v] : a)
                if (k == "value") bugId = v;
        // The file goes in a second request, as an attachment to the bug just created.
        c_.SetRequest("attachment.cgi", THTTPConnectionBase::PostMultipart);
        c_.AddField("bugid", bugId);
        c_.AddField("action", "insert");
        c_.AddField("description", "FILE");
        c_.AddField("contenttypemethod", "list");
        c_.AddField("contenttypeselection", "application/octet-stream");
        c_.AddField("contenttypeentry", "");
        for (int i = 1; i <= 4; ++i) c_.AddField("flag_type-" + std::to_string(i), "X");
        c_.AddField("comment", "");
        if (!r_.File.empty()) c_.AddFile("data", r_.File);
        // The attachment request runs even when r_.File is empty. In that case it is sent without
        // a file part.
        if (!send(true) || !matches("attachment.cgi", "attachment.cgi")) return 6;
        return 0;
    }
    int update() {
        c_.Notify(5, 0);
        // The id comes from the first show_bug link in the search results.
        std::string id = FindTextAfter(resp_.Body, "show_bug.cgi?id=", 1);
        c_.SetRequest("show_bug.cgi", THTTPConnectionBase::Get);
        c_.AddField("id", id);
        // Any one of these four markers is taken as the bug's edit form.
        if (!send() || !(matches("", "name=\"form_name\"") || matches("", "type=\"hidden\" id=\"component\"") ||
                         matches("", "select id=\"component\" name=\"component\"") ||
                         matches("", "<label for=\"component\" accesskey=\"")))
            return 7;
        c_.SetRequest("process_bug.cgi", THTTPConnectionBase::PostForm);
        // The request is set up before the title counter, because updateTitleCounter reads the bug
        // page still in resp_ and adds to this new request.
        if (!updateTitleCounter("short_desc")) return 7;
        // A page that offers to reopen the bug is treated as a closed earlier report, and the
        // function returns 1.
        if (matches("", "value=\"reopen\"") || matches("", "value=\"reopened\"")) return 1;
        for (const char* f : {"delta_ts", "longdesclength", "id", "token", "alias"}) c_.CopyInputField(f);
        // bug_file_loc is always sent, as an empty value when the page has no such input.
        if (!c_.CopyInputField("bug_file_loc")) c_.AddField("bug_file_loc", "");
        for (const char* f : {"product", "component", "rep_platform", "op_sys"}) c_.CopySelectField(f);
        version();
        for (const char* f : {"priority", "bug_severity", "target_milestone"}) c_.CopySelectField(f);
        for (const char* f : {"newcc", "cc", "qa_contact", "status_whiteboard", "keywords"}) c_.CopyInputField(f);
        c_.AddField("flag_type-6", "X");
        for (const char* f : {"requestee_type-6", "dependson", "blocked"}) c_.CopyInputField(f);
        c_.CopyTextareaField("comment");
        c_.AddField("knob", "none");
        c_.CopySelectFieldIfSet("resolution");
        for (const char* f : {"dup_id", "assigned_to", "form_name"}) c_.CopyInputField(f);
        addExtraFields();
        if (!send(true) || !matches("process_bug.cgi", "show_bug.cgi?id=")) return 7;
        return 0;
    }
};

class FogBugz : public Client {
public:
    using Client::Client;
    // FogBugz shows a logged-in session by a preLogOff link, which the check below looks for.
    int run() {
        c_.Notify(2, 0);
        c_.SetRequest("default.asp", THTTPConnectionBase::PostForm);
        c_.AddField("pre", "preLogon");
        c_.AddField("dest", "");
        c_.AddField("sPerson", r_.User);
        c_.AddField("sPassword", r_.Password);
        c_.AddField("fRememberPassword", "0");
        // The trial id field is added only when the report carries one.
        if (!extra("FogBugzTrialID").empty()) c_.AddField("ID", extra("FogBugzTrialID"));
        if (!send() || !matches("", "pre=preLogOff")) return 3;
        c_.Notify(4, 0);
        c_.SetRequest("default.asp", THTTPConnectionBase::Get);
        // The search also covers closed cases, so an earlier closed report is found and can return
        // 1.
        for (auto [k, v] : {std::pair<const char*, std::string>{"pre", "preSearch"},
                            {"pg", "pgList"},
                            {"pgBack", "pgSearch"},
                            {"search", "1"},
                            {"bAlsoSearchClosedBugs", "ON"},
                            {"searchFor", search_}})
            c_.AddField(k, v);
        if (!send() || !matches("", "searchFor=")) return 5;
        // Edit links come in two forms. Without either, the function files a new report.
        if (body().find("default.asp?pg=pgeditbug") == std::string::npos &&
            body().find("default.asp?pgx=EV&amp;ixBug=") == std::string::npos)
            return report();
        return update();
    }

private:
    // The post goes to preSubmitBug, with the action token from the page just received when that
    // page has one.
    void submitPage() {
        std::string token = FindTextAfter(resp_.Body, "sActionToken=", 1);
        bool has = resp_.Body.find("sActionToken=") != std::string::npos;
        c_.SetRequest(has ? "default.asp?pre=preSubmitBug&sActionToken=" + token : "default.asp?pre=preSubmitBug",
                      THTTPConnectionBase::PostMultipart);
    }
    int report() {
        c_.Notify(3, 0);
        c_.SetRequest("default.asp", THTTPConnectionBase::Get);
        c_.AddField("command", "new");
        c_.AddField("pg", "pgEditBug");
        // Sent back to the start page: no right to file reports.
        if (!send() || resp_.URL == c_.BasePath() || resp_.URL == c_.BasePath() + "default.asp?") return 6;
        submitPage();
        for (const char* f : {"command", "dtTimeStamp", "ixBug", "ixBugEventLatest", "ixPersonLastOwner",
                              "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"})
            c_.CopyInputField(f);
        c_.AddField("sTitle", title_);
        c_.AddField("sEvent", messageWithReproduce());
        c_.SelectOptionByText("ixProject", r_.Project);
        // The area is chosen by its option text "Project: Category".
        c_.SelectOptionByText("ixArea", r_.Project + ": " + r_.Category);
        if (r_.AssignedTo.empty()) c_.CopySelectField("ixPersonAssignedTo");
        else c_.SelectOptionByText("ixPersonAssignedTo", r_.AssignedTo);
        c_.CopySelectField("ixCategory");
        c_.CopySelectField("ixFixFor");
        c_.AddField("ixPriority", "1");
        c_.CopyInputField("sDueDate");
        c_.CopyInputField("sDueTime");
        c_.AddField("hrsCurrEstNew", "");
        for (const char* f : {"hrsElapsedNew", "omitAtt", "fIEFileBrowse"}) c_.CopyInputField(f);
        c_.AddField("sVersion", r_.Version);
        c_.CopyInputField("sComputer");
        c_.CopyInputField("dblTimeStamp");
        addExtraFields();
        // nFileCount tells the form whether File1 carries a file.
        if (!r_.File.empty()) {
            c_.AddField("nFileCount", "1");
            c_.AddFile("File1", r_.File);
        } else c_.AddField("nFileCount", "0");
        // Success is recognised by a resolve command link on the answer page.
        if (!send(true) || !matches("default.asp", "command=resolve")) return 6;
        return 0;
    }
    int update() {
        c_.Notify(5, 0);
        // The case number is taken from the first "ixBug=" in the search results.
        std::string bug = FindTextAfter(resp_.Body, "ixBug=", 1);
        c_.SetRequest("default.asp", THTTPConnectionBase::Get);
        c_.AddField("pg", "pgEditBug");
        c_.AddField("command", "edit");
        c_.AddField("ixBug", bug);
        // The edit page is recognised by its OK button.
        if (!send() || !matches("", "name=\"OK\"")) return 7;
        // submitPage and updateTitleCounter both read the edit page in resp_, so they must run
        // before anything else is sent.
        submitPage();
        if (!updateTitleCounter("sTitle")) return 7;
        // An edit page that links to release notes is treated as a closed case, and the function
        // returns 1.
        if (resp_.Body.find("default.asp?pg=pgEditReleaseNotes") != std::string::npos) return 1;
        c_.CopyInputField("command");
        c_.CopyInputField("dtTimeStamp");
        c_.AddField("ixBug", bug);
        for (const char* f :
             {"ixBugEventLatest", "ixPersonLastOwner", "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"})
            c_.CopyInputField(f);
        for (const char* f : {"ixProject", "ixArea", "ixPersonAssignedTo", "ixCategory", "ixFixFor", "ixPriority"})
            c_.CopySelectField(f);
        for (const char* f : {"sDueDate", "sDueTime", "hrsCurrEstNew", "hrsElapsedNew", "dblTimeStamp", "fIEFileBrowse",
                              "idSubscriptionState", "nFileCount", "omitAtt", "sComputer"})
            c_.CopyInputField(f);
        c_.CopyTextareaField("sEvent");
        c_.AddField("sVersion", r_.Version);
        addExtraFields();
        if (!r_.File.empty()) c_.AddFile("File1", r_.File);
        if (!send(true) || !matches("", "command=resolve")) return 7;
        return 0;
    }
};

} // namespace

int SendTrackerReport(TrackerKind kind, const TrackerReport& r, THTTPResponse& response,
                      const ConnectionFactory& factory) {
    std::unique_ptr<THTTPConnectionBase> c;
    try {
        // If the connection's constructor throws, or the factory throws, the result is 2 (unknown
        // error) and nothing is sent.
        c = factory ? factory(r.URL, r.Proxy) : std::make_unique<THTTPConnectionBase>(r.URL, r.Proxy);
    } catch (const std::exception&) {
        return 2;
    }
    c->Open();
    // A kind outside the three cases keeps 2.
    int result = 2;
    switch (kind) {
    case TrackerKind::Mantis: result = Mantis(r, *c).run(); break;
    case TrackerKind::Bugzilla: result = Bugzilla(r, *c).run(); break;
    case TrackerKind::FogBugz: result = FogBugz(r, *c).run(); break;
    }
    // The last response is copied out before Close, so the caller can see the page a failed step
    // stopped on.
    response = c->Response();
    c->Close();
    return result;
}

} // namespace qm::crash
