// Printing rich text page by page, with margins from the paper's edges.
#include "PrintRTF.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "frmPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Twips in an inch, the unit in which margins are passed to the printing functions.
constexpr qint32 kInch = 1440;

// Pages of a PDF as Qt writes them: one "/Type /Page" object per page.
int pdfPageCount(const QString &path)
{
    // The lookahead keeps "/Type /Pages", the node that groups the pages, out of the count.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    // Latin-1 turns each byte into one character, so the binary parts of the file cannot upset the
    // decoding.
    const QString text = QString::fromLatin1(testsupport::readFile(path));
    int n = 0;
    for (auto it = page.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

void pdfPrinter(QPrinter &printer, const QString &name)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(testsupport::scratchDir() + QLatin1Char('/') + name);
    // A fixed paper size keeps the page counts independent of the system's default paper.
    printer.setPageSize(QPageSize(QPageSize::A4));
}

} // namespace

TEST(PrintRect, MarginsCountFromThePapersEdge)
{
    // Letter paper, 8.5 x 11 inches, in twips.
    const qint32 w = 12240, h = 15840;
    // Drawing starts at the corner of the printable area, so the unprintable border is taken off
    // every coordinate. In the second row, left is 1440 - 360 = 1080 and right is 12240 - 1440 -
    // 360 = 10440. The expected corner is 10439 because a QRect built from two points includes
    // both.
    const struct {
        const char *what;
        qint32 offX, offY, left, top, right, bottom;
        QRect expected;
    } cases[] = {
        {"no unprintable border", 0, 0, kInch, kInch, kInch, kInch, QRect(QPoint(1440, 1440), QPoint(10799, 14399))},
        {"quarter-inch border", 360, 360, kInch, kInch, kInch, kInch, QRect(QPoint(1080, 1080), QPoint(10439, 14039))},
        {"uneven margins", 0, 180, 720, 2880, 0, 1440, QRect(QPoint(720, 2700), QPoint(12239, 14219))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(modCommon::PrintDrawingRect(w, h, c.offX, c.offY, c.left, c.top, c.right, c.bottom), c.expected);
    }
}

TEST(PrintRTF, LongTextFillsAsManyPagesAsItNeedsWithNothingLost)
{
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, QStringLiteral("long.pdf"));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(10);

    // How many lines one page holds, from the height of one laid-out line.
    QTextDocument probe;
    probe.setDefaultFont(font);
    // Ties the layout to the printer, so that the line height comes out in the printer's pixels
    // like the page height below.
    probe.documentLayout()->setPaintDevice(&printer);
    // The document's own margin would otherwise be counted into the height of the single line.
    probe.setDocumentMargin(0);
    probe.setPlainText(QStringLiteral("Line 0000"));
    const qreal lineHeight = probe.documentLayout()->documentSize().height();
    // The paper height goes from pixels to twips, loses one inch at the top and one at the bottom,
    // and goes back to pixels. At 1200 dots per inch, for example, the margins take 2400 pixels.
    const qreal pageHeight = (printer.paperRect(QPrinter::DevicePixel).height() * kInch / printer.resolution() - 2 * kInch)
        * printer.resolution() / kInch;
    // Rounded down, because a line that does not fit whole moves to the next page.
    const int perPage = int(std::floor(pageHeight / lineHeight));
    ASSERT_GT(perPage, 10);
    // Three full pages and a half-filled fourth. With 50 lines to a page this is 175 lines, so
    // small differences in layout do not change the count of 4.
    const int lineCount = perPage * 3 + perPage / 2;

    QStringList lines;
    // The padded number makes every line different, so the text at a page start shows exactly
    // which line is there.
    for (int i = 0; i < lineCount; ++i)
        lines << QStringLiteral("Line %1").arg(i, 4, 10, QLatin1Char('0'));
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setPlainText(lines.join(QLatin1Char('\n')));

    const auto result = modCommon::PrintDocument(doc, printer, kInch, kInch, kInch, kInch);
    ASSERT_TRUE(result.ok) << result.errorDescription.toStdString();
    EXPECT_EQ(result.pages, 4);
    EXPECT_EQ(pdfPageCount(printer.outputFileName()), 4);
    // Each page starts with the line after the last one of the page before.
    ASSERT_EQ(result.pageStarts.size(), 4);
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(doc.findBlock(result.pageStarts[p]).text(), lines.at(p * perPage));
        EXPECT_EQ(doc.findBlock(result.pageStarts[p]).position(), result.pageStarts[p]);
    }
    // The source document is left as it was.
    EXPECT_EQ(doc.documentMargin(), QTextDocument().documentMargin());
}

TEST(PrintRTF, PageCountsOfShortAndEmptyTexts)
{
    const struct {
        const char *what;
        QStringList blocks;
        bool breakBeforeEach;
        int pages;
    } cases[] = {
        {"empty box: one blank page", {QString()}, false, 1},
        {"one line", {QStringLiteral("Привет")}, false, 1},
        {"three forced pages", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true, 3},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument doc;
        QTextCursor cursor(&doc);
        for (int i = 0; i < c.blocks.size(); ++i) {
            // A new document already has one empty block, which takes the first text. Inserting a
            // block for it as well would put an empty paragraph in front, and with forced breaks a
            // further page.
            if (i > 0) {
                QTextBlockFormat f;
                if (c.breakBeforeEach)
                    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cursor.insertBlock(f);
            }
            cursor.insertText(c.blocks.at(i));
        }
        QPrinter printer(QPrinter::HighResolution);
        // Each row writes its own file, so the count cannot come from the PDF of an earlier row.
        pdfPrinter(printer, QStringLiteral("short%1.pdf").arg(n++));
        const auto result = modCommon::PrintDocument(doc, printer, kInch, kInch, kInch, kInch);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.pages, c.pages);
        EXPECT_EQ(pdfPageCount(printer.outputFileName()), c.pages);
    }
}

