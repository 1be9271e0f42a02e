// The one registration of the main window's pages: each page object with the services it uses.
#include "mainwindow/ChkPage.h"
#include "mainwindow/DhPage.h"
#include "mainwindow/EmsPage.h"
#include "mainwindow/JzdPage.h"
#include "mainwindow/LetterPage.h"
#include "mainwindow/MainPage.h"
#include "mainwindow/SSTPage.h"
#include "mainwindow/WtsPage.h"

namespace qm {

std::vector<std::unique_ptr<MainPage>> MakeMainPages(const WindowServices& s) {
    std::vector<std::unique_ptr<MainPage>> pages;
    pages.push_back(std::make_unique<ChkPage>(s.Print, s.Lists, s.Options, s.Inputs, s.Links));
    pages.push_back(std::make_unique<JzdPage>(s.Print, s.Lists, s.Parties, s.Options, s.Inputs, s.Links));
    pages.push_back(std::make_unique<DhPage>(s.Print, s.Lists, s.Parties, s.Options));
    pages.push_back(std::make_unique<WtsPage>(s.Print, s.Lists, s.Parties, s.Options));
    pages.push_back(std::make_unique<LetterPage>(s.Print, s.Lists, s.Inputs));
    pages.push_back(std::make_unique<EmsPage>(s.Print, s.Lists, s.Options, s.Inputs));
    pages.push_back(std::make_unique<SSTPage>(s.Print, s.Lists, s.Parties, s.Inputs));
    return pages;
}

} // namespace qm
