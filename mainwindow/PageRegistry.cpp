// The one registration of the main window's pages: each page object with the services it uses.
#include "mainwindow/ChequePage.h"
#include "mainwindow/DepositSlipPage.h"
#include "mainwindow/EntrustmentPage.h"
#include "mainwindow/LetterPage.h"
#include "mainwindow/MainPage.h"
#include "mainwindow/RealTimePage.h"
#include "mainwindow/WaybillPage.h"
#include "mainwindow/WirePage.h"

namespace qm {

// Builds seven pages in a fixed order: cheque, deposit slip, wire, entrustment, letter, waybill
// and real-time. Each page receives only the WindowServices members its constructor takes. The
// returned vector owns the pages through unique_ptr, and their order is the order of the push_back
// calls.
std::vector<std::unique_ptr<MainPage>> MakeMainPages(const WindowServices& s) {
    std::vector<std::unique_ptr<MainPage>> pages;
    pages.push_back(std::make_unique<ChequePage>(s.Print, s.Lists, s.Options, s.Inputs, s.Links));
    pages.push_back(std::make_unique<DepositSlipPage>(s.Print, s.Lists, s.Parties, s.Options, s.Inputs, s.Links));
    pages.push_back(std::make_unique<WirePage>(s.Print, s.Lists, s.Parties, s.Options));
    pages.push_back(std::make_unique<EntrustmentPage>(s.Print, s.Lists, s.Parties, s.Options));
    pages.push_back(std::make_unique<LetterPage>(s.Print, s.Lists, s.Inputs));
    pages.push_back(std::make_unique<WaybillPage>(s.Print, s.Lists, s.Options, s.Inputs));
    pages.push_back(std::make_unique<RealTimePage>(s.Print, s.Lists, s.Parties, s.Inputs));
    return pages;
}

} // namespace qm
