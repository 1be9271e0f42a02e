// The data window's print-record views, summaries and joint queries, batch generation and the
// batch start.
#include "data/FrmData.h"

#include "data/RecordViews.h"
#include "data/TextTable.h"
#include "platform/CommaText.h"
#include "platform/DateText.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "print/ShareU.h"
#include "print/TemplateFiles.h"
#include "print/TemplateList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Shown by both GenerateTsk and BtnTskStartClick when the grid is empty or CheckStartEnd rejects
// the typed start and end numbers against rows 1..LastRow.
const QString kFrmDataRecordsRangeError = QStringLiteral("输入的序号有误！");
// The INI section in a template's settings file where SetCanMankTsk reads the saved index of the
// linked template for the batch combos.
const QString kOptionSection = QStringLiteral("选项设置");

// Scoped wait cursor: the destructor restores the cursor on every way out of the scope, including
// the early returns and the error message shown while loading.
class FrmDataRecordsWaitCursor {
public:
    FrmDataRecordsWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~FrmDataRecordsWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Record files are named per year, so each call reads the clock and the current year picks this
// year's file.
int ThisYear() { return QDate::currentDate().year(); }

// Exact, case-sensitive match. When no item matches, the current item is cleared, so callers that
// read currentItem() fall back to ShownTemplate().
void SelectListItem(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

} // namespace

// The template name is the shown file's base name without its four-digit year, e.g.
// ".../ChkA2024.txt" gives "ChkA".
QString TFrmData::ShownTemplate() const { return qm::TemplateOfRecordFile(ShownFile()); }

// Keeps the path together with the caption it set, so ShownFile can tell later whether the window
// title still belongs to this file.
void TFrmData::SetShownFile(const QString& path) {
    shownFile_ = path;
    shownCaption_ = QFileInfo(path).completeBaseName();
    setWindowTitle(shownCaption_);
}

// While the title is still the caption set by SetShownFile, the stored full path is returned. Once
// the title has been changed elsewhere, the title itself is taken as the file name.
QString TFrmData::ShownFile() const {
    return !shownFile_.isEmpty() && windowTitle() == shownCaption_ ? shownFile_ : windowTitle();
}

// Replaces the list's items with the template names of the group, in the order ReadNoteList in
// RecordViews gives them.
void TFrmData::ReadNoteList(QListWidget* list, qm::NoteGroup group) {
    list->clear();
    list->addItems(qm::ReadNoteList(group));
}

// ---- record view ---------------------------------------------------------------------------------

void TFrmData::SetupRecordView() {
    // Order matters here: the list is filled and selected first, because the column switches and
    // the batch tab below are read for the selected template.
    GBNoteList->show();
    ReadNoteList(LBNoteList, ActiveRecords().Notes);
    // The host's page template is preferred. With no host, or when the host gives an empty name,
    // the template of the file already shown is selected.
    const QString tmpl = Host ? Host->PageTemplateName(ActivePage()) : ShownTemplate();
    SelectListItem(LBNoteList, tmpl.isEmpty() ? ShownTemplate() : tmpl);
    // The year picker covers the last fifty years and starts at last year, e.g. in 2024 the range
    // is 1974..2024 with 2023 preset.
    SEYear->setRange(ThisYear() - 50, ThisYear());
    SEYear->setValue(ThisYear() - 1);
    GroupBoxShowHideCol->show();
    // When SelectListItem found no match there is no current item, so the switches and template
    // type come from the shown file's template.
    const QString shown = LBNoteList->currentItem() ? LBNoteList->currentItem()->text() : ShownTemplate();
    ReadColSet(shown);
    SetCheckListBox();
    SetCanMankTsk(ReadTemplateType(shown));
}

void TFrmData::LBNoteListClick() {
    // Only in the print-records view, and only when an item is selected.
    if (Tag() != dkPrintRecords || !LBNoteList->currentItem()) return;
    const QString chosen = LBNoteList->currentItem()->text();
    const QString shown = ShownTemplate();
    // Clicking the template whose current-year file is already shown does nothing, e.g. "ChkA" in
    // 2024 while "ChkA2024" is shown.
    if (chosen + QString::number(ThisYear()) == QFileInfo(ShownFile()).completeBaseName()) return;
    QString path = qm::RecordFilePath(chosen, ThisYear());
    // This year's file is tried first and last year's second, so early in a year the previous
    // year's records still show.
    if (path.isEmpty() || !QFileInfo::exists(path)) path = qm::RecordFilePath(chosen, ThisYear() - 1);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qm::ShowWarning(chosen + QStringLiteral(" 好像没有打印记录"));
        // With no file for either year, the selection goes back to the template that is shown, so
        // the list and the grid stay in agreement.
        SelectListItem(LBNoteList, shown);
        return;
    }
    // The switches of the newly chosen template are read (true), unlike BtnOldLogClick.
    ShowRecordFile(path, chosen, true);
}