TEST(PrintRTF, FailuresGoToTheErrorBox)
{
    QTextEdit box;
    box.setPlainText(QStringLiteral("text"));
    // The first row names a folder that does not exist, so the output file cannot be opened. In
    // the second, 20 inches on every side is more than the sheet itself, which leaves no area to
    // draw in.
    const struct {
        const char *what;
        QString output;
        qint32 margin;
        const char *error;
    } cases[] = {
        {"printer cannot start", testsupport::scratchDir() + QStringLiteral("/no/such/folder/x.pdf"), kInch,
         "Error #482"},
        {"margins leave no room", testsupport::scratchDir() + QStringLiteral("/wide.pdf"), 20 * kInch, "Error #5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(c.output);
        // The variable hides the namespace of the same name, except in front of "::", where only
        // namespaces and types are looked up.
        ui::ScriptedUi ui;
        // PrintDocument hands its error back in the result, while PrintRTF shows it in a box and
        // names itself as the location.
        modCommon::PrintRTF(&box, printer, c.margin, c.margin, c.margin, c.margin);
        ASSERT_EQ(ui.boxes().size(), 1);
        EXPECT_TRUE(ui.boxes().at(0).prompt.startsWith(QLatin1String(c.error)));
        EXPECT_TRUE(ui.boxes().at(0).prompt.contains(QStringLiteral("Location: modCommon::PrintRTF")));
    }
}

TEST(PrintPreview, WindowHoldsTheViewerAndPrintButton)
{
    frmPrint preview;
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Печать::Предпросмотр письма (демо)"));
    // The widgets are found by object name, so renaming them in the form breaks the tests that
    // look them up.
    ASSERT_NE(preview.findChild<QTextEdit *>(QStringLiteral("MailViewer")), nullptr);
    auto *print = preview.findChild<QPushButton *>(QStringLiteral("cmdPrint"));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), QStringLiteral("&Печать"));
}

// With no default printer the print button offers the system's print dialog
// and prints where the user chose; a cancelled dialog prints nothing.
TEST(PrintPreview, WithoutDefaultPrinterTheDialogChoosesWhere)
{
    // HasDefaultPrinter is a replaceable function shared by the whole program. It is kept here and
    // put back at the end, so that later tests ask the real one.
    const auto saved = modCommon::HasDefaultPrinter;
    modCommon::HasDefaultPrinter = [] { return false; };
    const struct {
        const char *what;
        std::optional<QString> answer;
        int pages;
    } cases[] = {
        {"printed into the chosen PDF file", testsupport::scratchDir() + QStringLiteral("/chosen.pdf"), 1},
        {"dialog cancelled", std::nullopt, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScriptedUi ui;
        // The answer must be queued before the click, because the click runs the whole print
        // action, dialog included, before it returns.
        ui.printAnswers.push_back(c.answer);
        frmPrint preview;
        preview.MailViewer()->setPlainText(QStringLiteral("Привет, мир!"));
        preview.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
        ASSERT_EQ(ui.shown.size(), 1) << "only the print dialog, no error box";
        EXPECT_EQ(ui.shown.at(0).kind, QStringLiteral("print"));
        EXPECT_TRUE(ui.shown.at(0).prompt.endsWith(QStringLiteral("/message.pdf"))) << "a PDF file is offered";
        // A cancelled dialog has no file whose pages could be counted.
        if (c.answer)
            EXPECT_EQ(pdfPageCount(*c.answer), c.pages);
    }
    modCommon::HasDefaultPrinter = saved;
}

// The PDF file first offered lies in a folder that exists, also in a home
// without a documents folder, so that accepting the dialog as it comes prints.
TEST(PrintPreview, OfferedPdfFileLiesInAnExistingFolder)
{
    const auto saved = modCommon::HasDefaultPrinter;
    modCommon::HasDefaultPrinter = [] { return false; };
    // Both variables are pointed at the fresh home, so that the search for the documents folder
    // does not reach the settings and folders of the user running the test.
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    const QString fresh = testsupport::scratchDir() + QStringLiteral("/fresh-home");
    // A Documents folder left by an earlier run would spoil the first pass, which needs a home
    // without one.
    QDir(fresh).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(fresh + QStringLiteral("/.config")));
    qputenv("HOME", QFile::encodeName(fresh));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fresh + QStringLiteral("/.config")));
    // The order matters: the second pass creates the Documents folder and nothing removes it.
    for (bool withDocuments : {false, true}) {
        SCOPED_TRACE(withDocuments ? "with a documents folder" : "without a documents folder");
        if (withDocuments)
            ASSERT_TRUE(QDir().mkpath(fresh + QStringLiteral("/Documents")));
        ui::ScriptedUi ui;
        // The dialog is cancelled, since only the file it offers is of interest here.
        ui.printAnswers.push_back(std::nullopt);
        frmPrint preview;
        preview.MailViewer()->setPlainText(QStringLiteral("Привет, мир!"));
        preview.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
        ASSERT_EQ(ui.shown.size(), 1);
        const QFileInfo offered(ui.shown.at(0).prompt);
        EXPECT_EQ(offered.fileName(), QStringLiteral("message.pdf"));
        EXPECT_TRUE(offered.dir().exists()) << offered.filePath().toStdString();
        // Without a documents folder the home folder itself is offered.
        EXPECT_EQ(offered.dir().absolutePath(), withDocuments ? fresh + QStringLiteral("/Documents") : fresh);
    }
    qputenv("HOME", home);
    // A null array means that the variable was not set at all. It is then removed again, because
    // an empty value is not the same as none.
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
    modCommon::HasDefaultPrinter = saved;
}
