/*
 * Both factories measure the final ARGB colour, so after solving a request the stored hue, chroma
 * and tone describe the colour obtained, not the request.
 */
#include "ui/theme/hct.h"

#include "ui/theme/cam16.h"
#include "ui/theme/hct_solver.h"

namespace corvel {

Hct Hct::fromArgb(ColorMath::Argb argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct hct;
    hct.m_hue = cam.hue;
    hct.m_chroma = cam.chroma;
    hct.m_tone = ColorMath::lstarFromArgb(argb);
    hct.m_argb = argb;
    return hct;
}

Hct Hct::from(double hue, double chroma, double tone) {
    return fromArgb(HctSolver::solveToArgb(hue, chroma, tone));
}

}  // namespace corvel
