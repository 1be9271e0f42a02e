#pragma once
// The option loaders: when a template is chosen, the options of its form kind (section "选项设置"
// of its settings file) and its values in the main settings file go into the main window's page.
#include <QString>
#include <QStringList>

class TTemplateModel;
class TTemplateOptionsSink;

namespace qm {

// TFormSet.LoadTemplateOptions: the loader of model.Category for template model.Name, then
// NumberChanged := False. A loader that appends missing rows to model saves the template (field
// table and settings); a failed save is reported.
void LoadTemplateOptions(TTemplateModel& model, TTemplateOptionsSink& sink);

void LoadChequeOptions(TTemplateModel& model, TTemplateOptionsSink& sink);
void LoadCashEndorseOptions(const TTemplateModel& model);
void LoadTransferEndorseOptions(const TTemplateModel& model);
void LoadDepositSlipOptions(const TTemplateModel& model, TTemplateOptionsSink& sink);
void LoadWireOptions(const TTemplateModel& model, TTemplateOptionsSink& sink);
void LoadEntrustOptions(TTemplateModel& model, TTemplateOptionsSink& sink);
void LoadEnvelopeOptions(const TTemplateModel& model, TTemplateOptionsSink& sink);
void LoadExpressOptions(const TTemplateModel& model, TTemplateOptionsSink& sink);
void LoadRealTimeOptions(const TTemplateModel& model, TTemplateOptionsSink& sink);

// The templates of a category (index into BillCategories) with one type code: the list a cheque
// or deposit-slip page offers for linked printing (deposit slips of type 2, cheques of type 0).
QStringList LinkedTemplates(int category, int typeCode);

// Remit way / business type list index -> the page's mark boxes (also run by the main window
// when the list changes).
void ApplyWireRemitWay(int itemIndex, TTemplateOptionsSink& sink);
void ApplyEntrustBusinessType(int itemIndex, TTemplateOptionsSink& sink);
void ApplyEntrustRemitWay(int itemIndex, TTemplateOptionsSink& sink);

} // namespace qm
