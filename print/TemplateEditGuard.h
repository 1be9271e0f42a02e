#pragma once
// What the template editor last loaded or saved, so that closing it with changed positions or
// settings asks whether to save them instead of printing with values a restart would lose.
#include "print/TemplateModel.h"

namespace qm {

class TemplateEditGuard {
public:
    void Loaded(const TemplateModel& model) {
        name_ = model.Name;
        rows_ = model.Rows;
        print_ = model.Print;
    }
    // After a save of model as it was written (settings only when they were written too).
    void Saved(const TemplateModel& written, bool skipSettings) {
        if (written.Name != name_) return;
        rows_ = written.Rows;
        if (!skipSettings) print_ = written.Print;
    }
    // model as a save would write it now.
    bool Changed(const TemplateModel& model) const {
        return model.Name == name_ && (model.Rows != rows_ || model.Print != print_);
    }

private:
    QString name_;
    std::vector<TTemplateFieldRow> rows_;
    TemplatePrintSettings print_;
};

} // namespace qm
