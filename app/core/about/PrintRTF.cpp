/*
 * Prints a text box's document, turning margins in twips into a pixel area on the printer.
 * PrintRTF picks the printer and reports failures; PrintDocument does the work and only returns a
 * result. It lays out a copy of the document at the size of that area, which cuts it into pages,
 * then draws the layout once per page, shifted and clipped to the part that belongs there. The
 * margin arithmetic is in twips, layout and drawing in device pixels.
 */
#include "PrintRTF.h"

#include "Ui.h"
#include "modErrors.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <cmath>
#include <memory>

namespace modCommon {

namespace {

const QString kLocation = QStringLiteral("modCommon::PrintRTF");
constexpr qint32 kPrinterError = 482;
constexpr int kTwipsPerInch = 1440;

// Starts from a fresh result, so a print that fails midway reports no pages and no page starts.
PrintResult failure(qint32 number, const QString &description)
{
    PrintResult r;
    r.errorNumber = number;
    r.errorDescription = description;
    return r;
}

// First character of each page, from where the layout put each line.
QList<int> pageStartsOf(QTextDocument &doc, qreal pageHeight, int pageCount)
{
    QList<int> starts(pageCount, -1);
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *tl = block.layout();
        if (!tl)
            continue;
        // Line positions are relative to their block, so the block's top has to be added to find
        // the page.
        const QRectF blockRect = layout->blockBoundingRect(block);
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            // Lines never cross a page edge, so a line's middle tells its page.
            const int page = int(std::floor((blockRect.top() + line.y() + line.height() / 2) / pageHeight));
            // Blocks come in document order, so the first line found on a page is the one to keep.
            // With pages 1000 high, a line at 1000 with height 20 has its middle at 1010 and falls
            // on page 1, counted from 0.
            if (page >= 0 && page < pageCount && starts[page] < 0)
                starts[page] = block.position() + line.textStart();
        }
    }
    return starts;
}

} // namespace

std::function<bool()> HasDefaultPrinter = [] { return !QPrinterInfo::defaultPrinter().isNull(); };

