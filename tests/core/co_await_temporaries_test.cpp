// GCC 12 destroys twice a temporary that a conditional operator makes inside a co_await full-expression (an F9
// sale freed its payment method's data twice and the workstation died later). Until the compiler is newer, the
// sources keep every conditional out of co_await statements: the value is named before the wait.
//
// A screen, dialog or helper can be destroyed while one of its coroutines waits, and the caller of a coroutine
// may be gone when it resumes: the interface's coroutines take their arguments by value, never a reference or a
// view into something that can go first.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

// Every co_await statement in the sources without a conditional operator; comments, text and character
// literals are left out first.
QString strippedCode(QString code) {
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression literals(QStringLiteral(R"("(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])+')"));
    code.replace(literals, QStringLiteral("\"\""));
    code.replace(comments, QString());
    return code;
}

// The matching closing bracket of the one at `open`, or -1.
qsizetype closingOf(const QString& code, qsizetype open, QChar opening, QChar closing) {
    int depth = 0;
    for (qsizetype at = open; at < code.size(); ++at) {
        if (code[at] == opening) {
            ++depth;
        } else if (code[at] == closing && --depth == 0) {
            return at;
        }
    }
    return -1;
}

// The parameters of a list, split on the commas outside brackets, each without its default value.
QStringList parametersOf(const QString& list) {
    QStringList parameters;
    int depth = 0;
    QString current;
    for (const QChar c : list) {
        if (QStringLiteral("<([{").contains(c)) {
            ++depth;
        } else if (QStringLiteral(">)]}").contains(c)) {
            --depth;
        }
        if (c == QLatin1Char(',') && depth == 0) {
            parameters << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parameters << current;
    for (QString& parameter : parameters) {
        parameter = parameter.section(QLatin1Char('='), 0, 0).simplified();
    }
    parameters.removeAll(QString());
    return parameters;
}

// Whether a parameter refers to something it does not own: a reference (outside template arguments), a view or
// a span.
bool borrows(const QString& parameter) {
    static const QRegularExpression views(QStringLiteral(
        R"(\b(std::string_view|QStringView|QByteArrayView|QLatin1StringView|QAnyStringView|std::span)\b)"));
    int depth = 0;
    for (const QChar c : parameter) {
        if (c == QLatin1Char('<') || c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char('>') || c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char('&') && depth == 0) {
            return true;
        }
    }
    return views.match(parameter).hasMatch();
}

// The objects that live as long as the application (the services bundle and what it holds): a reference to one
// of them is as safe across a wait as the bundle itself.
bool livesWithTheApplication(const QString& parameter) {
    static const QRegularExpression services(QStringLiteral(
        R"(^(const )?(AppContext|AppServices|AppController|PosController|SettingsController|PrinterService|)"
        R"(SqliteStore|Logger)\s*&)"));
    return services.match(parameter).hasMatch();
}

// Every signature of a function or lambda that gives a QCoro::Task in a folder, with its line and parameters. A
// signature preceded by the comment "by reference on purpose" (saying why) is left out.
struct CoroutineSignature {
    QString where;
    QStringList parameters;
};

std::vector<CoroutineSignature> coroutineSignatures(const QString& folder) {
    static const QRegularExpression onPurpose(QStringLiteral(R"(//[^\n]*by reference on purpose[^\n]*)"));
    static const QRegularExpression named(QStringLiteral(R"(^\s*[A-Za-z_][\w:]*\s*\()"));
    static const QRegularExpression lambdaEnd(QStringLiteral(R"(\)\s*(mutable\s*)?->\s*$)"));
    std::vector<CoroutineSignature> found;
    QDirIterator files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << path.toStdString();
            continue;
        }
        QString source = QString::fromUtf8(file.readAll());
        source.replace(onPurpose, QStringLiteral("BY_REFERENCE_ON_PURPOSE;"));
        const QString code = strippedCode(source);
        for (qsizetype at = code.indexOf(QLatin1String("QCoro::Task<")); at >= 0;
             at = code.indexOf(QLatin1String("QCoro::Task<"), at + 12)) {
            const qsizetype typeEnd = closingOf(code, at + 11, QLatin1Char('<'), QLatin1Char('>'));
            if (typeEnd < 0) {
                continue;
            }
            qsizetype open = -1;
            const QRegularExpressionMatch name = named.match(code.mid(typeEnd + 1, 300));
            if (name.hasMatch()) {
                open = typeEnd + name.capturedLength();
            } else if (lambdaEnd.match(code.mid(qMax<qsizetype>(0, at - 60), qMin<qsizetype>(at, 60))).hasMatch()) {
                // A lambda: its parameter list ends just before "->".
                int depth = 0;
                for (qsizetype back = code.lastIndexOf(QLatin1Char(')'), at); back >= 0; --back) {
                    if (code[back] == QLatin1Char(')')) {
                        ++depth;
                    } else if (code[back] == QLatin1Char('(') && --depth == 0) {
                        open = back;
                        break;
                    }
                }
            }
            if (open < 0) {
                continue;
            }
            const qsizetype close = closingOf(code, open, QLatin1Char('('), QLatin1Char(')'));
            if (close < 0) {
                continue;
            }
            // The statement's start: what comes after the previous ';', '{' or '}' (a marker is a statement).
            qsizetype start = qMin(open, at);
            while (start > 0 && !QStringLiteral(";{}").contains(code[start - 1])) {
                --start;
            }
            const QString before = code.mid(qMax<qsizetype>(0, start - 40), start - qMax<qsizetype>(0, start - 40));
            if (before.contains(QLatin1String("BY_REFERENCE_ON_PURPOSE;"))) {
                continue;
            }
            found.push_back({path.mid(static_cast<qsizetype>(sizeof(CORVEL_SOURCE_DIR))) + QLatin1Char(':') +
                                 QString::number(code.left(at).count(QLatin1Char('\n')) + 1),
                             parametersOf(code.mid(open + 1, close - open - 1))});
        }
    }
    return found;
}

}  // namespace

