// The drawing layer of the prints writes into each page what the PDF
// library's own painter writes for the same drawing, session by session: the
// page of a template, texts (a tab, accented letters, a letter the font has
// not, character spacing), boxes, a turned text, and a page drawn on again
// after another.

#include "printing/pdfdocument.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "coretest.h"

#include <QtTest>

#include <podofo/podofo.h>

#include <cmath>

using namespace jex;
using namespace PoDoFo;

namespace {

// One drawing on a page, given to both sides.
struct Step
{
    enum Kind { Text, Box, Turned } kind;
    int page;
    double size;
    double left, top, width, height; // width = character spacing for a text
    int style;
    QString text;
};

QList<Step> drawing()
{
    const QString accented = QString::fromUtf8("Città è però più € Š e Ğ");
    return {
        {Step::Turned, 2, 7, 10, 95, 0, 0, 0, QStringLiteral("Stampa di prova")},
        {Step::Text, 2, 10, 65, 120, 0, 0, 0, QStringLiteral("CODICE\t01")},
        {Step::Text, 2, 7.5, 300.125, 133.3333, 0.7, 0, 0, QStringLiteral("12345,67")},
        {Step::Box, 2, 7, 59, 150, 478, 0.05, 0, {}},
        {Step::Box, 2, 7, 59, 160, 100, 18, 1, {}},
        {Step::Text, 2, 9, 62, 170, 0, 0, 0, accented},
        {Step::Text, 3, 6, 40, 40, 1.25, 0, 0, QStringLiteral("(parentesi) e \\ barra")},
        {Step::Text, 2, 8, 70, 700, 0, 0, 0, QStringLiteral("di nuovo sulla seconda")},
        {Step::Text, 1, 8, 20, 20, 0, 0, 0, QStringLiteral("prima pagina")},
    };
}

// Font and form names carry the number of their object, which depends on
// the order objects are made in: they are compared without it.
QByteArray normalized(QByteArray content)
{
    return QString::fromLatin1(content)
        .replace(QRegularExpression(QStringLiteral("/(Ft|XOb)\\d+")), QStringLiteral("/\\1"))
        .toLatin1();
}

// Each page's content, then how many fonts and forms its resources name.
QList<QByteArray> pageContents(const QString &path)
{
    PdfMemDocument d;
    d.Load(QFile::encodeName(path).constData());
    QList<QByteArray> out;
    for (int i = 0; i < d.GetPageCount(); ++i) {
        PdfPage *page = d.GetPage(i);
        char *buffer = nullptr;
        pdf_long length = 0;
        page->GetContents()->GetStream()->GetFilteredCopy(&buffer, &length);
        QByteArray content = normalized(QByteArray(buffer, qsizetype(length)));
        podofo_free(buffer);
        for (const char *kind : {"Font", "XObject"}) {
            const PdfObject *named = page->GetResources() ? page->GetResources()->GetIndirectKey(kind) : nullptr;
            const qsizetype n = named && named->IsDictionary() ? qsizetype(named->GetDictionary().GetKeys().size()) : 0;
            content += QByteArray("\n% ") + kind + ' ' + QByteArray::number(n);
        }
        out << content;
    }
    return out;
}

void makeTemplate(const QString &path)
{
    PdfMemDocument d;
    PdfFont *f = d.CreateFont("Helvetica", false, false, false, PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                              PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
    for (const char *caption : {"Quadro uno", "Quadro due"}) {
        PdfPainter painter;
        painter.SetPage(d.CreatePage(PdfPage::CreateStandardPageSize(ePdfPageSize_A4)));
        f->SetFontSize(12);
        painter.SetFont(f);
        painter.DrawText(50, 800, PdfString(caption));
        painter.Rectangle(40, 40, 500, 700);
        painter.Stroke();
        painter.FinishPage();
    }
    d.Write(QFile::encodeName(path).constData());
}

// The same drawing through the library's painter, a painter per session as
// the pages are visited.
QList<QByteArray> drawnByThePainter(const QString &templatePath, const QString &path)
{
    PdfMemDocument source;
    source.Load(QFile::encodeName(templatePath).constData());
    PdfMemDocument d;
    d.CreatePage(PdfPage::CreateStandardPageSize(ePdfPageSize_A4));
    for (int p = 0; p < source.GetPageCount(); ++p) {
        auto *form = new PdfXObject(source, p, &d);
        const PdfRect box = source.GetPage(p)->GetMediaBox();
        PdfPainter painter;
        painter.SetPage(d.CreatePage(PdfRect(0, 0, box.GetWidth(), box.GetHeight())));
        painter.DrawXObject(0, 0, form);
        painter.FinishPage();
    }
    PdfFont *f = d.CreateFont("Helvetica", false, false, false, PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                              PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
    std::unique_ptr<PdfPainter> painter;
    int painted = 0;
    for (const Step &s : drawing()) {
        PdfPage *page = d.GetPage(s.page - 1);
        if (painted != s.page) {
            if (painter)
                painter->FinishPage();
            painter = std::make_unique<PdfPainter>();
            painter->SetPage(page);
            painted = s.page;
        }
        const double height = page->GetMediaBox().GetHeight();
        const QByteArray utf8 = s.text.toUtf8();
        const PdfString text(reinterpret_cast<const pdf_utf8 *>(utf8.constData()));
        switch (s.kind) {
        case Step::Text:
            f->SetFontSize(float(s.size));
            f->SetFontCharSpace(float(s.width * 100.0 / s.size));
            painter->SetFont(f);
            painter->DrawText(s.left, height - s.top, text);
            break;
        case Step::Box:
            painter->Save();
            painter->Rectangle(s.left, height - s.top - s.height, s.width, s.height);
            if (s.style == 1) {
                painter->Fill();
            } else {
                painter->SetStrokeWidth(0.5);
                painter->Stroke();
            }
            painter->Restore();
            break;
        case Step::Turned: {
            f->SetFontSize(float(s.size));
            f->SetFontCharSpace(0);
            const double rad = 90 * M_PI / 180.0;
            painter->Save();
            painter->SetTransformationMatrix(std::cos(rad), std::sin(rad), -std::sin(rad), std::cos(rad), s.left,
                                             height - s.top);
            painter->SetFont(f);
            painter->DrawText(0, 0, text);
            painter->Restore();
            break;
        }
        }
    }
    painter->FinishPage();
    d.Write(QFile::encodeName(path).constData());
    return pageContents(path);
}

// A new one-page document, then copies of the template's pages.
void newDocumentWithTemplatePages(TWqpPdf &pdf, const QString &templatePath, const QString &pages)
{
    makeTemplate(templatePath);
    pdf.Check(pdf.LoadFromFile(templatePath), QStringLiteral("modello"));
    const int source = pdf.SelectedDocument();
    QVERIFY(pdf.NewDocument() > 0);
    pdf.Check(pdf.CopyPageRanges(source, pages), QStringLiteral("copia"));
}

} // namespace

class TstPdfDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesHoldWhatThePainterWrites()
    {
        QTemporaryDir dir;
        const QString templatePath = dir.filePath(QStringLiteral("modello.pdf"));
        TWqpPdf pdf;
        newDocumentWithTemplatePages(pdf, templatePath, QStringLiteral("1-2"));
        QCOMPARE(pdf.PageCount(), 3);
        for (const Step &s : drawing()) {
            pdf.Check(pdf.SelectPage(s.page), QStringLiteral("pagina"));
            pdf.Check(pdf.SetTextSize(s.size), QStringLiteral("dimensione"));
            switch (s.kind) {
            case Step::Text: pdf.QxDrawText(s.left, s.top, s.text, s.width, TextAlign::Left); break;
            case Step::Box: pdf.Check(pdf.DrawBox(s.left, s.top, s.width, s.height, s.style), QStringLiteral("riquadro")); break;
            case Step::Turned: pdf.Check(pdf.DrawRotatedText(s.left, s.top, 90, s.text), QStringLiteral("testo")); break;
            }
        }
        const QString ours = dir.filePath(QStringLiteral("stampa.pdf"));
        pdf.Check(pdf.SaveToFile(ours), QStringLiteral("salvataggio"));

        const QList<QByteArray> expected = drawnByThePainter(templatePath, dir.filePath(QStringLiteral("attesa.pdf")));
        const QList<QByteArray> actual = pageContents(ours);
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < actual.size(); ++i)
            QCOMPARE(actual[i], expected[i]);
        // The texts are there, in the font's encoding.
        QVERIFY(actual[1].contains(QByteArray("Td <434F44494345202020203031> Tj")));
    }

