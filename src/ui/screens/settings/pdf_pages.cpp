/*
 * Replaces the column's labels with one image per page of the given PDF, scaled to the width
 * allowed and drawn at the screen's pixel density.
 */
#include "ui/screens/settings/pdf_pages.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>

namespace corvel {

PdfPages::PdfPages(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
}

void PdfPages::setDocument(const QByteArray& pdf, int maxWidth) {
    QLayout* column = layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer it reads from, so it is destroyed before it.
    QPdfDocument document;
    document.load(&buffer);
    m_pageCount = document.pageCount();
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_pageCount; ++i) {
        const QSizeF points = document.pagePointSize(i);
        // Enlarges at most 1.6 times: with a maxWidth of 600, a page 200 points wide becomes 320
        // pixels, and one 1200 wide is halved. The lower bound of 1.0 avoids a division by zero.
        const double scale = std::min(1.6, maxWidth / std::max(points.width(), 1.0));
        const QSize size(int(points.width() * scale), int(points.height() * scale));
        const QImage drawn = document.render(i, size * ratio);
        // The rendered page can have transparent parts, so it is painted over white.
        QImage page(drawn.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.drawImage(0, 0, drawn);
        }
        page.setDevicePixelRatio(ratio);
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("previewPage"));
        label->setPixmap(QPixmap::fromImage(page));
        // Two more pixels each way for the border.
        label->setFixedSize(size + QSize(2, 2));
        label->setStyleSheet(QStringLiteral("border: 1px solid #9CA3AF; background: white;"));
        column->addWidget(label);
        column->setAlignment(label, Qt::AlignHCenter);
    }
}

}  // namespace corvel