TEST(CoAwaitTemporaries, NoConditionalOperatorInsideACoAwait) {
    QStringList faults;
    QDirIterator files(QStringLiteral(CORVEL_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    int statements = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString code = strippedCode(QString::fromUtf8(file.readAll()));
        for (qsizetype at = code.indexOf(QLatin1String("co_await")); at >= 0;
             at = code.indexOf(QLatin1String("co_await"), at + 8)) {
            ++statements;
            qsizetype start = at;
            while (start > 0 && !QStringLiteral(";{}").contains(code[start - 1])) {
                --start;
            }
            const qsizetype end = code.indexOf(QLatin1Char(';'), at);
            const QString statement = code.mid(start, end < 0 ? -1 : end - start);
            if (statement.contains(QLatin1Char('?'))) {
                faults << path.mid(static_cast<qsizetype>(sizeof(CORVEL_SOURCE_DIR))) + QLatin1Char(':') +
                              QString::number(code.left(at).count(QLatin1Char('\n')) + 1);
            }
        }
    }
    EXPECT_GT(statements, 100);
    EXPECT_TRUE(faults.isEmpty()) << "name the value before the co_await: "
                                  << faults.join(QStringLiteral(", ")).toStdString();
}

TEST(CoroutineParameters, InterfaceCoroutinesTakeTheirArgumentsByValue) {
    QStringList faults;
    int signatures = 0;
    for (const char* folder : {"/src/ui", "/src/state", "/src/app", "/src/data", "/src/printing"}) {
        for (const CoroutineSignature& signature :
             coroutineSignatures(QStringLiteral(CORVEL_SOURCE_DIR) + QString::fromLatin1(folder))) {
            ++signatures;
            for (const QString& parameter : signature.parameters) {
                if (borrows(parameter) && !livesWithTheApplication(parameter)) {
                    faults << signature.where + QStringLiteral(" (") + parameter + QLatin1Char(')');
                }
            }
        }
    }
    EXPECT_GT(signatures, 300);
    EXPECT_TRUE(faults.isEmpty()) << "take it by value (or say why not with \"by reference on purpose\"): "
                                  << faults.join(QStringLiteral(", ")).toStdString();
}

// A function object kept as a member and awaited in place: when it is itself a coroutine (a lambda with
// captures), its captures stay in the member, and the owner may be gone before the wait ends. The caller copies
// it into its own frame first.
TEST(CoroutineParameters, NoWaitOnAFunctionObjectHeldAsAMember) {
    static const QRegularExpression awaitedMember(QStringLiteral(R"(co_await\s+(self->|this->)?m_\w+\s*\()"));
    QStringList faults;
    for (const char* folder : {"/src/ui", "/src/state", "/src/app", "/src/data", "/src/printing"}) {
        QDirIterator files(QStringLiteral(CORVEL_SOURCE_DIR) + QString::fromLatin1(folder),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString code = strippedCode(QString::fromUtf8(file.readAll()));
            for (QRegularExpressionMatchIterator found = awaitedMember.globalMatch(code); found.hasNext();) {
                const QRegularExpressionMatch match = found.next();
                faults << path.mid(static_cast<qsizetype>(sizeof(CORVEL_SOURCE_DIR))) + QLatin1Char(':') +
                              QString::number(code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1);
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << "copy the function object before the co_await: "
                                  << faults.join(QStringLiteral(", ")).toStdString();
}
