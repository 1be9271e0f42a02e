// The main window's frame: the common buttons, the tab control with one sheet per page (each page
// builds its own), the find list and the status bar.
#include "mainwindow/PageWidgets.h"
#include "mainwindow/Unit1.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

void TForm1::BuildControls() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->addWidget(BuildCommonButtons());

    PcMain = qm::Named(new QTabWidget(central), "PcMain");
    for (qm::MainPage* page : pages_) {
        const qm::PageKind& kind = page->Kind();
        QWidget*& sheet = TabSheets[static_cast<size_t>(kind.Index)];
        sheet = qm::Named(new QWidget, kind.SheetName);
        qm::SetTag(sheet, 0);
        PcMain->addTab(sheet, kind.Caption);
    }
    // On the tab bar only: a style sheet on the tab widget would restyle every control of every page.
    PcMain->tabBar()->setStyleSheet(qm::kSelectedTabStyle);
    for (qm::MainPage* page : pages_) page->Build(TabSheets[static_cast<size_t>(page->Index())]);
    // The pages scroll where the screen is too low or narrow for them: the window with its frame
    // and status bar then still fits the work area.
    auto* pages = qm::Named(new QScrollArea(central), "ScrollPages");
    pages->setFrameShape(QFrame::NoFrame);
    pages->setWidgetResizable(true);
    pages->setWidget(PcMain);
    outer->addWidget(pages, 1);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(4);
    setCentralWidget(central);

    // The one result list of the unit and purpose searches, floating over the pages.
    LbFindData = qm::Named(new QListWidget(this), "LbFindData");
    LbFindData->setVisible(false);
    LbFindData->setFixedHeight(160);
    LbFindData->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LbFindData->setFocusPolicy(Qt::NoFocus);

    // Status bar: eight panels of fixed widths.
    static const int widths[kStatusPanels] = {65, 215, 65, 85, 70, 75, 90, 50};
    const QStringList fixed = {QStringLiteral("状态提示"),
                               QString(),
                               QStringLiteral("程序版本"),
                               QString(),
                               QStringLiteral("联系电话"),
                               QStringLiteral("QQ、微信"),
                               QString(),
                               QString()};
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* l = new QLabel(fixed[i]);
        l->setObjectName(QStringLiteral("StatusB%1").arg(i));
        l->setMinimumWidth(widths[i]);
        if (i == 1) l->setStyleSheet(QStringLiteral("color: #008000;"));
        if (i == 4 || i == 5 || i == 7) l->setStyleSheet(QStringLiteral("color: blue;"));
        StatusB[static_cast<size_t>(i)] = l;
        statusBar()->addWidget(l, i == 1 ? 1 : 0);
    }
}

QWidget* TForm1::BuildCommonButtons() {
    BtnLookKhdw = qm::NewButton("BtnLookKhdw", QStringLiteral("往来单位"));
    BtnLookUsage = qm::NewButton("BtnLookUsage", QStringLiteral("票据用途"));
    BtnMoreData = qm::NewButton("BtnMoreData", QStringLiteral("其他数据"));
    BtnLookLog = qm::NewButton("BtnLookLog", QStringLiteral("打印记录"));
    BtnLookTsk = qm::NewButton("BtnLookTsk", QStringLiteral("批打数据"));
    BtnAllQuery = qm::NewButton("BtnAllQuery", QStringLiteral("汇总联查"));
    BtnPrnSet = qm::NewButton("BtnPrnSet", QStringLiteral("模版设置"));
    BtnSoftSet = qm::NewButton("BtnSoftSet", QStringLiteral("系统设置"));
    PpmMoreData = new QMenu(this);
    PpmMoreData->addAction(QStringLiteral("附加信息"), this, [this] { OpenListTable(dkMoreInfo); });
    PpmMoreData->addAction(QStringLiteral("信函物品"), this, [this] { OpenListTable(dkLetterItems); });
    PpmMoreData->addAction(QStringLiteral("信函留言"), this, [this] { OpenListTable(dkLetterMessages); });
    return qm::HRow(
        {BtnLookKhdw, BtnLookUsage, BtnMoreData, BtnLookLog, BtnLookTsk, BtnAllQuery, BtnPrnSet, BtnSoftSet});
}
