#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>

namespace corvel::test {

// A PDF written by hand: pages of the sizes given (points) with black rectangles (points from the top left).
struct TestPdfPage {
    double widthPoints = 0;
    double heightPoints = 0;
    QList<QRectF> blackRects;
};

QByteArray makeTestPdf(const QList<TestPdfPage>& pages);

}  // namespace corvel::test
