// GCC 12 destroys twice some temporaries of a co_await's full-expression: those it builds under a flag of their own
// (the branch a conditional operator took, the captures of a lambda, the members of a braced aggregate, also one
// that a braced default argument makes in the caller). An F9 sale freed its payment method's data twice; the
// database page's wipe, through a lambda that captured the page's guard, freed the page's shared count while the
// page lived, and leaving the settings aborted the program. Until the compiler is newer, the sources keep these
// out of every statement that waits: the value is named before the wait. The probes below are compiled by this
// compiler and run: every shape it destroys twice must be one the check finds.
//
// A screen, dialog or helper can be destroyed while one of its coroutines waits, and the caller of a coroutine
// may be gone when it resumes: the interface's coroutines take their arguments by value, never a reference or a
// view into something that can go first.

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <functional>
#include <set>

#include "support/run_task.h"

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

namespace {

// The statement around the co_await at `at`, brackets balanced: back to the ';', '{' or '}' that ends the previous
// one, on to the ';' that ends it or the bracket that closes the condition it stands in.
QString statementAround(const QString& code, qsizetype at) {
    int depth = 0;
    qsizetype start = at;
    for (; start > 0; --start) {
        const QChar c = code[start - 1];
        if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
            ++depth;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            --depth;
        } else if (c == QLatin1Char('}')) {
            if (depth <= 0) {
                break;
            }
            ++depth;
        } else if (c == QLatin1Char('{')) {
            if (depth <= 0) {
                break;
            }
            --depth;
        } else if (c == QLatin1Char(';') && depth <= 0) {
            break;
        }
    }
    depth = 0;
    qsizetype end = at;
    for (; end < code.size(); ++end) {
        const QChar c = code[end];
        if (QStringLiteral("([{").contains(c)) {
            ++depth;
        } else if (QStringLiteral(")]}").contains(c)) {
            if (--depth < 0) {
                break;
            }
        } else if (c == QLatin1Char(';') && depth == 0) {
            break;
        }
    }
    return code.mid(start, end - start);
}

// What of a statement that waits this compiler may destroy twice: a conditional operator, a lambda that captures
// by copy, a braced initializer (an aggregate's members; one of a class with constructors is safe, but the text
// cannot tell them apart: name it, or call the constructor with parentheses). Lambda bodies are left out: a
// statement inside one is checked on its own.
QStringList twiceDestroyed(QString statement) {
    QStringList found;
    if (statement.contains(QLatin1Char('?'))) {
        found << QStringLiteral("a conditional operator");
    }
    static const QRegularExpression introducer(
        QStringLiteral(R"((?<![\w\)\]>\[\s])\s*\[([^\[\]]*)\]\s*(?=[({<]|mutable\b))"));
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch lambda = introducer.match(statement, from);
        if (!lambda.hasMatch()) {
            break;
        }
        for (const QString& capture : lambda.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = capture.trimmed();
            if (name != QLatin1String("this") && !name.startsWith(QLatin1Char('&'))) {
                found << QStringLiteral("a lambda that captures ") + name;
            }
        }
        // Its body: the first brace after the parameters and the return type.
        qsizetype at = lambda.capturedEnd();
        int depth = 0;
        while (at < statement.size() && (depth > 0 || statement[at] != QLatin1Char('{'))) {
            if (statement[at] == QLatin1Char('(')) {
                ++depth;
            } else if (statement[at] == QLatin1Char(')')) {
                --depth;
            }
            ++at;
        }
        const qsizetype close = closingOf(statement, at, QLatin1Char('{'), QLatin1Char('}'));
        if (at >= statement.size() || close < 0) {
            break;
        }
        statement.replace(at, close - at + 1, QString(close - at + 1, QLatin1Char(' ')));
        from = close + 1;
    }
    if (statement.contains(QLatin1Char('{'))) {
        found << QStringLiteral("a braced initializer");
    }
    return found;
}

// The structs of a text that declare no constructor: aggregates, whose braced value this compiler may destroy
// twice.
QSet<QString> aggregatesIn(const QString& code) {
    static const QRegularExpression declared(QStringLiteral(R"(\bstruct\s+(\w+)\s*(final\s*)?(:[^{;]*)?\{)"));
    QSet<QString> found;
    for (QRegularExpressionMatchIterator it = declared.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype open = match.capturedEnd() - 1;
        const QString body = code.mid(open, closingOf(code, open, QLatin1Char('{'), QLatin1Char('}')) - open);
        const QRegularExpression constructor(QStringLiteral(R"((?<![~\w])%1\s*\()").arg(match.captured(1)));
        if (!constructor.match(body).hasMatch()) {
            found.insert(match.captured(1));
        }
    }
    return found;
}

