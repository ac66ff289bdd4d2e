/*
 * Solves each requested tone afresh from the stored hue and chroma.
 */
#include "ui/theme/tonal_palette.h"

#include "ui/theme/hct_solver.h"

namespace corvel {

ColorMath::Argb TonalPalette::tone(double tone) const {
    return HctSolver::solveToArgb(m_hue, m_chroma, tone);
}

}  // namespace corvel