// Taking the offset from both edges moves the origin without changing the size. Paper 11906 wide
// with an offset of 360 and side margins of 1440 gives left 1080 and right 10106: a width of 9026,
// which is 11906 - 2880.
QRect PrintDrawingRect(qint32 paperWidth, qint32 paperHeight, qint32 offsetX, qint32 offsetY, qint32 leftMargin,
                       qint32 topMargin, qint32 rightMargin, qint32 bottomMargin)
{
    const qint32 left = leftMargin - offsetX;
    const qint32 top = topMargin - offsetY;
    const qint32 right = paperWidth - rightMargin - offsetX;
    const qint32 bottom = paperHeight - bottomMargin - offsetY;
    // QRect's corner constructor takes the last point inside the rectangle, hence the - 1.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

PrintResult PrintDocument(const QTextDocument &document, QPrinter &printer, qint32 leftMargin, qint32 topMargin,
                          qint32 rightMargin, qint32 bottomMargin)
{
    // Margins count from the paper's edges; the printer's own unprintable
    // border is taken off through the printable area's offsets.
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const int dpi = printer.resolution();
    if (dpi <= 0)
        return failure(kPrinterError, QStringLiteral("Printer error: no resolution"));
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    // At 600 dpi, 300 pixels are 720 twips, and toPixels turns them back into 300.
    auto toTwips = [dpi](qreal px) { return qint32(std::lround(px * kTwipsPerInch / dpi)); };
    auto toPixels = [dpi](qint32 twips) { return qreal(twips) * dpi / kTwipsPerInch; };
    const QRect twipsRect = PrintDrawingRect(toTwips(paper.width()), toTwips(paper.height()),
                                             toTwips(printable.left() - paper.left()),
                                             toTwips(printable.top() - paper.top()), leftMargin, topMargin,
                                             rightMargin, bottomMargin);
    if (twipsRect.width() <= 0 || twipsRect.height() <= 0)
        return failure(5, QStringLiteral("Invalid procedure call or argument: margins leave no room on the page"));
    // The layout keeps lengths in 1/64 pixel; a page size on that grid keeps
    // page n exactly n page heights down, however many pages there are.
    auto onGrid = [](qreal px) { return std::floor(px * 64) / 64; };
    // Only the size is put on the grid, rounded down so that the area does not grow: 100.51
    // becomes 100.5. The corner is not multiplied by the page number and can stay as it is.
    const QRectF area(toPixels(twipsRect.left()), toPixels(twipsRect.top()), onGrid(toPixels(twipsRect.width())),
                      onGrid(toPixels(twipsRect.height())));

    // The layout for the printer is made on a copy; the copy's parent lends it
    // the original's images.
    std::unique_ptr<QTextDocument> doc(document.clone(const_cast<QTextDocument *>(&document)));
    // The device is set before the page count is read, because font metrics, and with them line
    // breaks and pages, depend on its resolution.
    doc->documentLayout()->setPaintDevice(&printer);
    // The margins are already in the area; the document's own would be added to them.
    doc->setDocumentMargin(0);
    doc->setPageSize(area.size());
    const int pageCount = doc->pageCount();

    QPainter painter;
    if (!painter.begin(&printer))
        return failure(kPrinterError, QStringLiteral("Printer error: the print job could not be started"));

    PrintResult result;
    result.pageStarts = pageStartsOf(*doc, area.height(), pageCount);
    for (int page = 0; page < pageCount; ++page) {
        // begin() has already opened the first page.
        if (page > 0 && !printer.newPage()) {
            painter.end();
            return failure(kPrinterError, QStringLiteral("Printer error: a new page could not be started"));
        }
        painter.save();
        // Page n lies n area heights down in the layout, so the layout moves up by that much. With
        // a height of 1000, page 2 moves up by 2000, and the clip, set after the shift and so in
        // layout coordinates, runs from 2000 to 3000. save() and restore() keep the shifts from
        // adding up.
        painter.translate(area.left(), area.top() - page * area.height());
        const QRectF clip(0, page * area.height(), area.width(), area.height());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        // Text without a colour of its own takes the palette's, which on a dark desktop may be too
        // light for paper.
        context.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();
        ++result.pages;
    }
    if (!painter.end())
        return failure(kPrinterError, QStringLiteral("Printer error: the print job could not be finished"));
    result.ok = true;
    return result;
}

void PrintRTF(QTextEdit *box, QPrinter &printer, qint32 leftMargin, qint32 topMargin, qint32 rightMargin,
              qint32 bottomMargin)
{
    if (!box) {
        modErrors::ReportError(91, QStringLiteral("Object variable not set"), kLocation);
        return;
    }
    const PrintResult r = PrintDocument(*box->document(), printer, leftMargin, topMargin, rightMargin, bottomMargin);
    if (!r.ok)
        modErrors::ReportError(r.errorNumber, r.errorDescription, kLocation);
}

void PrintRTF(QTextEdit *box, qint32 leftMargin, qint32 topMargin, qint32 rightMargin, qint32 bottomMargin)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!HasDefaultPrinter()) {
        // No default printer: the user chooses one, or a PDF file (offered first).
        // The documents folder where there is one, else the home folder: a file the dialog can write as offered.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const bool documents = !folder.isEmpty() && QFileInfo(folder).isDir();
        // A file name ending in .pdf also switches QPrinter to PDF output, and the dialog starts
        // from that.
        printer.setOutputFileName(QDir(documents ? folder : QDir::homePath()).filePath(QStringLiteral("message.pdf")));
        if (!ui::backend().printDialog(box ? box->window() : nullptr, printer))
            return;
    }
    // A null box is left to this call, which reports error 91.
    PrintRTF(box, printer, leftMargin, topMargin, rightMargin, bottomMargin);
}

} // namespace modCommon
