#include "support/barcode_reader.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

namespace corvel::test {

std::vector<QStringList> BarcodeReader::read(const std::vector<QImage>& images, int density) {
    std::vector<QStringList> codes(images.size());
    if (images.empty()) {
        return codes;
    }
    QTemporaryDir dir;
    QStringList files;
    for (size_t i = 0; i < images.size(); ++i) {
        // Portable grey maps: nothing to compress, so large images are written at once.
        files << dir.filePath(QString::number(i) + QStringLiteral(".pgm"));
        if (!images[i].save(files.back())) {
            ADD_FAILURE() << "cannot write " << files.back().toStdString();
            return codes;
        }
    }
    QProcess zbar;
    QStringList args{QStringLiteral("--xml"), QStringLiteral("-q")};
    if (density > 1) {
        args << QStringLiteral("-Sx-density=") + QString::number(density)
             << QStringLiteral("-Sy-density=") + QString::number(density);
    }
    zbar.start(QStringLiteral("zbarimg"), args + files);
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

QImage BarcodeReader::blurred(const QImage& dots) {
    // Seen finer than the dots (four pixels a dot), each pixel the mean of those within one dot of it: a box
    // blur, its two passes as running sums.
    const QImage in = dots.convertToFormat(QImage::Format_Grayscale8)
                          .scaled(dots.size() * blurScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    constexpr int reach = blurScale;
    constexpr int window = 2 * reach + 1;
    const int w = in.width();
    const int h = in.height();
    const auto at = [](int i, int n) { return std::clamp(i, 0, n - 1); };
    std::vector<int> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = in.constScanLine(y);
        int sum = 0;
        for (int dx = -reach; dx <= reach; ++dx) {
            sum += row[at(dx, w)];
        }
        for (int x = 0; x < w; ++x) {
            across[size_t(y) * size_t(w) + size_t(x)] = sum;
            sum += row[at(x + reach + 1, w)] - row[at(x - reach, w)];
        }
    }
    QImage out(in.size(), QImage::Format_Grayscale8);
    std::vector<int> sums(size_t(w), 0);
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int x = 0; x < w; ++x) {
            sums[size_t(x)] += across[size_t(at(dy, h)) * size_t(w) + size_t(x)];
        }
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = out.scanLine(y);
        const size_t enter = size_t(at(y + reach + 1, h)) * size_t(w);
        const size_t leave = size_t(at(y - reach, h)) * size_t(w);
        for (int x = 0; x < w; ++x) {
            line[x] = static_cast<uchar>(sums[size_t(x)] / (window * window));
            sums[size_t(x)] += across[enter + size_t(x)] - across[leave + size_t(x)];
        }
    }
    return out;
}

}  // namespace corvel::test
