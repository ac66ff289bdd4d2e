#include "support/barcode_reader.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace corvel::test {

std::vector<QStringList> BarcodeReader::read(const std::vector<QImage>& images) {
    std::vector<QStringList> codes(images.size());
    if (images.empty()) {
        return codes;
    }
    QTemporaryDir dir;
    QStringList files;
    for (size_t i = 0; i < images.size(); ++i) {
        files << dir.filePath(QString::number(i) + QStringLiteral(".png"));
        if (!images[i].save(files.back())) {
            ADD_FAILURE() << "cannot write " << files.back().toStdString();
            return codes;
        }
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--xml"), QStringLiteral("-q")} + files);
    if (!zbar.waitForFinished(120000)) {
        ADD_FAILURE() << "zbarimg did not finish";
        return codes;
    }
    // zbarimg ends with 4 when it decodes nothing, which is an answer too.
    if (zbar.exitStatus() != QProcess::NormalExit || (zbar.exitCode() != 0 && zbar.exitCode() != 4)) {
        ADD_FAILURE() << "zbarimg failed: " << zbar.readAllStandardError().toStdString();
        return codes;
    }
    QXmlStreamReader xml(zbar.readAllStandardOutput());
    qsizetype source = -1;
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("source")) {
            source = files.indexOf(xml.attributes().value(QStringLiteral("href")).toString());
        } else if (xml.name() == QLatin1String("symbol")) {
            type = xml.attributes().value(QStringLiteral("type")).toString();
        } else if (xml.name() == QLatin1String("data") && source >= 0) {
            codes[size_t(source)] << type + QLatin1Char(':') + xml.readElementText();
        }
    }
    if (xml.hasError()) {
        ADD_FAILURE() << "zbarimg output unreadable: " << xml.errorString().toStdString();
    }
    for (QStringList& list : codes) {
        list.sort();
    }
    return codes;
}

QStringList BarcodeReader::read(const QImage& image) {
    return read(std::vector<QImage>{image}).front();
}

QImage BarcodeReader::dots(const QImage& page) {
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QImage out(grey.size(), QImage::Format_Mono);
    out.setColor(0, qRgb(255, 255, 255));
    out.setColor(1, qRgb(0, 0, 0));
    out.fill(0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (in[x] < 128) {
                out.setPixel(x, y, 1);
            }
        }
    }
    return out;
}

}  // namespace corvel::test
