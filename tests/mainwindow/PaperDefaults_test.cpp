// Every built-in template with a page builder, on the settings it gets before the user chooses any,
// filled with the longest values the page takes and the largest amount its figure boxes hold: no
// text may fall beyond the paper.
#include "mainwindow/AmountChecks.h"
#include "mainwindow/PageBuilders.h"
#include "platform/Folders.h"
#include "print/PaperFit.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"
#include "tests/common/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(PaperDefaults, BuiltinTemplatesHoldTheirLargestFormOnTheirDefaultPaper) {
    qmtest::TempDir dir;
    // Points the program folder at an empty temp directory, so the templates load with their
    // default settings. It is reset at the end of the test.
    qm::SetProgramDirForTesting(QString::fromStdString(dir.str()) + QStringLiteral("/"));
    MinFontSize = 6;
    const QString amount = QStringLiteral("999,999,999.99");
    // The amount must fill exactly the figure boxes. If the box count changes, this fails instead
    // of testing a smaller amount.
    ASSERT_EQ(qm::AmountFigureDigitCount(amount), qm::kAmountFigureBoxes);
    const QString date = QStringLiteral("2024-12-28");
    // The long company name, account and bank push every name, account and bank field to its
    // widest.
    const QString name = QStringLiteral("某某省某某市某某区某某贸易有限责任公司");
    const QString account = QStringLiteral("6222021234567890123");

    ChkValues chk;
    chk.Date = date;
    chk.Payee = name;
    chk.Amount = amount;
    chk.Usage = QStringLiteral("货款及服务费");
    chk.MoreInfo = QStringLiteral("附加信息");
    chk.Password = QStringLiteral("1234567890123456");
    chk.PayerName = name;
    chk.PayerAccount = account;
    chk.PayerBank = QStringLiteral("中国工商银行某某分行营业部");
    chk.BankId = QStringLiteral("102290012345");
    chk.BillNo = QStringLiteral("10203040");
    chk.PrintStub = true;
    JzdValues jzd;
    jzd.Date = date;
    jzd.LeftName = jzd.RightName = name;
    jzd.LeftAccount = jzd.RightAccount = account;
    jzd.LeftBank = jzd.RightBank = chk.PayerBank;
    jzd.Amount = amount;
    jzd.BillKind = QStringLiteral("转账支票");
    jzd.BillCount = QStringLiteral("1");
    jzd.BillNo = QStringLiteral("10203040");
    jzd.Usage = chk.Usage;
    jzd.PrintStub = true;
    XjBsValues xj;
    xj.Endorsee = name;
    xj.CertName = QStringLiteral("居民身份证");
    xj.CertIssuer = QStringLiteral("某某市公安局");
    xj.CertNo = QStringLiteral("11010119900101123X");
    xj.MoreInfo = QStringLiteral("附加信息");
    xj.Date = date;
    ZzBsValues zz;
    zz.Endorsee = name;
    zz.Account = account;
    zz.Bank = chk.PayerBank;
    zz.MoreInfo = QStringLiteral("附加信息");
    zz.Date = date;

    using Draw = std::function<void(qm::Canvas&, const TemplateModel&)>;
    // Pairs each category with its builder, using the same category numbers as Builtin elsewhere:
    // 0 cheque, 1 and 2 endorsements, 3 deposit slip.
    const std::pair<int, Draw> pages[] = {
        {0, [&](qm::Canvas& c, const TemplateModel& t) { DrawChk(c, true, t, chk); }},
        {1, [&](qm::Canvas& c, const TemplateModel& t) { DrawXjBs(c, true, t, xj); }},
        {2, [&](qm::Canvas& c, const TemplateModel& t) { DrawZzBs(c, true, t, zz); }},
        {3, [&](qm::Canvas& c, const TemplateModel& t) { DrawJzd(c, true, t, jzd); }},
    };
    for (const auto& page : pages) {
        // (Plain names: clang 14 can't capture a structured binding in the lambdas below.)
        const int category = page.first;
        const Draw& draw = page.second;
        SCOPED_TRACE(BillCategories[category].toStdString());
        TemplateModel t;
        t.Category = category;
        // The template is named after its category plus 模版 and is loaded from the temp folder.
        ASSERT_TRUE(qm::LoadTemplate(t, BillCategories[category] + QStringLiteral("模版")));
        ASSERT_EQ(t.Print.PaperSize, 0); // A4
        // Paper is measured in 0.1 mm. FeedDirection 1 turns A4 (210 by 297 mm) to landscape,
        // giving 2970 by 2100.
        const QSize paper = t.Print.FeedDirection == 1 ? QSize(2970, 2100) : QSize(2100, 2970);
        // Runs the builder on a canvas and returns the texts that fall outside the given paper
        // size.
        const QStringList outside = qm::TextsOutsidePaper([&](qm::Canvas& c) { draw(c, t); }, paper);
        EXPECT_TRUE(outside.isEmpty()) << outside.join(QLatin1Char('|')).toStdString();
        // The same form on A4 portrait loses the cheque's fen digit: the check must see it.
        if (category == 0) {
            // The fen digit is a 9 here, because the amount is all nines.
            const QStringList portrait = qm::TextsOutsidePaper([&](qm::Canvas& c) { draw(c, t); }, QSize(2100, 2970));
            EXPECT_TRUE(portrait.contains(QStringLiteral("9"))) << portrait.join(QLatin1Char('|')).toStdString();
        }
    }
    // Restores the program folder so later tests do not load from the removed temp directory.
    qm::SetProgramDirForTesting(QString());
}

} // namespace