void TFrmData::ShowRecordFile(const QString& path, const QString& templateName, bool readColSwitches) {
    // The header follows the template's kind (envelope and waybill records have layouts of their
    // own) and every stored column is loaded, so that saving the view loses nothing.
    const qm::TemplateType type = ReadTemplateType(templateName);
    const QString header = qm::RecordHeaderForType(type);
    {
        // The cursor is restored when this block ends, before the view is fitted and focused.
        FrmDataRecordsWaitCursor wait;
        // The reason (a file too large names itself) rather than the path alone.
        if (QString why; !LoadGrid(path, header, qm::HeaderColumnCount(header), &why))
            qm::ShowError(QStringLiteral("打印记录文件无法读取：") + (why.isEmpty() ? path : why));
        // Called after every load or rebuild of the grid model, as ShowLinesInGrid does too.
        SgData->GridModel()->ChangeJeCol();
    }
    MarkSaved(); // another file shown: nothing of it is edited yet
    if (readColSwitches) ReadColSet(templateName);
    SetCheckListBox();
    SgData->FitColumns();
    SetCanMankTsk(type);
    // Set after loading, so the title, ShownFile and ShownTemplate name the new file only once it
    // has loaded.
    SetShownFile(path);
    // The newest record is the last row, so the view opens there.
    PlaceAtLastRow();
    SgData->setFocus();
}

// The old-year button is usable only while its check box is ticked.
void TFrmData::CheckBox1Click() { BtnOldLog->setEnabled(CheckBox1->isChecked()); }

void TFrmData::BtnOldLogClick() {
    if (Tag() != dkPrintRecords) return;
    // The selected template, or the shown one if nothing is selected, paired with the year from
    // the spin box.
    const QString chosen = LBNoteList->currentItem() ? LBNoteList->currentItem()->text() : ShownTemplate();
    const int year = SEYear->value();
    const QString path = qm::RecordFilePath(chosen, year);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // On a missing file the selection goes back to the shown template, the box is unticked,
        // and CheckBox1Click runs so that BtnOldLog ends up disabled.
        SelectListItem(LBNoteList, ShownTemplate());
        qm::ShowWarning(chosen + QStringLiteral(" ") + QString::number(year) + QStringLiteral("年好像没有打印记录"));
        CheckBox1->setChecked(false);
        CheckBox1Click();
        SgData->setFocus();
        return;
    }
    // The older year's columns are shown as they are: its switches are not re-read.
    ShowRecordFile(path, chosen, false);
}

// ---- summary and joint query ---------------------------------------------------------------------

QString TFrmData::SummaryHeader() const { return *ActiveRecords().SummaryHeader; }

