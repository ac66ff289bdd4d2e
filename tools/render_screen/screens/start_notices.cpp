// The notices the till gives once its window shows after a start that changed something under it: a folder copied
// from another machine or moved on this one (the workstation took an identity of its own), and a wipe asked for
// that was not done because sales of this workstation are not in Odoo yet. Over a plain page, as at the start.

#include <QWidget>

#include "l10n/tr_context.h"
#include "screen_registry.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"

namespace corvel {

namespace {

void startNotice(RenderContext& ctx, const char* title, const char* key) {
    ctx.nav->show(new Route(Route::Kind::Page, new QWidget()));
    infoDialog(ctx.nav, TrContext::tr(ctx.nav, QString::fromLatin1(title)),
               TrContext::tr(ctx.nav, QString::fromLatin1(key)));
}

}  // namespace

CORVEL_RENDER_SCREEN("startup.copied_other_machine", "The start's notice of a folder copied from another machine",
                     [](RenderContext& ctx) {
                         startNotice(ctx, "notice.workstation_title", "notice.workstation_other_machine");
                     });

CORVEL_RENDER_SCREEN("startup.copied_other_folder", "The start's notice of a folder copied or moved on this machine",
                     [](RenderContext& ctx) {
                         startNotice(ctx, "notice.workstation_title", "notice.workstation_other_folder");
                     });

CORVEL_RENDER_SCREEN("startup.wipe_refused", "The start's notice of a wipe not done over sales not in Odoo",
                     [](RenderContext& ctx) { startNotice(ctx, "db.title", "notice.wipe_refused"); });

}  // namespace corvel
