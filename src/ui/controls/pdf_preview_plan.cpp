#include "ui/controls/pdf_preview_plan.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

int px(double design, double scale) {
    return static_cast<int>(std::lround(design * scale));
}

}  // namespace

PdfPreviewPlan PdfPreviewPlan::fit(const Input& input) {
    PdfPreviewPlan plan;
    const int margin = px(kDesignMargin, input.scale);
    const QSize room(std::max(0, input.area.width() - 2 * margin), std::max(0, input.area.height() - 2 * margin));
    plan.cardWidth = std::min(px(kDesignWidth, input.scale), room.width());
    plan.viewPreferred = px(kDesignViewHeight, input.scale);
    // The least view shrinks with the window, never under a few lines of the page, so that the keys keep their row.
    plan.viewMinimum = std::min(px(kDesignViewMinimum, input.scale), std::max(0, room.height() - input.chrome));
    plan.viewMinimum = std::max(plan.viewMinimum, px(kDesignViewMinimum, input.scale) / 2);
    plan.viewHeight = std::clamp(room.height() - input.chrome, plan.viewMinimum, plan.viewPreferred);
    plan.cardHeight = input.chrome + plan.viewHeight;
    plan.fits = plan.cardHeight <= room.height() && plan.cardWidth > 0;
    return plan;
}

std::vector<std::pair<qsizetype, qsizetype>> PdfPreviewPlan::figureSpans(const QString& text) {
    // Western or Arabic-Indic digits, the thousands apart by a space or a dot, two or three decimals after a comma, a
    // point or the Arabic decimal separator; a date written with dots (17.12.2026) is no figure.
    static const QRegularExpression figure(
        QStringLiteral("[0-9\\x{0660}-\\x{0669}]+(?:[ \\x{00A0}\\x{202F}.][0-9\\x{0660}-\\x{0669}]{3})*"
                       "[.,\\x{066B}][0-9\\x{0660}-\\x{0669}]{2,3}(?![0-9\\x{0660}-\\x{0669}]|[.,][0-9])"));
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (QRegularExpressionMatchIterator it = figure.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        spans.emplace_back(match.capturedStart(), match.capturedLength());
    }
    return spans;
}

double PdfPreviewPlan::pageScale(double pageWidthPoints, int viewWidth, double zoom) {
    if (pageWidthPoints <= 0 || viewWidth <= 0) {
        return 0;
    }
    return std::min(viewWidth / pageWidthPoints, kMostPixelsPerPoint * zoom);
}

int PdfPreviewPlan::startAt(int figureTop, int figureBottom, int viewHeight, int scrollMaximum) {
    if (figureTop < 0 || figureBottom <= viewHeight) {
        return 0;
    }
    return std::clamp(figureTop - viewHeight / 4, 0, std::max(0, scrollMaximum));
}

}  // namespace corvel
