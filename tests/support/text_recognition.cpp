#include "support/text_recognition.h"

#include <QBuffer>
#include <QProcess>
#include <QProcessEnvironment>

namespace corvel::test {

namespace {

// The document language's model first, then the scripts the shop's own data brings: Arabic product names on
// French receipts, French ones and Latin amounts on Arabic receipts.
QString models(const QString& lang) {
    if (lang == QLatin1String("ar")) {
        return QStringLiteral("ara+fra");
    }
    return lang == QLatin1String("en") ? QStringLiteral("eng+ara") : QStringLiteral("fra+ara");
}

bool isBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isArabicMark(char16_t c) {
    return c == 0x0640 || (c >= 0x064B && c <= 0x065F) || c == 0x0670;  // tatweel, harakat, superscript alef
}

char16_t unifiedLetter(char16_t c) {
    switch (c) {
        case 0x0622:  // alef with madda, hamza above, hamza below, wasla
        case 0x0623:
        case 0x0625:
        case 0x0671:
            return 0x0627;
        case 0x0649:  // alef maksura read for yeh
            return 0x064A;
        default:
            return c;
    }
}

QString withoutSpaces(const QString& text) {
    QString out = TextRecognition::normalized(text);
    out.remove(QLatin1Char(' '));
    return out;
}

}  // namespace

TextRecognition::Reading TextRecognition::read(const QImage& image, const QString& lang, int timeoutMs) {
    Reading reading;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        reading.error = QStringLiteral("no image to read");
        return reading;
    }
    QProcess tesseract;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // One thread reads a receipt as fast as several (it is one column of text) and leaves the cores to the
    // tests running alongside.
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(env);
    // A receipt is one column of lines: read as one block, in printed order.
    tesseract.start(QStringLiteral("tesseract"),
                    {QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("-l"), models(lang),
                     QStringLiteral("--psm"), QStringLiteral("6")});
    if (!tesseract.waitForStarted(timeoutMs)) {
        reading.error = QStringLiteral("tesseract did not start: ") + tesseract.errorString();
        return reading;
    }
    tesseract.write(png);
    tesseract.closeWriteChannel();
    if (!tesseract.waitForFinished(timeoutMs)) {
        tesseract.kill();
        tesseract.waitForFinished();
        reading.error = QStringLiteral("tesseract took more than %1 ms").arg(timeoutMs);
        return reading;
    }
    if (tesseract.exitStatus() != QProcess::NormalExit || tesseract.exitCode() != 0) {
        reading.error = QStringLiteral("tesseract failed (%1): %2")
                            .arg(tesseract.exitCode())
                            .arg(QString::fromUtf8(tesseract.readAllStandardError()).trimmed());
        return reading;
    }
    reading.text = QString::fromUtf8(tesseract.readAllStandardOutput());
    return reading;
}

QString TextRecognition::normalized(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar ch : text.normalized(QString::NormalizationForm_KC)) {
        const char16_t c = ch.unicode();
        if (isBidiControl(c) || isArabicMark(c)) {
            continue;
        }
        if (ch.isSpace()) {
            space = !out.isEmpty();
            continue;
        }
        if (space) {
            out.append(QLatin1Char(' '));
            space = false;
        }
        out.append(QChar(unifiedLetter(c)));
    }
    return out;
}

bool TextRecognition::containsLoosely(const QString& text, const QString& expected) {
    return withoutSpaces(text).contains(withoutSpaces(expected));
}

}  // namespace corvel::test
