#include "ui/controls/pdf_preview_plan.h"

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

}  // namespace corvel
