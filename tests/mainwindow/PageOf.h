#pragma once
// A page object of the main window by its class, for tests that call the page's handlers.
#include "mainwindow/Unit1.h"

#include <stdexcept>

namespace qmtest {

template <class Page>
Page& PageOf(const TForm1& form) {
    for (int i = 0; i < TForm1::kPageCount; ++i)
        if (auto* page = dynamic_cast<Page*>(form.MainPageAt(i))) return *page;
    throw std::logic_error("the window has no such page");
}

} // namespace qmtest
