// The pages' option controls (each page binds its own): a user's change is written into the current
// template's settings at once (section "选项设置"). The loaders fill the same controls through the option sink without
// any of these handlers running (check boxes and lists answer only user signals; the loaders block
// the spin boxes' signals), so loading a template writes nothing back.
#include "mainwindow/Unit1.h"

#include "print/ShareU.h"
#include "print/TemplateList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

namespace {} // namespace

void TForm1::BindOptionCheck(QCheckBox* box, int page, const QString& key) {
    connect(box, &QCheckBox::clicked, this, [this, page, key](bool checked) {
        SaveTemplateOption(PageTemplateCombo(page)->currentText(), qm::OptionValue::Bool, key, checked);
    });
}

void TForm1::BindOptionSpin(QSpinBox* spin, int page, const QString& key) {
    connect(spin, &QSpinBox::valueChanged, this, [this, page, key](int value) {
        SaveTemplateOption(PageTemplateCombo(page)->currentText(), qm::OptionValue::Int, key, value);
    });
}

void TForm1::BindOptionIndex(QComboBox* combo, int page, const QString& key) {
    connect(combo, &QComboBox::activated, this, [this, page, key](int index) {
        SaveTemplateOption(PageTemplateCombo(page)->currentText(), qm::OptionValue::Int, key, index);
    });
}
