// The data window's question on closing with unsaved edits.
#include "data/FrmData.h"

void TFrmData::MarkSaved() { savedLines_ = SgData->Table().SaveLines(); }

bool TFrmData::HasUnsavedEdits() const {
    return SgData->GridModel()->Editable() && SgData->Table().SaveLines() != savedLines_;
}

void TFrmData::reject() {
    SgData->EndEdit(); // the cell being typed counts as an edit
    if (HasUnsavedEdits()) {
        switch (AskYesNoCancel(QStringLiteral("数据已经修改，是否保存？"))) {
        case 1:
            BtnSaveGridClick();
            if (HasUnsavedEdits()) return; // the save failed (and said so): the edits stay open
            break;
        case 0: break;
        default: return;
        }
    }
    QDialog::reject();
}