// Every parameter of an aggregate's type with a braced default ("= {}", "= Type{...}") of a function that gives a
// QCoro::Task or a QFuture: the default is made in the caller's statement, the one that waits.
QStringList bracedDefaults(const QString& code, const QSet<QString>& aggregates) {
    static const QRegularExpression declaration(QStringLiteral(R"((QCoro::Task|QFuture)<)"));
    static const QRegularExpression named(QStringLiteral(R"(^\s*([A-Za-z_][\w:]*)\s*\()"));
    static const QRegularExpression braced(QStringLiteral(R"(^[\w:<>, ]*\{)"));
    static const QRegularExpression typeName(QStringLiteral(R"(^(const\s+)?([\w:]+))"));
    QStringList found;
    for (QRegularExpressionMatchIterator it = declaration.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype typeEnd = closingOf(code, match.capturedEnd() - 1, QLatin1Char('<'), QLatin1Char('>'));
        if (typeEnd < 0) {
            continue;
        }
        const QRegularExpressionMatch name = named.match(code.mid(typeEnd + 1, 300));
        if (!name.hasMatch()) {
            continue;
        }
        const qsizetype open = typeEnd + name.capturedLength();
        const qsizetype close = closingOf(code, open, QLatin1Char('('), QLatin1Char(')'));
        if (close < 0) {
            continue;
        }
        // The parameters split on the commas outside brackets, with their defaults.
        int depth = 0;
        QString current;
        QStringList parameters;
        for (const QChar c : code.mid(open + 1, close - open - 1)) {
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
        for (const QString& parameter : parameters) {
            const qsizetype equals = parameter.indexOf(QLatin1Char('='));
            if (equals < 0 || !braced.match(parameter.mid(equals + 1).trimmed()).hasMatch()) {
                continue;
            }
            const QString type = typeName.match(parameter.trimmed()).captured(2).section(QStringLiteral("::"), -1);
            if (aggregates.contains(type)) {
                found << name.captured(1) + QStringLiteral(" (") + parameter.simplified() + QLatin1Char(')');
            }
        }
    }
    return found;
}

QString where(const QString& path, const QString& code, qsizetype at) {
    return path.mid(static_cast<qsizetype>(sizeof(CORVEL_SOURCE_DIR))) + QLatin1Char(':') +
           QString::number(code.left(at).count(QLatin1Char('\n')) + 1);
}

// ---- The probes: each waits once on a shape, and says whether this compiler destroyed a temporary twice. ----

std::set<const void*> alive;
int destroyedTwice = 0;

struct Counted {
    int value = 1;
    Counted() { alive.insert(this); }
    Counted(const Counted& other) : value(other.value) { alive.insert(this); }
    Counted& operator=(const Counted&) = default;
    ~Counted() {
        if (alive.erase(this) == 0) {
            ++destroyedTwice;
        }
    }
};
struct Options {
    Counted counted;
    bool flag = false;
};

QCoro::Task<int> later(int value) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    co_return value;
}
QCoro::Task<int> takesCounted(Counted counted) {
    co_return co_await later(counted.value);
}
QCoro::Task<int> takesOptions(Options options) {
    co_return co_await later(options.counted.value);
}
QCoro::Task<int> takesDefault(int value, Options options = {}) {
    co_return co_await later(value + options.counted.value);
}
QCoro::Task<int> takesFunction(std::function<int()> function) {
    co_return co_await later(function());
}
int valueOf(const Counted& counted) {
    return counted.value;
}

QCoro::Task<void> probeConditional(bool which) {
    const int n = co_await takesCounted(which ? Counted() : Counted());
    (void)n;
}
QCoro::Task<void> probeLambdaByCopy() {
    const Counted counted;
    const int n = co_await takesFunction([counted] { return counted.value; });
    (void)n;
}
QCoro::Task<void> probeLambdaBesideTheWait() {
    const Counted counted;
    const int n = std::function<int()>([counted] { return counted.value; })() + co_await later(1);
    (void)n;
}
QCoro::Task<void> probeDesignated() {
    const int n = co_await takesOptions({.counted = Counted(), .flag = true});
    (void)n;
}
QCoro::Task<void> probeBracedAggregate() {
    const int n = co_await takesOptions(Options{});
    (void)n;
}
QCoro::Task<void> probeBracedDefault() {
    const int n = co_await takesDefault(1);
    (void)n;
}
QCoro::Task<void> probeNamedFirst() {
    const Counted counted;
    std::function<int()> function = [counted] { return counted.value; };
    Options options;
    options.flag = true;
    const int n = co_await takesFunction(std::move(function)) + co_await takesOptions(options);
    (void)n;
}
QCoro::Task<void> probeConstructed() {
    const int n =
        co_await later(valueOf(Counted())) + co_await takesCounted(Counted()) + co_await takesOptions(Options());
    (void)n;
}
QCoro::Task<void> probeReferenceCapture() {
    const Counted counted;
    const int n = co_await takesFunction([&counted] { return counted.value; });
    (void)n;
}

}  // namespace