// Every template of the group becomes checkable and starts unchecked. Then only the page's own
// template is checked.
void TFrmData::SetupSummaryView() {
    ReadNoteList(CheckListBoxNote, ActiveRecords().Notes);
    for (int i = 0; i < CheckListBoxNote->count(); ++i) {
        QListWidgetItem* it = CheckListBoxNote->item(i);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    // With no host the empty name matches nothing, so no template stays checked.
    SetNoteChk(Host ? Host->PageTemplateName(ActivePage()) : QString());
    summaryOpen_ = true;
    const QString header = SummaryHeader();
    // The grid is emptied to the summary header before it is decided whether the records are
    // gathered again.
    ClearGrid(header, qm::HeaderColumnCount(header));
    // Records are gathered again only when the checked pattern differs from the one the last
    // summary was built with. summaryChecks_ is updated here because ComboLog does not update it.
    if (!CheckSame()) {
        ComboLog();
        summaryChecks_ = GetChkString();
        SgData->GridModel()->ChangeJeCol();
    }
    SgData->Refresh();
    GroupBoxShowHideCol->show();
    // The summary view reads the "main" column switches, not those of a template.
    ReadColSet(QStringLiteral("main"));
    SetCheckListBox();
}

// Every item whose text equals the name is checked and all others are unchecked. With duplicate
// names the last match becomes the current item.
void TFrmData::SetNoteChk(const QString& templateName) {
    for (int i = 0; i < CheckListBoxNote->count(); ++i) {
        QListWidgetItem* it = CheckListBoxNote->item(i);
        const bool on = it->text() == templateName;
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (on) CheckListBoxNote->setCurrentItem(it);
    }
}

// One character per item in list order, e.g. checked, unchecked, checked gives "101".
QString TFrmData::GetChkString() const {
    QList<bool> checks;
    for (int i = 0; i < CheckListBoxNote->count(); ++i)
        checks.append(CheckListBoxNote->item(i)->checkState() == Qt::Checked);
    return qm::ChecksText(checks);
}

bool TFrmData::CheckSame() const {
    // An empty list with an empty saved pattern counts as the same, so the summary button then
    // reports that nothing needs gathering.
    return summaryChecks_.size() == CheckListBoxNote->count() && summaryChecks_ == GetChkString();
}

void TFrmData::ShowLinesInGrid(const QStringList& lines, const QString& header, int colCount) {
    // Hidden columns stay hidden across a rebuild.
    const QString switches = SgData->Table().ColSwitches().left(colCount);
    SgData->GridModel()->Load(lines, header, colCount);
    if (!switches.isEmpty()) SgData->GridModel()->ApplyColSwitches(switches);
    SgData->GridModel()->ChangeJeCol();
    SgData->Refresh();
    SgData->FitColumns();
    PlaceAtLastRow();
}

// Reads the current-year record file of each checked template, in list order, into summaryLines_.
// Missing files are skipped, and the query and cancel buttons later work from these lines.
void TFrmData::ComboLog() {
    QStringList templates;
    for (int i = 0; i < CheckListBoxNote->count(); ++i)
        if (CheckListBoxNote->item(i)->checkState() == Qt::Checked) templates.append(CheckListBoxNote->item(i)->text());
    summaryLines_ = qm::GatherRecordLines(templates, ThisYear());
    const QString header = SummaryHeader();
    ShowLinesInGrid(summaryLines_, header, qm::HeaderColumnCount(header));
    SgData->setFocus();
}

void TFrmData::BtnComboLogClick() {
    // Nothing is gathered when the checks match the last summary.
    if (CheckSame()) {
        qm::ShowInformation(QStringLiteral("目前好像不需要数据汇总"));
        SgData->setFocus();
        return;
    }
    FrmDataRecordsWaitCursor wait;
    ComboLog();
    // The pattern is saved only after gathering, so CheckSame stays false if ComboLog never ran.
    summaryChecks_ = GetChkString();
    SgData->setFocus();
}

void TFrmData::BtnComboQueryClick() {
    // A query filters summaryLines_, so it needs a summary built from the current checks.
    if (!CheckSame()) {
        qm::ShowWarning(QStringLiteral("先进行数据汇总"));
        DTPStart->setFocus();
        return;
    }
    // A date typed and not yet left is taken as it reads, not only one picked in the calendar.
    for (qm::TypedDateEdit* e : {DTPStart, DTPEnd})
        if (!e->Commit()) return;
    qm::JointQuery q;
    // The date range is inclusive at both ends (see JointQueryLines). An empty condition text
    // means that condition is not applied.
    q.DateField = CmbDateSelect->currentText();
    q.Start = DTPStart->date();
    q.End = DTPEnd->date();
    q.Field1 = CmbFkFjSelect->currentText();
    q.Text1 = CmbFkFj->currentText();
    q.Field2 = CmbSelect3->currentText();
    q.Text2 = CmbSkdw->currentText();
    q.IncludeVoided = ChbIncludeZF->isChecked();
    const QString header = SummaryHeader();
    // The filter runs over the full gathered lines, not over the grid, so each query starts from
    // the whole summary.
    const QStringList found = qm::JointQueryLines(summaryLines_, header, q);
    // On no match the grid keeps what it showed before.
    if (found.isEmpty()) {
        qm::ShowWarning(QStringLiteral("没有符合条件的数据"));
        return;
    }
    // The query view leaves out the password column.
    ShowLinesInGrid(found, header, std::min(20, qm::HeaderColumnCount(header)));
    DTPStart->setFocus();
}

void TFrmData::BtnCancelQueryClick() {
    // Shows the full summary again. If nothing has been gathered yet, the grid is left as it is.
    if (!summaryLines_.isEmpty()) {
        const QString header = SummaryHeader();
        ShowLinesInGrid(summaryLines_, header, qm::HeaderColumnCount(header));
    }
    SgData->setFocus();
}

// Check all, uncheck all and invert (N1, N2, N4) only change the checks, so CheckSame turns false
// until the summary is gathered again.
void TFrmData::N1Click() {
    for (int i = 0; i < CheckListBoxNote->count(); ++i) CheckListBoxNote->item(i)->setCheckState(Qt::Checked);
}

void TFrmData::N2Click() {
    for (int i = 0; i < CheckListBoxNote->count(); ++i) CheckListBoxNote->item(i)->setCheckState(Qt::Unchecked);
}

void TFrmData::N4Click() {
    for (int i = 0; i < CheckListBoxNote->count(); ++i) {
        QListWidgetItem* it = CheckListBoxNote->item(i);
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// The selector's index picks the source list: 0 and 3 take field 0 of each KhdwList line, 1 and 4
// field 2, 2 and 5 field 3, 6 field 0 of UsageList, 7 field 0 of MoreInfoList, and any other index
// none.
void TFrmData::FillConditionValues(QComboBox* select, QComboBox* values) {
    const int field = select->currentIndex();
    QStringList items;
    auto unitField = [&](int f) {
        for (const QString& line : std::as_const(KhdwList)) items.append(GetCommaItem(line, f));
    };
    switch (field) {
    case 0:
    case 3: unitField(0); break;
    case 1:
    case 4: unitField(2); break;
    case 2:
    case 5: unitField(3); break;
    case 6:
        for (const QString& l : UsageList) items.append(GetCommaItem(l, 0));
        break;
    case 7:
        for (const QString& l : MoreInfoList) items.append(GetCommaItem(l, 0));
        break;
    default: break;
    }
    values->clear();
    values->addItems(items);
    // The value box is left with no item and empty text, so the condition stays off (empty text
    // passes) until a value is picked or typed.
    values->setCurrentIndex(-1);
    values->setEditText(QString());
}

void TFrmData::CmbFkFjSelectChange() { FillConditionValues(CmbFkFjSelect, CmbFkFj); }

void TFrmData::CmbSelect3Change() { FillConditionValues(CmbSelect3, CmbSkdw); }

// ---- batch generation -----------------------------------------------------------------------------

void TFrmData::SetCanMankTsk(qm::TemplateType templateType) {
    // The linked-template choice is stored in the settings file of the selected (or shown)
    // template.
    const QString shown = LBNoteList->currentItem() ? LBNoteList->currentItem()->text() : ShownTemplate();
    const qm::IniFile ini(qm::TemplateIniPath(shown));
    auto fill = [&](QComboBox* combo, qm::MainPageIndex page, const QString& category, const QString& key) {
        // The host's linked templates are preferred. Without them the list of the template
        // category is read.
        QStringList items = Host ? Host->LinkedTemplateItems(page) : QStringList();
        if (items.isEmpty()) LoadTemplateList(category, items);
        combo->clear();
        combo->addItems(items);
        // A saved index outside the combo falls back to 0, or to -1 when the combo is empty, e.g.
        // a saved 5 with three items selects item 0.
        const int index = ini.FileName().isEmpty() ? 0 : ini.ReadInteger(kOptionSection, key, 0);
        combo->setCurrentIndex(index < 0 || index >= combo->count() ? (combo->count() > 0 ? 0 : -1) : index);
    };
    // A transfer cheque record offers cheque-to-deposit-slip generation, and a payment slip the
    // reverse. Every other kind hides the batch tab.
    if (templateType == qm::TemplateType::TransferCheque) {
        SetTabVisible(TabSTskMake, true);
        GroupBChkToJzd->show();
        GroupBJzdToChk->hide();
        fill(CmbSelectJzd, qm::pgChk, QStringLiteral("进账单类"), QStringLiteral("联动进账单索引"));
    } else if (templateType == qm::TemplateType::PaymentSlip) {
        SetTabVisible(TabSTskMake, true);
        GroupBJzdToChk->show();
        GroupBChkToJzd->hide();
        fill(CmbSelectChk, qm::pgJzd, QStringLiteral("支票类"), QStringLiteral("联动转账支票索引"));
    } else {
        SetTabVisible(TabSTskMake, false);
    }
    UpdateVisibleTabs();
}

void TFrmData::GenerateTsk(bool toJzd) {
    // toJzd true reads the cheque records shown and writes a deposit-slip batch; false reads slip
    // records and writes a cheque batch.
    QLineEdit* sno = toJzd ? EdtChkSno : EdtJzdSno;
    QLineEdit* eno = toJzd ? EdtchkEno : EdtJzdEno;
    QComboBox* target = toJzd ? CmbSelectJzd : CmbSelectChk;
    const qm::DataTable& t = SgData->Table();
    if (t.IsEmpty() || !CheckStartEnd(sno->text(), eno->text(), t.LastRow(), 1)) {
        qm::ShowWarning(kFrmDataRecordsRangeError);
        sno->setFocus();
        return;
    }
    const QString name = target->currentText();
    const QString path = qm::TskFilePath(name);
    if (path.isEmpty()) {
        qm::ShowWarning(QStringLiteral("请选择批打数据的票据模版"));
        target->setFocus();
        return;
    }
    bool append = false;
    QStringList old;
    // The question is asked only when the target file exists, reads and holds lines. Otherwise the
    // file is written fresh.
    if (QFileInfo::exists(path) && qm::ReadTextTableLines(path, old) && !old.isEmpty()) {
        const int answer =
            AskYesNoCancel(name + QStringLiteral("好像已经包含有批量打印数据了！") + QStringLiteral("\r\n") +
                           QStringLiteral("选择 是，用刚才生成的数据 替换 原来的数据") + QStringLiteral("\r\n") +
                           QStringLiteral("选择 否，将刚才生成的数据 添加 到原来的数据后面") + QStringLiteral("\r\n") +
                           QStringLiteral("选择 取消，放弃刚才的生成的数据。"));
        // A negative answer is Cancel. 0 is taken as No, which appends as the prompt says, and any
        // other value replaces.
        if (answer < 0) return;
        append = answer == 0;
    }
    // Both numbers already passed CheckStartEnd, so these conversions parse.
    const int start = sno->text().trimmed().toInt(), end = eno->text().trimmed().toInt();
    const QList<QStringList> rows =
        toJzd ? qm::JzdTskRowsFromChkRecords(t, start, end) : qm::ChkTskRowsFromJzdRecords(t, start, end);
    QString error;
    if (!qm::WriteGeneratedTsk(path, rows, append, &error)) {
        qm::ShowError(QStringLiteral("批打数据无法保存：") + error);
        return;
    }
    // After a successful write, declining keeps the data window open on the records.
    if (!qm::AskYesNo(QStringLiteral("批打数据生成完成！\r\n\r\n是否自动显示刚才生成的批打数据，以便快速开始批打？")))
        return;
    // The data window closes before the host shows the generated batch.
    done(0);
    // The deposit-slip rows are the cheque payee's side of a "付款进账单" (right-party layout).
    if (!Host) return;
    // The deposit-slip batch opens with the payment-slip type forced. The cheque batch is shown
    // with no type given.
    if (toJzd) Host->ShowGeneratedBatch(qm::pgJzd, name, qm::TemplateType::PaymentSlip);
    else Host->ShowGeneratedBatch(qm::pgChk, name, std::nullopt);
}

void TFrmData::BtnMakeJzdTskClick() { GenerateTsk(true); }

void TFrmData::BtnMakeChkTskClick() { GenerateTsk(false); }

// ---- batch start and re-print ------------------------------------------------------------------------

void TFrmData::BtnTskStartClick() {
    const qm::DataTable& t = SgData->Table();
    // On an empty grid nothing is checked or asked; focus just returns to the grid.
    if (t.IsEmpty()) {
        SgData->setFocus();
        return;
    }
    if (!CheckStartEnd(EdtTskStartNo->text(), EdtTskEndNo->text(), t.LastRow(), 1)) {
        qm::ShowWarning(kFrmDataRecordsRangeError);
        EdtTskStartNo->setFocus();
        return;
    }
    // The host gets the page, the shown file, the grid's data rows, the chosen range and the
    // auto-continue choice.
    BatchStartRequest request;
    request.Page = ActivePage();
    request.FileName = ShownFile();
    request.Rows = t.DataRows();
    request.StartNo = EdtTskStartNo->text().trimmed().toInt();
    request.EndNo = EdtTskEndNo->text().trimmed().toInt();
    request.AutoContinue = ChbAutoContinue->isChecked();
    // If there is no host or it refuses the run, the window stays open with the button enabled.
    if (!Host || !Host->StartBatchRun(request)) return;
    BtnTskStart->setEnabled(false);
    done(0);
}

void TFrmData::BtnAgainPrintClick() {
    // Reprint works only in the print-records view with rows present, and copies the grid's
    // current row.
    if (Tag() != dkPrintRecords || SgData->Table().IsEmpty()) return;
    const qm::ReprintRequest form = qm::ReprintForm(ActiveRecords(), ActivePage(), SgData->Table(), SgData->Row());
    // The window closes even when there is no host to take the form.
    if (Host) Host->ApplyReprint(form);
    done(0);
    SetMainFormFocus();
}
