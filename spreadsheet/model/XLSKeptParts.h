// Parts of an .xlsx package that no model value describes (the macro project, custom XML, printer
// settings, document properties, threaded notes with their replies and people, slicers), kept as the file held them
// so that an .xlsx save writes them back unchanged; the other formats' saves name them as lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XLSKeptPart {
    enum class Kind : uint8_t {
        VbaProject,       // the macro project (an .xlsm's)
        CustomXml,        // a custom XML part with its item properties
        PrinterSettings,  // a sheet's printer settings (the page setup names them)
        CoreProperties,   // creator, title, subject, keywords, dates
        AppProperties,    // company, manager, application
        CustomProperties, // the user's own document properties
        ThreadedComments, // a sheet's threads of notes and replies, mirrored by its legacy notes
        Persons,          // the people the threads name
        Slicers,          // a sheet's slicers (its extension list names them)
        SlicerCache,      // what slicers filter: a table's column (the workbook's extension list names it)
        Theme,            // the workbook's theme (colours, fonts, effects), written in place of the writer's own
    };
    Kind What = Kind::CustomXml;
    int SheetId = 0;         // PrinterSettings, ThreadedComments, Slicers: the id of the sheet that names it
    std::string Name;        // its name in the package ("xl/vbaProject.bin")
    std::string ContentType; // as the package's content types gave it
    std::string RelType;     // the relationship that names it from its owner
    std::string Bytes;
    // The parts it names in relationships of its own (a project's signature, a custom XML part's
    // properties), each with the relationship's type in RelType.
    std::vector<XLSKeptPart> Children;
    // Slicers, SlicerCache: the extension that listed it: its uri, then the namespaces of the list
    // and of its items, a line each.
    std::string ListedIn;
    // SlicerCache: the table and the column it filters, by name (a save numbers tables anew).
    std::string Table, Column;
    // Slicers: the anchors of the sheet's drawing that show them, each whole as the file held it
    // (with the namespaces it uses declared on it).
    std::vector<std::string> Frames;
};