// Every statement that waits, in the sources, is free of what this compiler destroys twice, and no function that
// gives something to wait for has an aggregate's braced default.
TEST(CoAwaitTemporaries, NothingTheCompilerDestroysTwiceInAStatementThatWaits) {
    std::vector<std::pair<QString, QString>> sources;
    QSet<QString> aggregates;
    QDirIterator files(QStringLiteral(CORVEL_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        sources.emplace_back(path, strippedCode(QString::fromUtf8(file.readAll())));
        aggregates.unite(aggregatesIn(sources.back().second));
    }
    EXPECT_TRUE(aggregates.contains(QStringLiteral("ConfirmOptions")));
    QStringList faults;
    int statements = 0;
    for (const auto& [path, code] : sources) {
        for (qsizetype at = code.indexOf(QLatin1String("co_await")); at >= 0;
             at = code.indexOf(QLatin1String("co_await"), at + 8)) {
            ++statements;
            for (const QString& shape : twiceDestroyed(statementAround(code, at))) {
                faults << where(path, code, at) + QStringLiteral(" (") + shape + QLatin1Char(')');
            }
        }
        for (const QString& parameter : bracedDefaults(code, aggregates)) {
            faults << path.mid(static_cast<qsizetype>(sizeof(CORVEL_SOURCE_DIR))) + QStringLiteral(": ") + parameter;
        }
    }
    EXPECT_GT(statements, 100);
    EXPECT_TRUE(faults.isEmpty()) << "name the value before the wait (a default: Type() rather than {}): "
                                  << faults.join(QStringLiteral(", ")).toStdString();
}

// The probes run as this compiler built them: each one that destroyed a temporary twice is one the check finds in
// its text, and the shapes the sources use instead (the value named first, made by a constructor, captured by
// reference) are left alone.
TEST(CoAwaitTemporaries, TheCheckFindsEveryShapeThisCompilerDestroysTwice) {
    QFile file(QStringLiteral(CORVEL_SOURCE_DIR "/tests/core/co_await_temporaries_test.cpp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString code = strippedCode(QString::fromUtf8(file.readAll()));
    const QStringList defaults = bracedDefaults(code, aggregatesIn(code));
    const auto flagged = [&](const char* probe) {
        const qsizetype at = code.indexOf(QStringLiteral("QCoro::Task<void> %1(").arg(QLatin1String(probe)));
        const qsizetype open = code.indexOf(QLatin1Char('{'), at);
        const QString body = code.mid(open + 1, closingOf(code, open, QLatin1Char('{'), QLatin1Char('}')) - open - 1);
        QStringList shapes;
        for (qsizetype wait = body.indexOf(QLatin1String("co_await")); wait >= 0;
             wait = body.indexOf(QLatin1String("co_await"), wait + 8)) {
            shapes << twiceDestroyed(statementAround(body, wait));
        }
        for (const QString& parameter : defaults) {
            if (body.contains(parameter.section(QLatin1Char(' '), 0, 0) + QLatin1Char('('))) {
                shapes << parameter;
            }
        }
        return shapes;
    };
    struct Probe {
        const char* name;
        std::function<QCoro::Task<void>()> run;
        bool safe;
    };
    const std::vector<Probe> probes{
        {"probeConditional", [] { return probeConditional(true); }, false},
        {"probeLambdaByCopy", [] { return probeLambdaByCopy(); }, false},
        {"probeLambdaBesideTheWait", [] { return probeLambdaBesideTheWait(); }, false},
        {"probeDesignated", [] { return probeDesignated(); }, false},
        {"probeBracedAggregate", [] { return probeBracedAggregate(); }, false},
        {"probeBracedDefault", [] { return probeBracedDefault(); }, false},
        {"probeNamedFirst", [] { return probeNamedFirst(); }, true},
        {"probeConstructed", [] { return probeConstructed(); }, true},
        {"probeReferenceCapture", [] { return probeReferenceCapture(); }, true},
    };
    int twice = 0;
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        destroyedTwice = 0;
        corvel::test::runTask(probe.run());
        const QStringList shapes = flagged(probe.name);
        if (destroyedTwice > 0) {
            ++twice;
            EXPECT_FALSE(shapes.isEmpty()) << "destroyed twice, and the check does not see it";
        }
        if (probe.safe) {
            EXPECT_EQ(destroyedTwice, 0) << "a shape the sources use instead is destroyed twice too";
            EXPECT_TRUE(shapes.isEmpty()) << shapes.join(QStringLiteral(", ")).toStdString();
        } else {
            EXPECT_FALSE(shapes.isEmpty());
        }
    }
    alive.clear();
    if (twice == 0) {
        GTEST_SKIP() << "this compiler destroys none of the probes' temporaries twice: the rule may be eased";
    }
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
