// The table catalogue files: what a file defines, and how a damaged file is
// told (a file that is not XML says so before any fault of its contents).

#include "base/errors.h"
#include "catalogue/catalogue.h"

#include <QTemporaryDir>
#include "coretest.h"

using namespace jex;

class TstCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void readsTablesAndColumns();
    void damagedFile_data();
    void damagedFile();
    void installationCatalogue();
};

namespace {

QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("jex.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

void TstCatalogue::readsTablesAndColumns()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment before the root -->
<catalogue program="JEX" validFrom="2024">
  <table name="TONE" caption="Una &amp; due" rows="one" key="A;B" sort="B" anagrafica="1" fieldmap="saficodfiscale=SCF">
    <column name="SCF" type="text" size="16" label="Codice fiscale" codelist="TX.CDS"/>
    <column name="FIMP" type="decimal" box="ST1"><note><column name="NESTED" type="text"/></note></column>
    <column name="FQTA" type="decimal" decimals="3" internal="1"/>
    <column name="IAFIID" type="integer"/>
  </table>
  <other><table name="NOT_A_TABLE"/></other>
  <table name="TTWO">
    <column name="DDATA" type="date"/>
  </table>
</catalogue>
)");
    TableCatalogue cat;
    cat.loadFile(path);
    QCOMPARE(cat.tables().size(), 2);
    const CatalogueTable *one = cat.table(QStringLiteral("jex"), QStringLiteral("tone"));
    QVERIFY(one);
    QCOMPARE(one->caption, QStringLiteral("Una & due"));
    QCOMPARE(one->key, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QVERIFY(one->anagrafica);
    QCOMPARE(one->fieldmap, QStringLiteral("saficodfiscale=SCF"));
    // Its own IAFIID is kept; IFISRIGO is added at the end.
    QStringList names;
    for (const CatalogueColumn &c : one->columns)
        names << c.name;
    QCOMPARE(names, (QStringList{QStringLiteral("SCF"), QStringLiteral("FIMP"), QStringLiteral("FQTA"),
                                 QStringLiteral("IAFIID"), QStringLiteral("IFISRIGO")}));
    QCOMPARE(one->columns[0].size, 16);
    QCOMPARE(one->columns[0].codelist, QStringLiteral("TX.CDS"));
    QCOMPARE(one->columns[1].decimals, 2); // a decimal column has two unless told
    QCOMPARE(one->columns[1].box, QStringLiteral("ST1"));
    QCOMPARE(one->columns[2].decimals, 3);
    QVERIFY(one->columns[2].internal);
    QVERIFY(!one->columns[3].internal);
    QVERIFY(one->columns[4].internal);
    const CatalogueTable *two = cat.table(QStringLiteral("TTWO"));
    QVERIFY(two);
    QCOMPARE(two->columns.size(), 3);
    QCOMPARE(two->columns[0].fieldType(), FieldType::Date);
}

void TstCatalogue::damagedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("XML non leggibile");
    QTest::newRow("not closed") << QByteArray(R"(<catalogue program="jex"><table name="T">)")
                                << QStringLiteral("XML non leggibile");
    QTest::newRow("broken after a fault of the contents")
        << QByteArray(R"(<catalogue program="jex"><table><column name="A" type="text"/></table><table name="T"></catalogue>)")
        << QStringLiteral("XML non leggibile");
    QTest::newRow("other root") << QByteArray(R"(<catalog program="jex"/>)")
                                << QStringLiteral("manca l'elemento catalogue");
    QTest::newRow("no program") << QByteArray(R"(<catalogue><table name="T"/></catalogue>)")
                                << QStringLiteral("manca il codice del programma");
    QTest::newRow("table without a name")
        << QByteArray(R"(<catalogue program="jex"><table name="A"/><table caption="x"/></catalogue>)")
        << QStringLiteral("tabella senza nome");
    QTest::newRow("column without a name")
        << QByteArray(R"(<catalogue program="jex"><table name="T"><column type="text"/></table></catalogue>)")
        << QStringLiteral("colonna senza nome in T");
    QTest::newRow("unknown type")
        << QByteArray(R"(<catalogue program="jex"><table name="T"><column name="A" type="money"/></table></catalogue>)")
        << QStringLiteral("tipo \"money\" sconosciuto per T.A");
    QTest::newRow("first fault told")
        << QByteArray(R"(<catalogue program="jex"><table name="T"><column name="A" type="money"/><column type="text"/></table><table/></catalogue>)")
        << QStringLiteral("tipo \"money\" sconosciuto per T.A");
}

void TstCatalogue::damagedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = writeFile(dir, text);
    TableCatalogue cat;
    try {
        cat.loadFile(path);
        QFAIL("the damaged file was read");
    } catch (const EQxError &e) {
        QCOMPARE(e.message(), QStringLiteral("Catalogo delle tabelle %1 non valido: %2").arg(path, why));
    }
    QVERIFY(cat.tables().isEmpty());
}

void TstCatalogue::installationCatalogue()
{
    // Both delivered files read, every table with its record number.
    TableCatalogue cat;
    cat.load(TableCatalogue::defaultFile(QStringLiteral("jex")), TableCatalogue::defaultFile(QStringLiteral("jey")));
    QVERIFY(cat.tables(QStringLiteral("jex")).size() > 10);
    QVERIFY(cat.tables(QStringLiteral("jey")).size() > 5);
    for (const CatalogueTable *t : cat.tables())
        QVERIFY2(t->column(QStringLiteral("IFISRIGO")), qPrintable(t->name));
    QVERIFY(cat.table(QStringLiteral("jex"), QStringLiteral("TDIP7_ANAGRFISCALI")));
}

JEX_TEST_MAIN(TstCatalogue)

#include "tst_catalogue.moc"
