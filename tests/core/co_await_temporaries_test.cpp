// GCC 12 destroys twice a temporary that a conditional operator makes inside a co_await full-expression (an F9
// sale freed its payment method's data twice and the workstation died later). Until the compiler is newer, the
// sources keep every conditional out of co_await statements: the value is named before the wait.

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