    void deletedPageTakesItsDrawingAlong()
    {
        QTemporaryDir dir;
        TWqpPdf pdf;
        newDocumentWithTemplatePages(pdf, dir.filePath(QStringLiteral("modello.pdf")), QStringLiteral("1,2,1"));
        for (int page = 1; page <= 4; ++page) {
            pdf.Check(pdf.SelectPage(page), QStringLiteral("pagina"));
            pdf.QxDrawText(50, 50, QStringLiteral("pagina %1").arg(page), 0, TextAlign::Left);
        }
        pdf.Check(pdf.DeletePages(1, 1), QStringLiteral("eliminazione"));
        pdf.Check(pdf.SelectPage(3), QStringLiteral("pagina"));
        pdf.QxDrawText(50, 80, QStringLiteral("ancora"), 0, TextAlign::Left);
        const QString ours = dir.filePath(QStringLiteral("stampa.pdf"));
        pdf.Check(pdf.SaveToFile(ours), QStringLiteral("salvataggio"));
        const QList<QByteArray> pages = pageContents(ours);
        QCOMPARE(pages.size(), 3);
        const QByteArray hex2 = QByteArray("pagina 2").toHex().toUpper();
        const QByteArray hex4 = QByteArray("pagina 4").toHex().toUpper();
        QVERIFY(pages[0].contains(hex2));
        QVERIFY(pages[2].contains(hex4));
        // Drawn on again once written: after what is there, a space between.
        QVERIFY(pages[2].contains(QByteArray("ET\n BT\n/Ft 10.000 Tf\n100.000 Tz\n0.000 Tc\n50.000\n")
                                  + QByteArray::number(842 - 80) + ".000\nTd <" + QByteArray("ancora").toHex().toUpper()
                                  + "> Tj\nET\n"));
        QVERIFY(pages[2].endsWith("% Font 1\n% XObject 1"));
        QVERIFY(!pages[0].contains(QByteArray("pagina 1").toHex().toUpper()));
    }
};

JEX_TEST_MAIN(TstPdfDocument)
#include "tst_pdfdocument.moc"
