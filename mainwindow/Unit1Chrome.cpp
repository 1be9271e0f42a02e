// What surrounds the bill pages: the system menu, the contact panels of the status bar, the
// template keys (F9/F8) and stub keys (F2), and the party print switches kept per template.
#include "mainwindow/Unit1.h"

#include "mainwindow/LoginPassword.h"
#include "mainwindow/PageInputs.h"
#include "mainwindow/PageWidgets.h"
#include "mainwindow/VtLine.h"
#include "platform/Desktop.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/FormSoftSet.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// This program's own contact data, shown by the contact panels.
const QString kContactPhone = QStringLiteral("0592-5550188");
const QString kContactQq = QStringLiteral("QQ：800055018  电子信箱：support@qilmora.cn");
const QString kWebSite = QStringLiteral("https://www.qilmora.cn/");
const QString kHelpDocument = QStringLiteral("https://www.qilmora.cn/help/index.htm");
const QString kTemplateDownloads = QStringLiteral("https://www.qilmora.cn/Tessarin/ModelDown.htm");
const QString kSoftwareDownload = QStringLiteral("https://www.qilmora.cn/download.htm");

// The address goes to the desktop's default handler; when that fails, the user gets an error
// message with the address, and nothing else happens.
void OpenWebPage(const QString& url) {
    if (!qm::OpenWithDesktop(QUrl(url))) qm::ShowError(QStringLiteral("无法打开网址：") + url);
}

