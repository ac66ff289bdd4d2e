/*
 * Encodes text once with zint and draws the result as black rectangles at the size the layout asks
 * for. The constructor checks the data, runs zint and copies its rectangles and overall size; the
 * other methods work on those copies. To fit a printer, the dots per module from moduleDotsFor can
 * be passed to onDots, which returns a copy tied to a dot grid. Both heightFor and paint go
 * through size, so the height reserved and the height drawn agree for the same width.
 */
#include "printing/layout/barcode_block.h"

#include "domain/pos/ean_code.h"

#include <zint.h>

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace corvel {

namespace {

int zintSymbology(Symbology s) {
    switch (s) {
        case Symbology::code128:
            return BARCODE_CODE128;
        case Symbology::ean13:
        // zint tells these two apart by the number of digits, 12 or 7 once the check digit is off.
        case Symbology::ean8:
            return BARCODE_EANX;
        case Symbology::upca:
            return BARCODE_UPCA;
        case Symbology::qr:
            return BARCODE_QRCODE;
    }
    return BARCODE_CODE128;
}

int fullLength(Symbology s) {
    switch (s) {
        case Symbology::ean13:
            return 13;
        case Symbology::ean8:
            return 8;
        case Symbology::upca:
            return 12;
        // 0 means no fixed length, so the constructor skips the digit checks.
        default:
            return 0;
    }
}

}  // namespace

BarcodeBlock::BarcodeBlock(Symbology symbology, const QString& data, double width, double height, Qt::Alignment align)
    : m_symbology(symbology), m_width(width), m_height(height), m_align(align) {
    QString payload = data;
    if (const int length = fullLength(symbology)) {
        for (QChar c : data) {
            if (c < u'0' || c > u'9') {
                throw std::runtime_error("barcode data must be digits");
            }
        }
        if (data.size() == length) {
            if (EanCode::checkDigit(data) != data.back().digitValue()) {
                throw std::runtime_error("wrong check digit");
            }
            // zint adds the check digit itself, so it gets the data without one.
            payload = data.left(length - 1);
        } else if (data.size() != length - 1) {
            throw std::runtime_error("wrong barcode length");
        }
        // The 0 holds the check digit's place, so checkDigit gets a full-length code here as it
        // does above. EAN-8 data 1234567 becomes 12345670.
        m_encoded = payload + QString::number(EanCode::checkDigit(payload + QLatin1Char('0')));
    } else {
        m_encoded = data;
    }
    // Only Code 128 and QR data can be empty here; for the others the length test has already
    // thrown.
    if (payload.isEmpty()) {
        throw std::runtime_error("empty barcode data");
    }

    // The deleter frees the symbol on the throws below as well.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) {
        throw std::runtime_error("barcode library out of memory");
    }
    symbol->symbology = zintSymbology(symbology);
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    symbol->input_mode = UNICODE_MODE;
    if (symbology == Symbology::qr) {
        symbol->option_1 = 1;  // error correction level L
    }
    const QByteArray bytes = payload.toUtf8();
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<int>(bytes.size()));
    // Codes below ZINT_ERROR are success or warnings, and the symbol is still usable.
    if (rc < ZINT_ERROR) {
        rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    }
    if (rc >= ZINT_ERROR || !symbol->vector) {
        throw std::runtime_error(std::string("barcode not encoded: ") + symbol->errtxt);
    }
    m_vectorSize = QSizeF(symbol->vector->width, symbol->vector->height);
    // Copied because zint's list is freed with the symbol when the constructor ends.
    for (auto* r = symbol->vector->rectangles; r; r = r->next) {
        m_bars.emplace_back(r->x, r->y, r->width, r->height);
    }
}

double BarcodeBlock::moduleCount() const {
    double narrowest = m_vectorSize.width();
    for (const QRectF& bar : m_bars) {
        if (bar.width() > 0) {
            narrowest = std::min(narrowest, bar.width());
        }
    }
    // A symbol 226 wide with a narrowest bar of 2 has 113 modules.
    return narrowest > 0 ? std::round(m_vectorSize.width() / narrowest) : 1;
}

double BarcodeBlock::barModules() const {
    if (m_bars.empty()) {
        return moduleCount();
    }
    double left = m_vectorSize.width();
    double right = 0;
    for (const QRectF& bar : m_bars) {
        left = std::min(left, bar.left());
        right = std::max(right, bar.right());
    }
    // In a symbol of 113 modules, bars spanning 190 of a width of 226 give 95.
    return std::round(moduleCount() * std::max(0.0, right - left) / m_vectorSize.width());
}

std::shared_ptr<BarcodeBlock> BarcodeBlock::resized(double width, double height) const {
    auto copy = std::make_shared<BarcodeBlock>(*this);
    copy->m_width = width;
    copy->m_height = height;
    return copy;
}

std::shared_ptr<BarcodeBlock> BarcodeBlock::onDots(double dot, int moduleDots, double height) const {
    // At 203 dots per inch a dot is about 0.355 points, so 113 modules of 2 dots are about 80
    // points wide.
    const double width = moduleCount() * moduleDots * dot;
    auto copy = resized(width, m_symbology == Symbology::qr ? width : height);
    copy->m_dot = dot;
    return copy;
}

int BarcodeBlock::moduleDotsFor(double width, double dot, bool nearest, int least) const {
    const double dots = width / (moduleCount() * dot);
    // The 1e-9 keeps a quotient just under a whole number from losing a dot. 2.7 gives 3 with
    // nearest and 2 without; least wins even if the symbol then exceeds the width.
    return std::max(least, static_cast<int>(nearest ? std::lround(dots) : std::floor(dots + 1e-9)));
}

QSizeF BarcodeBlock::size(double available) const {
    if (m_dot > 0) {
        return {m_width, m_height};
    }
    double w = std::min(m_width, available);
    // Shrinks in proportion: 100 by 40 in a space of 50 becomes 50 by 20.
    double h = m_symbology == Symbology::qr ? w : m_height * (w / m_width);
    if (m_symbology == Symbology::qr) {
        h = w = std::min(w, m_height);
    }
    return {w, h};
}

double BarcodeBlock::heightFor(double width) const {
    return size(width).height();
}

void BarcodeBlock::paint(QPainter& painter, const QRectF& box) const {
    const QSizeF s = size(box.width());
    double x = box.left();
    if (m_align & Qt::AlignHCenter) {
        x += (box.width() - s.width()) / 2;
    } else if (m_align & Qt::AlignRight) {
        x = box.right() - s.width();
    }
    QPointF origin(x, box.top());
    if (m_dot > 0) {
        // To the nearest dot of the page: the printer's raster starts at the page's corner.
        const QTransform toPage = painter.deviceTransform();
        // Rounded in device coordinates and mapped back, since the painter may be moved or scaled:
        // with a dot of 0.5, 10.3 goes to 10.5.
        const QPointF onPage = toPage.map(origin);
        const QPointF snapped(std::round(onPage.x() / m_dot) * m_dot, std::round(onPage.y() / m_dot) * m_dot);
        origin = toPage.inverted().map(snapped);
    }
    const double sx = s.width() / m_vectorSize.width();
    const double sy = s.height() / m_vectorSize.height();
    QPainterPath path;
    for (const QRectF& bar : m_bars) {
        path.addRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy, bar.width() * sx, bar.height() * sy));
    }
    painter.save();
    // Smoothing would turn bar edges that fall between pixels grey.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::black);
    painter.restore();
}

}  // namespace corvel
