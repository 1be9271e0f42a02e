// The window knows its pages only as MainPage objects in roles: no window file names a page's
// class, every tab has its page, and what a template's options set reaches the page they belong to.
#include "mainwindow/PageWidgets.h"
#include "tests/common/Controls.h"
#include "tests/common/TempDir.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QComboBox>
#include <QDate>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using qmtest::Ctl;

namespace {

using qmtest::Q;
namespace fs = std::filesystem;

// The page classes: <Name>Page.h beside MainPage.h.
std::vector<std::string> PageClasses(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string stem = e.path().stem().string();
        if (e.path().extension() == ".h" && stem.ends_with("Page") && stem != "MainPage") names.push_back(stem);
    }
    return names;
}

TEST(PageRoles, NoWindowFileNamesAPageClass) {
    const fs::path dir = qmtest::SourceDir() / "mainwindow";
    const std::vector<std::string> pages = PageClasses(dir);
    ASSERT_NE(std::find(pages.begin(), pages.end(), "ChequePage"), pages.end()) << dir;
    std::string alternatives;
    for (const std::string& p : pages) alternatives += (alternatives.empty() ? "" : "|") + p;
    const std::regex named("\\b(" + alternatives + ")\\b");
    int windowFiles = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with("Unit1")) continue;
        ++windowFiles;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            EXPECT_FALSE(std::regex_search(line, named)) << name << ":" << n << ": " << line;
    }
    EXPECT_GT(windowFiles, 0);
}

class PageRolesTest : public qmtest::MainWindowFixture {};

TEST_F(PageRolesTest, EveryTabHoldsItsOwnPage) {
    for (int tab = 0; tab < TForm1::kPageCount; ++tab) {
        const qm::MainPage* page = form->MainPageAt(tab);
        ASSERT_NE(page, nullptr) << tab;
        EXPECT_EQ(page->Index(), tab);
        EXPECT_EQ(page->Sheet(), form->PcMain->widget(tab)) << tab;
        EXPECT_EQ(page->CategoryCombo(page->Kind().Category), page->TemplateCombo()) << tab;
    }
}

// What each page declares of itself reaches the window: its tab's sheet name, the columns its
// print records open with, and whether the summary query takes them (bank forms only).
TEST_F(PageRolesTest, PageKindReachesTheWindow) {
    struct Case {
        qm::MainPageIndex Page;
        const char* Sheet;
        int Columns;
        bool Summary;
    };
    // A bank form's records add what else of the kind reaches the paper after 密码.
    const Case cases[] = {{TForm1::pgChk, "TabSheet1", 24, true},     {TForm1::pgJzd, "TabSheet2", 24, true},
                          {TForm1::pgDh, "TabSheet3", 21, true},      {TForm1::pgWts, "TabSheet4", 23, true},
                          {TForm1::pgLetter, "TabSheet5", 11, false}, {TForm1::pgEms, "TabSheet6", 29, false},
                          {TForm1::pgSST, "TabSheet7", 25, true}};
    QList<int> columns;
    bool summaryShown = false;
    data->ShowModalHook = [&](TFrmData& d) {
        if (d.Tag() == dkSummary) summaryShown = true;
        else columns.append(d.SgData->columnCount());
        return 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sheet);
        EXPECT_EQ(form->PcMain->widget(c.Page), form->findChild<QWidget*>(Q(c.Sheet)));
        GoTo(c.Page);
        const QString name = form->PageTemplateName(c.Page);
        ASSERT_FALSE(name.isEmpty());
        const QString path = PrintRecordFileName(name, QDate::currentDate().year());
        ASSERT_TRUE(qm::WriteGbkLines(path, {Q("\"2025-01-02\",\"10:00:00\"")}));
        columns.clear();
        form->BtnLookLogClick();
        EXPECT_EQ(columns, QList<int>{c.Columns});
        summaryShown = false;
        msgs.Clear();
        form->BtnAllQueryClick();
        EXPECT_EQ(summaryShown, c.Summary);
        EXPECT_EQ(msgs.All().empty(), c.Summary);
    }
}

// A category chosen in the template editor brings the window to the page of its templates; an
// endorsement category to its sub-page of the cheque page.
TEST_F(PageRolesTest, EditorCategoryShowsItsPage) {
    struct Case {
        int Category;
        int Page;
        int SubPage; // the cheque page's endorsement sub-page afterwards
    };
    const Case cases[] = {{3, TForm1::pgJzd, 1}, {1, TForm1::pgChk, 0}, {8, TForm1::pgSST, 0},
                          {2, TForm1::pgChk, 1}, {0, TForm1::pgChk, 1}, {6, TForm1::pgLetter, 1}};
    auto* subPages = Ctl<QTabWidget>(*form, "PageCChkBS");
    subPages->setCurrentIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Category);
        editor->CmbModelType->setCurrentIndex(c.Category);
        emit editor->CmbModelType->activated(c.Category);
        EXPECT_EQ(form->ActivePage(), c.Page);
        EXPECT_EQ(subPages->currentIndex(), c.SubPage);
    }
}

// A chosen template's options reach the page of its kind, and that page's party switches follow
// the template.
TEST_F(PageRolesTest, ChosenTemplateRestoresThePartySwitchesOfItsPage) {
    struct Case {
        int Page;
        int Category;
        const char* Template;
        const char* Combo;
        const char* Left;
        const char* Key;
    };
    const Case cases[] = {
        {TForm1::pgDh, 4, "普通电汇类模版", "CmbDhList", "lbDHLeft", "是否打印电汇汇款人"},
        {TForm1::pgWts, 5, "业务委托书类模版", "CmbWtsList", "lbWtsLeft", "是否打印委托书委托人"},
        {TForm1::pgSST, 8, "实时通类模版", "CmbSSTFKList", "lbSstLeft", "是否打印实时通出票人"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Left);
        const QString name = Q(c.Template);
        QString error;
        ASSERT_TRUE(qm::SaveTemplate(qmtest::BuiltIn(c.Category, name), name, false, &error)) << error.toStdString();
        ASSERT_TRUE(qm::IniFile(qm::MainSettingsPath()).WriteBool(name, Q(c.Key), false));
        GoTo(c.Page);
        auto* combo = Ctl<QComboBox>(*form, c.Combo);
        ASSERT_EQ(combo->currentText(), name);
        form->CmbChkListChange(combo);
        EXPECT_TRUE(qm::ShownRed(Ctl<qm::ClickLabel>(*form, c.Left)));
    }
}

} // namespace
