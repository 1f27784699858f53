// jex770: without a command the main window; with a command the same
// operation in batch, its dialogs answered and printed on the terminal.

#include "base/appcontext.h"
#include "base/commands.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/paths.h"
#include "registration.h"
#include "shell/registry.h"
#include "shell/windowprogram.h"
#include "windowregistration.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

using namespace jex;

namespace {

void printOut(const QString &text) { commandOutput(text); }
void printErr(const QString &text) { commandMessage(text); }

QString helpText()
{
    QString t = QStringLiteral(
        "Uso: jex770 [opzioni] [COMANDO [argomenti]]\n"
        "Senza comando apre la finestra principale del Modello 770/2025 Redditi 2024.\n\n"
        "Opzioni generali:\n"
        "  --main-dir DIR     cartella principale dell'installazione (predefinita: la cartella sopra bin)\n"
        "  --database URL     database: sqlite:PERCORSO oppure postgresql://utente[:password]@host[:porta]/nome\n"
        "                     (predefinito: variabile JEX770_DATABASE, altrimenti il database incorporato)\n"
        "  --open VOCE        apre la finestra con la funzione VOCE (nome del registro, es. xafSostituto)\n"
        "  --all-functions    mostra anche le funzioni nascoste (import da CU, dipendenti, autonomi, riepiloghi,\n"
        "                     strumenti); l'impostazione permanente è nel menu \"?\"\n"
        "  --yes / --no       risposta alle domande nei comandi in modalità batch (predefinita: --yes)\n"
        "  --version          versione del programma\n"
        "  --help             questo aiuto\n\n"
        "Comandi:\n");
    for (const Command &c : CommandRegistry::instance().all()) {
        if (c.hidden)
            continue;
        t += QStringLiteral("  %1\n      %2\n").arg(c.synopsis.isEmpty() ? c.name : c.synopsis, c.description);
    }
    return t;
}

} // namespace

int main(int argc, char *argv[])
{
    // Every subsystem in a fixed order: the core first, then its windows.
    registerCore(coreRegistry());
    registerWindows(windowRegistry());

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QString mainDir, database, openItem, commandName;
    bool answerNo = false;
    bool allFunctions = false;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!commandName.isEmpty()) {
            rest << a;
            continue;
        }
        if (a == u"--help" || a == u"-h") {
            commandName = QStringLiteral("--help");
        } else if (a == u"--version") {
            commandName = QStringLiteral("--version");
        } else if (a == u"--main-dir" || a == u"--database" || a == u"--open") {
            if (i + 1 >= args.size()) {
                printErr(QStringLiteral("Manca il valore dell'opzione %1\n").arg(a));
                return 2;
            }
            const QString v = args[++i];
            if (a == u"--main-dir") mainDir = v;
            else if (a == u"--database") database = v;
            else openItem = v;
        } else if (a == u"--all-functions") {
            allFunctions = true;
        } else if (a == u"--no") {
            answerNo = true;
        } else if (a == u"--yes") {
            answerNo = false;
        } else if (a.startsWith(u"--")) {
            printErr(QStringLiteral("Opzione sconosciuta: %1\n").arg(a));
            return 2;
        } else {
            commandName = a;
        }
    }

    if (commandName == u"--version") {
        printOut(QStringLiteral("jex770 %1 - Modello 770/2025 Redditi 2024\n").arg(QStringLiteral(JEX_VERSION)));
        return 0;
    }
    if (commandName == u"--help") {
        QCoreApplication app(argc, argv);
        printOut(helpText());
        return 0;
    }

    if (commandName.isEmpty()) {
        // The window program.
        JexApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("jex770"));
        if (!mainDir.isEmpty())
            Paths::setMainDir(mainDir);
        AppContext::instance().databaseUrl = database;
        AppContext::instance().missingDatabase = AppContext::MissingDatabase::Ask;
        if (allFunctions)
            TdmJexAttivazioni::instance().setAllFunctions(true);
        return runGui(openItem);
    }

    const Command *command = CommandRegistry::instance().find(commandName);
    QCoreApplication app(argc, argv);
    if (!command) {
        printErr(QStringLiteral("Comando sconosciuto: %1 (vedere jex770 --help)\n").arg(commandName));
        return 2;
    }
    if (!mainDir.isEmpty())
        Paths::setMainDir(mainDir);
    AppContext::instance().databaseUrl = database;
    // Only these two make a database that is not there; for the others a
    // missing file is a wrong path.
    AppContext::instance().missingDatabase = command->createsDatabase ? AppContext::MissingDatabase::Create
                                                                      : AppContext::MissingDatabase::Refuse;

    // Arguments are checked before anything runs: an option the command does
    // not know changes nothing.
    CommandArgs cargs;
    QString argError;
    if (!parseCommandArgs(*command, rest, cargs, &argError)) {
        printErr(argError + u'\n' + commandUsage(*command) + u'\n');
        return 2;
    }

    ScriptedMessageService batch(answerNo ? ModalResult::No : ModalResult::Yes, true);
    setMessageService(&batch);
    int rc = 0;
    try {
        if (command->needsStartup && !AppContext::instance().runStartup()) {
            rc = 1;
        } else {
            rc = command->run(cargs);
        }
    } catch (const EAbort &) {
        rc = 1;
    } catch (const std::exception &e) {
        printErr(QStringLiteral("Errore: %1\n").arg(errorText(e)));
        rc = 1;
    }
    AppContext::instance().reset();
    setMessageService(nullptr);
    return rc;
}