// Each separator is 2 wide and drawn with the given colour and slope. The caller then fixes one
// side from the line's Margin (an upright line is two margins wide, a level one two margins high),
// so the line's shape comes from the layout.
TVtLine* SeparatorLine(const char* name, const QColor& colour, TVtLineSlope slope, QWidget* parent) {
    auto* line = new TVtLine(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->SetLineColor(colour);
    line->SetLineWidth(2);
    line->SetLineSlope(slope);
    return line;
}

// Hover and click of the status panels.
class StatusPanels : public QObject {
public:
    // Mouse tracking lets MouseMove reach the filter without a pressed button. The filter is
    // parented to the form, so it lives and dies with the window.
    explicit StatusPanels(TForm1* form) : QObject(form), form_(form) {
        for (QLabel* panel : form->StatusB) {
            panel->setMouseTracking(true);
            panel->installEventFilter(this);
        }
    }
    // Only move, enter and release are routed. The event is never consumed: it always falls
    // through to the base filter, so the labels still handle it themselves.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::MouseMove && t != QEvent::Enter && t != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        // The panel index is found by comparing the watched object with each StatusB entry. A
        // release goes to StatusBMouseUp, and a move or enter goes to StatusBMouseMove. For
        // example, entering panel 4 puts its hint in panel 1.
        for (int i = 0; i < TForm1::kStatusPanels; ++i) {
            if (watched != form_->StatusB[static_cast<size_t>(i)]) continue;
            if (t == QEvent::MouseButtonRelease) form_->StatusBMouseUp(i);
            else form_->StatusBMouseMove(i);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1* form_;
};

} // namespace

// This reads BtnSoftSet's parent and layout and looks up BtnLookLog and BtnPrnSet in that layout.
// Those buttons, the central widget's layout and the StatusB labels must therefore be built before
// it runs.
void TForm1::InstallChrome() {
    PpmSysSet = new QMenu(this);
    PpmSysSet->setObjectName(QStringLiteral("PpmSysSet"));
    N2 = PpmSysSet->addAction(QStringLiteral("登录密码"), this, [this] { N2Click(); });
    PpmSysSet->addSeparator();
    N5 = PpmSysSet->addAction(QStringLiteral("软件设置"), this, [this] { N5Click(); });
    PpmSysSet->addSeparator();
    N7 = PpmSysSet->addAction(QStringLiteral("软件目录"), this, [this] { N7Click(); });
    N8 = PpmSysSet->addAction(QStringLiteral("快捷方式"), this, [this] { N8Click(); });
    connect(BtnSoftSet, &QPushButton::clicked, this, [this] { BtnSoftSetClick(); });

    // The links and separators beside the common buttons, a green line under them.
    const QColor green(0x00, 0x80, 0x00), grey(0x80, 0x80, 0x80);
    // When the button row's layout is not a QBoxLayout, row is null. The lines and links are then
    // still created but never placed.
    auto* row = qobject_cast<QBoxLayout*>(BtnSoftSet->parentWidget()->layout());
    VtLine1 = SeparatorLine("VtLine1", grey, lsDown, BtnSoftSet->parentWidget());
    VtLine2 = SeparatorLine("VtLine2", grey, lsDown, BtnSoftSet->parentWidget());
    VtLine3 = SeparatorLine("VtLine3", grey, lsDown, BtnSoftSet->parentWidget());
    VtLine5 = SeparatorLine("VtLine5", green, lsUp, BtnSoftSet->parentWidget());
    VtLine4 = SeparatorLine("VtLine4", green, lsDown, centralWidget());
    // Upright lines are given a fixed width only. VtLine5 is wider, at three margins.
    for (TVtLine* l : {VtLine1, VtLine2, VtLine3}) l->setFixedWidth(2 * l->Margin()); // upright
    VtLine5->setFixedWidth(3 * VtLine5->Margin());
    VtLine4->setFixedHeight(2 * VtLine4->Margin()); // level
    StaticText1 = new qm::ClickLabel(QStringLiteral("使用帮助"));
    StaticText2 = new qm::ClickLabel(QStringLiteral("模版下载"));
    StVuravo = new qm::ClickLabel(QStringLiteral("软件下载"));
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StVuravo->setObjectName(QStringLiteral("StVuravo"));
    for (qm::ClickLabel* l : {StaticText1, StaticText2, StVuravo}) {
        l->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        l->setCursor(Qt::PointingHandCursor);
    }
    connect(StaticText1, &qm::ClickLabel::clicked, this, [this] { StaticText1Click(); });
    connect(StaticText2, &qm::ClickLabel::clicked, this, [this] { StaticText2Click(); });
    connect(StVuravo, &qm::ClickLabel::clicked, this, [this] { StVuravoClick(); });
    // The separators and links end up as follows: VtLine1 just before BtnLookLog, VtLine2 just
    // before BtnPrnSet, and then, right after BtnSoftSet, VtLine3, the two links, VtLine5 and the
    // third link. The running at++ keeps that order.
    if (row) {
        row->insertWidget(row->indexOf(BtnLookLog), VtLine1);
        row->insertWidget(row->indexOf(BtnPrnSet), VtLine2);
        int at = row->indexOf(BtnSoftSet) + 1;
        for (QWidget* w : std::initializer_list<QWidget*>{VtLine3, StaticText1, StaticText2, VtLine5, StVuravo})
            row->insertWidget(at++, w);
    }
    // VtLine4 goes into the central layout directly below the row that holds the common buttons,
    // giving the level line under them.
    if (auto* outer = qobject_cast<QBoxLayout*>(centralWidget()->layout()))
        outer->insertWidget(outer->indexOf(BtnSoftSet->parentWidget()) + 1, VtLine4);

    // The window owns the filter object as its parent, so no pointer to it is kept.
    new StatusPanels(this);
    // These are the same three panels that StatusBMouseMove and StatusBMouseUp act on, so only
    // they show the hand cursor.
    for (int i : {4, 5, 7}) StatusB[static_cast<size_t>(i)]->setCursor(Qt::PointingHandCursor);
    SetStatusText(6, QStringLiteral("软件作者"));
    SetStatusText(7, QStringLiteral("Kelvanor"));
}

// The menu opens at the button's lower-left corner, mapped to global coordinates.
void TForm1::BtnSoftSetClick() { PpmSysSet->popup(BtnSoftSet->mapToGlobal(QPoint(0, BtnSoftSet->height()))); }

// When the password dialog succeeds, LoginHash is read again from the [Main] section. The running
// window then uses the new value without a restart.
void TForm1::N2Click() {
    if (qm::CheckPws(qm::MainSettingsPath()))
        LoginHash = qm::IniFile(qm::MainSettingsPath()).ReadString(QStringLiteral("Main"), QStringLiteral("登录密码"));
}

void TForm1::N5Click() { ShowSoftSet(); }

void TForm1::N7Click() {
    // The program folder in the file manager (a file manager cannot be told to select the program).
    const QString folder = AppDir();
    if (!qm::OpenWithDesktop(QUrl::fromLocalFile(folder))) qm::ShowError(QStringLiteral("无法打开软件目录：") + folder);
}

// The desktop-entry path is built from the desktop folder. On failure, the message names the
// folder that could not be written. On success, the path actually written is shown with native
// separators.
void TForm1::N8Click() {
    const QString link =
        GetDesktopDir() + QStringLiteral("Qilmora ") + QStringLiteral("V8.8") + QStringLiteral(".desktop");
    QString written;
    if (!CreateDesktopShortcut(QCoreApplication::applicationFilePath(), link,
                               QStringLiteral("Qilmora银行票据支票打印软件"), &written)) {
        qm::ShowError(QStringLiteral("快捷方式创建失败：无法写入 ") + QFileInfo(link).absolutePath());
        return;
    }
    // A desktop entry (what this desktop starts programs from), named so the clerk can find it.
    qm::ShowInformation(
        QStringLiteral("快捷方式已经创建在当前用户的桌面上：%1").arg(QDir::toNativeSeparators(written)));
}

void TForm1::StaticText1Click() { OpenWebPage(kHelpDocument); }

void TForm1::StaticText2Click() { OpenWebPage(kTemplateDownloads); }

void TForm1::StVuravoClick() { OpenWebPage(kSoftwareDownload); }

// Panels 4, 5 and 7 put their hint into panel 1; any other panel clears it.
void TForm1::StatusBMouseMove(int panel) {
    switch (panel) {
    case 4: SetStatusText(1, QStringLiteral("点击查看软件作者的联系方式")); break;
    case 5: SetStatusText(1, QStringLiteral("点击查看软件作者的QQ和电子信箱")); break;
    case 7: SetStatusText(1, QStringLiteral("点击访问Qilmora软件的官方网站")); break;
    default: SetStatusText(1, QString()); break;
    }
}

// Panels 4 and 5 both copy the phone number to the clipboard. Panel 4 shows the phone text and
// panel 5 the other contact text. Panel 7 opens the web site, and the other panels do nothing.
void TForm1::StatusBMouseUp(int panel) {
    if (panel == 4 || panel == 5) {
        QApplication::clipboard()->setText(kContactPhone);
        qm::ShowInformation(panel == 4 ? QStringLiteral("联系电话：") + kContactPhone : kContactQq);
    } else if (panel == 7) {
        OpenWebPage(kWebSite);
    }
}

void TForm1::CycleTemplate(int step) {
    const qm::MainPageIndex page = ActivePage();
    QComboBox* combo = PageTemplateCombo(page);
    // Nothing happens with no combo, an empty list or a job printing. This keeps the template of a
    // running job in place.
    if (!combo || combo->count() == 0 || PrintRoad.Busy()) return;
    // A changed bill number is saved before the template switch, so it is not lost when another
    // template is loaded.
    if (NumberChanged) SaveMainSettings(); // the combo's enter action
    const int count = combo->count();
    // The double modulo wraps both ways. With count 5, index 0 and step -1: ((-1)%5+5)%5 = 4. With
    // index 4 and step +1: (5%5+5)%5 = 0.
    const int index = ((combo->currentIndex() + step) % count + count) % count;
    combo->setCurrentIndex(index);
    // CmbChkListChange is called directly so that the newly chosen template is applied to the
    // page.
    CmbChkListChange(combo);
    const QString text = QStringLiteral("票据顺序:当前是第%1个,共%2个").arg(index + 1).arg(count);
    SetStatusText(1, text);
    QLabel* panel = StatusB[1];
    // Panel 1 is widened to the text's advance plus 2 pixels so the position message is not cut
    // off.
    panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(text) + 2);
}

// The section is the page's template name; a page with no template leaves its switches as they
// are. A switch whose key is missing counts as printed, because the default is true.
void TForm1::RestorePartySwitches(int page) {
    const QString section = PageTemplateName(static_cast<qm::MainPageIndex>(page));
    if (section.isEmpty()) return;
    const qm::IniFile ini(qm::MainSettingsPath());
    if (qm::MainPage* p = MainPageAt(page))
        for (const auto& s : p->Inputs().PartySwitches)
            qm::SetPrintedColour(s.Label, ini.ReadBool(section, s.Key, true));
}

// A KeyedPage that returns true consumes the key. F9 and F8 reach CycleTemplate only when no page
// took them, and any other key goes on to QMainWindow.
void TForm1::keyPressEvent(QKeyEvent* event) {
    // The pages' own keys first (F2 on the cheque page's payee and purpose).
    for (qm::KeyedPage* page : PagesAs<qm::KeyedPage>())
        if (page->FunctionKey(event->key(), QApplication::focusWidget())) return;
    switch (event->key()) {
    case Qt::Key_F9: CycleTemplate(1); return;
    case Qt::Key_F8: CycleTemplate(-1); return;
    default: break;
    }
    QMainWindow::keyPressEvent(event);
}
