#pragma once
// What the wire, entrustment and real-time pages share between their controls and their values:
// a party with its bank place and the units a printed form added.
#include "mainwindow/PageWidgets.h"
#include "mainwindow/TransferForms.h"

#include <QComboBox>
#include <QLineEdit>

namespace qm {

// The controls of one party; the place edits may be null (real-time page).
struct PlacePartyControls {
    QComboBox* Name;
    QComboBox* Account;
    QComboBox* Bank;
    QLineEdit* Province = nullptr;
    QLineEdit* City = nullptr;
    QLineEdit* District = nullptr;

    PlaceParty Read() const {
        PlaceParty p;
        p.Name = Name->currentText();
        p.Index = ChosenIndex(Name);
        p.Account = Account->currentText();
        p.Bank = Bank->currentText();
        if (Province) {
            p.Province = Province->text();
            p.City = City->text();
            p.District = District->text();
        }
        return p;
    }
    // A party of a batch row: its texts (the unit of the name selected where there is one), never
    // a unit's account or bank over the row's.
    void Show(const PlaceParty& p) const {
        if (Name->currentText() != p.Name || ChosenIndex(Name) != p.Index) {
            if (p.Index >= 0 && p.Index < Name->count()) Name->setCurrentIndex(p.Index);
            else SetTyped(Name, p.Name);
        }
        if (Account->currentText() != p.Account) SetComboText(Account, p.Account);
        if (Bank->currentText() != p.Bank) SetComboText(Bank, p.Bank);
        if (Province) {
            Province->setText(p.Province);
            City->setText(p.City);
            District->setText(p.District);
        }
    }
};

// New units of a printed form go into every party combo of the page (name, account, bank), at
// the table's index, keeping what the combos show.
inline void AppendAddedUnits(const PrintedFormRecord& form, const CommitResult& result,
                             std::initializer_list<PlacePartyControls> parties) {
    for (size_t i = 0; i < result.Merges.size() && i < form.Parties.size(); ++i) {
        if (!result.Merges[i].Added) continue;
        const PartyValues& p = form.Parties[i].second;
        for (const PlacePartyControls& c : parties) {
            AppendKeeping(c.Name, p.Name);
            AppendKeeping(c.Account, p.Account);
            AppendKeeping(c.Bank, p.Bank);
        }
    }
}

} // namespace qm
