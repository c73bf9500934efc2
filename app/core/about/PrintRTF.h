#pragma once
// Printing of rich text with margins measured from the paper's edges.
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QPrinter;
class QTextDocument;
class QTextEdit;

namespace modCommon {

// Drawing rectangle in twips (1440 per inch), relative to the printable area
// whose top-left corner lies offsetX/offsetY twips from the paper's corner.
QRect PrintDrawingRect(qint32 paperWidth, qint32 paperHeight, qint32 offsetX, qint32 offsetY, qint32 leftMargin,
                       qint32 topMargin, qint32 rightMargin, qint32 bottomMargin);

struct PrintResult {
    bool ok = false;
    qint32 errorNumber = 0;
    QString errorDescription;
    int pages = 0;
    // First character of each printed page; -1 for a page that only carries
    // the rest of something begun on the page before.
    QList<int> pageStarts;
};

// Lays the document out page by page for the printer and prints every page;
// the page count comes from the layout, so the loop always ends. Reports nothing.
PrintResult PrintDocument(const QTextDocument &document, QPrinter &printer, qint32 leftMargin, qint32 topMargin,
                          qint32 rightMargin, qint32 bottomMargin);

// Whether the system has a default printer; tests replace it.
extern std::function<bool()> HasDefaultPrinter;

// Prints the box's text on the default printer, or, when none is set up, where
// the user chooses in the print dialog (a printer or a PDF file); nothing when
// the dialog is cancelled. Failures go to ReportError.
void PrintRTF(QTextEdit *box, qint32 leftMargin, qint32 topMargin, qint32 rightMargin, qint32 bottomMargin);
// The same on a given printer (a PDF file, a chosen printer).
void PrintRTF(QTextEdit *box, QPrinter &printer, qint32 leftMargin, qint32 topMargin, qint32 rightMargin,
              qint32 bottomMargin);

} // namespace modCommon
